// What the persistence, serializer, lister and watch code lean on: typed reads
// without exceptions, declared read and write access, shared member lists,
// creation by name with an owner, GUIDs and interfaces.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "rtl/guid.h"
#include "rtl/rtti.h"
#include "rtl/rttibuilder.h"
#include "rtl/stringlist.h"

namespace rttiaccess {

class TGadget : public rtl::TComponent {
  // Inherits TComponent's constructors, so it can be built with an owner; FLevel starts at 3, so
  // Twice gives 6.
  RTL_CLASS(TGadget, rtl::TComponent)
  using rtl::TComponent::TComponent;
  int32_t FLevel = 3;
  std::string FSecret;
  int32_t Twice() const { return FLevel * 2; }
  void SetSecret(const std::string& v) { FSecret = v; }
  int32_t GetLevel() const { return FLevel; }
  void SetLevel(int32_t v) { FLevel = v; }
};

// A component without an owner constructor: created, then handed to the owner.
class TPlain : public rtl::TComponent {
  RTL_CLASS(TPlain, rtl::TComponent)
  TPlain() : rtl::TComponent(nullptr) {}
};

class TAbstractThing : public rtl::TObject {
  // The pure virtual Run makes the class uninstantiable: CanCreate is false and CreateInstance
  // raises.
  RTL_CLASS(TAbstractThing, rtl::TObject)
  virtual void Run() = 0;
};

class IListIO : public rtl::IInterface {
  // Interfaces declared with a name, a unit and a GUID; TListHost implements IListIO only.
  RTL_INTERFACE(IListIO, "access", "{1ED2F62A-1F64-41E6-B3AA-CAD3E054EB2B}")
  virtual rtl::TClass GetItemClass() = 0;
};
class IOther : public rtl::IInterface {
  RTL_INTERFACE(IOther, "access", "{30E849FE-8E67-4313-A3F2-1619E215E2A2}")
};

class TListHost : public rtl::TPersistent, public IListIO {
  RTL_CLASS(TListHost, rtl::TPersistent)
  rtl::TClass GetItemClass() override { return TGadget::StaticClass(); }
  // Holds this as an IListIO and is published as Self, an interface-kind property.
  IListIO* FSelf = this;
};

RTL_REGISTER(TGadget, "access") {
  // One property per access form: getter and setter, read-only getter, write-only setter and
  // read-only field.
  b.property("Level", &TGadget::GetLevel, &TGadget::SetLevel)
      .readonly("Twice", &TGadget::Twice)
      .writeonly("Secret", &TGadget::SetSecret)
      .readonly("LevelField", &TGadget::FLevel);
}
RTL_REGISTER(TPlain, "access") {}
RTL_REGISTER(TAbstractThing, "access") {}
RTL_REGISTER(TListHost, "access") { b.property("Self", &TListHost::FSelf); }

}  // namespace rttiaccess

namespace {

using namespace rtl;
using rttiaccess::TGadget;

TEST(RttiAccess, PropertiesSayWhatTheyAllow) {
  struct Row {
    const char* name;
    bool readable, writable;
  };
  // Expected read and write access per property; the loop also checks that each refused read or
  // write raises EPropertyError.
  const Row rows[] = {{"Level", true, true},
                      {"Twice", true, false},
                      {"Secret", false, true},
                      {"LevelField", true, false}};
  TGadget g;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TRttiProperty p = TGadget::StaticClass()->FindProperty(r.name);
    ASSERT_TRUE(p);
    EXPECT_EQ(p.IsReadable(), r.readable);
    EXPECT_EQ(p.IsWritable(), r.writable);
    if (!r.readable) {
      EXPECT_THROW(p.GetValue(&g), EPropertyError);
    }
    if (!r.writable) {
      EXPECT_THROW(p.SetValue(&g, TValue::From<int32_t>(1)), EPropertyError);
    }
  }
  // Secret is written through SetSecret; Twice reads FLevel 3 times two.
  TGadget::StaticClass()->FindProperty("Secret").SetValue(&g, TValue::From<std::string>("s"));
  EXPECT_EQ(g.FSecret, "s");
  EXPECT_EQ(TGadget::StaticClass()->FindProperty("Twice").GetValue(&g).AsInteger(), 6);
}

