// The RTTI on a fixture hierarchy with a property of every supported kind,
// read-only and field-backed properties, an event, attributes and published
// methods.
#include <gtest/gtest.h>

#include "rtl/containers.h"
#include "rtl/rtti.h"
#include "rtl/variant.h"
#include "rtl/rttibuilder.h"

namespace fixture {

// RTL_ENUM records the names in order, so shDark is ordinal 2 and a value prints by its name.
enum TShade : uint8_t { shLight, shMedium, shDark };
RTL_ENUM(TShade, "fixture.units", shLight, shMedium, shDark)

struct TSpot {
  int32_t X = 0;
  std::string Label;
};
// Fields are registered in order, so record field index 0 is X and index 1 is Label.
RTL_RECORD(TSpot, "fixture.units", b.field("X", &TSpot::X).field("Label", &TSpot::Label))

class TW : public rtl::TCustomAttribute {
  RTL_CLASS(TW, rtl::TCustomAttribute)
};
class TWDerived : public TW {
  RTL_CLASS(TWDerived, TW)
};
// Class attribute whose constructor receives the text passed to class_attribute.
class TNote : public rtl::TCustomAttribute {
  RTL_CLASS(TNote, rtl::TCustomAttribute)
  explicit TNote(std::string t = {}) : Text(std::move(t)) {}
  std::string Text;
};

// Owned child of TFoo; its FSize is published as the field-backed property Size.
class TChild : public rtl::TPersistent {
  RTL_CLASS(TChild, rtl::TPersistent)
  int32_t FSize = 7;
};

class TBase : public rtl::TComponent {
  RTL_CLASS(TBase, rtl::TComponent)
  explicit TBase(rtl::TComponent* AOwner = nullptr) : rtl::TComponent(AOwner) {}
  int32_t GetCount() const { return FCount; }
  // Counts calls so a test can tell that writing Count went through this setter and not straight
  // to the field.
  void SetCount(int32_t v) {
    FCount = v;
    ++setterCalls;
  }
  int setterCalls = 0;

 protected:
  // Registered as fields, with protected and private visibility, not as properties.
  int32_t FCount = 0;
  std::string FSecret = "hidden";
};

// One published property per supported kind of type, plus a read-only field, a read-only getter,
// an event, an unpublished property and three published methods.
class TFoo : public TBase {
  RTL_CLASS(TFoo, TBase)
  explicit TFoo(rtl::TComponent* AOwner = nullptr) : TBase(AOwner) {}
  // TFoo owns FChild: it creates it on construction and deletes it here.
  ~TFoo() override { delete FChild; }
  std::string Caption;
  bool Flag = false;
  int64_t Big = 0;
  uint8_t Small = 0;
  double Ratio = 0;
  float Half = 0;
  char16_t Letter = u'A';
  rtl::TDateTime When;
  rtl::TAlphaColor Color = 0xFF112233;
  TShade Shade = shLight;
  rtl::TSet<TShade> Shades;
  TSpot Spot;
  std::vector<int32_t> Numbers;
  rtl::Variant Any;
  TChild* FChild = new TChild();
  rtl::TNotifyEvent OnPing;
  std::string Computed() const { return "c" + std::to_string(FCount); }
  void Ping(rtl::TObject*) { ++pings; }
  void Pong(rtl::TObject*) { ++pongs; }
  // Its signature differs from TNotifyEvent, so a lookup for void(TObject*) must not return it.
  void Other(int) {}
  int pings = 0, pongs = 0;
};

RTL_REGISTER(TW, "fixture.units") {}
RTL_REGISTER(TWDerived, "fixture.units") {}
RTL_REGISTER(TNote, "fixture.units") {}
RTL_REGISTER(TChild, "fixture.units") { b.property("Size", &TChild::FSize); }
RTL_REGISTER(TBase, "fixture.units") {
  // An attribute call attaches to the property declared just before it: Count carries TW.
  b.field("FCount", &TBase::FCount, rtl::mvProtected)
      .field("FSecret", &TBase::FSecret, rtl::mvPrivate)
      .property("Count", &TBase::GetCount, &TBase::SetCount)
      .attribute<TW>();
}
RTL_REGISTER(TFoo, "fixture.units") {
  // Registers 18 properties in this order; the class attribute applies to TFoo itself,
  // attribute<TWDerived> to Caption, and as_public makes Hidden, a second view of Flag, public but
  // not published.
  b.class_attribute<TNote>("foo")
      .property("Caption", &TFoo::Caption)
      .attribute<TWDerived>()
      .property("Flag", &TFoo::Flag)
      .property("Big", &TFoo::Big)
      .property("Small", &TFoo::Small)
      .property("Ratio", &TFoo::Ratio)
      .property("Half", &TFoo::Half)
      .property("Letter", &TFoo::Letter)
      .property("When", &TFoo::When)
      .property("Color", &TFoo::Color)
      .property("Shade", &TFoo::Shade)
      .property("Shades", &TFoo::Shades)
      .property("Spot", &TFoo::Spot)
      .property("Numbers", &TFoo::Numbers)
      .property("Any", &TFoo::Any)
      .readonly("Child", &TFoo::FChild)
      .property("OnPing", &TFoo::OnPing)
      .readonly("Computed", &TFoo::Computed)
      .property("Hidden", &TFoo::Flag)
      .as_public()
      .method<&TFoo::Ping>("Ping")
      .method<&TFoo::Pong>("Pong")
      .method<&TFoo::Other>("Other");
}

// Counts its destructions, to see which items a container frees.
class TCounted : public rtl::TObject {
  RTL_CLASS(TCounted, rtl::TObject)
  explicit TCounted(int* freed = nullptr) : Freed(freed) {}
  // A null counter counts nothing; otherwise each destruction adds one.
  ~TCounted() override {
    if (Freed) ++*Freed;
  }
  int* Freed;
};
RTL_REGISTER(TCounted, "fixture.units") {}

}  // namespace fixture

