#include <gtest/gtest.h>

#include "pack/objectinspector.h"
#include "pack/toolbarbutton.h"
#include "pack_render.h"
#include "rtl/rttibuilder.h"
#include "ui/cairo.h"
#include "ui/forms.h"
#include "ui/stdctrls.h"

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

// A short and a long text.
class TTexts : public rtl::TPersistent {
  RTL_CLASS(TTexts, rtl::TPersistent)
  std::string FShort = "ok";
  std::string FLong = "I can be a bit long winded sometimes, as this caption shows";
};
RTL_REGISTER(TTexts, "pack_test") {
  b.property("Short", &TTexts::FShort).property("Long", &TTexts::FLong);
}

}  // namespace pack_test

namespace {

using pack::TPkObjectInspector;
using pack::TPkToolBarButtonAppearance;

// An appearance whose notifications are counted, shown in an inspector on a
// form (where its drop-down lists show).
struct Inspector : testing::Test {
  ui::TForm form;
  TPkObjectInspector ix;
  TPkToolBarButtonAppearance style;
  int changes = 0;
  void SetUp() override {
    form.SetSize(800, 1000);
    ix.SetParent(&form);
    ix.SetBounds(0, 0, 300, 900);
    style.OnChange = rtl::TNotifyEvent::FromFunction([this](rtl::TObject*) { ++changes; });
  }
  int Row(const std::string& path) {
    int i = -1;
    for (int k = 0; k < ix.RowCount(); ++k)
      if (ix.Rows()[k].Path == path) i = k;
    EXPECT_GE(i, 0) << path;
    return i;
  }
  float RowY(const std::string& path) {
    return ix.RowHeight() * (1.5f + static_cast<float>(Row(path) - ix.TopRow()));
  }
  // Input as the window gives it: form coordinates, the press captured.
  ui::TPointF At(float X, float Y) { return ix.LocalToAbsolute({X, Y}); }
  void Click(float X, float Y) {
    const ui::TPointF p = At(X, Y);
    form.MouseMoveAt({}, p.X, p.Y);
    form.MouseDownAt(ui::mbLeft, {ui::ssLeft}, p.X, p.Y);
    form.MouseUpAt(ui::mbLeft, {}, p.X, p.Y);
  }
  void Drag(float X1, float Y1, float X2, float Y2) {
    const ui::TPointF a = At(X1, Y1), b = At(X2, Y2);
    form.MouseMoveAt({}, a.X, a.Y);
    form.MouseDownAt(ui::mbLeft, {ui::ssLeft}, a.X, a.Y);
    for (int k = 1; k <= 4; ++k)
      form.MouseMoveAt({ui::ssLeft}, a.X + (b.X - a.X) * k / 4, a.Y + (b.Y - a.Y) * k / 4);
    form.MouseUpAt(ui::mbLeft, {}, b.X, b.Y);
  }
  void Key(uint16_t key, ui::TShiftState shift = {}) { form.KeyDownIn(key, 0, shift); }
  void Type(const std::string& text) {
    for (char c : text) form.KeyDownIn(0, static_cast<char32_t>(c), {});
  }
  // A click on the value of a row, scrolled into view first.
  void EditValue(const std::string& path) {
    ix.EnsureVisible(Row(path));
    Click(ix.DividerX() + 30, RowY(path));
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
  ASSERT_NE(ix.DropDownList(), nullptr);
  const ui::TRectF list = ix.DropDownList()->ListRect();
  form.MouseDownAt(ui::mbLeft, {ui::ssLeft}, list.Left + 10, list.Top + 1 + ix.RowHeight() * 2.5f);
  form.MouseUpAt(ui::mbLeft, {}, list.Left + 10, list.Top + 1 + ix.RowHeight() * 2.5f);
  EXPECT_EQ(style.DownFill()->GetKind(), pack::gfkGradient);
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(ix.DropDownList(), nullptr);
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

// The inspector of the test bench: 228 wide, shorter than its rows.
struct BenchInspector : Inspector {
  void SetUp() override {
    Inspector::SetUp();
    ix.SetBounds(566, 28, 228, 240);
    ix.SetObject(&style);
  }
};

TEST_F(BenchInspector, RowsBeyondTheVisibleAreaScrollByWheelBarAndKeys) {
  const int visible = ix.VisibleRows(), last = ix.RowCount() - 1;
  ASSERT_GT(ix.RowCount(), visible);
  ASSERT_TRUE(ix.ScrollBarVisible());
  const int maxTop = ix.RowCount() - visible;
  // The wheel: three rows a notch, never past either end.
  const ui::TPointF mid = At(100, 100);
  form.MouseWheelAt({}, -120, mid.X, mid.Y);
  EXPECT_EQ(ix.TopRow(), 3);
  for (int k = 0; k < 40; ++k) form.MouseWheelAt({}, -120, mid.X, mid.Y);
  EXPECT_EQ(ix.TopRow(), maxTop);
  EXPECT_EQ(ix.ValueRect(last).Bottom <= ix.Height(), true);  // the last row shows whole
  form.MouseWheelAt({}, 240, mid.X, mid.Y);
  EXPECT_EQ(ix.TopRow(), maxTop - 6);
  for (int k = 0; k < 40; ++k) form.MouseWheelAt({}, 120, mid.X, mid.Y);
  EXPECT_EQ(ix.TopRow(), 0);

  // The bar: a press below the thumb pages, the thumb drags to the end.
  const ui::TRectF bar = ix.ScrollBarRect();
  EXPECT_EQ(bar.Right, ix.Width());
  EXPECT_LE(ix.ValueRect(0).Right, bar.Left);  // the value column ends beside it
  Click(bar.Left + 6, bar.Bottom - 2);
  EXPECT_EQ(ix.TopRow(), visible);
  Click(bar.Left + 6, ix.ThumbRect().Top - 2);
  EXPECT_EQ(ix.TopRow(), 0);
  const ui::TRectF thumb = ix.ThumbRect();
  Drag(thumb.Left + 3, thumb.Top + 3, thumb.Left + 3, bar.Bottom + 50);
  EXPECT_EQ(ix.TopRow(), maxTop);
  EXPECT_EQ(ix.ThumbRect().Bottom, bar.Bottom);
  Drag(bar.Left + 6, ix.ThumbRect().Top + 3, bar.Left + 6, -100);
  EXPECT_EQ(ix.TopRow(), 0);
  auto img = pack_test::Render(ix);
  EXPECT_EQ(pack_test::Px(img, int(bar.Left + 6), int(ix.ThumbRect().Top + 5)), 0xFFB8B8B8u);

  // Keys: the selection moves down and the rows follow it.
  Click(20, RowY("Transparent"));
  for (int k = 0; k < last; ++k) Key(ui::vk::Down);
  EXPECT_EQ(ix.SelectedRow(), last);
  EXPECT_EQ(ix.TopRow(), maxTop);
  // Opening a row's editor brings it into view.
  ix.SetTopRow(0);
  ix.BeginEditRow(last);
  EXPECT_EQ(ix.TopRow(), maxTop);
  ix.CancelEdit();

  // More room, or fewer rows: no bar, nothing scrolled out of reach.
  ix.SetHeight(2000);
  EXPECT_EQ(ix.TopRow(), 0);
  EXPECT_FALSE(ix.ScrollBarVisible());
  EXPECT_TRUE(ix.ScrollBarRect().IsEmpty());
  EXPECT_EQ(ix.ColumnWidth(1), 228 - 150);
}

TEST_F(BenchInspector, EnteringAValueSelectsItSoTypingReplacesIt) {
  EditValue("NormalFill.Color");
  ASSERT_NE(ix.ActiveEditor(), nullptr);
  EXPECT_EQ(ix.SelText(), "#FFE1E1E1");
  Type("#FF00FF00");
  EXPECT_EQ(ix.ActiveEditor()->Text(), "#FF00FF00");
  Key(ui::vk::Return);
  EXPECT_EQ(uint32_t(style.NormalFill()->GetColor()), 0xFF00FF00u);
  EXPECT_EQ(changes, 1);

  // Keys on the selection, as in any text box.
  struct Case {
    std::vector<std::pair<uint16_t, ui::TShiftState>> keys;
    std::string typed, text;
  } cases[] = {
      {{}, "3", "3"},                       // replaces
      {{{ui::vk::End, {}}}, "5", "1.55"},   // after the end
      {{{ui::vk::Left, {}}}, "7", "71.5"},  // at the start
      {{{ui::vk::Back, {}}}, "", ""},       // deletes it all
      {{{ui::vk::End, {}}, {ui::vk::Left, {ui::ssShift}}}, "2", "1.2"},
      {{{ui::vk::Home, {}}, {ui::vk::Delete, {}}}, "", ".5"},
      {{{ui::vk::End, {}}, {'A', {ui::ssCtrl}}}, "9", "9"},  // select all again
  };
  ix.EditProperty("Rounding", "1.5");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EditValue("Rounding");
    ASSERT_NE(ix.ActiveEditor(), nullptr);
    EXPECT_EQ(ix.SelText(), "1.5");
    for (auto [k, s] : c.keys) Key(k, s);
    Type(c.typed);
    EXPECT_EQ(ix.ActiveEditor()->Text(), c.text);
    ix.CancelEdit();
  }
  // Typing on a selected row starts its edit with what was typed.
  Click(20, RowY("Rounding"));
  EXPECT_EQ(ix.ActiveEditor(), nullptr);
  Type("4");
  ASSERT_NE(ix.ActiveEditor(), nullptr);
  EXPECT_EQ(ix.ActiveEditor()->Text(), "4");
  Key(ui::vk::Return);
  EXPECT_EQ(style.GetRounding(), 4.0f);
}

TEST_F(BenchInspector, EscapeCancelsTheEditAndClearsItsError) {
  const std::string before = ix.PropertyValue("Rounding");
  EditValue("Rounding");
  Type("round");
  Key(ui::vk::Return);
  ASSERT_NE(ix.ActiveEditor(), nullptr);
  EXPECT_NE(ix.LastError().find("round"), std::string::npos) << ix.LastError();
  Key(ui::vk::Escape);
  EXPECT_EQ(ix.ActiveEditor(), nullptr);
  EXPECT_EQ(ix.LastError(), "");
  EXPECT_EQ(ix.PropertyValue("Rounding"), before);
  EXPECT_EQ(changes, 0);
  // The error line is gone from the picture too.
  auto img = pack_test::Render(ix);
  EXPECT_EQ(pack_test::Px(img, 100, int(ix.Height()) - 4), 0xFFFFFFFFu);

  // A setter that keeps the bad value: Escape shows what the object holds.
  pack_test::TStoresThenFails subject;
  ix.SetObject(&subject);
  EditValue("Limit");
  Type("500");
  Key(ui::vk::Return);
  EXPECT_FALSE(ix.LastError().empty());
  Key(ui::vk::Escape);
  EXPECT_EQ(ix.LastError(), "");
  EXPECT_EQ(ix.ShownValueText(0), "500");
  ix.SetObject(nullptr);
}

TEST_F(BenchInspector, LeavingTheInspectorWritesTheOpenEdit) {
  ui::TCheckBox other;
  other.SetParent(&form);
  other.SetBounds(10, 10, 80, 20);
  EditValue("Rounding");
  Type("6");
  form.SetFocused(&other);
  EXPECT_EQ(ix.ActiveEditor(), nullptr);
  EXPECT_EQ(style.GetRounding(), 6.0f);
  EXPECT_EQ(changes, 1);
  // A value that cannot be written stays in its editor with the error.
  EditValue("Rounding");
  Type("six");
  form.SetFocused(&other);
  ASSERT_NE(ix.ActiveEditor(), nullptr);
  EXPECT_FALSE(ix.LastError().empty());
  EXPECT_EQ(changes, 1);
}

TEST_F(BenchInspector, DropDownsReachPastTheInspector) {
  ix.SetTopRow(ix.RowCount());
  EditValue("DisabledStroke.Kind");
  ASSERT_TRUE(ix.DroppedDown());
  ASSERT_NE(ix.DropDownList(), nullptr);
  const ui::TRectF list = ix.DropDownList()->ListRect(), own = ix.AbsoluteRect();
  const ui::TRectF cell = ix.ValueRect(Row("DisabledStroke.Kind")).Offset(own.Left, own.Top);
  // Below its cell, wider than the value column, reaching past the
  // inspector's bottom and left edge, and still inside the window.
  EXPECT_EQ(list.Top, cell.Bottom);
  EXPECT_GT(list.Width(), cell.Width());
  EXPECT_GT(list.Bottom, own.Bottom);
  EXPECT_LE(list.Right, form.Width());
  EXPECT_EQ(ix.ActiveEditor()->Items().size(), 6u);
  // It is painted there: the form's picture shows it outside the inspector.
  form.PaintNow();
  const ui::TPointF inside(list.Left + list.Width() / 2, list.Bottom - 3);
  ASSERT_FALSE(own.Contains(inside));
  EXPECT_EQ(form.Image().Pixel(int(inside.X), int(inside.Y)), 0xFFFFFFFFu);
  // A press outside the list closes it and writes nothing.
  form.MouseDownAt(ui::mbLeft, {ui::ssLeft}, 10, 10);
  form.MouseUpAt(ui::mbLeft, {}, 10, 10);
  EXPECT_FALSE(ix.DroppedDown());
  EXPECT_EQ(ix.DropDownList(), nullptr);
  EXPECT_EQ(changes, 0);
  // Picking the last name, below the inspector.
  EditValue("DisabledStroke.Kind");
  const ui::TRectF again = ix.DropDownList()->ListRect();
  const float y = again.Top + 1 + ix.RowHeight() * 5.5f;
  form.MouseMoveAt({}, again.Left + 20, y);
  EXPECT_EQ(ix.DropDownHot(), 5);
  form.MouseDownAt(ui::mbLeft, {ui::ssLeft}, again.Left + 20, y);
  form.MouseUpAt(ui::mbLeft, {}, again.Left + 20, y);
  EXPECT_FALSE(ix.DroppedDown());
  EXPECT_EQ(ix.PropertyValue("DisabledStroke.Kind"), "gskDashDotDot");
  EXPECT_EQ(changes, 1);

  // A cell near the window's bottom opens its list above; one at the right
  // edge moves left to stay inside.
  ix.SetBounds(566, 700, 228, 300);
  ix.SetTopRow(ix.RowCount());
  EditValue("DisabledStroke.Kind");
  const ui::TRectF up = ix.DropDownList()->ListRect();
  EXPECT_EQ(up.Bottom, ix.ValueRect(Row("DisabledStroke.Kind")).Top + 700);
  ix.SetColumnWidth(0, 200);
  form.Repaint();
  EXPECT_LE(ix.DropDownList()->ListRect().Right, form.Width());
  Key(ui::vk::Escape);
  EXPECT_FALSE(ix.DroppedDown());
}

TEST_F(BenchInspector, ASetIsEditedAsAListOfChecks) {
  style.SetCorners({pack::crTopLeft, pack::crBottomRight});
  changes = 0;
  EditValue("Corners");
  ASSERT_TRUE(ix.DroppedDown());
  const pack::TPkPropertyEditor* ed = ix.ActiveEditor();
  EXPECT_EQ(ed->Items(),
            (std::vector<std::string>{"crTopLeft", "crTopRight", "crBottomLeft", "crBottomRight"}));
  std::vector<bool> checks;
  for (int i = 0; i < 4; ++i) checks.push_back(ed->ItemChecked(i));
  EXPECT_EQ(checks, (std::vector<bool>{true, false, false, true}));
  // A click checks an element and writes it at once; the list stays open.
  const ui::TRectF list = ix.DropDownList()->ListRect();
  auto clickItem = [&](int i) {
    const float y = list.Top + 1 + ix.RowHeight() * (i + 0.5f);
    form.MouseDownAt(ui::mbLeft, {ui::ssLeft}, list.Left + 8, y);
    form.MouseUpAt(ui::mbLeft, {}, list.Left + 8, y);
  };
  clickItem(1);
  EXPECT_EQ(style.GetCorners(),
            (pack::TPkCorners{pack::crTopLeft, pack::crTopRight, pack::crBottomRight}));
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(ix.DroppedDown());
  EXPECT_EQ(ix.PropertyValue("Corners"), "[crTopLeft,crTopRight,crBottomRight]");
  clickItem(0);
  EXPECT_FALSE(style.GetCorners().Contains(pack::crTopLeft));
  EXPECT_EQ(changes, 2);
  // Keys: Down moves the highlight, Space checks, Escape closes.
  Key(ui::vk::Down);
  Key(ui::vk::Down);
  EXPECT_EQ(ix.DropDownHot(), 2);
  Key(ui::vk::Space);
  EXPECT_TRUE(style.GetCorners().Contains(pack::crBottomLeft));
  EXPECT_EQ(changes, 3);
  {
    form.PaintNow();
    const ui::TCairoSurface& img = form.Image();
    img.WritePng(pack_test::ShotPath("inspector_set"));
  }
  Key(ui::vk::Escape);
  EXPECT_FALSE(ix.DroppedDown());
  EXPECT_EQ(style.GetCorners(),
            (pack::TPkCorners{pack::crTopRight, pack::crBottomLeft, pack::crBottomRight}));
  EXPECT_EQ(changes, 3);
}

TEST_F(Inspector, AValueTooLongForItsCellEndsInAnEllipsisAndShowsWholeWhileEdited) {
  pack_test::TTexts texts;
  ix.SetBounds(0, 0, 228, 200);
  ix.SetObject(&texts);
  const int shortRow = Row("Short"), longRow = Row("Long");
  EXPECT_EQ(ix.ShownValueText(shortRow), "ok");
  const std::string shown = ix.ShownValueText(longRow);
  ASSERT_GT(shown.size(), 3u);
  EXPECT_EQ(shown.substr(shown.size() - 3), "\u2026");
  EXPECT_EQ(texts.FLong.compare(0, shown.size() - 3, shown, 0, shown.size() - 3), 0) << shown;
  EXPECT_LE(ui::MeasureText(*ix.Font(), shown).Width, ix.ValueRect(longRow).Width());

  // A short value is edited in its cell; a long one's editor reaches over the
  // name column and shows the text whole where the row is wide enough.
  EditValue("Short");
  EXPECT_EQ(ix.EditorRect().Left, ix.ValueRect(shortRow).Left + 1);
  ix.CancelEdit();
  ix.SetWidth(600);
  ix.SetColumnWidth(0, 400);
  EditValue("Long");
  const ui::TRectF box = ix.EditorRect();
  EXPECT_LT(box.Left, ix.DividerX());
  EXPECT_GE(box.Width(), ui::MeasureText(*ix.Font(), texts.FLong).Width);
  EXPECT_EQ(ix.SelText(), texts.FLong);
  {
    form.PaintNow();
    form.Image().WritePng(pack_test::ShotPath("inspector_long"));
  }
  ix.CancelEdit();
  // Narrower than the text: the box takes the whole row and the text scrolls
  // with the caret.
  ix.SetWidth(228);
  EXPECT_EQ(ix.DividerX(), 228 - 24);  // a narrower inspector keeps a value column
  ix.SetColumnWidth(0, 150);
  EditValue("Long");
  EXPECT_EQ(ix.EditorRect().Left, 1);
  Key(ui::vk::End);
  Type("!");
  Key(ui::vk::Return);
  EXPECT_EQ(texts.FLong.back(), '!');
  ix.SetObject(nullptr);
}

TEST_F(BenchInspector, TheColumnDividerDrags) {
  EXPECT_EQ(ix.DividerX(), 150);
  const float h = ix.RowHeight();
  // In the header, and in the rows: no editor opens on the way.
  Drag(150, h / 2, 100, h / 2);
  EXPECT_EQ(ix.ColumnWidth(0), 100);
  EXPECT_EQ(ix.ColumnWidth(1), 228 - 12 - 100);
  Drag(101, RowY("Rounding"), 120, RowY("Rounding"));
  EXPECT_EQ(ix.ColumnWidth(0), 119);
  EXPECT_EQ(ix.ActiveEditor(), nullptr);
  // Neither column goes below its minimum.
  Drag(119, h / 2, -50, h / 2);
  EXPECT_EQ(ix.ColumnWidth(0), 24);
  Drag(24, h / 2, 500, h / 2);
  EXPECT_EQ(ix.ColumnWidth(1), 24);
  // A press beside the divider still edits.
  Drag(192, h / 2, 150, h / 2);
  EXPECT_EQ(ix.ColumnWidth(0), 150);
  EditValue("Rounding");
  EXPECT_NE(ix.ActiveEditor(), nullptr);
}

}  // namespace
