// The JSON operations registry: paths, modes, items, kj and kjtoObject, the
// settings, and what a load leaves of the persistence facade's class state.
#include <gtest/gtest.h>

#include <optional>

#include "../broker/test_router.h"
#include "json/k.json.globals.h"
#include "json/k.json.h"
#include "log/liblogtest.h"
#include "persistence/k.Persistence.h"
#include "rtl/jsondoc.h"
#include "rtl/rttibuilder.h"
#include "rtl/stream.h"

using namespace k;

namespace kjtest {

class TInner : public rtl::TPersistent {
  RTL_CLASS(TInner, rtl::TPersistent)
  int32_t FSize = 10;
  std::string FFamily = "Sans";
};

class TThing : public rtl::TComponent {
  RTL_CLASS(TThing, rtl::TComponent)
  using TComponent::TComponent;
  std::string FCaption = "hello";
  int32_t FTag = 0;
  rtl::TNotifyEvent FOnPing;
  std::unique_ptr<TInner> FInner = std::make_unique<TInner>();
  TInner* Inner() const { return FInner.get(); }
};

RTL_REGISTER(TInner, "kjtest") {
  b.property("Size", &TInner::FSize).property("Family", &TInner::FFamily);
}
RTL_REGISTER(TThing, "kjtest") {
  b.property("Caption", &TThing::FCaption)
      .property("Tag", &TThing::FTag)
      .property("OnPing", &TThing::FOnPing)
      .readonly("Inner", &TThing::Inner);
}

}  // namespace kjtest

using kjtest::TThing;

namespace {

std::string PlainSave(rtl::TObject* o) {
  rtl::TStringStream s;
  KPersistence::SaveSettingsToStream(o, &s);
  return s.DataString();
}

}  // namespace

// Relative paths get "root." in front. A path that already starts with "root." in any case is kept
// as entered. Repeats that differ only in case keep the first spelling, so the third row collapses
// to "ROOT.Tag". A bare "root" has no dot, so it becomes "root.root". The last row shows the list
// comes back sorted, not in entry order.
TEST(KJOps, PathsGetTheRootPrefixOnce) {
  struct Row {
    std::vector<std::string> entered;
    std::vector<std::string> slp;
  } rows[] = {
      {{"Font.Size"}, {"root.Font.Size"}},
      {{"ROOT.Tag"}, {"ROOT.Tag"}},
      {{"ROOT.Tag", "Root.Tag", "tag"}, {"ROOT.Tag"}},
      {{"root"}, {"root.root"}},
      {{"b", "a"}, {"root.a", "root.b"}},
  };
  for (const auto& r : rows) {
    tKJOps ops;
    for (const auto& p : r.entered) ops.ap(p);
    // The first entered path names the failing row.
    EXPECT_EQ(ops.Slp()->ToStringArray(), r.slp) << r.entered[0];
  }
  tKJOps ops;
  // apo enters the object path with a trailing "*", which stands for the object and everything
  // under it.
  ops.apo("Font");
  EXPECT_EQ(ops.Slp()->ToStringArray(), std::vector<std::string>{"root.Font*"});
  EXPECT_EQ(tKJOps::checkProp("Root.x"), "Root.x");
  // "rooted" starts with "root" but has no dot after it, so checkProp still adds the prefix.
  EXPECT_EQ(tKJOps::checkProp("rooted"), "root.rooted");
}

// MakeArray builds props() from the entered paths. Only kjInc adds ancestors: "a.b.c" brings
// "root.a" and "root.a.b". The "root" level itself is never added. kjEx and kjDef copy the entered
// paths as they are, and an empty entry list gives an empty array.
TEST(KJOps, IncludeModeAddsAncestorsButNeverRoot) {
  struct Row {
    tKJMode mode;
    std::vector<std::string> entered;
    std::vector<std::string> props;
  } rows[] = {
      {kjInc, {"Font.Size"}, {"root.Font", "root.Font.Size"}},
      {kjInc, {"a.b.c", "Tag"}, {"root.a", "root.a.b", "root.a.b.c", "root.Tag"}},
      {kjEx, {"Font.Size"}, {"root.Font.Size"}},
      {kjDef, {"Font.Size"}, {"root.Font.Size"}},
      {kjInc, {}, {}},
  };
  for (const auto& r : rows) {
    tKJOps ops;
    ops.Setmode(r.mode);
    for (const auto& p : r.entered) ops.ap(p);
    ops.MakeArray();
    EXPECT_EQ(ops.props(), r.props);
  }
  tKJOps ops;
  ops.ap("x");
  ops.MakeArray();
  // reset clears both the entered list and the built array, as the two checks below show.
  ops.reset();
  EXPECT_TRUE(ops.props().empty());
  EXPECT_EQ(ops.Slp()->Count(), 0);
}