using namespace rtl;
using namespace fixture;

TEST(Rtti, ClassInformation) {
  TClass c = TFoo::StaticClass();
  EXPECT_EQ(c->Name(), "TFoo");
  EXPECT_EQ(c->UnitName(), "fixture.units");
  // The qualified name is the unit name, a dot and the class name.
  EXPECT_EQ(c->QualifiedName(), "fixture.units.TFoo");
  EXPECT_EQ(c->Parent(), TBase::StaticClass());
  // InheritsFrom takes a class or a name and spans several generations: TFoo reaches TComponent
  // and TPersistent through TBase.
  EXPECT_TRUE(c->InheritsFrom(TComponent::StaticClass()));
  EXPECT_TRUE(c->InheritsFrom("TPersistent"));
  EXPECT_FALSE(TBase::StaticClass()->InheritsFrom(c));
  TFoo foo;
  EXPECT_EQ(foo.ClassName(), "TFoo");
  EXPECT_TRUE(foo.Is<TBase>());
  // As yields nullptr for an object of an unrelated class instead of raising.
  EXPECT_EQ(As<TChild>(&foo), nullptr);
  EXPECT_EQ(c->TypeInfo()->Kind, tkClass);
  EXPECT_EQ(c->TypeInfo()->ClassType, c);
}

