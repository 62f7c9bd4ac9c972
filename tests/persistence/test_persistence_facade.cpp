// The facade: modes 1 and 2 with path lists and wildcards, the filter's log
// lines, number format settings, files, and round trips of button styles.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "kui/kui.button.h"
#include "persistence/k.Persistence.h"
#include "persistence_fixtures.h"
#include "rtl/files.h"
#include "rtl/formatsettings.h"
#include "rtl/rttibuilder.h"
#include "rtl/stream.h"
#include "test_util.h"

namespace {

using k::KPersistence;

// Copies the stream's whole buffer, whatever its position, into a string for comparison.
std::string Bytes(const rtl::TMemoryStream& ms) {
  return std::string(reinterpret_cast<const char*>(ms.Memory()), static_cast<size_t>(ms.Size()));
}

// A small persistent class with a string, a double, a font, a list of TChild, and an OnClick event
// with a published Click handler.
class TPanelish : public rtl::TPersistent {
  RTL_CLASS(TPanelish, rtl::TPersistent)
  std::string FCaption = "c";
  double FScale = 1.5;
  std::unique_ptr<ui::TFont> FFont = std::make_unique<ui::TFont>();
  std::unique_ptr<rtl::TObjectList<ptest::TChild>> FButtons =
      std::make_unique<rtl::TObjectList<ptest::TChild>>();
  rtl::TNotifyEvent FOnClick;
  void Click(rtl::TObject*) {}
};
// The properties are registered as Caption, Scale, Font, Buttons, OnClick, yet the mode 0 JSON
// lists them by name: Buttons, Caption, Font, OnClick, Scale.
RTL_REGISTER(TPanelish, "ptest") {
  b.property("Caption", &TPanelish::FCaption)
      .property("Scale", &TPanelish::FScale)
      .readonly("Font", [](TPanelish& p) { return p.FFont.get(); })
      .readonly("Buttons", [](TPanelish& p) { return p.FButtons.get(); })
      .property("OnClick", &TPanelish::FOnClick);
  b.method<&TPanelish::Click>("Click");
}

struct TResult {
  std::string json;
  std::string log;
  std::unique_ptr<rtl::TStringList> props;
};

// Runs one save with the given mode and path list and returns the JSON text and the joined log
// lines. It also returns the writer's Fproplist, moved out before the KPersistence goes out of
// scope.
TResult SaveMode(rtl::TObject* o, int mode, const k::KExcludePropertyListArray& props,
                 bool logOnlyEx = false, bool logEvents = true) {
  rtl::TMemoryStream ms;
  KPersistence p;
  auto lines = p.AMSaveSettingsToStream(o, mode, props, true, logOnlyEx, logEvents, false, &ms);
  TResult r;
  r.json = Bytes(ms);
  r.log = lines->Text();
  r.props = std::move(p.Fproplist);
  return r;
}

// KPersistence keeps static state: the type key, the root object and the exclude list. It is reset
// before and after each test so no test's settings reach another.
class Facade : public testing::Test {
 protected:
  void SetUp() override {
    ptest::RegisterFixtureClasses();
    rtl::RegisterClass<TPanelish>();
    KPersistence::ClassTypeVariable = "$type";
    KPersistence::FRootObject = nullptr;
    KPersistence::FExcludeProperties.clear();
  }
  void TearDown() override { SetUp(); }
};

// Mode 0 writes everything. Mode 1 drops the listed paths, matched without regard to case, and
// treats "*" literally. Mode 2 writes only listed paths, where a trailing * is a prefix wildcard.
// In mode 2 a nested path needs its parent listed too, so "root.Font.Size" alone writes nothing.
// Mode 2 never writes events.
TEST_F(Facade, ModesWithPathLists) {
  TPanelish p;
  p.FOnClick = rtl::TNotifyEvent::Bind<&TPanelish::Click>(&p);
  // The root object is p, and mode 0 writes the bound OnClick handler as the method name "Click".
  KPersistence::FRootObject = &p;
  const std::string font =
      R"({"$type":"TFont","Family":"DejaVu Sans","Size":12,"IsUIUnits":true,"Style":0})";
  struct Case {
    const char* name;
    int mode;
    k::KExcludePropertyListArray props;
    std::string json;
  } cases[] = {
      {"mode0",
       0,
       {},
       R"({"$type":"TPanelish","Buttons":[],"Caption":"c","Font":)" + font +
           R"(,"OnClick":"Click","Scale":1.5})"},
      {"mode1 caption",
       1,
       {"root.Caption"},
       R"({"$type":"TPanelish","Buttons":[],"Font":)" + font + R"(,"Scale":1.5})"},
      {"mode1 any case",
       1,
       {"ROOT.CAPTION"},
       R"({"$type":"TPanelish","Buttons":[],"Font":)" + font + R"(,"Scale":1.5})"},
      {"mode1 star is no prefix",
       1,
       {"root.Font*"},
       R"({"$type":"TPanelish","Buttons":[],"Caption":"c","Font":)" + font + R"(,"Scale":1.5})"},
      {"mode2 caption", 2, {"root.Caption"}, R"({"$type":"TPanelish","Caption":"c"})"},
      {"mode2 size without font", 2, {"root.Font.Size"}, R"({"$type":"TPanelish"})"},
      {"mode2 font and size",
       2,
       {"root.Font", "root.Font.Size"},
       R"({"$type":"TPanelish","Font":{"$type":"TFont","Size":12,"IsUIUnits":true}})"},
      {"mode2 wildcard", 2, {"root.Font*"}, R"({"$type":"TPanelish","Font":)" + font + "}"},
      {"mode2 events never", 2, {"root.OnClick"}, R"({"$type":"TPanelish"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(SaveMode(&p, c.mode, c.props).json, c.json) << c.name;
}

// In mode 1 the property list holds every path written, each paired with the object that holds it.
// The excluded Scale and the event OnClick are absent, and mode 0 leaves the list empty.
TEST_F(Facade, PropListHoldsThePathsLetThrough) {
  TPanelish p;
  auto r = SaveMode(&p, 1, {"root.Scale"});
  ASSERT_TRUE(r.props);
  EXPECT_GE(r.props->IndexOf("root.Caption"), 0);
  EXPECT_EQ(r.props->IndexOf("root.Scale"), -1);
  EXPECT_EQ(r.props->IndexOf("root.OnClick"), -1);
  EXPECT_GE(r.props->IndexOf("root.Font.Size"), 0);
  EXPECT_EQ(r.props->GetObject(r.props->IndexOf("root.Caption")), &p);
  EXPECT_EQ(r.props->GetObject(r.props->IndexOf("root.Font.Size")), p.FFont.get());
  EXPECT_EQ(SaveMode(&p, 0, {}).props->Count(), 0);
}

// The log opens with a header giving the mode and the two exclusion flags, then one block per
// checked path. With logOnlyEx on and event logging off, only exclusions are logged: no "Writing"
// lines, nothing for written paths, and no block for skipped events.
TEST_F(Facade, LogLinesOfTheFilter) {
  TPanelish p;
  const std::string all = SaveMode(&p, 1, {"root.Caption"}).log;
  EXPECT_EQ(all.rfind("MODE 1 (QD Ex Mode)\nExclude Components FALSE\nExclude Events TRUE\n", 0),
            0u)
      << all;
  EXPECT_NE(all.find("\nPFN TO CHECK: root.Caption\nFull Name: \"root.Caption\"\n"
                     "   '{EXCLUDED}: ISin ExProps root.Caption',\n"
                     "   Writer ffullname: root\n   pname: Caption\n   Skipped Caption\n"),
            std::string::npos)
      << all;
  EXPECT_NE(all.find("   Writing Scale"), std::string::npos);
  EXPECT_NE(all.find("'{EXCLUDED}: exEvents root.OnClick',"), std::string::npos);

  const std::string onlyEx = SaveMode(&p, 1, {"root.Caption"}, true, false).log;
  EXPECT_NE(onlyEx.find("ISin ExProps root.Caption"), std::string::npos);
  EXPECT_EQ(onlyEx.find("Writing"), std::string::npos);
  EXPECT_EQ(onlyEx.find("root.Scale"), std::string::npos);
  EXPECT_EQ(onlyEx.find("exEvents"), std::string::npos);  // no block for skipped events
}

// List items are matched with their ".ItemN" segment removed. So "root.Buttons.Caption" drops
// Caption from every item while Count is still written. The property list keeps the indexed path,
// here root.Buttons.Item1.Count.
TEST_F(Facade, ListItemsAreCheckedWithoutTheirIndex) {
  TPanelish p;
  for (int i = 0; i < 2; ++i) p.FButtons->Add(new ptest::TChild);
  auto r = SaveMode(&p, 1, {"root.Buttons.Caption"});
  EXPECT_NE(r.json.find(R"("Buttons":[{"$type":"TChild","Count":0},{"$type":"TChild","Count":0}])"),
            std::string::npos)
      << r.json;
  EXPECT_GE(r.props->IndexOf("root.Buttons.Item1.Count"), 0);
  EXPECT_NE(r.log.find("   **CHOPPEDLSIT: root.Buttons.Count"), std::string::npos);
}

TEST_F(Facade, NestedListsKeepTheOuterItemName) {
  ptest::TNode root;
  auto* outer = new ptest::TNode;
  outer->FName = "outer";
  outer->FKids->Add(new ptest::TNode);
  root.FKids->Add(outer);
  // Name comes after Kids: the outer item's Name is checked as root.Kids.Name too.
  auto r = SaveMode(&root, 1, {"root.Kids.Name"});
  // The root's own Name is written, since root.Name is not listed, while the Name of every nested
  // node is dropped at each depth.
  EXPECT_EQ(
      r.json,
      R"({"$type":"TNode","Kids":[{"$type":"TNode","Kids":[{"$type":"TNode","Kids":[]}]}],"Name":""})");
}

// Saves once in mode 0, then loads into a fresh object for each case. Mode 1 skips the listed
// paths, leaving the defaults 1.5 and 12. Mode 2 loads only listed paths, so without "root.Font"
// the size keeps 12. The "ROOT.font*" wildcard loads only the font, so the caption stays "c" and
// the size becomes 20.
TEST_F(Facade, ModeAwareLoad) {
  TPanelish src;
  src.FCaption = "new";
  src.FScale = 3;
  src.FFont->SetSize(20);
  rtl::TMemoryStream ms;
  KPersistence::SaveSettingsToStream(&src, &ms);
  struct Case {
    const char* name;
    int mode;
    k::KExcludePropertyListArray props;
    std::string caption;
    double scale;
    float size;
  } cases[] = {
      {"mode0", 0, {}, "new", 3, 20},
      {"mode1", 1, {"root.Scale", "root.Font.Size"}, "new", 1.5, 12},
      {"mode2", 2, {"root.Caption", "root.Font.Size"}, "new", 1.5, 12},
      {"mode2 wild", 2, {"ROOT.font*"}, "c", 1.5, 20},
  };
  for (const Case& c : cases) {
    TPanelish p;
    KPersistence k;
    ms.SetPosition(ms.Size());  // the load reads from the start anyway
    auto log = k.AMLoadSettingsFromStream(&p, c.mode, c.props, true, false, true, false, &ms);
    EXPECT_EQ(p.FCaption, c.caption) << c.name;
    EXPECT_EQ(p.FScale, c.scale) << c.name;
    EXPECT_FLOAT_EQ(p.FFont->Size(), c.size) << c.name;
    if (c.mode != 0) {
      // In modes 1 and 2 the load logs a "PROPP:" line for the paths it checks.
      EXPECT_NE(log->Text().find("PROPP: root.Caption"), std::string::npos);
    }
  }
}

// ChopIndex removes only the first match of the marker up to the next dot, so
// "root.A.Item1.B.Item2.C" becomes "root.A.B.Item2.C". In "root.Items.Item3.Caption" the marker
// first matches inside ".Items", which gives "root.Item3.Caption".
TEST_F(Facade, ChopIndex) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"root.Buttons.Item3.Caption", "root.Buttons.Caption"},
      {"root.Items.Item3.Caption", "root.Item3.Caption"},  // the first ".Item" wins
      {"root.Caption", "root.Caption"},
      {"root.Buttons.Item3", "root.Buttons"},
      {"root.A.Item1.B.Item2.C", "root.A.B.Item2.C"},
  };
  for (const auto& c : cases) EXPECT_EQ(k::ChopIndex(c.in, ".Item"), c.out) << c.in;
}

