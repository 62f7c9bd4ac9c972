#include <gtest/gtest.h>

#include "pack/objectinspector.h"
#include "pack/toolbarbutton.h"
#include "pack_render.h"
#include "rtl/rttibuilder.h"

namespace pack_test {

// Its setter stores the value, then refuses it (as a style whose change fails
// in the buttons it reaches).
class TStoresThenFails : public rtl::TPersistent {
  RTL_CLASS(TStoresThenFails, rtl::TPersistent)
  int32_t GetLimit() const { return FLimit; }
  void SetLimit(int32_t v) {
    FLimit = v;
    if (v > 100) throw rtl::ERangeError("Range check error");
  }
  int32_t FLimit = 4;
};
RTL_REGISTER(TStoresThenFails, "pack_test") {
  b.property("Limit", &TStoresThenFails::GetLimit, &TStoresThenFails::SetLimit);
}

}  // namespace pack_test

namespace {

using pack::TPkObjectInspector;
using pack::TPkToolBarButtonAppearance;

// An appearance whose notifications are counted, shown in an inspector.
struct Inspector : testing::Test {
  TPkObjectInspector ix;
  TPkToolBarButtonAppearance style;
  int changes = 0;
  void SetUp() override {
    ix.SetSize(300, 900);
    style.OnChange = rtl::TNotifyEvent::FromFunction([this](rtl::TObject*) { ++changes; });
  }
  float RowY(const std::string& path) {
    int i = -1;
    for (int k = 0; k < ix.RowCount(); ++k)
      if (ix.Rows()[k].Path == path) i = k;
    EXPECT_GE(i, 0) << path;
    return ix.RowHeight() * (1.5f + i);
  }
};

TEST_F(Inspector, ShowsNothingUntilAnObjectIsAssigned) {
  EXPECT_EQ(ix.GetObject(), nullptr);
  EXPECT_EQ(ix.RowCount(), 0);
  EXPECT_EQ(ix.Columns().size(), 2u);
  EXPECT_EQ(ix.Columns()[0].Title, "Name");
  EXPECT_EQ(ix.Columns()[1].Title, "Value");
  EXPECT_EQ(ix.ColumnWidth(0), 150);
  EXPECT_EQ(ix.ColumnWidth(1), 150);  // stretches to the rest of 300
  ix.SetWidth(400);
  EXPECT_EQ(ix.ColumnWidth(1), 250);
  EXPECT_THROW(ix.EditProperty("Rounding", "1"), rtl::EPropertyError);

  ix.SetObject(&style);
  EXPECT_EQ(ix.GetObject(), &style);
  std::vector<std::string> top;
  for (const auto& r : ix.Rows())
    if (r.Level == 0) top.push_back(r.Path);
  EXPECT_EQ(top, (std::vector<std::string>{"Transparent", "ShowInnerStroke", "Rounding", "Corners",
                                           "InnerStroke", "NormalFill", "NormalStroke", "HoverFill",
                                           "HoverStroke", "DownFill", "DownStroke", "DisabledFill",
                                           "DisabledStroke", "FlatStyle"}));
  EXPECT_EQ(ix.PropertyValue("NormalFill.Kind"), "gfkSolid");
  EXPECT_EQ(ix.PropertyValue("DisabledFill.Color"), "#FFD3D3D3");
  EXPECT_EQ(ix.PropertyValue("DownStroke.Width"), "1");
  ix.SetObject(nullptr);
  EXPECT_EQ(ix.RowCount(), 0);
}

TEST_F(Inspector, EditPropertyWritesThroughTheSetters) {
  ix.SetObject(&style);
  ix.EditProperty("NormalFill.Color", "#FF00FF00");
  EXPECT_EQ(uint32_t(style.NormalFill()->GetColor()), 0xFF00FF00u);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(ix.PropertyValue("NormalFill.Color"), "#FF00FF00");

  struct Row {
    const char* path;
    const char* text;
    const char* shown;
  } rows[] = {
      {"Rounding", "7.5", "7.5"},
      {"transparent", "true", "True"},
      {"HoverStroke.Kind", "gskDashDot", "gskDashDot"},
      {"Corners", "[crTopLeft]", "[crTopLeft]"},
      {"DownStroke.Width", "2", "2"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    const int before = changes;
    ix.EditProperty(r.path, r.text);
    EXPECT_EQ(changes, before + 1);
    EXPECT_EQ(ix.PropertyValue(r.path), r.shown);
  }
  EXPECT_EQ(style.GetRounding(), 7.5f);
  EXPECT_TRUE(style.GetTransparent());
  EXPECT_EQ(style.HoverStroke()->GetKind(), pack::gskDashDot);
  EXPECT_EQ(ix.ActiveEditor(), nullptr);
}

TEST_F(Inspector, EditPropertyRaisesClearErrorsAndWritesNothing) {
  ix.SetObject(&style);
  struct Row {
    const char* path;
    const char* text;
    bool unknownPath;
  } rows[] = {
      {"NormalFill.Colour", "#FF000000", true},
      {"Nope", "1", true},
      {"NormalFill.Color.X", "1", true},
      {"NormalFill.Color", "green-ish", false},
      {"Rounding", "round", false},
      {"NormalFill.Kind", "gfkPlaid", false},
      {"FlatStyle", "perhaps", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    try {
      ix.EditProperty(r.path, r.text);
      ADD_FAILURE() << "no error";
    } catch (const rtl::EPropertyError& e) {
      EXPECT_TRUE(r.unknownPath) << e.what();
      EXPECT_NE(std::string(e.what()).find(r.path), std::string::npos) << e.what();
    } catch (const rtl::EConvertError& e) {
      EXPECT_FALSE(r.unknownPath) << e.what();
      EXPECT_NE(std::string(e.what()).find(r.text), std::string::npos) << e.what();
    }
    EXPECT_EQ(ix.ActiveEditor(), nullptr);
  }
  EXPECT_EQ(changes, 0);
  EXPECT_THROW(ix.EditProperty("NormalFill", "x"), rtl::EPropertyError);
}

TEST_F(Inspector, UserEditsGoThroughTheSameEditors) {
  ix.SetObject(&style);
  const float valueX = 200;
  // Text entry: click the value, retype it, Enter.
  ix.MouseDown(ui::mbLeft, {}, valueX, RowY("NormalFill.Color"));
  ASSERT_NE(ix.ActiveEditor(), nullptr);
  EXPECT_EQ(ix.ActiveEditor()->Kind(), pack::TPkEditorKind::Color);
  uint16_t key;
  char32_t ch;
  for (int i = 0; i < 9; ++i) {
    key = ui::vk::Back, ch = 0;
    ix.KeyDown(key, ch, {});
  }
  for (char c : std::string("#FF0000FF")) {
    key = 0, ch = static_cast<char32_t>(c);
    ix.KeyDown(key, ch, {});
  }
  key = ui::vk::Return, ch = 0;
  ix.KeyDown(key, ch, {});
  EXPECT_EQ(ix.ActiveEditor(), nullptr);
  EXPECT_EQ(uint32_t(style.NormalFill()->GetColor()), 0xFF0000FFu);
  EXPECT_EQ(changes, 1);

  // A bad value keeps the editor open and tells why.
  ix.MouseDown(ui::mbLeft, {}, valueX, RowY("Rounding"));
  key = 0, ch = U'x';
  ix.KeyDown(key, ch, {});
  key = ui::vk::Return, ch = 0;
  ix.KeyDown(key, ch, {});
  EXPECT_NE(ix.ActiveEditor(), nullptr);
  EXPECT_FALSE(ix.LastError().empty());
  key = ui::vk::Escape;
  ix.KeyDown(key, ch, {});
  EXPECT_EQ(ix.ActiveEditor(), nullptr);
  EXPECT_EQ(changes, 1);

  // Check: one click toggles and writes.
  ix.MouseDown(ui::mbLeft, {}, valueX, RowY("Transparent"));
  EXPECT_TRUE(style.GetTransparent());
  EXPECT_EQ(changes, 2);

  // Drop-down: open, pick the third name.
  ix.MouseDown(ui::mbLeft, {}, valueX, RowY("DownFill.Kind"));
  ASSERT_NE(ix.ActiveEditor(), nullptr);
  EXPECT_EQ(ix.ActiveEditor()->Items().size(), 4u);
  ix.MouseDown(ui::mbLeft, {}, valueX, RowY("DownFill.Kind") + ix.RowHeight() * 3);
  EXPECT_EQ(style.DownFill()->GetKind(), pack::gfkGradient);
  EXPECT_EQ(changes, 3);
}

TEST_F(Inspector, AFailedWriteShowsWhatTheObjectHolds) {
  pack_test::TStoresThenFails subject;
  ix.SetObject(&subject);
  EXPECT_THROW(ix.EditProperty("Limit", "500"), rtl::ERangeError);
  EXPECT_EQ(ix.PropertyValue("Limit"), "500");

  // The same through the user's editor: it stays open with the error.
  ix.EditProperty("Limit", "7");
  ix.BeginEditRow(0);
  ASSERT_NE(ix.ActiveEditor(), nullptr);
  ix.ActiveEditor()->SetText("900");
  EXPECT_FALSE(ix.CommitEdit());
  EXPECT_NE(ix.ActiveEditor(), nullptr);
  EXPECT_FALSE(ix.LastError().empty());
  EXPECT_EQ(ix.Rows()[0].ValueText, "900");
  ix.SetObject(nullptr);
}

TEST_F(Inspector, NestedObjectsFoldUp) {
  ix.SetObject(&style);
  const int all = ix.RowCount();
  ix.MouseDown(ui::mbLeft, {}, 4, RowY("NormalFill"));
  EXPECT_EQ(ix.RowCount(), all - 2);
  EXPECT_EQ(ix.PropertyValue("NormalFill.Color"), "#FFE1E1E1");  // still readable
  ix.EditProperty("NormalFill.Color", "#FF111111");
  EXPECT_EQ(uint32_t(style.NormalFill()->GetColor()), 0xFF111111u);
  ix.SetExpanded("NormalFill", true);
  EXPECT_EQ(ix.RowCount(), all);
}

TEST_F(Inspector, Screenshot) {
  ix.SetSize(300, 480);
  ix.SetObject(&style);
  ix.MouseDown(ui::mbLeft, {}, 200, RowY("HoverFill.Kind"));
  auto img = pack_test::Render(ix);
  img.WritePng(pack_test::ShotPath("inspector"));
  EXPECT_EQ(pack_test::Px(img, 299, 479), 0xFFA0A0A0u);  // the border
}

}  // namespace