// apd enters each published property of the bound object except event properties and returns how
// many it entered. TThing declares three non-event properties, so a count above three shows
// inherited ones are entered too. With no object bound it returns 0.
TEST(KJOps, ApdEntersEveryPropertyButEvents) {
  TThing t;
  tKJOps ops(&t);
  const int n = ops.apd();
  EXPECT_GT(n, 3);
  EXPECT_EQ(ops.Slp()->Count(), n);
  EXPECT_GE(ops.Slp()->IndexOf("root.Caption"), 0);
  EXPECT_GE(ops.Slp()->IndexOf("root.Inner"), 0);
  EXPECT_LT(ops.Slp()->IndexOf("root.OnPing"), 0);
  EXPECT_EQ(tKJOps().apd(), 0);
}

// kj with no earlier setup registers an ops object in kJson. Its default mode is kjEx with no
// paths. The item is replaced on every call, and its Fname is a running counter: "0" on the first
// call, "1" on the second.
TEST(KJ, FirstCallRegistersAndNamesTheItemThenRenamesIt) {
  TThing t;
  const size_t before = kJson->OpsObjectCount();
  const std::string j = kj(&t);
  // Mode kjEx with no paths: the plain save without the event.
  std::string plain = PlainSave(&t);
  // The plain save writes the event as null. Its text ",\"OnPing\":null" is 14 characters (1 comma
  // + 8 for the quoted name + 1 colon + 4 for null), which is the length erased below.
  const size_t ev = plain.find(",\"OnPing\":null");
  ASSERT_NE(ev, std::string::npos) << plain;
  EXPECT_EQ(j, plain.erase(ev, 14));
  EXPECT_EQ(kJson->OpsObjectCount(), before + 1);
  tKJOps* ops = kJson->GetOps(&t);
  ASSERT_EQ(ops->Items().size(), 1u);
  EXPECT_EQ(ops->Items()[0]->Fname, "0");
  EXPECT_EQ(ops->Items()[0]->Fclassname, "TThing");
  EXPECT_FALSE(ops->Items()[0]->FIsComp);
  t.FCaption = "changed";
  EXPECT_NE(kj(&t).find("\"Caption\":\"changed\""), std::string::npos);
  EXPECT_EQ(kJson->OpsObjectCount(), before + 1);
  ASSERT_EQ(ops->Items().size(), 1u);
  EXPECT_EQ(ops->Items()[0]->Fname, "1");
  // A null object gives an empty string and no registry entry.
  EXPECT_EQ(kj(nullptr), "");
  // Forget drops the entry so the registry count goes back to where it was; the stack object would
  // otherwise leave an entry behind.
  kJson->Forget(&t);
  EXPECT_EQ(kJson->OpsObjectCount(), before);
}

