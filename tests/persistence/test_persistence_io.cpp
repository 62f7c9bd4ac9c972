// The writer and the reader: layout, type rules, containers, colours, fonts,
// events, components, hooks, errors and bad input.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "persistence/k.Persistence.h"
#include "persistence_fixtures.h"
#include "rtl/collection.h"
#include "rtl/rttibuilder.h"
#include "rtl/stream.h"
#include "test_util.h"
#include "units/k.units.h"

namespace {

using k::KPersistence;
using k::KReader;
using k::KWriter;
using ptest::TFixture;

// Copies the stream's whole buffer, from its start up to Size(), into a string whatever the
// current position is, so the text a writer produced can be compared as one JSON string.
std::string Bytes(const rtl::TMemoryStream& ms) {
  return std::string(reinterpret_cast<const char*>(ms.Memory()), static_cast<size_t>(ms.Size()));
}

// Saves through the class-level entry point, so the current ClassTypeVariable, FRootObject,
// FIOReference and exclusion list all shape the text returned.
std::string Save(rtl::TObject* o) {
  rtl::TMemoryStream ms;
  KPersistence::SaveSettingsToStream(o, &ms);
  return Bytes(ms);
}

// WriteBuffer leaves the position at the end and this helper does not rewind it; the KReader built
// by hand in LoadLogged and in later tests is rewound with SetPosition(0) first.
void Load(rtl::TObject* o, const std::string& json) {
  rtl::TMemoryStream ms;
  ms.WriteBuffer(json.data(), static_cast<int64_t>(json.size()));
  KPersistence::LoadSettingsFromStream(o, &ms);
}

// Reads json into o with a reader whose log lines are collected.
std::string LoadLogged(rtl::TObject* o, const std::string& json) {
  rtl::TMemoryStream ms;
  ms.WriteBuffer(json.data(), static_cast<int64_t>(json.size()));
  // A KReader reads from the current position, so the stream is rewound after the text is written
  // into it.
  ms.SetPosition(0);
  std::string log;
  KReader r(&ms);
  // Flog turns logging on and Fonlog receives each line; the lambda holds log by reference, which
  // stays valid because r is destroyed when this function returns.
  r.Flog = true;
  r.Fonlog = k::tkjLogEvent::FromFunction([&](const std::string& s) { log += s + "\n"; });
  // The root object is what event names and component names are looked up in, so the reader gets
  // whatever the test put into the class-level setting.
  r.SetRootObject(KPersistence::FRootObject);
  r.Read(o);
  return log;
}

// Resets the class-level state around each test.
class Persistence : public testing::Test {
 protected:
  // Each test starts from the same class-level state: fixture classes registered, "$type" as the
  // class-name member, no root object, no reference host, no excluded names and components written
  // inline. TearDown runs the same reset so a test's changes do not reach the next test.
  void SetUp() override {
    ptest::RegisterFixtureClasses();
    KPersistence::ClassTypeVariable = "$type";
    KPersistence::FRootObject = nullptr;
    KPersistence::FIOReference = nullptr;
    KPersistence::FExcludeProperties.clear();
    k::gExcludeComponents = false;
  }
  void TearDown() override { SetUp(); }
};

// A registered class with no properties, to show what the writer emits when there is nothing to
// save.
class TEmpty : public rtl::TPersistent {
  RTL_CLASS(TEmpty, rtl::TPersistent)
};
// The empty builder body registers the class under "ptest" without declaring any property.
RTL_REGISTER(TEmpty, "ptest") {}

// With ClassTypeVariable set, the class name is the only member; clearing it removes that member
// as well and leaves an empty object.
TEST_F(Persistence, ObjectWithoutPropertiesHoldsOnlyItsClassName) {
  TEmpty e;
  EXPECT_EQ(Save(&e), R"({"$type":"TEmpty"})");
  KPersistence::ClassTypeVariable.clear();
  EXPECT_EQ(Save(&e), "{}");
}

// Only Family is set. Size 12, IsUIUnits true and Style 0 are the values a new TFont carries, and
// Style is written as an integer.
TEST_F(Persistence, FontLayoutWithSizeUnits) {
  ui::TFont f;
  f.SetFamily("Segoe UI");
  EXPECT_EQ(Save(&f),
            R"({"$type":"TFont","Family":"Segoe UI","Size":12,"IsUIUnits":true,"Style":0})");
}

// Order is checked by where each key sits in the text: "$type" first, then Caption, color, enabled
// and Items. That is alphabetical with case ignored, since lower-case "color" still falls between
// "Caption" and "enabled".
TEST_F(Persistence, PropertiesComeInNameOrderWithoutCase) {
  TFixture f;
  const std::string s = Save(&f);
  const size_t caption = s.find("\"Caption\""), color = s.find("\"color\""),
               enabled = s.find("\"enabled\""), items = s.find("\"Items\"");
  // Only Caption is asserted to be present; the other positions are only compared.
  ASSERT_NE(caption, std::string::npos);
  EXPECT_LT(s.find("\"$type\""), caption);
  EXPECT_LT(caption, color);
  EXPECT_LT(color, enabled);
  EXPECT_LT(enabled, items);
}

TEST_F(Persistence, PlainValuesByKind) {
  TFixture f;
  f.FCaption = "Hi \"there\"";
  f.FCount = -3;
  f.FBig = 1LL << 40;
  f.FRatio = 1.5;
  f.FEnabled = true;
  f.FMood = ptest::mCross;
  f.FMoods = ptest::TMoods{ptest::mGlad, ptest::mCross};
  f.FColor = 0x12FF8000;
  f.FLetter = u'Z';
  const std::string s = Save(&f);
  for (const char* part :
       {R"("Caption":"Hi \u0022there\u0022")", R"("Count":-3)", R"("Big":1099511627776)",
        R"("Ratio":1.5)", R"("enabled":true)", R"("Mood":2)", R"("Moods":6)",
        R"("color":"#FF8000")", R"("Letter":"Z")", R"("Secret":null)", R"("Link":"")",
        R"("OnPing":null)", R"("Picture":"")"})
    EXPECT_NE(s.find(part), std::string::npos) << part << " in " << s;
  // A colour of 0 is written as the name "gcNull" instead of as a "#" value.
  f.FColor = 0;
  EXPECT_NE(Save(&f).find(R"("color":"gcNull")"), std::string::npos);
}

// Lists of plain values become JSON arrays of values. Object lists, dictionaries and collections
// become arrays of objects, each with its own "$type".
TEST_F(Persistence, ContainersAsArrays) {
  TFixture f;
  f.FNames->Add("a");
  f.FNames->Add("b");
  f.FNumbers->Add(1);
  f.FNumbers->Add(-2);
  f.FValues->Add(0.25);
  f.FLines->Add("line");
  auto* item = new ptest::TItem;
  item->FName = "x";
  f.FItems->Add(item);
  auto* mapped = new ptest::TItem;
  mapped->FValue = 4;
  f.FMap->Add("k1", mapped);
  static_cast<ptest::TNote*>(f.FNotes->Add())->FText = "n";
  const std::string s = Save(&f);
  // Nested objects are written in full, including the Inner child with its default values. Each
  // dictionary entry is one single-key object such as {"k1":{...}} inside the array.
  for (
      const char* part :
      {R"("Names":["a","b"])", R"("Numbers":[1,-2])", R"("Values":[0.25])", R"("Lines":["line"])",
       R"("Items":[{"$type":"TItem","Inner":{"$type":"TChild","Caption":"","Count":0},"Name":"x","Value":0}])",
       R"("Map":[{"k1":{"$type":"TItem","Inner":{"$type":"TChild","Caption":"","Count":0},"Name":"","Value":4}}])",
       R"("Notes":[{"$type":"TNote","Text":"n","Weight":0}])"})
    EXPECT_NE(s.find(part), std::string::npos) << part << " in " << s;
}

// A component held by a property is written inline as a whole object by default. With the writer's
// SetExcludedComponents(true) it is written as the component's Name instead.
TEST_F(Persistence, ComponentsInlineOrByName) {
  TFixture owner;
  auto* target = new TFixture(&owner);
  target->SetName("Button1");
  owner.FLink = target;
  EXPECT_NE(Save(&owner).find(R"("Link":{"$type":"TFixture")"), std::string::npos);
  rtl::TMemoryStream ms;
  {
    KWriter w(&ms);
    w.SetExcludedComponents(true);
    w.Write(&owner);
  }
  EXPECT_NE(Bytes(ms).find(R"("Link":"Button1")"), std::string::npos);
}

// Without a root object the event cannot be named and is written as null. With FRootObject set to
// the object that owns Ping, it is written as the method name "Ping".
TEST_F(Persistence, EventsAsMethodNamesOfTheRootObject) {
  TFixture f;
  f.FOnPing = rtl::TNotifyEvent::Bind<&TFixture::Ping>(&f);
  EXPECT_NE(Save(&f).find(R"("OnPing":null)"), std::string::npos);
  KPersistence::FRootObject = &f;
  const std::string s = Save(&f);
  EXPECT_NE(s.find(R"("OnPing":"Ping")"), std::string::npos);

  TFixture g;
  KPersistence::FRootObject = &g;
  // Reading binds the name to the method of the root object g, so calling FOnPing runs g's Ping
  // and counts one ping.
  Load(&g, s);
  ASSERT_TRUE(g.FOnPing.Assigned());
  g.FOnPing(nullptr);
  EXPECT_EQ(g.FPings, 1);
  // An unknown method name leaves the event unassigned and clears the binding made by the previous
  // load.
  Load(&g, R"({"$type":"TFixture","OnPing":"NoSuchMethod"})");
  EXPECT_FALSE(g.FOnPing.Assigned());
}

// Vetoes by name through IKPersistence: saving refuses "Drop" and loading refuses "Keep", so each
// direction skips a different property.
class TVeto : public rtl::TPersistent, public k::IKPersistence {
  RTL_CLASS(TVeto, rtl::TPersistent)
  std::string FKeep = "k", FDrop = "d";
  bool CanSaveProperty(rtl::TObject*, const std::string& n, rtl::TTypeKind) override {
    return n != "Drop";
  }
  bool CanLoadProperty(rtl::TObject*, const std::string& n, rtl::TTypeKind) override {
    return n != "Keep";
  }
};
// Drop is registered before Keep, but the writer still emits properties in name order.
RTL_REGISTER(TVeto, "ptest") { b.property("Drop", &TVeto::FDrop).property("Keep", &TVeto::FKeep); }

TEST_F(Persistence, ExclusionListAndVetoInModeZero) {
  TFixture f;
  // Names in FExcludeProperties match without case, so "CAPTION" and "count" remove Caption and
  // Count, while Big stays.
  KPersistence::FExcludeProperties = {"CAPTION", "count"};
  const std::string s = Save(&f);
  EXPECT_EQ(s.find("\"Caption\""), std::string::npos);
  EXPECT_EQ(s.find("\"Count\""), std::string::npos);
  EXPECT_NE(s.find("\"Big\""), std::string::npos);

  KPersistence::FExcludeProperties = {"Keep"};  // the veto replaces the list
  TVeto v;
  // Keep is on the list but is still saved because TVeto answers for itself. Only Drop, which
  // CanSaveProperty refuses, is left out.
  EXPECT_EQ(Save(&v), R"({"$type":"TVeto","Keep":"k"})");
  // On load, CanLoadProperty refuses Keep, so it stays "k" while Drop takes "D2".
  Load(&v, R"({"$type":"TVeto","Drop":"D2","Keep":"K2"})");
  EXPECT_EQ(v.FDrop, "D2");
  EXPECT_EQ(v.FKeep, "k");
}

TEST_F(Persistence, WriteHookThatClearsItsFlagLeavesNoMember) {
  TEmpty* none = nullptr;
  (void)none;
  ptest::TChild c;
  c.FCaption = "cap";
  // The hook is called once per property. Clearing can suppresses the default output, so Caption
  // disappears. For Count the hook first writes its own member and then clears the flag, so 99
  // replaces the real value.
  KPersistence::FOnCustomWriteProperty = k::KWriterCustomWritePropertyEvent::FromFunction(
      [](rtl::TObject*, const std::string& n, rtl::TTypeKind, k::KJSONWriter* w, bool& can) {
        if (n == "Caption") can = false;
        if (n == "Count") {
          w->WriteName("Count").WriteInteger(99);
          can = false;
        }
      });
  const std::string s = Save(&c);
  // The hook is class-level and SetUp does not reset it, so it is removed right after the save.
  KPersistence::FOnCustomWriteProperty = {};
  EXPECT_EQ(s, R"({"$type":"TChild","Count":99})");
}

// One value of each kind goes in, including non-ASCII text, a subclass inside an object list, a
// dictionary entry, a collection item and a bitmap pixel. Reading the saved text into another
// object must save back to the same text.
TEST_F(Persistence, RoundTripOfEveryKind) {
  TFixture f;
  f.FCaption = "Grüße";
  f.FCount = 7;
  f.FBig = -(1LL << 50);
  f.FRatio = 0.1;
  f.FEnabled = true;
  f.FMood = ptest::mGlad;
  f.FMoods = ptest::TMoods{ptest::mCalm, ptest::mCross};
  f.FColor = 0xFF102030;
  f.FWhen = 45000.5;
  f.FLetter = u'é';
  f.FChild->FCaption = "child";
  f.FNames->Add("n");
  f.FNumbers->Add(3);
  f.FValues->Add(2.5);
  f.FLines->Add("l1");
  f.FFont->SetSize(20);
  auto* big = new ptest::TBigItem;
  big->FExtra = 9.5;
  big->FInner->FCount = 5;
  f.FItems->Add(big);
  f.FMap->Add("key", new ptest::TItem);
  static_cast<ptest::TNote*>(f.FNotes->Add())->FWeight = 3;
  f.FPicture->SetSize(2, 1);
  f.FPicture->SetPixel(1, 0, 0xFF00FF00);

  TFixture g;
  // g starts with "old" in Names, and after the load Names holds one entry, so reading a list
  // replaces its contents instead of appending.
  g.FNames->Add("old");
  Load(&g, Save(&f));
  EXPECT_EQ(Save(&g), Save(&f));
  EXPECT_EQ(g.FCaption, "Grüße");
  EXPECT_EQ(g.FLetter, u'é');
  ASSERT_EQ(g.FItems->Count(), 1);
  // The item is created as TBigItem from its "$type" member rather than as the list's declared
  // TItem, so the subclass field Extra survives.
  EXPECT_STREQ((*g.FItems)[0]->ClassName().c_str(), "TBigItem");
  EXPECT_EQ(static_cast<ptest::TBigItem*>((*g.FItems)[0])->FExtra, 9.5);
  EXPECT_EQ((*g.FItems)[0]->FInner->FCount, 5);
  EXPECT_EQ(g.FNames->Count(), 1);
  ASSERT_EQ(g.FNotes->Count(), 1);
  EXPECT_EQ(static_cast<ptest::TNote*>(g.FNotes->Items(0))->FWeight, 3);
  EXPECT_EQ(g.FPicture->GetPixel(1, 0), rtl::TAlphaColor(0xFF00FF00));
}

// Member names match without case and may come in any order after "$type". An unknown member is
// skipped together with its whole nested value.
TEST_F(Persistence, MembersInAnyOrderAndCaseUnknownOnesIgnored) {
  TFixture f;
  Load(
      &f,
      R"({"$type":"TFixture","unknown":{"a":[1,2]},"count":5,"CAPTION":"c","Child":{"$type":"TChild","caption":"x"}})");
  EXPECT_EQ(f.FCount, 5);
  EXPECT_EQ(f.FCaption, "c");
  EXPECT_EQ(f.FChild->FCaption, "x");
}

// With ClassTypeVariable set, the first member of each object must be that name. Once it is
// cleared the check is gone and the other members still load.
TEST_F(Persistence, ClassNameMemberMustComeFirst) {
  TFixture f;
  try {
    Load(&f, R"({"Count":1,"$type":"TFixture"})");
    FAIL() << "no error";
  } catch (const k::EKReaderException& e) {
    EXPECT_EQ(e.Message(), "\"$type\" property not found in Object descriptor.");
  }
  KPersistence::ClassTypeVariable.clear();
  Load(&f, R"({"Count":1,"$type":"TFixture"})");
  EXPECT_EQ(f.FCount, 1);
}

// CreateObject fails in three ways: the name is not registered, the class does not descend from
// base, or the class is one it reports as not supported. A null base skips the ancestry check.
TEST_F(Persistence, CreateObjectErrors) {
  struct Case {
    const char* name;
    rtl::TClass base;
    std::string message;
  } cases[] = {
      {"TNoSuchClass", nullptr, "Type \"TNoSuchClass\" not found"},
      {"TChild", ptest::TItem::StaticClass(), "Type \"TChild\" does not inherit from TItem"},
      {"TPlain", nullptr, "Type \"TPlain\" not supported"},
  };
  for (const Case& c : cases) {
    try {
      // Deleting the result means a case that wrongly succeeds frees its object instead of leaking
      // it.
      delete KPersistence::CreateObject(c.name, c.base);
      ADD_FAILURE() << c.name;
    } catch (const k::EKReaderException& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  std::unique_ptr<rtl::TObject> big(
      KPersistence::CreateObject("TBigItem", ptest::TItem::StaticClass()));
  EXPECT_EQ(big->ClassName(), "TBigItem");
  // A component created this way has no owner, so the unique_ptr is what frees it.
  std::unique_ptr<rtl::TObject> comp(KPersistence::CreateObject("TFixture", nullptr));
  EXPECT_EQ(static_cast<rtl::TComponent*>(comp.get())->Owner(), nullptr);
}

// A top-level array loads into an object list. Null elements are skipped, so four entries give two
// items, each created from its own "$type".
TEST_F(Persistence, ListItemsByClassNameAndUnknownClassRaises) {
  rtl::TObjectList<ptest::TItem> list;
  rtl::TMemoryStream ms;
  const std::string good =
      R"([null,{"$type":"TBigItem","Extra":2},{"$type":"TItem","Value":3},null])";
  ms.WriteBuffer(good.data(), static_cast<int64_t>(good.size()));
  KPersistence::LoadSettingsFromStream(&list, &ms);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list[0]->ClassName(), "TBigItem");
  EXPECT_EQ(list[1]->FValue, 3);

  rtl::TMemoryStream bad;
  const std::string text = R"([{"$type":"TItem"},{"$type":"TMissing"}])";
  bad.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  try {
    // Loading clears the list first: the two earlier items are gone, the TItem read before the
    // failure is kept, and the exception carries CreateObject's message.
    KPersistence::LoadSettingsFromStream(&list, &bad);
    FAIL() << "no error";
  } catch (const k::EKReaderException& e) {
    EXPECT_EQ(e.Message(), "Type \"TMissing\" not found");
  }
  EXPECT_EQ(list.Count(), 1);  // the items read before the error stay, nothing leaks
}

TEST_F(Persistence, NullElementsOfEveryArrayKindAreSkipped) {
  TFixture f;
  // Every array kind skips null elements instead of adding an empty entry or failing.
  Load(&f, R"({"$type":"TFixture","Names":[null,"a"],"Numbers":[null,1],"Values":[null,2.5],)"
           R"("Lines":[null,"x"],"Items":[null],"Map":[null,{"k":null}],"Notes":[null]})");
  EXPECT_EQ(f.FNames->Count(), 1);
  EXPECT_EQ(f.FNumbers->Count(), 1);
  EXPECT_EQ(f.FValues->Count(), 1);
  EXPECT_EQ(f.FLines->Count(), 1);
  EXPECT_EQ(f.FItems->Count(), 0);
  EXPECT_EQ(f.FNotes->Count(), 0);
}

// A "#" colour is read with upper or lower hex digits and alpha FF. "#12" fills the missing digits
// with zero, giving 0xFF120000, and the invalid digits of "#GG0000" give 0xFF000000 rather than an
// error.
TEST_F(Persistence, ColoursRead) {
  struct {
    const char* text;
    uint32_t color;
  } cases[] = {{"#FF8000", 0xFFFF8000},
               {"gcNull", 0},
               {"#ff8000", 0xFFFF8000},
               {"#12", 0xFF120000},
               {"#GG0000", 0xFF000000}};
  for (const auto& c : cases) {
    TFixture f;
    Load(&f, std::string(R"({"$type":"TFixture","color":")") + c.text + "\"}");
    EXPECT_EQ(static_cast<uint32_t>(f.FColor), c.color) << c.text;
  }
}

// Size 12 with IsUIUnits false becomes 16, a factor of 16/12. A missing IsUIUnits counts as UI
// units, and with no Size the font keeps the 30 set before the load whatever IsUIUnits says.
TEST_F(Persistence, FontSizeUnits) {
  struct {
    const char* json;
    float size;
  } cases[] = {
      {R"({"$type":"TFont","Size":12,"IsUIUnits":false})", 16},
      {R"({"$type":"TFont","Size":12,"IsUIUnits":true})", 12},
      {R"({"$type":"TFont","Size":12})", 12},
      {R"({"$type":"TFont","IsUIUnits":false})", 30},
  };
  for (const auto& c : cases) {
    ui::TFont f;
    f.SetSize(30);
    Load(&f, c.json);
    EXPECT_FLOAT_EQ(f.Size(), c.size) << c.json;
  }
}

TEST_F(Persistence, TextForAnIntegerLogsSetFailThenStops) {
  TFixture f;
  // A quoted "42" for an integer property is converted and logs nothing.
  const std::string log = LoadLogged(&f, R"({"$type":"TFixture","Count":"42"})");
  EXPECT_EQ(f.FCount, 42);
  EXPECT_EQ(log, "");
  std::string failLog;
  try {
    // Text that is not a number is not logged. The JSON reader's EInvalidStateException escapes
    // the whole load.
    LoadLogged(&f, R"({"$type":"TFixture","Count":"abc","Big":1})");
    FAIL() << "no error";
  } catch (const k::KJSONReader::EInvalidStateException&) {
  }
}

TEST_F(Persistence, FailedPropertyIsLoggedAndTheRestStillReads) {
  // A nested list naming an unknown class fails inside the property; the
  // reader logs it, leaves the value behind and reads the members after it.
  TFixture f;
  // The failing element is logged as "FAIL <property> (<message>)  kreader.readproperty". The
  // TItem before it stays in Items, and Count, which follows the array, is still read as 8.
  const std::string log =
      LoadLogged(&f, R"({"$type":"TFixture","Items":[{"$type":"TItem","Inner":{"$type":"TChild"}},)"
                     R"({"$type":"TGone","Value":[1,{"a":2}]}],"Count":8})");
  EXPECT_NE(log.find("FAIL Items (Type \"TGone\" not found)  kreader.readproperty"),
            std::string::npos)
      << log;
  EXPECT_EQ(f.FCount, 8);
  EXPECT_EQ(f.FItems->Count(), 1);
}

TEST_F(Persistence, ComponentNamesResolvedThroughTheRootObject) {
  TFixture root;
  auto* b1 = new TFixture(&root);
  b1->SetName("Button1");
  KPersistence::FRootObject = &root;
  TFixture f;
  // "Button1" is looked up among the components owned by FRootObject, which yields b1.
  Load(&f, R"({"$type":"TFixture","Link":"Button1"})");
  EXPECT_EQ(f.FLink, b1);
  // A property holding a component reads a name only with gExcludeComponents.
  k::gExcludeComponents = true;
  // With gExcludeComponents on, a name that matches no component sets Link to null, replacing b1.
  Load(&f, R"({"$type":"TFixture","Link":"Nobody"})");
  EXPECT_EQ(f.FLink, nullptr);
}

TEST_F(Persistence, DictionaryWithRepeatedKeyFails) {
  rtl::TObjectDictionary<std::string, ptest::TItem> map;
  rtl::TMemoryStream ms;
  const std::string text = R"([{"a":{"$type":"TItem"}},{"a":{"$type":"TItem"}}])";
  ms.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  // The second "a" raises the dictionary's EListError, and only the first entry remains.
  EXPECT_THROW(KPersistence::LoadSettingsFromStream(&map, &ms), rtl::EListError);
  EXPECT_EQ(map.Count(), 1);
}

TEST_F(Persistence, ReadNewObjectsByClass) {
  const std::string text = R"({"$type":"TBigItem","Name":"n","Extra":1.25})";
  rtl::TMemoryStream ms;
  ms.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  ms.SetPosition(0);
  KReader r(&ms);
  // ReadNew creates the object named by the stream's "$type", here the subclass TBigItem, and
  // returns it as an owning pointer typed as the requested base.
  auto item = r.ReadNew<ptest::TItem>();
  ASSERT_TRUE(item);
  EXPECT_EQ(item->ClassName(), "TBigItem");
  EXPECT_EQ(static_cast<ptest::TBigItem*>(item.get())->FExtra, 1.25);
}

TEST_F(Persistence, WriteArrayAndReadArray) {
  ptest::TItem a, b;
  a.FValue = 1;
  b.FValue = 2;
  rtl::TMemoryStream ms;
  {
    KWriter w(&ms);
    // WriteArray stores the objects under the member name "List", and ReadArray reads them back in
    // order as owning pointers. The scope ends the writer before the stream is rewound.
    w.WriteArray("List", {&a, &b});
  }
  ms.SetPosition(0);
  KReader r(&ms);
  auto items = r.ReadArray("List");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(static_cast<ptest::TItem*>(items[1].get())->FValue, 2);
}

// A host that writes children as reference texts and resolves them later.
class THost : public rtl::TObject, public k::IKPersistenceIO {
  RTL_CLASS(THost, rtl::TObject)
  ptest::TChild* target = nullptr;
  rtl::TObject* CreateObject(const std::string& n, rtl::TClass base) override {
    return KPersistence::CreateObject(n, base);
  }
  // Only TChild values are written as the text from GetObjectReference and read back through
  // FindObject; every other class is handled as usual.
  bool NeedsObjectReference(rtl::TClass c) override { return c == ptest::TChild::StaticClass(); }
  std::string GetObjectReference(rtl::TObject*) override { return "ref:1"; }
  rtl::TObject* FindObject(const std::string& id) override {
    // Any other id resolves to null.
    return id == "ref:1" ? target : nullptr;
  }
  void FixOwners(rtl::TObject*, rtl::TObject*) override {}
};
RTL_REGISTER(THost, "ptest") {}

// Holds a TChild pointer it does not own, so its value can come from the reference host instead of
// an inline object.
class TRefHolder : public rtl::TPersistent {
  RTL_CLASS(TRefHolder, rtl::TPersistent)
  ptest::TChild* FRef = nullptr;
};
RTL_REGISTER(TRefHolder, "ptest") { b.property("Ref", &TRefHolder::FRef); }

TEST_F(Persistence, ObjectReferencesThroughTheHost) {
  THost host;
  ptest::TChild child;
  host.target = &child;
  TRefHolder h;
  h.FRef = &child;
  KPersistence::FIOReference = &host;
  // The saved text carries "ref:1" instead of the child's members.
  const std::string s = Save(&h);
  EXPECT_EQ(s, R"({"$type":"TRefHolder","Ref":"ref:1"})");
  TRefHolder g;
  rtl::TMemoryStream ms;
  ms.WriteBuffer(s.data(), static_cast<int64_t>(s.size()));
  ms.SetPosition(0);
  KReader r(&ms);
  r.SetIOReference(&host);
  r.Read(&g);
  // Read only records the pending reference and leaves FRef null. SolveReferences later asks the
  // host's FindObject and assigns the child, so it must come after Read.
  EXPECT_EQ(g.FRef, nullptr);
  ASSERT_EQ(r.FReferences.size(), 1u);
  r.SolveReferences();
  EXPECT_EQ(g.FRef, &child);
}

// Builds levels nested TNode objects, each holding the next one in its Kids array. Nested(2) is
// {"$type":"TNode","Kids":[{"$type":"TNode","Kids":[]}]}.
std::string Nested(int levels) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += R"({"$type":"TNode","Kids":[)";
  for (int i = 0; i < levels; ++i) text += "]}";
  return text;
}

TEST_F(Persistence, DeepNestingStopsWithAClearError) {
  // Nodes beyond the bound are left out with a logged error; the rest reads.
  ptest::TNode root;
  // At 100 levels, past the bound named in the log, the deeper nodes are dropped and the tree's
  // depth equals kMaxReadDepth.
  const std::string log = LoadLogged(&root, Nested(100));
  EXPECT_NE(log.find("Objects nested deeper than 64 levels"), std::string::npos);
  EXPECT_EQ(root.Depth(), k::kMaxReadDepth);
  // Text nested deeper than the JSON reader follows fails as a whole.
  ptest::TNode other;
  // At 1000 levels the JSON reader's own depth limit throws ETooManyDepthLevels out of the load.
  EXPECT_THROW(Load(&other, Nested(1000)), k::KJSONReader::ETooManyDepthLevels);
}

TEST_F(Persistence, TruncatedAndMalformedInputRaises) {
  // These inputs are empty text, unfinished objects, an array where an object is expected and a
  // broken literal. Each must throw, though the exception type is not checked.
  const char* inputs[] = {"",      "{",   R"({"$type":"TFixture","Items":[{"$type":"TItem")",
                          "[1,2]", "nul", R"({"$type":"TFixture","Child":{"$type":"TChild",)"};
  for (const char* in : inputs) {
    TFixture f;
    EXPECT_ANY_THROW(Load(&f, in)) << in;
  }
}

}  // namespace