// Membership ignores case for most entries but needs the whole path, so "root.Caption2" does not
// match "root.Caption".
TEST_F(Facade, ListMembershipAndAccentNames) {
  const k::KExcludePropertyListArray list = {"root.Caption", "root.Aacute", "root.Font.Size"};
  struct {
    const char* text;
    bool in;
  } cases[] = {{"root.caption", true},  {"ROOT.FONT.SIZE", true},
               {"root.Aacute", true},   {"root.aacute", false} /* names an accent: exact only */,
               {"root.AACUTE", true},   {"root.Width", false},
               {"root.Caption2", false}};
  for (const auto& c : cases) EXPECT_EQ(KPersistence::InPropertyList(list, c.text), c.in) << c.text;
}

// Only entries ending in * become wildcards. GetWildIncs stores them without the star, sorted,
// with case-only duplicates merged. "ROOT.A*" and "root.a*" therefore give one entry, "ROOT.A",
// which sorts first, for two in total. CheckWild is a prefix test that ignores case.
TEST_F(Facade, WildcardsAreSortedPrefixesWithoutCase) {
  rtl::TMemoryStream ms;
  k::KWriter w(&ms);
  w.SetMode(2);
  w.fIncProps = {"root.b*", "ROOT.A*", "root.a*", "root.Caption"};
  w.GetWildIncs();
  ASSERT_EQ(w.FWildIncs->Count(), 2);
  EXPECT_EQ(w.FWildIncs->Strings(0), "ROOT.A");
  EXPECT_TRUE(w.CheckWild("root.Anything"));
  EXPECT_TRUE(w.CheckWild("ROOT.BX"));
  EXPECT_FALSE(w.CheckWild("root.Caption"));
}