// Each row uses a fresh object, so settings don't leak between rows. In kjEx, matching ignores
// case. In kjInc, "Inner.Size" brings its ancestor "Inner" but not the sibling "Family". "Inner*"
// brings everything under Inner.
TEST(KJ, ModesFilterThePaths) {
  struct Row {
    const char* name;
    tKJMode mode;
    std::vector<std::string> paths;
    std::vector<std::string> present, absent;
  } rows[] = {
      {"exclude", kjEx, {"Caption"}, {"\"Tag\"", "\"Inner\""}, {"\"Caption\""}},
      {"exclude any case", kjEx, {"ROOT.CAPTION"}, {"\"Tag\""}, {"\"Caption\""}},
      {"include with ancestors",
       kjInc,
       {"Inner.Size"},
       {"\"Inner\"", "\"Size\""},
       {"\"Caption\"", "\"Family\"", "\"Tag\""}},
      {"include everything under", kjInc, {"Inner*"}, {"\"Size\"", "\"Family\""}, {"\"Caption\""}},
      {"events never in modes 1 and 2", kjEx, {}, {"\"Caption\""}, {"\"OnPing\""}},
  };
  for (const auto& r : rows) {
    TThing t;
    tKJOps* ops = kJson->GetOps(&t);
    ops->Setmode(r.mode);
    for (const auto& p : r.paths) {
      // A trailing "*" in a row path chooses apo and is stripped first.
      if (!p.empty() && p.back() == '*')
        ops->apo(p.substr(0, p.size() - 1));
      else
        ops->ap(p);
    }
    const std::string j = kj(&t);
    for (const auto& s : r.present) EXPECT_NE(j.find(s), std::string::npos) << r.name << ": " << j;
    for (const auto& s : r.absent) EXPECT_EQ(j.find(s), std::string::npos) << r.name << ": " << j;
    // PropList is filled by the kj call even for the last row, where no path was entered.
    EXPECT_GT(ops->PropList()->Count(), 0) << r.name;
    kJson->Forget(&t);
  }
}

// Deleting the component is enough to remove its registry entry; no Forget call is needed.
TEST(KJ, AFreedComponentLeavesTheRegistry) {
  const size_t before = kJson->OpsObjectCount();
  auto* t = new TThing();
  kj(t);
  EXPECT_EQ(kJson->OpsObjectCount(), before + 1);
  delete t;
  EXPECT_EQ(kJson->OpsObjectCount(), before);
}

// GetOps with an object returns the same ops for repeated calls on that object and different ops
// for different objects. GetOps with a class returns one shared ops that has no object, and its
// json on a null object gives null. GetOps with no argument returns a new, caller-owned ops on
// every call.
TEST(KJ, RegistryPerObjectPerClassAndUnregistered) {
  TThing a, b;
  EXPECT_EQ(kJson->GetOps(&a), kJson->GetOps(&a));
  EXPECT_NE(kJson->GetOps(&a), kJson->GetOps(&b));
  EXPECT_EQ(kJson->GetOps(&a)->aObject(), &a);
  tKJOps* byClass = kJson->GetOps(TThing::StaticClass());
  EXPECT_EQ(byClass, kJson->GetOps(TThing::StaticClass()));
  EXPECT_EQ(byClass->aClass(), TThing::StaticClass());
  EXPECT_EQ(byClass->aObject(), nullptr);
  EXPECT_EQ(byClass->json(nullptr, ""), nullptr);
  std::unique_ptr<tKJOps> fresh = kJson->GetOps();
  EXPECT_NE(fresh.get(), kJson->GetOps().get());
  kJson->Forget(&a);
  kJson->Forget(&b);
}

// kjtoObject returns true even when the text can't be loaded. On every path it puts
// ClassTypeVariable, FIOReference and gExcludeComponents back as they were. A failed load leaves
// dst at its defaults ("hello", 0, 10).
TEST(KJ, ToObjectLoadsAndPutsTheFacadeStateBack) {
  struct Row {
    const char* name;
    std::string text;
    bool loads;
  } rows[] = {
      {"saved text", "", true},
      {"empty text", "", false},
      {"broken text", "{\"Caption\":", false},
      {"not an object", "[1,2]", false},
  };
  // The lambda is called at once, so the source object and its registry entry are gone before the
  // rows run.
  rows[0].text = [] {
    TThing src;
    src.FCaption = "from source";
    src.FTag = 7;
    src.FInner->FSize = 33;
    std::string j = kj(&src);
    kJson->Forget(&src);
    return j;
  }();
  // This pointer is only compared against after the load; the test never uses it as an object.
  rtl::TObject* io = reinterpret_cast<rtl::TObject*>(0x10);
  for (const auto& r : rows) {
    TThing dst;
    KPersistence::ClassTypeVariable = "$type";
    KPersistence::FIOReference = io;
    gExcludeComponents = true;
    EXPECT_TRUE(kjtoObject(r.text, &dst)) << r.name;
    EXPECT_EQ(KPersistence::ClassTypeVariable, "$type") << r.name;
    EXPECT_EQ(KPersistence::FIOReference, io) << r.name;
    EXPECT_TRUE(gExcludeComponents) << r.name;
    EXPECT_EQ(dst.FCaption, r.loads ? "from source" : "hello") << r.name;
    EXPECT_EQ(dst.FTag, r.loads ? 7 : 0) << r.name;
    EXPECT_EQ(dst.FInner->FSize, r.loads ? 33 : 10) << r.name;
  }
  // This resets the class state a load leaves behind, including FRootObject, so later tests start
  // from nulls and false.
  KPersistence::FIOReference = nullptr;
  KPersistence::FRootObject = nullptr;
  gExcludeComponents = false;
}

