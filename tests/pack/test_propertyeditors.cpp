/*
 * Tests for the inspector model and its property editors, run against a registered subject that
 * has one property per editor kind and setters that count their calls. The model takes an object
 * and builds rows (path, level, editor kind, value text), with nested object properties listed
 * after their parent. Each write goes through the same steps: the model resolves a dotted path to
 * an instance, property and canonical path, a TPkPropertyEditor is built from those, given text or
 * item choices, and then committed. The tests check the listed rows, the written values, the
 * accepted colour forms, the errors, folding, and the list editors.
 */
#include <gtest/gtest.h>

#include "pack/propertyeditors.h"
#include "rtl/rtti.h"
#include "rtl/rttibuilder.h"

namespace pack_test {

// Registered so that Shade and Shades have names to offer; their order, shLight then shDark, is
// the order Items() returns.
enum TShade : uint8_t { shLight, shDark };
RTL_ENUM(TShade, "pack_test", shLight, shDark)

class TInner : public rtl::TPersistent {
  RTL_CLASS(TInner, rtl::TPersistent)
  rtl::TAlphaColor GetColor() const { return FColor; }
  void SetColor(rtl::TAlphaColor v) {
    FColor = v;
    // Counted so a test can tell a real write from none; the failing edits below must leave this
    // at 0.
    ++Writes;
  }
  rtl::TAlphaColor FColor = 0xFF000000u;
  int Writes = 0;
};

// One published property of each editor kind, each written through a setter
// that counts its calls.
class TSubject : public rtl::TPersistent {
  RTL_CLASS(TSubject, rtl::TPersistent)
  TSubject() : FInner(std::make_unique<TInner>()) {}
  std::string GetCaption() const { return FCaption; }
  void SetCaption(std::string v) { FCaption = std::move(v), ++Writes; }
  int32_t GetCount() const { return FCount; }
  void SetCount(int32_t v) { FCount = v, ++Writes; }
  uint8_t GetSmall() const { return FSmall; }
  void SetSmall(uint8_t v) { FSmall = v, ++Writes; }
  float GetRatio() const { return FRatio; }
  void SetRatio(float v) { FRatio = v, ++Writes; }
  TShade GetShade() const { return FShade; }
  void SetShade(TShade v) { FShade = v, ++Writes; }
  bool GetOn() const { return FOn; }
  void SetOn(bool v) { FOn = v, ++Writes; }
  rtl::TSet<TShade> GetShades() const { return FShades; }
  void SetShades(rtl::TSet<TShade> v) { FShades = v, ++Writes; }
  // Has no setter and is registered read-only, so its row has no editor and editing it raises
  // EPropertyError.
  int32_t GetFixed() const { return 7; }
  // The owned inner object is read-only as a pointer, but its own Color property is still listed
  // and written, one level down as "Inner.Color".
  TInner* Inner() const { return FInner.get(); }

  std::string FCaption = "hi";
  int32_t FCount = 3;
  uint8_t FSmall = 1;
  float FRatio = 0.5f;
  TShade FShade = shLight;
  bool FOn = false;
  rtl::TSet<TShade> FShades;
  std::unique_ptr<TInner> FInner;
  // Counts the calls to TSubject's seven setters; writes to Inner.Color are counted in TInner
  // instead.
  int Writes = 0;
};

RTL_REGISTER(TInner, "pack_test") { b.property("Color", &TInner::GetColor, &TInner::SetColor); }
// "Hidden" is bound straight to FCount; the tests expect it to be missing from the rows and to
// raise EPropertyError when edited.
RTL_REGISTER(TSubject, "pack_test") {
  b.property("Caption", &TSubject::GetCaption, &TSubject::SetCaption)
      .property("Count", &TSubject::GetCount, &TSubject::SetCount)
      .property("Small", &TSubject::GetSmall, &TSubject::SetSmall)
      .property("Ratio", &TSubject::GetRatio, &TSubject::SetRatio)
      .property("Shade", &TSubject::GetShade, &TSubject::SetShade)
      .property("On", &TSubject::GetOn, &TSubject::SetOn)
      .property("Shades", &TSubject::GetShades, &TSubject::SetShades)
      .readonly("Fixed", &TSubject::GetFixed)
      .readonly("Inner", &TSubject::Inner)
      .property("Hidden", &TSubject::FCount)
      .as_public();
}

}  // namespace pack_test