TEST(Rtti, KindsAndTypeNamesAreDeduced) {
  struct Row {
    const char* prop;
    TTypeKind kind;
    const char* name;
  };
  // Each row names a property, the kind it must get and the qualified name of its type; Flag is a
  // Boolean enumeration, When is a float, and Name is inherited from TComponent.
  const Row rows[] = {
      {"Caption", tkUString, "System.string"},
      {"Flag", tkEnumeration, "System.Boolean"},
      {"Big", tkInt64, "System.Int64"},
      {"Small", tkInteger, "System.Byte"},
      {"Ratio", tkFloat, "System.Double"},
      {"Half", tkFloat, "System.Single"},
      {"Letter", tkWChar, "System.Char"},
      {"When", tkFloat, "System.TDateTime"},
      {"Color", tkInteger, "System.UITypes.TAlphaColor"},
      {"Shade", tkEnumeration, "fixture.units.TShade"},
      {"Shades", tkSet, "fixture.units.set of TShade"},
      {"Spot", tkRecord, "fixture.units.TSpot"},
      {"Numbers", tkDynArray, "System.TArray<System.Integer>"},
      {"Any", tkVariant, "System.Variant"},
      {"Child", tkClass, "fixture.units.TChild"},
      {"OnPing", tkMethod, "System.Classes.TNotifyEvent"},
      {"Count", tkInteger, "System.Integer"},
      {"Name", tkUString, "System.string"},
  };
  for (const Row& r : rows) {
    TRttiProperty p = TFoo::StaticClass()->FindProperty(r.prop);
    ASSERT_TRUE(p) << r.prop;
    EXPECT_EQ(p.Kind(), r.kind) << r.prop;
    EXPECT_EQ(p.PropertyType()->QualifiedName(), r.name) << r.prop;
  }
  EXPECT_EQ(TypeInfo<bool>()->EnumNames, (std::vector<std::string>{"False", "True"}));
  EXPECT_TRUE(TypeInfo<bool>()->IsBoolean());
  // Enum lookup by name ignores case, and an ordinal past the last name, 5 against three names,
  // yields an empty string.
  EXPECT_EQ(TypeInfo<TShade>()->GetEnumValue("SHDARK"), 2);
  EXPECT_EQ(TypeInfo<TShade>()->GetEnumName(5), "");
}

TEST(Rtti, PropertyOrdersAndVisibility) {
  auto names = [](const std::vector<TRttiProperty>& ps) {
    std::vector<std::string> r;
    for (auto& p : ps) r.push_back(p.Name());
    return r;
  };
  // OwnFirst lists TFoo's own properties first and ends with the root's last; RootFirst starts at
  // the root and ends with TFoo's last declared.
  auto own = names(TFoo::StaticClass()->GetProperties(TMemberOrder::OwnFirst));
  auto root = names(TFoo::StaticClass()->GetProperties(TMemberOrder::RootFirst));
  ASSERT_GE(own.size(), 4u);
  EXPECT_EQ(own.front(), "Caption");
  EXPECT_EQ(own.back(), "Tag");  // TComponent's last property
  EXPECT_EQ(root.front(), "Name");
  EXPECT_EQ(root.back(), "Hidden");
  // DeclaredProperties holds only TFoo's own 18 registrations.
  EXPECT_EQ(TFoo::StaticClass()->DeclaredProperties().size(), 18u);

  // Lookup ignores case unless exact is true, as the checks below show.
  TRttiProperty hidden = TFoo::StaticClass()->FindProperty("hidden");
  EXPECT_FALSE(hidden.IsPublished());
  EXPECT_EQ(hidden.Visibility(), mvPublic);
  EXPECT_TRUE(TFoo::StaticClass()->FindProperty("Caption").IsPublished());
  EXPECT_FALSE(TFoo::StaticClass()->FindProperty("caption", /*exact=*/true));
  // Parent gives the declaring class, TBase, not the class that was searched.
  EXPECT_EQ(TFoo::StaticClass()->FindProperty("Count").Parent(), TBase::StaticClass());

  // TFoo registers no fields itself, so both come from TBase in registration order.
  auto fields = TFoo::StaticClass()->GetFields();
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0].Name(), "FCount");
  EXPECT_EQ(fields[0].Visibility(), mvProtected);
  EXPECT_EQ(fields[1].Visibility(), mvPrivate);
}