// LoadFromJson returns the text it loaded, sets FRootObject to the target and stores the text in
// the single item. Broken or empty text gives "". The calls at the end are checked only for their
// return values, or for returning without throwing.
TEST(KJ, LoadFromJsonResultAndItem) {
  TThing src, dst;
  src.FCaption = "x";
  const std::string j = kj(&src);
  tKJOps ops(&dst);
  EXPECT_EQ(ops.LoadFromJson(&dst, j), j);
  EXPECT_EQ(KPersistence::FRootObject, &dst);
  ASSERT_EQ(ops.Items().size(), 1u);
  EXPECT_EQ(ops.Items()[0]->Fjson, j);
  EXPECT_EQ(ops.LoadFromJson(&dst, "{"), "");
  EXPECT_EQ(ops.LoadFromJson(&dst, ""), "");
  EXPECT_EQ(ops.LoadObject(&dst, "file", "name"), "");
  EXPECT_EQ(ops.GetSaver(), nullptr);
  ops.SaveAll("");
  ops.SaveObject(&dst, "f", "n");
  ops.LoadMeta("f");
  KPersistence::FRootObject = nullptr;
  kJson->Forget(&src);
}

// json with a name gives an item carrying that name. Its meta JSON leaves out the json body and
// the parse log but keeps the class name and the name, and SetMetaJson reads both back.
// GetNiceJson spreads the JSON over several lines while keeping the same value.
TEST(KJItem, MetaAndNiceJson) {
  TThing t;
  t.SetName("Thing1");
  tKJOps ops(&t);
  tKJItem* item = ops.json(&t, "mine");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->Fname, "mine");
  const std::string meta = item->GetMetaJson();
  EXPECT_EQ(meta.find("\"json\""), std::string::npos) << meta;
  EXPECT_EQ(meta.find("\"ParseLog\""), std::string::npos) << meta;
  EXPECT_NE(meta.find("\"classname\":\"TThing\""), std::string::npos) << meta;
  EXPECT_NE(meta.find("\"name\":\"mine\""), std::string::npos) << meta;
  tKJItem other;
  other.SetMetaJson(meta);
  EXPECT_EQ(other.Fname, "mine");
  EXPECT_EQ(other.Fclassname, "TThing");
  const std::string nice = item->GetNiceJson();
  EXPECT_NE(nice.find("\n"), std::string::npos);
  EXPECT_EQ(rtl::TJSONValue::Parse(nice)->ToJSON(), rtl::TJSONValue::Parse(item->Fjson)->ToJSON());
  // Empty text, an array, an unfinished object and a bare number all raise EInvalidCast instead of
  // returning text.
  for (const char* bad : {"", "[1]", "{", "3"}) {
    other.Fjson = bad;
    EXPECT_THROW(other.GetNiceJson(), rtl::EInvalidCast) << bad;
  }
}

