/*
 * Tests the pack controls by measuring and painting them. It covers text and HTML extents from the
 * graphics wrapper, the auto-sizing HTML text control, the panel's header and padding layout, and
 * the image control that draws named items from a bitmap container. Painting goes through Render,
 * and Px reads pixels as 32-bit values whose top byte is alpha. The image fixture builds a
 * container with one red item and one empty item, then points a 20 × 20 image at it through a
 * single bitmap entry for scale 1.0.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "pack/htmltext.h"
#include "pack/image.h"
#include "pack/panel.h"
#include "pack_render.h"

namespace {

using pack_test::Px;
using pack_test::Render;

// --- graphics ----------------------------------------------------------------

float Measure(const char* text, float size, bool height) {
  // The tiny surface only supplies a context to measure with; nothing is drawn on it.
  auto s = ui::TCairoSurface::CreateImage(4, 4);
  ui::TCairoContext cr(s);
  pack::TPkGraphics g(cr.handle());
  ui::TFont f;
  f.SetSize(size);
  g.Font()->Assign(&f);
  // Assign must carry the size over, or every measurement below would use the same size.
  EXPECT_EQ(g.Font()->Size(), size);
  return height ? g.CalculateTextHeight(text) : g.CalculateTextWidth(text);
}

TEST(PkGraphics, TextExtentsGrowWithFontSizeAndLength) {
  const char* texts[] = {"I", "Button", "Button numero 10",
                         "I can be a bit long winded sometimes. Bastard"};
  for (const char* t : texts) {
    SCOPED_TRACE(t);
    float lastW = 0, lastH = 0;
    // Between adjacent sizes from 4 to 40 the width may stay equal, but the height must grow at
    // each step.
    for (float size = 4; size <= 40; size += 1) {
      const float w = Measure(t, size, false), h = Measure(t, size, true);
      EXPECT_GE(w, lastW) << size;
      EXPECT_GT(h, lastH) << size;
      lastW = w, lastH = h;
    }
    // Size 40 is ten times size 4, so the width must be more than five times larger.
    EXPECT_GT(Measure(t, 40, false), Measure(t, 4, false) * 5);
  }
  float last = 0;
  // The texts are listed from shortest to longest, so their widths at size 12 must rise strictly.
  for (const char* t : texts) {
    const float w = Measure(t, 12, false);
    EXPECT_GT(w, last) << t;
    last = w;
  }
  EXPECT_EQ(Measure("", 12, false), 0);
}

TEST(PkGraphics, HtmlExtentsFollowTheMarkup) {
  ui::TFont f;
  f.SetSize(14);
  const float plain = pack::MeasureHTMLText(f, "Button numero").Width;
  const float bold = pack::MeasureHTMLText(f, "<b>Button numero</b>").Width;
  EXPECT_GT(bold, plain);
  EXPECT_NEAR(pack::MeasureHTMLText(f, "a &amp; b").Width,
              pack::MeasureHTMLText(f, "a &#38; b").Width, 0.01);
  // A size-28 font run must make the line more than 1.5 times the height at size 14.
  EXPECT_GT(pack::MeasureHTMLText(f, "<font size=28>x</font>").Height,
            pack::MeasureHTMLText(f, "x").Height * 1.5);
  // A <br> makes two lines, so the height must exceed 1.5 times that of one line.
  EXPECT_GT(pack::MeasureHTMLText(f, "a<br>b").Height, pack::MeasureHTMLText(f, "ab").Height * 1.5);
}

// --- HTML text ---------------------------------------------------------------

TEST(PkHTMLText, AutoWidthAndAutoSizeFollowTheText) {
  pack::TPkHTMLText t;
  t.Padding()->SetAll(2);
  t.SetWidth(1);
  t.SetAutoWidth(true);
  t.SetAutoSize(true);
  t.SetText("Button <b>numero</b>  1");
  t.RecalcSize();
  const float w1 = t.Width();
  // Padding of 2 on each side adds 4, so the width is ceil(text width + 4).
  EXPECT_NEAR(w1, std::ceil(t.TextSize().Width + 4), 0.01);
  t.SetText("Button <b>numero</b>  1 and a good deal more");
  // With auto sizing on, SetText alone resizes the control; no further RecalcSize is needed.
  EXPECT_GT(t.Width(), w1 + 50);
  t.Font()->SetSize(24);
  EXPECT_GT(t.Width(), 2 * w1);

  // Within an update the size waits for EndUpdate.
  const float before = t.Width();
  // Between BeginUpdate and EndUpdate the size is held, and EndUpdate applies the pending resize.
  t.BeginUpdate();
  t.SetText("x");
  EXPECT_EQ(t.Width(), before);
  t.EndUpdate();
  EXPECT_LT(t.Width(), before / 4);
}

TEST(PkHTMLText, WithoutAutoSizeTheSizeStays) {
  pack::TPkHTMLText t;
  t.SetSize(33, 17);
  t.SetAutoWidth(true);
  t.SetText("a long caption that would not fit");
  t.RecalcSize();
  // AutoWidth has no effect unless AutoSize is set, so the size stays 33 × 17.
  EXPECT_EQ(t.Width(), 33);
  EXPECT_EQ(t.Height(), 17);
}

TEST(PkHTMLText, AlignedLeftKeepsTheHeightItIsGiven) {
  pack::TPkPanel parent;
  parent.SetShowHeader(false);
  parent.SetSize(400, 60);
  pack::TPkHTMLText t(&parent);
  t.SetParent(&parent);
  t.SetAlign(ui::TAlignLayout::Left);
  t.SetAutoWidth(true);
  t.SetAutoSize(true);
  t.SetText("caption");
  t.RecalcSize();
  // Left alignment takes the parent's inner height, 60 with the header hidden, while auto width
  // shrinks only the width.
  EXPECT_EQ(t.Height(), 60);
  EXPECT_LT(t.Width(), 100);
}

TEST(PkHTMLText, PaintsBoldRunsHeavier) {
  // The same word once plain and once bold: the bold one covers more pixels.
  auto ink = [](const char* html) {
    pack::TPkHTMLText t;
    t.SetSize(200, 30);
    t.Font()->SetSize(16);
    t.SetFontColor(0xFF000000u);
    t.SetText(html);
    auto img = Render(t);
    int n = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 200; ++x) n += (Px(img, x, y) >> 24) > 128;
    return n;
  };
  const int plain = ink("numero"), bold = ink("<b>numero</b>");
  EXPECT_GT(plain, 20);
  // The bold word must cover at least 15% more ink pixels than the plain one.
  EXPECT_GT(bold, plain * 1.15);
  EXPECT_EQ(ink(""), 0);
}

TEST(PkHTMLText, BeforeDrawSeesTheGraphicsFirst) {
  pack::TPkHTMLText t;
  t.SetSize(50, 20);
  t.Fill()->SetKind(pack::gfkSolid);
  t.Fill()->SetColor(0xFF00FF00u);
  int calls = 0;
  t.OnBeforeDraw = pack::TPkBeforeDrawEvent::FromFunction(
      [&](rtl::TObject* sender, pack::TPkGraphics* g, const ui::TRectF& r, bool& def) {
        ++calls;
        EXPECT_EQ(sender, &t);
        EXPECT_EQ(r.Width(), 50);
        g->Font()->SetSize(30);
        EXPECT_GT(g->CalculateTextWidth("abc"), 0);
      });
  // The handler leaves def untouched, so the default drawing runs and the green fill shows. The
  // handler runs once per paint and gets a graphics object that can measure text.
  EXPECT_EQ(Px(Render(t), 25, 10), 0xFF00FF00u);
  EXPECT_EQ(calls, 1);
  t.OnBeforeDraw = pack::TPkBeforeDrawEvent::FromFunction(
      [&](rtl::TObject*, pack::TPkGraphics*, const ui::TRectF&, bool& def) { def = false; });
  // Clearing def skips the default drawing, leaving a transparent pixel.
  EXPECT_EQ(Px(Render(t), 25, 10) >> 24, 0u);
}

// --- panel -------------------------------------------------------------------

TEST(PkPanel, HiddenHeaderWithoutFillAndStrokeIsInvisible) {
  pack::TPkPanel p;
  p.SetSize(40, 40);
  auto shown = Render(p);
  // With the header shown and default settings, the body is painted opaque white.
  EXPECT_EQ(Px(shown, 20, 30), 0xFFFFFFFFu);
  p.SetShowHeader(false);
  p.SetDisableFill(true);
  p.SetDisableStroke(true);
  auto img = Render(p);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(Px(img, x, y), 0u) << x << "," << y;
}

TEST(PkPanel, ChildrenAlignBelowTheHeaderInsideThePadding) {
  pack::TPkPanel p;
  p.SetSize(100, 100);
  p.Padding()->SetAll(4);
  pack::TPkPanel child(&p);
  child.SetParent(&p);
  child.SetAlign(ui::TAlignLayout::Client);
  // With padding 4 the child spans 4 to 96, and the shown header moves its top to 28, so the
  // header takes 24.
  EXPECT_EQ(child.BoundsRect(), ui::TRectF(4, 28, 96, 96));
  p.SetShowHeader(false);
  // Hiding the header gives its space back to the children.
  EXPECT_EQ(child.BoundsRect(), ui::TRectF(4, 4, 96, 96));
}

// --- image -------------------------------------------------------------------

struct Image : testing::Test {
  // Item1 holds a 10 × 10 red bitmap; Item11 has no image.
  pack::TPkBitmapContainer bc;
  pack::TPkImage img;
  void SetUp() override {
    pack::KBitmap red(10, 10);
    red.Clear(0xFFFF0000u);
    bc.Add("Item1")->SetBitmap(&red);
    bc.Add("Item11");  // no image
    img.SetSize(20, 20);
    img.SetBitmapContainer(&bc);
    // A single bitmap entry for scale 1.0; tests choose the item by setting this entry's name.
    img.Bitmaps().Add(1.0f);
  }
  bool AnyInk() {
    auto s = Render(img);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 20; ++x)
        if (Px(s, x, y)) return true;
    return false;
  }
};

TEST_F(Image, ShowsTheNamedItemAndNothingForOthers) {
  struct Row {
    const char* name;
    bool shown;
  } rows[] = {{"Item1", true}, {"item1", true}, {"", false}, {"Item2", false}, {"Item11", false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    img.Bitmaps()[0]->SetBitmapName(r.name);
    EXPECT_EQ(img.ShownItem() != nullptr, r.shown);
    EXPECT_EQ(AnyInk(), r.shown);
  }
}

TEST_F(Image, StretchFitsAndNoStretchKeepsTheSizeCentred) {
  img.Bitmaps()[0]->SetBitmapName("Item1");
  EXPECT_EQ(img.ImageRect(img.LocalRect()), ui::TRectF(0, 0, 20, 20));
  EXPECT_EQ(Px(Render(img), 19, 19), 0xFFFF0000u);
  img.SetStretch(false);
  // Without stretch the 10 × 10 image keeps its size and is centred: (20 − 10) / 2 = 5.
  EXPECT_EQ(img.ImageRect(img.LocalRect()), ui::TRectF(5, 5, 15, 15));
  img.SetCenter(false);
  EXPECT_EQ(img.ImageRect(img.LocalRect()), ui::TRectF(0, 0, 10, 10));
  img.SetSize(6, 8);  // larger than the control: shrunk to fit
  // The 6 × 8 control is smaller than the image, so the image is scaled down to 6 × 6. It keeps
  // its square shape and sits at the top left.
  EXPECT_EQ(img.ImageRect(img.LocalRect()), ui::TRectF(0, 0, 6, 6));
}

TEST_F(Image, EntriesPerScaleAndAContainerThatGoesAway) {
  img.Bitmaps()[0]->SetBitmapName("Item1");
  auto* x2 = img.Bitmaps().Add(2.0f);
  x2->SetBitmapName("Item11");
  EXPECT_EQ(img.Bitmaps().ForScale(1.0f), img.Bitmaps()[0]);
  // A scale between two entries picks the 2.0 entry, and a scale above all entries picks the
  // largest.
  EXPECT_EQ(img.Bitmaps().ForScale(1.5f), x2);
  EXPECT_EQ(img.Bitmaps().ForScale(3.0f), x2);
  EXPECT_THROW(img.Bitmaps()[2], rtl::ERangeError);
  {
    auto* owned = new pack::TPkBitmapContainer();
    img.SetBitmapContainer(owned);
    delete owned;
  }
  // Deleting the container clears the image's reference to it, so nothing is drawn afterwards.
  EXPECT_EQ(img.GetBitmapContainer(), nullptr);
  EXPECT_FALSE(AnyInk());
}

}  // namespace