TEST(Rtti, ReadAndWriteThroughTValue) {
  TFoo foo;
  TClass c = foo.ClassType();
  // Count has a setter, so the write goes through SetCount once and the backing field then reads
  // 42.
  c->FindProperty("Count").SetValue(&foo, TValue::From<int32_t>(42));
  EXPECT_EQ(foo.GetCount(), 42);
  EXPECT_EQ(foo.setterCalls, 1);
  EXPECT_EQ(c->FindField("FCount").GetValue(&foo).AsInteger(), 42);
  c->FindProperty("Caption").SetValue(&foo, TValue::From(std::string("hi")));
  EXPECT_EQ(foo.Caption, "hi");
  // The int32 3 is accepted by the double property Ratio and stored as 3.0.
  c->FindProperty("Ratio").SetValue(&foo, TValue::From<int32_t>(3));  // integers widen to floats
  EXPECT_EQ(foo.Ratio, 3.0);
  c->FindProperty("Shade").SetValue(&foo, TValue::FromOrdinal(TypeInfo<TShade>(), 2));
  EXPECT_EQ(foo.Shade, shDark);
  c->FindProperty("Shades").SetValue(&foo, TValue::From(TSet<TShade>{shLight, shDark}));
  EXPECT_TRUE(foo.Shades.Contains(shDark));
  // Change X, field 0, then write the whole record back through the property.
  TValue spot = c->FindProperty("Spot").GetValue(&foo);
  spot.SetRecordField(0, TValue::From<int32_t>(9));
  c->FindProperty("Spot").SetValue(&foo, spot);
  EXPECT_EQ(foo.Spot.X, 9);
  foo.Numbers = {1, 2, 3};
  TValue arr = c->FindProperty("Numbers").GetValue(&foo);
  EXPECT_EQ(arr.GetArrayLength(), 3u);
  EXPECT_EQ(arr.GetArrayElement(2).AsInteger(), 3);
  EXPECT_EQ(c->FindProperty("Child").GetValue(&foo).AsType<TChild*>(), foo.FChild);
  // Computed reads FCount, set to 42 above, giving c42.
  EXPECT_EQ(c->FindProperty("Computed").GetValue(&foo).AsString(), "c42");
  EXPECT_EQ(c->FindProperty("Name").GetValue(&foo).AsString(), "");
}

TEST(Rtti, RefusalsAndBadCasts) {
  TFoo foo;
  TClass c = foo.ClassType();
  EXPECT_TRUE(c->FindProperty("Computed").IsReadable());
  // Computed has only a getter, so writing it raises EPropertyError.
  EXPECT_FALSE(c->FindProperty("Computed").IsWritable());
  EXPECT_THROW(c->FindProperty("Computed").SetValue(&foo, TValue::From(std::string("x"))),
               EPropertyError);
  // Child is read-only, so a write fails whether it passes nullptr or an object of the wrong
  // class.
  EXPECT_THROW(c->FindProperty("Child").SetValue(&foo, TValue::FromObject(nullptr)),
               EPropertyError);
  // IsFieldRead tells a field-backed read (Caption) from a getter (Count).
  EXPECT_TRUE(c->FindProperty("Caption").IsFieldRead());
  EXPECT_FALSE(c->FindProperty("Count").IsFieldRead());
  // An unknown name gives an empty property that tests false, has an empty name and raises on
  // read.
  TRttiProperty missing = c->FindProperty("NoSuch");
  EXPECT_FALSE(missing);
  EXPECT_EQ(missing.Name(), "");
  EXPECT_THROW(missing.GetValue(&foo), EPropertyError);
  // A value of the wrong kind raises EInvalidCast; one of the right kind but out of range, 300 for
  // a byte of 0..255, raises ERangeError.
  EXPECT_THROW(c->FindProperty("Caption").SetValue(&foo, TValue::From<int32_t>(1)), EInvalidCast);
  EXPECT_THROW(c->FindProperty("Small").SetValue(&foo, TValue::From<int32_t>(300)), ERangeError);
  EXPECT_THROW(c->FindProperty("Child").SetValue(&foo, TValue::FromObject(&foo)), EPropertyError);
  // A TFoo is not a TChild, so the typed read fails.
  EXPECT_THROW(TValue::FromObject(&foo).AsType<TChild*>(), EInvalidCast);
}