TEST(RttiAccess, TryAsAgreesWithAsTypeWithoutRaising) {
  TGadget gadget;
  TStringList list;
  // value, then whether each target accepts it
  struct Row {
    const char* what;
    TValue v;
    bool asInt, asByte, asDouble, asString, asBool, asGadget;
  };
  // Each row gives a value and whether TryAs into int32, byte, double, string, bool and TGadget*
  // succeeds: integers reach a byte only within 0..255 and convert to bool; 2^40 overflows int32
  // but fits double; a double converts only to double, a string only to string; a nil TGadget*
  // still reads as TGadget*, a TStringList does not.
  const Row rows[] = {
      {"small int", TValue::From<int32_t>(7), true, true, true, false, true, false},
      {"int beyond a byte", TValue::From<int32_t>(300), true, false, true, false, true, false},
      {"int64 beyond int", TValue::From<int64_t>(int64_t(1) << 40), false, false, true, false, true,
       false},
      {"double", TValue::From<double>(1.5), false, false, true, false, false, false},
      {"string", TValue::From<std::string>("x"), false, false, false, true, false, false},
      {"gadget", TValue::From<TGadget*>(&gadget), false, false, false, false, false, true},
      {"other object", TValue::From<TStringList*>(&list), false, false, false, false, false, false},
      {"nil object", TValue::From<TGadget*>(nullptr), false, false, false, false, false, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    int32_t i = -1;
    uint8_t b = 0;
    double d = 0;
    std::string s;
    bool bo = false;
    TGadget* g = nullptr;
    EXPECT_EQ(r.v.TryAs(i), r.asInt);
    EXPECT_EQ(r.v.TryAs(b), r.asByte);
    EXPECT_EQ(r.v.TryAs(d), r.asDouble);
    EXPECT_EQ(r.v.TryAs(s), r.asString);
    EXPECT_EQ(r.v.TryAs(bo), r.asBool);
    EXPECT_EQ(r.v.TryAs(g), r.asGadget);
    // IsType<int32_t> agrees with the int32 column.
    EXPECT_EQ(r.v.IsType<int32_t>(), r.asInt);
    // AsType raises exactly where TryAs says no.
    if (r.asInt) {
      EXPECT_NO_THROW(r.v.AsType<int32_t>());
    } else {
      EXPECT_ANY_THROW(r.v.AsType<int32_t>());
    }
    if (r.asGadget) {
      EXPECT_NO_THROW(r.v.AsType<TGadget*>());
    } else {
      EXPECT_THROW(r.v.AsType<TGadget*>(), EInvalidCast);
    }
  }
  // A failed TryAs leaves the target unchanged, while AsType reports the same 300-into-byte
  // failure with ERangeError.
  int32_t untouched = 42;
  EXPECT_FALSE(TValue::From<std::string>("7").TryAs(untouched));
  EXPECT_EQ(untouched, 42);
  EXPECT_THROW(TValue::From<int32_t>(300).AsType<uint8_t>(), ERangeError);
}

TEST(RttiAccess, MemberListsAreComputedOnceAndShared) {
  TClass c = TGadget::StaticClass();
  const auto& own = c->GetProperties(TMemberOrder::OwnFirst);
  const auto& root = c->GetProperties(TMemberOrder::RootFirst);
  // GetProperties returns a reference to the same stored list on every call.
  EXPECT_EQ(&own, &c->GetProperties(TMemberOrder::OwnFirst));
  ASSERT_EQ(own.size(), root.size());
  ASSERT_FALSE(own.empty());
  // OwnFirst begins with TGadget's own Level; RootFirst ends with its last declared LevelField and
  // begins with a TComponent property.
  EXPECT_EQ(own.front().Name(), "Level");  // own members first
  EXPECT_EQ(root.back().Name(), "LevelField");
  EXPECT_EQ(root.front().Parent(), rtl::TComponent::StaticClass());
}

TEST(RttiAccess, FirstUseFromManyThreadsSeesOneList) {
  // A class nobody has asked for yet: the threads race to describe it.
  TClass c = rttiaccess::TListHost::StaticClass();
  // All four threads spin until go is set, so their first calls overlap; each must get the address
  // of the same list.
  std::atomic<bool> go{false};
  const std::vector<TRttiProperty>* seen[4] = {};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&, i] {
      while (!go) std::this_thread::yield();
      seen[i] = &c->GetProperties(TMemberOrder::RootFirst);
    });
  go = true;
  for (auto& t : threads) t.join();
  for (auto* s : seen) EXPECT_EQ(s, seen[0]);
  EXPECT_TRUE(c->FindProperty("Self"));
}

TEST(RttiAccess, CreationByNameGivesComponentsTheirOwner) {
  RegisterClass<TGadget>();
  RegisterClass<rttiaccess::TPlain>();
  TComponent owner(nullptr);
  // Found by short and by qualified name; CreateComponent sets the owner and appends to its list
  // in both cases, including TPlain, which lacks an owner constructor.
  for (const char* name : {"TGadget", "access.TPlain"}) {
    SCOPED_TRACE(name);
    TClass c = FindClass(name);
    ASSERT_TRUE(c);
    TComponent* made = c->CreateComponent(&owner);
    EXPECT_EQ(made->Owner(), &owner);
    EXPECT_EQ(owner.Components(owner.ComponentCount() - 1), made);
  }
  EXPECT_EQ(owner.ComponentCount(), 2);  // freed with their owner
  // CreateInstance builds without an owner, and the caller frees the result.
  std::unique_ptr<TObject> plain(FindClass("TGadget")->CreateInstance());
  EXPECT_TRUE(plain->Is<TGadget>());
  EXPECT_FALSE(rttiaccess::TAbstractThing::StaticClass()->CanCreate());
  EXPECT_THROW(rttiaccess::TAbstractThing::StaticClass()->CreateInstance(), EInvalidOperation);
  // TStringList is not a component, so CreateComponent raises EInvalidOperation.
  EXPECT_THROW(TStringList::StaticClass()->CreateComponent(&owner), EInvalidOperation);
}