// With a comma as the global decimal separator, the save still writes 1.5 with a dot and the load
// reads it back. The separators are unchanged afterwards, including after a save that throws.
TEST_F(Facade, NumberFormatSettingsRestoredAlsoOnFailure) {
  rtl::TFormatSettings& fs = rtl::FormatSettings();
  const rtl::TFormatSettings saved = fs;
  fs.DecimalSeparator = ',';
  fs.ThousandSeparator = '.';
  TPanelish p;
  rtl::TMemoryStream ms;
  KPersistence::SaveSettingsToStream(&p, &ms);
  EXPECT_NE(Bytes(ms).find(R"("Scale":1.5)"), std::string::npos);
  EXPECT_EQ(fs.DecimalSeparator, ',');
  ptest::TFaulty bad;
  rtl::TMemoryStream ms2;
  EXPECT_THROW(KPersistence::SaveSettingsToStream(&bad, &ms2), rtl::EConvertError);
  EXPECT_EQ(fs.DecimalSeparator, ',');
  EXPECT_EQ(fs.ThousandSeparator, '.');
  // The text written up to the failure still reaches the stream.
  EXPECT_EQ(Bytes(ms2), R"({"$type":"TFaulty","A":"a")");
  TPanelish q;
  KPersistence::LoadSettingsFromStream(&q, &ms);
  EXPECT_EQ(q.FScale, 1.5);
  EXPECT_EQ(fs.DecimalSeparator, ',');
  // Restores the global format settings for the tests that follow.
  fs = saved;
}