TEST(Rtti, ValueToString) {
  TFoo foo;
  foo.Flag = true;
  foo.Big = -5;
  foo.Shade = shMedium;
  foo.Shades = {shLight, shDark};
  foo.Caption = "text";
  foo.Letter = u'Z';
  TClass c = foo.ClassType();
  auto text = [&](const char* p) { return c->FindProperty(p).GetValue(&foo).ToString(); };
  EXPECT_EQ(text("Flag"), "True");
  EXPECT_EQ(text("Big"), "-5");
  EXPECT_EQ(text("Shade"), "shMedium");
  EXPECT_EQ(text("Shades"), "[shLight,shDark]");
  EXPECT_EQ(text("Caption"), "text");
  EXPECT_EQ(text("Letter"), "Z");
  // Color 0xFF112233 prints as its unsigned decimal value.
  EXPECT_EQ(text("Color"), "4279312947");
  // Records, variants and dynamic arrays print fixed placeholders, not their contents.
  EXPECT_EQ(text("Spot"), "(record)");
  EXPECT_EQ(text("Any"), "(variant)");
  EXPECT_EQ(text("Numbers"), "(dynamic array)");
  EXPECT_EQ(TValue().ToString(), "(empty)");
  // An empty value and a nil object both print (empty).
  EXPECT_EQ(TValue::FromObject(nullptr).ToString(), "(empty)");
  std::string obj = TValue::FromObject(&foo).ToString();
  EXPECT_EQ(obj.substr(0, 8), "(TFoo @ ");
  // Object text is (TFoo @ (8 characters), 16 address digits and one closing character: 25 in all.
  EXPECT_EQ(obj.size(), 8u + 16u + 1u);
  EXPECT_EQ(text("OnPing").substr(0, 13), "(method code=");
}

TEST(Rtti, Attributes) {
  TClass c = TFoo::StaticClass();
  // HasAttribute matches subclasses: Caption carries TWDerived and is found for TW, but Count's TW
  // is not a TWDerived.
  EXPECT_TRUE(c->FindProperty("Caption").HasAttribute(TW::StaticClass()));  // derived from TW
  EXPECT_FALSE(c->FindProperty("Caption").HasAttribute(TNote::StaticClass()));
  EXPECT_TRUE(c->FindProperty("Count").HasAttribute(TW::StaticClass()));
  EXPECT_FALSE(c->FindProperty("Count").HasAttribute(TWDerived::StaticClass()));
  // The class attribute is the TNote built with foo; TBase, where no class attribute was declared,
  // has none.
  ASSERT_NE(c->GetAttribute(TNote::StaticClass()), nullptr);
  EXPECT_EQ(static_cast<const TNote*>(c->GetAttribute(TNote::StaticClass()))->Text, "foo");
  EXPECT_EQ(TBase::StaticClass()->GetAttribute(TNote::StaticClass()), nullptr);
}

TEST(Rtti, EventsAndPublishedMethods) {
  TFoo foo, other;
  auto h = TNotifyEvent::Bind<&TFoo::Ping>(&foo);
  EXPECT_TRUE(h);
  EXPECT_FALSE(TNotifyEvent());
  // Bound events compare equal only when both the method and the instance match.
  EXPECT_EQ(h, TNotifyEvent::Bind<&TFoo::Ping>(&foo));
  EXPECT_FALSE(h == TNotifyEvent::Bind<&TFoo::Pong>(&foo));
  EXPECT_FALSE(h == TNotifyEvent::Bind<&TFoo::Ping>(&other));
  h(&foo);
  EXPECT_EQ(foo.pings, 1);
  // MethodName finds the published name from the instance and the code; the same code bound to
  // another instance is not found.
  EXPECT_EQ(MethodName(&foo, h), "Ping");
  EXPECT_EQ(MethodName(&other, h), "");  // bound to another instance

  // Method lookup by name ignores case but requires the exact signature.
  TNotifyEvent byName = MethodByName<void(TObject*)>(&foo, "pong");
  ASSERT_TRUE(byName);
  byName(nullptr);
  EXPECT_EQ(foo.pongs, 1);
  EXPECT_EQ(byName, TNotifyEvent::Bind<&TFoo::Pong>(&foo));
  EXPECT_FALSE(MethodByName<void(TObject*)>(&foo, "Other"));  // signature differs
  EXPECT_FALSE(MethodByName<void(TObject*)>(&foo, "Nope"));

  // An event property written from a method name through its type information.
  TRttiProperty p = foo.ClassType()->FindProperty("OnPing");
  TRttiMethod m = foo.ClassType()->FindMethod("Ping");
  // The event type's signature must equal the method's before MakeMethod pairs the method's code
  // with foo to build a value that OnPing accepts.
  ASSERT_EQ(p.PropertyType()->MethodSignature, m.Signature());
  p.SetValue(&foo, p.PropertyType()->MakeMethod(m.CodeAddress(), static_cast<TObject*>(&foo)));
  foo.OnPing(&foo);
  EXPECT_EQ(foo.pings, 2);
  auto lambda = TNotifyEvent::FromFunction([&](TObject*) { foo.pings += 10; });
  lambda(nullptr);
  EXPECT_EQ(foo.pings, 12);
  // An event made from a lambda has no published name.
  EXPECT_EQ(MethodName(&foo, lambda.Code()), "");
}