namespace {

using pack::TPkEditorKind;
using pack::TPkInspectorModel;
using pack::TPkPropertyEditor;
using pack_test::TSubject;

struct InspectorModel : testing::Test {
  TSubject subject;
  TPkInspectorModel model;
  void SetUp() override { model.SetObject(&subject); }

  // Resolve fills inst, prop and canonical for the editor, and Commit runs the setter; bad text
  // must raise EConvertError before any setter is called.
  void Edit(const char* path, const char* text) {
    rtl::TObject* inst = nullptr;
    rtl::TRttiProperty prop;
    std::string canonical;
    model.Resolve(path, inst, prop, canonical);
    TPkPropertyEditor ed(inst, prop, canonical);
    ed.SetFromText(text);
    ed.Commit();
  }
};

// Rows follow registration order, and Inner.Color comes right after Inner at level 1; Fixed and
// Inner have no editor and only show a value.
TEST_F(InspectorModel, ListsPublishedPropertiesWithNestedObjectsAndEditors) {
  std::vector<std::tuple<std::string, int, TPkEditorKind, std::string>> got;
  for (const auto& r : model.Rows()) got.emplace_back(r.Path, r.Level, r.Editor, r.ValueText);
  decltype(got) want = {
      {"Caption", 0, TPkEditorKind::Text, "hi"},
      {"Count", 0, TPkEditorKind::Integer, "3"},
      {"Small", 0, TPkEditorKind::Integer, "1"},
      {"Ratio", 0, TPkEditorKind::Float, "0.5"},
      {"Shade", 0, TPkEditorKind::Enumeration, "shLight"},
      {"On", 0, TPkEditorKind::Boolean, "False"},
      {"Shades", 0, TPkEditorKind::Set, "[]"},
      {"Fixed", 0, TPkEditorKind::None, "7"},
      {"Inner", 0, TPkEditorKind::None, "(TInner)"},
      {"Inner.Color", 1, TPkEditorKind::Color, "#FF000000"},
  };
  EXPECT_EQ(got, want);
}

TEST_F(InspectorModel, EditsGoThroughTheSetters) {
  struct Row {
    const char* path;
    const char* text;
  } rows[] = {
      {"Caption", "new text"},
      {"count", " -42 "},
      {"Small", "255"},
      {"Ratio", "2.25"},
      {"Shade", "shdark"},
      {"On", "True"},
      {"Shades", "[shLight,shDark]"},
      {"Inner.Color", "#FF00FF00"},
  };
  for (const Row& r : rows) Edit(r.path, r.text);
  // Seven of the eight rows reach TSubject setters, and the Inner.Color row goes to TInner, which
  // gives 7 and 1.
  EXPECT_EQ(subject.Writes, 7);
  EXPECT_EQ(subject.Inner()->Writes, 1);
  EXPECT_EQ(subject.FCaption, "new text");
  EXPECT_EQ(subject.FCount, -42);
  EXPECT_EQ(subject.FSmall, 255);
  EXPECT_FLOAT_EQ(subject.FRatio, 2.25f);
  EXPECT_EQ(subject.FShade, pack_test::shDark);
  EXPECT_TRUE(subject.FOn);
  EXPECT_TRUE(subject.FShades.Contains(pack_test::shDark));
  EXPECT_EQ(uint32_t(subject.Inner()->FColor), 0xFF00FF00u);

  // Row texts are only reread on Refresh, so the new colour shows after it.
  model.Refresh();
  EXPECT_EQ(model.Rows()[model.IndexOfPath("Inner.Color")].ValueText, "#FF00FF00");
}

TEST_F(InspectorModel, ColourTextForms) {
  struct Row {
    const char* text;
    uint32_t argb;
  } rows[] = {{"#80112233", 0x80112233u},
              {"#112233", 0xFF112233u},
              {"$FF0000FF", 0xFF0000FFu},
              {"0x7F000000", 0x7F000000u},
              {"purple", 0xFF800080u}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    Edit("Inner.Color", r.text);
    EXPECT_EQ(uint32_t(subject.Inner()->FColor), r.argb);
  }
}

TEST_F(InspectorModel, BadValuesAndUnknownPathsRaiseAndWriteNothing) {
  struct Row {
    const char* path;
    const char* text;
  } bad[] = {
      {"Count", "abc"},
      {"Count", "99999999999"},
      {"Small", "256"},
      {"Small", "-1"},
      {"Ratio", "x1"},
      {"Shade", "shMedium"},
      {"On", "maybe"},
      {"Shades", "[shGrey]"},
      {"Inner.Color", "#12"},
      {"Inner.Color", "123"},
      {"Inner.Color", "$1FFFFFFFF"},
  };
  for (const Row& r : bad) {
    SCOPED_TRACE(std::string(r.path) + " = " + r.text);
    try {
      Edit(r.path, r.text);
      ADD_FAILURE() << "no error";
    } catch (const rtl::EConvertError& e) {
      EXPECT_NE(std::string(e.what()).find(r.path), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(subject.Writes, 0);
  EXPECT_EQ(subject.Inner()->Writes, 0);

  // These cover an unknown name, an empty path, a trailing dot, a dot after a non-object, and the
  // unlisted Hidden.
  for (const char* path : {"Nope", "Inner.Nope", "Count.Color", "", "Inner.", "Hidden"})
    EXPECT_THROW(Edit(path, "1"), rtl::EPropertyError) << path;
  EXPECT_THROW(Edit("Fixed", "1"), rtl::EPropertyError);
  EXPECT_THROW(Edit("Inner", "x"), rtl::EPropertyError);
}

TEST_F(InspectorModel, CollapsingHidesNestedRowsAndKeepsTheChoice) {
  int inner = model.IndexOfPath("Inner");
  ASSERT_GE(inner, 0);
  // Nested objects start expanded.
  EXPECT_TRUE(model.Rows()[inner].Expanded);
  model.SetExpanded(inner, false);
  EXPECT_EQ(model.IndexOfPath("Inner.Color"), -1);
  // Refresh rebuilds the rows but keeps Inner folded.
  model.Refresh();
  EXPECT_EQ(model.IndexOfPath("Inner.Color"), -1);
  model.SetExpanded(inner, true);
  EXPECT_GE(model.IndexOfPath("Inner.Color"), 0);
  // With no object, the model has no rows.
  model.SetObject(nullptr);
  EXPECT_TRUE(model.Rows().empty());
}

TEST_F(InspectorModel, EnumerationEditorOffersTheNames) {
  rtl::TObject* inst;
  rtl::TRttiProperty prop;
  std::string path;
  model.Resolve("Shade", inst, prop, path);
  TPkPropertyEditor ed(inst, prop, path);
  EXPECT_EQ(ed.Items(), (std::vector<std::string>{"shLight", "shDark"}));
  // Index 0 matches the default shLight.
  EXPECT_EQ(ed.ItemIndex(), 0);
  ed.SetItemIndex(1);
  ed.Commit();
  EXPECT_EQ(subject.FShade, pack_test::shDark);
}

TEST_F(InspectorModel, SetEditorIsAListOfChecks) {
  rtl::TObject* inst;
  rtl::TRttiProperty prop;
  std::string path;
  model.Resolve("Shades", inst, prop, path);
  subject.FShades = rtl::TSet<pack_test::TShade>{pack_test::shDark};
  TPkPropertyEditor ed(inst, prop, path);
  EXPECT_EQ(ed.Items(), (std::vector<std::string>{"shLight", "shDark"}));
  EXPECT_FALSE(ed.ItemChecked(0));
  EXPECT_TRUE(ed.ItemChecked(1));
  // Checking only rebuilds the editor's text; the object is written on Commit.
  ed.SetItemChecked(0, true);
  EXPECT_EQ(ed.Text(), "[shLight,shDark]");
  ed.SetItemChecked(1, false);
  EXPECT_EQ(ed.Text(), "[shLight]");
  EXPECT_EQ(subject.Writes, 0);  // nothing written before Commit
  ed.Commit();
  EXPECT_EQ(subject.Writes, 1);
  EXPECT_TRUE(subject.FShades.Contains(pack_test::shLight));
  EXPECT_FALSE(subject.FShades.Contains(pack_test::shDark));
  // Only two names exist, so indexes outside 0..1 raise ERangeError.
  EXPECT_THROW(ed.ItemChecked(2), rtl::ERangeError);
  EXPECT_THROW(ed.SetItemChecked(-1, true), rtl::ERangeError);
  // Hand-typed text that is no set: a check starts again from the value held.
  ed.SetText("[shGrey");
  ed.SetItemChecked(1, true);
  // Checking index 1 restarts from the held {shLight}, so the result holds both names.
  EXPECT_EQ(ed.Text(), "[shLight,shDark]");
}

}  // namespace
