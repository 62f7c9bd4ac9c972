// Screenshots of the pack's controls as the test bench uses them, with a few
// pixel checks; the PNGs land in the test temporary folder for a look.
#include <gtest/gtest.h>

#include "pack/image.h"
#include "pack/panel.h"
#include "pack/toolbarbutton.h"
#include "pack_render.h"

namespace {

using pack_test::Px;

// Fixture that loads Item1 to Item11 from the assets images folder into one bitmap container
// before each test. The loop runs to 11, so Item11 is looked up too, and the size test expects it
// to come back empty.
struct Assets : testing::Test {
  pack::TPkBitmapContainer bc;
  void SetUp() override {
    for (int i = 1; i <= 11; ++i)
      bc.AddFromFolder("Item" + std::to_string(i), QUILLON_ASSETS "/images");
  }
};

// Each row gives the width, height and SVG flag a loaded bitmap must have, and SCOPED_TRACE names
// the item that fails. Item11 is dereferenced without a null check, so this test relies on Find
// returning a non-null, empty item for it.
TEST_F(Assets, TheBenchImagesLoadWithTheirSizes) {
  struct Row {
    const char* name;
    int w, h;
    bool svg;
  } rows[] = {{"Item1", 220, 138, false}, {"Item2", 480, 480, false}, {"Item3", 2000, 1000, false},
              {"Item4", 528, 80, false},  {"Item5", 500, 500, false}, {"Item6", 50, 50, true},
              {"Item7", 64, 64, true},    {"Item8", 240, 260, true},  {"Item9", 240, 260, true},
              {"Item10", 24, 24, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const pack::TPkBitmapItem* item = bc.Find(r.name);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Bitmap()->Width(), r.w);
    EXPECT_EQ(item->Bitmap()->Height(), r.h);
    EXPECT_EQ(item->HasSVG(), r.svg);
  }
  EXPECT_TRUE(bc.Find("Item11")->IsEmpty());
}

// Draws four buttons in one 760x64 panel: normal, down, hover, and one with markup text and no
// bitmap. The panel is each button's parent, and the vector keeps the buttons alive until the
// render.
TEST_F(Assets, ButtonsLookLikeButtons) {
  pack::TPkPanel row;
  row.SetShowHeader(false);
  row.SetSize(760, 64);
  row.Fill()->SetColor(0xFFF5F5F5u);
  row.Stroke()->SetKind(pack::gskNone);
  struct Row {
    const char* caption;
    const char* bitmap;
    bool down, hover;
  } rows[] = {{"Button <b>numero</b>  1", "Item1", false, false},
              {"<b>Button numero</b>  2", "Item6", true, false},
              {"Button <b>numero</b>  3", "Item10", false, true},
              {"<i>italic</i> <font color=\"#C00000\">red</font>", "", false, false}};
  std::vector<std::unique_ptr<pack::TPkDefaultToolBarButton>> buttons;
  // x starts at 8 and grows by 188 (180 wide plus an 8 gap), so the buttons start at x = 8, 196,
  // 384 and 572.
  float x = 8;
  for (const Row& r : rows) {
    auto b = std::make_unique<pack::TPkDefaultToolBarButton>();
    b->SetParent(&row);
    b->SetBounds(x, 10, 180, 44);
    auto* a = b->Appearance();
    a->SetRounding(5);
    a->SetShowInnerStroke(false);
    a->NormalFill()->SetColor(0xFFFFFFFFu);
    a->HoverFill()->SetColor(0xFFADD8E6u);
    a->DownFill()->SetColor(0xFF5F9EA0u);
    b->Font()->SetSize(13);
    b->SetText(r.caption);
    b->SetBitmapContainer(&bc);
    b->SetBitmapName(r.bitmap);
    b->SetBitmapSize(32);
    b->SetDownState(r.down);
    b->SetIsMouseOver(r.hover);
    // The down button draws its caption in white over the dark down fill.
    if (r.down) b->SetFontColor(0xFFFFFFFFu);
    x += 188;
    buttons.push_back(std::move(b));
  }
  auto img = pack_test::Render(row);
  img.WritePng(pack_test::ShotPath("buttons"));
  // Each probe sits at the button's left edge plus 178, inside the 180-wide button. y = 12 + 20 =
  // 32 lies within the 44-tall button that starts at 10. So x = 186, 374 and 562 sample the
  // normal, down and hover fills.
  EXPECT_EQ(Px(img, 8 + 178, 12 + 20), 0xFFFFFFFFu);    // normal fill near the right edge
  EXPECT_EQ(Px(img, 196 + 178, 12 + 20), 0xFF5F9EA0u);  // down
  EXPECT_EQ(Px(img, 384 + 178, 12 + 20), 0xFFADD8E6u);  // hover
  // (8,10) is the first button's top-left corner, cut away by the rounding of 5.
  EXPECT_EQ(Px(img, 8, 10), 0xFFF5F5F5u);               // rounded corner shows the panel
  EXPECT_EQ(Px(img, 8, 30), 0xFF808080u);               // grey stroke
}

}  // namespace