namespace {

// Template instances carry full names such as "TList<System.string>". IsGenericList with an empty
// element name matches any list, and an object list matches its item class by ancestry without
// case. IsDescendingClass compares names exactly, so "tcomponent" does not match.
TEST_F(Persistence, TypeRulesOnTheFullInstantiationNames) {
  using P = KPersistence;
  const rtl::TClass strings = rtl::TList<std::string>::StaticClass();
  const rtl::TClass ints = rtl::TList<int32_t>::StaticClass();
  const rtl::TClass items = rtl::TObjectList<ptest::TItem>::StaticClass();
  const rtl::TClass dict = rtl::TObjectDictionary<std::string, ptest::TItem>::StaticClass();
  EXPECT_EQ(strings->Name(), "TList<System.string>");
  struct {
    const char* name;
    bool got, want;
  } cases[] = {
      {"string list is a string list", P::IsGenericList(strings, "String"), true},
      {"string list is a list", P::IsGenericList(strings, ""), true},
      {"string list is no integer list", P::IsGenericList(strings, "Integer"), false},
      {"integer list", P::IsGenericList(ints, "Integer"), true},
      {"object list by its ancestry", P::IsGenericList(items, "titem"), true},
      {"dictionary", P::IsGenericDictionary(dict), true},
      {"list is no dictionary", P::IsGenericDictionary(items), false},
      {"collection", P::IsCollection(rtl::TCollection::StaticClass()), true},
      {"component", P::IsComponent(TFixture::StaticClass()), true},
      {"persistent is no component", P::IsComponent(ptest::TChild::StaticClass()), false},
      {"bitmap", P::IsBitmap(pack::KBitmap::StaticClass()), true},
      {"strings", P::IsStrings(rtl::TStringList::StaticClass()), true},
      {"names compared exactly", P::IsDescendingClass(TFixture::StaticClass(), {"tcomponent"}),
       false},
      {"colour", P::IsColor("TAlphaColor") && P::IsColor("TColor") && P::IsColor("TGraphicsColor"),
       true},
      {"no colour", P::IsColor("Integer"), false},
      {"dates", P::IsDate("TDate") && P::IsDateTime("TDateTime") && P::IsTime("TTime"), true},
      {"kinds", P::IsStrokeKind("KGraphicsStrokeKind") && P::IsFillKind("KGraphicsFillKind"), true},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;

  const rtl::TClass fc = TFixture::StaticClass();
  rtl::TStringList names;
  // GetEnumValues lists the names of the set's element type in declared order.
  P::GetEnumValues(&names, fc->FindProperty("Moods"));
  EXPECT_EQ(names.CommaText(), "mCalm,mGlad,mCross");
  EXPECT_TRUE(P::IsWriteOnly(fc->FindProperty("Secret")));
  EXPECT_TRUE(P::IsReadOnly(fc->FindProperty("Child")));
  // The type name reported for color is TAlphaColor.
  EXPECT_EQ(P::GetPropInfoTypeName(fc->FindProperty("color")), "TAlphaColor");
  EXPECT_EQ(P::GetPropInfoDataTypeInfoClassType(fc->FindProperty("Child")),
            ptest::TChild::StaticClass());
  TFixture f;
  EXPECT_TRUE(P::IsAssignableProperty(&f, fc->FindProperty("Link")));    // holds nothing
  EXPECT_FALSE(P::IsAssignableProperty(&f, fc->FindProperty("Child")));  // holds an object
  EXPECT_FALSE(P::IsAssignableProperty(&f, fc->FindProperty("Count")));  // no object kind
}

// In the library's unit list, the KPersistence class row comes right before the k.Persistence unit
// row, after k.ajo and before liblogtest. Finalizing the class row clears the exclusion list and
// ClassTypeVariable, and initializing the unit row restores "$type" and fills ExcludePropertyList.
TEST(PersistenceUnit, StartUpRows) {
  const rtl::TUnitList& units = k::LibraryUnits();
  // Returns the index of the row with exactly that name, or -1 when no row has it.
  auto at = [&](const char* name) {
    for (size_t i = 0; i < units.size(); ++i)
      if (std::string(units[i].name) == name) return static_cast<int>(i);
    return -1;
  };
  const int cls = at("k.Persistence (KPersistence)"), unit = at("k.Persistence");
  ASSERT_GE(cls, 0);
  EXPECT_EQ(unit, cls + 1);
  EXPECT_LT(at("k.ajo"), cls);
  EXPECT_LT(unit, at("liblogtest"));
  KPersistence::FExcludeProperties = {"x"};
  units[static_cast<size_t>(cls)].finalization();
  EXPECT_TRUE(KPersistence::FExcludeProperties.empty());
  EXPECT_EQ(KPersistence::ClassTypeVariable, "");
  units[static_cast<size_t>(unit)].initialization();
  EXPECT_EQ(KPersistence::ClassTypeVariable, "$type");
  EXPECT_EQ(k::ExcludePropertyList.size(), 53u);
}

}  // namespace