TEST(Rtti, ClassRegistryCreatesByName) {
  RegisterClass<TFoo>();
  RegisterClass<TChild>();
  // After RegisterClass, FindClass takes a short name in any case or a qualified name; an unknown
  // name gives nullptr, while GetClass raises.
  EXPECT_EQ(FindClass("TFoo"), TFoo::StaticClass());
  EXPECT_EQ(FindClass("tchild"), TChild::StaticClass());
  EXPECT_EQ(FindClass("fixture.units.TFoo"), TFoo::StaticClass());
  EXPECT_EQ(FindClass("TUnknown"), nullptr);
  EXPECT_THROW(GetClass("TUnknown"), EClassNotFound);
  // CreateInstance returns a new object that the caller frees, hence the unique_ptr.
  std::unique_ptr<TObject> o(FindClass("TChild")->CreateInstance());
  EXPECT_EQ(o->ClassName(), "TChild");
}

TEST(Components, OwnershipAndLookup) {
  auto* owner = new TComponent();
  // Passing the owner adds each component to that owner's list.
  auto* a = new TBase(owner);
  a->SetName("Button1");
  auto* b = new TBase(owner);
  EXPECT_EQ(owner->ComponentCount(), 2);
  // Component lookup ignores case; an empty name matches nothing, even though b was never given a
  // name.
  EXPECT_EQ(owner->FindComponent("BUTTON1"), a);
  EXPECT_EQ(owner->FindComponent(""), nullptr);
  delete b;  // freed first: leaves its owner
  EXPECT_EQ(owner->ComponentCount(), 1);
  // Only index 0 exists now, so index 3 raises EListError.
  EXPECT_THROW(owner->Components(3), EListError);
  delete owner;  // frees a
}

TEST(Containers, GenericNamesAndAccess) {
  // Generic class names carry the qualified names of their type arguments, and a TObjectList
  // inherits from the TList of the same element.
  EXPECT_EQ(TList<std::string>::StaticClass()->Name(), "TList<System.string>");
  EXPECT_EQ(TList<int32_t>::StaticClass()->Name(), "TList<System.Integer>");
  EXPECT_EQ(TList<double>::StaticClass()->Name(), "TList<System.Double>");
  EXPECT_EQ(TObjectList<TChild>::StaticClass()->Name(), "TObjectList<fixture.units.TChild>");
  EXPECT_TRUE(TObjectList<TChild>::StaticClass()->InheritsFrom("TList<fixture.units.TChild>"));
  EXPECT_EQ((TDictionary<std::string, TChild*>::StaticClass()->Name()),
            "TDictionary<System.string,fixture.units.TChild>");
  EXPECT_EQ((TObjectDictionary<std::string, TChild>::StaticClass()->Name()),
            "TObjectDictionary<System.string,fixture.units.TChild>");

  TObjectList<TChild> list;
  list.Add(new TChild());
  list.Add(new TChild());
  // The list is reached through its IGenericList interface by dynamic_cast from TObject; items
  // come back as values holding objects.
  IGenericList* g = dynamic_cast<IGenericList*>(static_cast<TObject*>(&list));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->GetCount(), 2);
  EXPECT_EQ(g->GetItemValue(1).AsObject(), list[1]);
  EXPECT_THROW(list[2], EListError);
  list.Delete(0);  // owned: freed
  EXPECT_EQ(list.Count(), 1);

  TDictionary<std::string, int32_t> d;
  d.Add("b", 2);
  d.Add("a", 1);
  // Adding an existing key raises, Keys keep insertion order, and reading a removed key raises
  // EListError.
  EXPECT_THROW(d.Add("a", 3), EListError);
  EXPECT_EQ(d.Keys(), (std::vector<std::string>{"b", "a"}));  // insertion order
  d.Remove("b");
  EXPECT_EQ(d["a"], 1);
  EXPECT_THROW(d["b"], EListError);
}