// The save appends at the current position, after "XX". The load reads from the start even though
// the write left the position at the end.
TEST_F(Facade, StreamPositions) {
  TPanelish p;
  rtl::TMemoryStream ms;
  ms.WriteBuffer("XX", 2);
  KPersistence::SaveSettingsToStream(&p, &ms);
  EXPECT_EQ(Bytes(ms).substr(0, 3), "XX{");

  rtl::TMemoryStream in;
  const std::string text = R"({"$type":"TPanelish","Caption":"z"})";
  in.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  KPersistence::LoadSettingsFromStream(&p, &in);  // position at the end before
  EXPECT_EQ(p.FCaption, "z");
}

// Uses a per-process folder under the temporary directory. A save that throws leaves the earlier
// file byte for byte and no second file, and loading a missing file throws.
TEST_F(Facade, FileSaveReplacesWholeOrNotAtAll) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("quillon-persist-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "settings.json").string();
  TPanelish p;
  p.FCaption = "saved";
  KPersistence::SaveSettingsToFile(&p, path);
  TPanelish q;
  KPersistence::LoadSettingsFromFile(&q, path);
  EXPECT_EQ(q.FCaption, "saved");

  const std::string before = rtl::TFile::ReadAllText(path);
  ptest::TFaulty bad;
  EXPECT_THROW(KPersistence::SaveSettingsToFile(&bad, path), rtl::EConvertError);
  EXPECT_EQ(rtl::TFile::ReadAllText(path), before);
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1);  // no temporary file left behind
  EXPECT_ANY_THROW(KPersistence::LoadSettingsFromFile(&q, (dir / "missing.json").string()));
  std::filesystem::remove_all(dir);
}