TEST(RttiAccess, TheRuntimeRegistersItsClassesAtStartUp) {
  // Found with no RegisterClass call in this test, by short or qualified name.
  for (const char* name :
       {"TStringList", "TMemoryStream", "TComponent", "System.Classes.TStringStream"})
    EXPECT_TRUE(FindClass(name)) << name;
}

TEST(RttiAccess, GuidTextRoundTripsAndRejectsEverythingElse) {
  const std::string text = "{C8E75362-6F14-4D0A-A09F-93AA554153EA}";
  // D1 is the first group and D4[7] the last byte; ToString gives back the braced upper-case text.
  TGUID g = TGUID::FromString(text);
  EXPECT_EQ(g.D1, 0xC8E75362u);
  EXPECT_EQ(g.D4[7], 0xEA);
  EXPECT_EQ(g.ToString(), text);
  // Lower-case text without braces parses to the same GUID.
  EXPECT_EQ(TGUID::FromString("c8e75362-6f14-4d0a-a09f-93aa554153ea"), g);
  for (const char* bad :
       {"", "{}", "{C8E75362-6F14-4D0A-A09F-93AA554153E}", "{C8E75362+6F14-4D0A-A09F-93AA554153EA}",
        "{C8E75362-6F14-4D0A-A09F-93AA554153EG}", "C8E75362-6F14-4D0A-A09F-93AA554153EA}"}) {
    EXPECT_FALSE(TGUID::TryParse(bad)) << bad;
    EXPECT_THROW(TGUID::FromString(bad), EConvertError) << bad;
  }
  // NewGuid gives distinct values that round-trip through text; index 15 is the first digit of the
  // third group, the version digit, which is 4.
  TGUID a = TGUID::NewGuid(), b = TGUID::NewGuid();
  EXPECT_NE(a, b);
  EXPECT_EQ(TGUID::FromString(a.ToString()), a);
  EXPECT_EQ(a.ToString()[15], '4');  // version 4

  // TGUID is described as a record of four fields; field 3 is D4, an array of 8 bytes.
  const TTypeInfo* t = TypeInfo<TGUID>();
  EXPECT_EQ(t->Kind, tkRecord);
  EXPECT_EQ(t->QualifiedName(), "System.TGUID");
  ASSERT_EQ(t->RecordFields.size(), 4u);
  TValue v = TValue::From(g);
  TValue d4 = v.GetRecordField(3);
  EXPECT_EQ(d4.Kind(), tkArray);
  ASSERT_EQ(d4.GetArrayLength(), 8u);
  EXPECT_EQ(d4.GetArrayElement(7).AsInteger(), 0xEA);
}

TEST(RttiAccess, InterfacesAreCastsWithAnIdentity) {
  rttiaccess::TListHost host;
  TStringList other;
  // Supports<T> returns the object cast to T or nullptr; the IID overload answers yes or no,
  // giving false for nullptr and for a fresh GUID.
  EXPECT_EQ(Supports<rttiaccess::IListIO>(&host), static_cast<rttiaccess::IListIO*>(&host));
  EXPECT_EQ(Supports<rttiaccess::IListIO>(&other), nullptr);
  EXPECT_EQ(Supports<rttiaccess::IOther>(&host), nullptr);
  EXPECT_TRUE(Supports(&host, rttiaccess::IListIO::IID()));
  EXPECT_FALSE(Supports(&host, rttiaccess::IOther::IID()));
  EXPECT_FALSE(Supports(nullptr, rttiaccess::IListIO::IID()));
  EXPECT_FALSE(Supports(&host, TGUID::NewGuid()));
  // FindInterface maps an IID back to the interface's description.
  EXPECT_EQ(FindInterface(rttiaccess::IListIO::IID())->Name, "IListIO");

  // Self's type is the interface IListIO, named with its unit and carrying its GUID.
  TRttiProperty self = rttiaccess::TListHost::StaticClass()->FindProperty("Self");
  EXPECT_EQ(self.Kind(), tkInterface);
  EXPECT_EQ(self.PropertyType()->QualifiedName(), "access.IListIO");
  EXPECT_EQ(self.PropertyType()->Interface->Guid.ToString(),
            "{1ED2F62A-1F64-41E6-B3AA-CAD3E054EB2B}");
}

}  // namespace