TEST(Rtti, KindOrdinalsAndStrongTypeNames) {
  // The test pins these ordinal values and the text of the kind names.
  EXPECT_EQ(static_cast<int>(tkUnknown), 0);
  EXPECT_EQ(static_cast<int>(tkClass), 7);
  EXPECT_EQ(static_cast<int>(tkUString), 18);
  EXPECT_EQ(static_cast<int>(tkMRecord), 22);
  EXPECT_STREQ(TypeKindName(tkDynArray), "tkDynArray");
  EXPECT_STREQ(TypeKindName(tkMRecord), "tkMRecord");

  struct Row {
    const TTypeInfo* type;
    TTypeKind kind;
    const char* name;
  };
  // Each type has its own qualified name, even where the kinds match.
  const Row rows[] = {
      {TypeInfo<TDateTime>(), tkFloat, "System.TDateTime"},
      {TypeInfo<TDate>(), tkFloat, "System.TDate"},
      {TypeInfo<TTime>(), tkFloat, "System.TTime"},
      {TypeInfo<TAlphaColor>(), tkInteger, "System.UITypes.TAlphaColor"},
      {TypeInfo<TColor>(), tkInteger, "System.UITypes.TColor"},
      {TypeInfo<uint32_t>(), tkInteger, "System.Cardinal"},
      {TypeInfo<double>(), tkFloat, "System.Double"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(r.type->Kind, r.kind) << r.name;
    EXPECT_EQ(r.type->QualifiedName(), r.name);
  }
}

TEST(Containers, ObjectListFreesWhatItOwnsAndNothingElse) {
  // Runs once with an owning list and once with a non-owning one.
  for (bool owns : {true, false}) {
    int freed = 0;
    TCounted a(&freed), b(&freed);  // never freed by a list that does not own them
    std::vector<TCounted*> keep;
    {
      TObjectList<TCounted> list(owns);
      auto make = [&] {
        // An owning list gets new objects; a non-owning one gets a, b, a, b by the parity of
        // keep's size.
        keep.push_back(owns ? new TCounted(&freed) : (keep.size() % 2 ? &b : &a));
        return keep.back();
      };
      list.Add(make());
      list.Add(make());
      list.Add(make());
      TCounted* first = list[0];
      list.SetItem(0, first);  // the same item again: kept
      EXPECT_EQ(freed, 0) << owns;
      // Owning trace: replacing item 0 frees it (1), Extract removes item 1 without freeing,
      // Delete(0) frees the replacement (2), out is deleted by hand (3) and the list frees its
      // last item (4).
      list.SetItem(0, make());  // replaced: the old one is freed when owned
      EXPECT_EQ(freed, owns ? 1 : 0);
      TCounted* out = list.Extract(list[1]);  // extracted: never freed
      list.Delete(0);
      EXPECT_EQ(freed, owns ? 2 : 0);
      EXPECT_EQ(list.Count(), 1);
      if (owns) delete out;
    }
    // a and b are destroyed only after this check, at the end of each iteration.
    EXPECT_EQ(freed, owns ? 4 : 0) << owns;  // the last one goes with the list
  }
}