TEST_F(Facade, ButtonStyleRoundTrips) {
  kui::tUIButtonStyle src;
  src.setName("style A");
  src.SetFontSize(17);
  src.SetFontCOlor(0xFF102030u);
  src.SetFontColorDown(0xFFA0B0C0u);
  src.SetFontBold(true);
  src.setIconSize(40);
  src.setMargin(9);
  src.SetTextOption(kui::toAutoFontSize);
  src.SetRounding(7.5f);
  src.SetCorners(pack::TPkCorners{pack::crTopLeft, pack::crBottomRight});
  src.NormalFill()->SetColor(0xFF112233u);
  src.HoverStroke()->SetKind(pack::gskDash);
  src.HoverStroke()->SetWidth(2.5f);
  src.DownFill()->SetKind(pack::gfkNone);

  rtl::TMemoryStream ms;
  KPersistence::SaveSettingsToStream(&src, &ms);
  kui::tUIButtonStyle dst;
  KPersistence::LoadSettingsFromStream(&dst, &ms);
  rtl::TMemoryStream again;
  KPersistence::SaveSettingsToStream(&dst, &again);
  // Saving the loaded copy gives the same bytes as the first save, so every property survives the
  // round trip.
  EXPECT_EQ(Bytes(again), Bytes(ms));
  EXPECT_EQ(dst.name(), "style A");
  EXPECT_EQ(dst.FontSize(), 17);
  EXPECT_EQ(dst.FontColor(), rtl::TAlphaColor(0xFF102030u));
  EXPECT_TRUE(dst.FontBold());
  EXPECT_EQ(dst.TextOption(), kui::toAutoFontSize);
  EXPECT_EQ(dst.GetCorners(), src.GetCorners());
  EXPECT_EQ(dst.NormalFill()->GetColor(), rtl::TAlphaColor(0xFF112233u));
  EXPECT_EQ(dst.HoverStroke()->GetKind(), pack::gskDash);
  EXPECT_FLOAT_EQ(dst.HoverStroke()->GetWidth(), 2.5f);
  EXPECT_EQ(dst.DownFill()->GetKind(), pack::gfkNone);

  // Mode 1 leaves the listed paths as they were, mode 2 reads only those
  // listed (wildcards included).
  kui::tUIButtonStyle ex;
  KPersistence k1;
  k1.AMLoadSettingsFromStream(&ex, 1, {"root.FontSize", "root.NormalFill.Color"}, false, false,
                              false, false, &ms);
  // 12 and white are a fresh style's defaults, kept because they were listed; margin 9 and the
  // dashed stroke still came from the stream.
  EXPECT_EQ(ex.FontSize(), 12);
  EXPECT_EQ(ex.NormalFill()->GetColor(), rtl::TAlphaColor(0xFFFFFFFFu));
  EXPECT_EQ(ex.margin(), 9);
  EXPECT_EQ(ex.HoverStroke()->GetKind(), pack::gskDash);

  kui::tUIButtonStyle inc;
  KPersistence k2;
  k2.AMLoadSettingsFromStream(&inc, 2, {"root.FontSize", "root.HoverStroke*"}, false, false, false,
                              false, &ms);
  EXPECT_EQ(inc.FontSize(), 17);
  // 4 is the fresh style's margin, unchanged because it was not listed; the HoverStroke wildcard
  // brought in the dashed kind.
  EXPECT_EQ(inc.margin(), 4);
  EXPECT_EQ(inc.HoverStroke()->GetKind(), pack::gskDash);
  EXPECT_EQ(inc.NormalFill()->GetColor(), rtl::TAlphaColor(0xFFFFFFFFu));

  rtl::TMemoryStream saved2;
  KPersistence k3;
  // Writes only the name, NormalFill and its Color; the opaque colour appears as "#112233" without
  // its alpha byte.
  k3.AMSaveSettingsToStream(&src, 2, {"root.name", "root.NormalFill", "root.NormalFill.Color"},
                            false, false, false, false, &saved2);
  EXPECT_EQ(
      Bytes(saved2),
      R"({"$type":"tUIButtonStyle","name":"style A","NormalFill":{"$type":"TPkGraphicsFill","Color":"#112233"}})");
}

}  // namespace