// Logging is off after start-up. setlog turns kJsonLog and the six named logger configs on and off
// together. Each of the other setters writes straight into its global, which the row loop checks
// by flipping the value and setting it back.
TEST(KJGlobalSettings, StartUpSwitchedTheLoggingOff) {
  ASSERT_NE(kjGlobals, nullptr);
  ASSERT_NE(kJson, nullptr);
  EXPECT_FALSE(kjGlobals->log());
  EXPECT_FALSE(kJsonLog);
  const char* names[] = {"KPersistence", "KJSONWriter", "KWriter",
                         "KReader",      "KJSONReader", "tKJOps"};
  for (const char* n : names) EXPECT_FALSE(wispCFG(n).getenabled()) << n;
  kjGlobals->setlog(true);
  EXPECT_TRUE(kJsonLog);
  for (const char* n : names) EXPECT_TRUE(wispCFG(n).getenabled()) << n;
  kjGlobals->setlog(false);
  for (const char* n : names) EXPECT_FALSE(wispCFG(n).getenabled()) << n;
  struct Row {
    // Each row pairs a setter, held as a member-function pointer, with the global it must change.
    void (tKJGlobalSettings::*set)(bool);
    bool* global;
  } rows[] = {{&tKJGlobalSettings::setlogevents, &kJsonLogEvents},
              {&tKJGlobalSettings::setlogonlyexcluded, &kJsonLogOnlyExcluded},
              {&tKJGlobalSettings::setExComps, &kJsonExComps}};
  for (const auto& r : rows) {
    const bool old = *r.global;
    (kjGlobals->*r.set)(!old);
    EXPECT_EQ(*r.global, !old);
    (kjGlobals->*r.set)(old);
  }
}

// What the operations say through their logger once logging is on.
struct KJLogTest : ::testing::Test {
  testutil::TTestRouter router;
  // Log records are sent to the test router at Info level before json logging is turned on.
  // TearDown turns the logging off, disconnects, and recreates the default logger.
  void SetUp() override {
    KCloudLog::Disconnect();
    KCloudLog::SetBroker(router.Endpoint());
    KCloudLog::SetLogLevel(TkLogLevel::Info);
    kjGlobals->setlog(true);
  }
  void TearDown() override {
    kjGlobals->setlog(false);
    KCloudLog::Disconnect();
    KCloudLog::ClassCreate();
  }
  // Records whose class is not tKJOps are skipped, but they can still stop the loop if their text
  // matches. Each frame's element 4 holds the encoded record. After a 5 second wait with nothing
  // received, it returns what it has, so a missing line fails the comparison instead of hanging
  // the test.
  std::vector<std::string> Texts(const std::string& until) {
    std::vector<std::string> out;
    for (;;) {
      auto f = router.Recv(5000);
      if (!f) return out;
      TkLogMessageProtocol rec;
      rec.Decode((*f)[4]);
      if (rec.LogClass == "tKJOps") out.push_back(rec.MessageText);
      if (rec.MessageText == until) return out;
    }
  }
};

// Every path into LoadObject with no text logs the "no json" line. A json call is bracketed by
// START and END lines, with the mode and the entered props logged in between.
TEST_F(KJLogTest, OperationsAreBracketedAndFailuresReported) {
  TThing t;
  kjtoObject("", &t);
  EXPECT_EQ(Texts(" tKJOps.LoadObject - no json"),
            std::vector<std::string>{" tKJOps.LoadObject - no json"});
  tKJOps ops(&t);
  ops.ap("Caption");
  ops.json(&t, "");
  auto texts = Texts("END OPERATION json");
  ASSERT_GE(texts.size(), 4u);
  EXPECT_EQ(texts[0], "START OPERATION json");
  EXPECT_EQ(texts[1], "mode = kjEx");
  EXPECT_EQ(texts[2], "Props = root.Caption");
  EXPECT_EQ(texts.back(), "END OPERATION json");
  ops.LoadObject(&t, "", "");
  EXPECT_EQ(Texts(" tKJOps.LoadObject - no json").back(), " tKJOps.LoadObject - no json");
  ops.LoadFromJson(&t, "{");
  // A marker sent through the same logger tells Texts where the output of the broken load ends.
  wispCFG("tKJOps").Send(std::string("#end"), kNormal);
  texts = Texts("#end");
  bool reported = false;
  // rfind with position 0 checks only whether the text starts with the prefix.
  for (const auto& s : texts) reported = reported || s.rfind(" tKJOps.LoadObject = ", 0) == 0;
  EXPECT_TRUE(reported);
}
