// Painting on the headless backend: pixels of the form's image and its PNG
// screenshot, paint hooks, scale, text measuring.
#include <gtest/gtest.h>

#include <filesystem>

#include "ui/cairo.h"
#include "ui/canvas.h"
#include "ui/forms.h"
#include "ui/objects.h"
#include "ui/stdctrls.h"
#include "ui_test_util.h"

namespace {

using namespace ui;

// Without a stroke only the fill colour reaches the pixels; the form owns the rectangle, while
// parent may be another rectangle that its coordinates are relative to.
TRectangle* Rect(TForm* form, TControl* parent, float x, float y, float w, float h,
                 uint32_t color) {
  auto* r = new TRectangle(form);
  r->SetParent(parent);
  r->SetBounds(x, y, w, h);
  r->Fill()->SetColor(color);
  r->Stroke()->SetKind(TBrushKind::None);
  return r;
}

TEST(Paint, ScreenshotShowsFillsAtKnownPoints) {
  TForm form;
  form.SetSize(200, 100);
  form.SetFill(0xFFFFFFFFu);
  TRectangle* red = Rect(&form, &form, 10, 10, 50, 40, 0xFFFF0000u);
  Rect(&form, red, 20, 20, 10, 10, 0xFF0000FFu);  // child of red, at (30, 30) on the form
  auto* top = Rect(&form, &form, 100, 0, 50, 50, 0xFF00FF00u);
  top->SetAlign(TAlignLayout::Right);
  auto* hidden = Rect(&form, &form, 0, 60, 40, 40, 0xFF000000u);
  hidden->SetVisible(false);

  // The process id keeps concurrent runs from sharing one file.
  const auto path = std::filesystem::temp_directory_path() /
                    ("quillon-ui-shot-" + std::to_string(::getpid()) + ".png");
  form.SaveScreenshot(path.string());
  TCairoSurface img = TCairoSurface::LoadPng(path.string());
  std::filesystem::remove(path);
  // The pixel checks below assume a 200 x 100 image.
  ASSERT_EQ(img.Width(), 200);
  ASSERT_EQ(img.Height(), 100);
  // Red covers 10..60 by 10..50 with its far edges outside, so (59, 49) is red and (60, 50) white;
  // blue sits at red's (20, 20), form 30..40; green, aligned right, spans 150..200 despite its x
  // of 100; the hidden black one leaves (20, 80) white.
  struct Row {
    int x, y;
    uint32_t color;
  } rows[] = {
      {5, 5, 0xFFFFFFFF},   {15, 15, 0xFFFF0000},  {59, 49, 0xFFFF0000},  {60, 50, 0xFFFFFFFF},
      {35, 35, 0xFF0000FF}, {175, 50, 0xFF00FF00}, {149, 50, 0xFFFFFFFF}, {20, 80, 0xFFFFFFFF},
  };
  for (const Row& r : rows)
    EXPECT_EQ(static_cast<uint32_t>(img.Pixel(r.x, r.y)), r.color) << r.x << "," << r.y;
}

TEST(Paint, ButtonShowsHoverAndPressedLook) {
  TForm form;
  form.SetSize(120, 60);
  auto* b = new TButton(&form);
  b->SetParent(&form);
  b->SetBounds(10, 10, 80, 22);
  // (14, 14) is inside the button's 10..90 by 10..32, and Image() is fetched anew on each call.
  auto at = [&] { return static_cast<uint32_t>(form.Image().Pixel(14, 14)); };
  const uint32_t normal = at();
  form.MouseMoveAt({}, 50, 20);
  const uint32_t hover = at();
  form.MouseDownAt(mbLeft, {ssLeft}, 50, 20);
  const uint32_t pressed = at();
  EXPECT_NE(normal, hover);
  EXPECT_NE(hover, pressed);
  EXPECT_NE(normal, pressed);
  form.MouseUpAt(mbLeft, {}, 50, 20);
  // Releasing over the button returns it to the hover look.
  EXPECT_EQ(at(), hover);
}

TEST(Paint, BeforeDrawSeesCanvasAndCanSkipOwnPaint) {
  TForm form;
  form.SetSize(100, 100);
  form.SetFill(0xFFFFFFFFu);
  TRectangle* r = Rect(&form, &form, 10, 10, 40, 40, 0xFFFF0000u);
  Rect(&form, r, 0, 0, 10, 10, 0xFF0000FFu);
  int calls = 0;
  r->OnBeforeDraw = TBeforeDrawEvent::FromFunction(
      [&](rtl::TObject* s, TCanvas* c, const TRectF& rect, bool& def) {
        ++calls;
        EXPECT_EQ(s, r);
        EXPECT_NE(c, nullptr);
        // The rectangle arrives in the control's own coordinates, not its (10, 10) on the form;
        // def = false skips its own fill.
        EXPECT_EQ(rect, TRectF(0, 0, 40, 40));
        def = false;
      });
  const TCairoSurface& img = form.Image();
  EXPECT_GE(calls, 1);
  EXPECT_EQ(static_cast<uint32_t>(img.Pixel(30, 30)), 0xFFFFFFFFu);  // own fill skipped
  // The child, at the form's 10..20, is still drawn.
  EXPECT_EQ(static_cast<uint32_t>(img.Pixel(12, 12)), 0xFF0000FFu);  // children still painted
}

TEST(Paint, ResizingInPaintHookIsPaintedInTheSameFrame) {
  TForm form;
  form.SetSize(100, 100);
  form.SetFill(0xFFFFFFFFu);
  TRectangle* r = Rect(&form, &form, 0, 0, 10, 10, 0xFFFF0000u);
  r->OnBeforeDraw = TBeforeDrawEvent::FromFunction(
      [&](rtl::TObject*, TCanvas*, const TRectF&, bool&) { r->SetWidth(60); });
  // The hook widens the rectangle from 10 to 60 mid-paint; x 50 is red in the same Image() call,
  // and no paint stays pending.
  EXPECT_EQ(static_cast<uint32_t>(form.Image().Pixel(50, 5)), 0xFFFF0000u);
  EXPECT_FALSE(form.NeedsPaint());
}

TEST(Paint, ImageFollowsDisplayScale) {
  SetHeadlessDisplays(
      {TDisplay{0, true, TRectF(0, 0, 2560, 1440), TRectF(0, 0, 2560, 1400), 2.0f}});
  TForm form;
  form.SetSize(100, 50);
  form.SetFill(0xFFFFFFFFu);
  Rect(&form, &form, 10, 10, 20, 20, 0xFFFF0000u);
  form.Show();
  EXPECT_EQ(form.Scale(), 2.0f);
  const TCairoSurface& img = form.Image();
  // Device pixels: 100 x 50 times 2 is 200 x 100, and the rectangle's 10..30 becomes 20..60, so 21
  // and 59 are inside and 61 outside.
  EXPECT_EQ(img.Width(), 200);
  EXPECT_EQ(img.Height(), 100);
  EXPECT_EQ(static_cast<uint32_t>(img.Pixel(21, 21)), 0xFFFF0000u);
  EXPECT_EQ(static_cast<uint32_t>(img.Pixel(59, 59)), 0xFFFF0000u);
  EXPECT_EQ(static_cast<uint32_t>(img.Pixel(61, 61)), 0xFFFFFFFFu);
  form.Hide();
  // Restores a scale-1 display for later tests; no ASSERT precedes it, so a failed check does not
  // skip it.
  SetHeadlessDisplays(
      {TDisplay{0, true, TRectF(0, 0, 1920, 1080), TRectF(0, 0, 1920, 1040), 1.0f}});
}

TEST(Paint, HugeFormsPaintABoundedImage) {
  TForm form;
  form.SetSize(1e7f, 10);
  const TCairoSurface& img = form.Image();
  // A width of 1e7 is capped at 16384, while the height of 10 stays.
  EXPECT_EQ(img.Width(), 16384);
  EXPECT_EQ(img.Height(), 10);
}

TEST(Paint, TextMeasuresInTheFont) {
  TFont f;
  f.SetSize(12);
  const TSizeF a = MeasureText(f, "Button");
  const TSizeF b = MeasureText(f, "Button numero");
  EXPECT_GT(a.Width, 10);
  EXPECT_GT(b.Width, a.Width);
  EXPECT_GT(a.Height, 10);
  f.SetSize(24);
  const TSizeF big = MeasureText(f, "Button");
  // Going from size 12 to 24 roughly doubles the width, within 15 percent.
  EXPECT_NEAR(big.Width, 2 * a.Width, a.Width * 0.15);
  // A canvas measures the same as off screen, whatever its scale.
  TCairoSurface s = TCairoSurface::CreateImage(10, 10);
  TCairoContext cr(s);
  cairo_scale(cr.handle(), 3, 3);
  TCanvas canvas(cr.handle(), 3);
  canvas.Font()->SetSize(24);
  // Scaled by 3 on both context and canvas, TextWidth still gives the logical width MeasureText
  // gives off screen.
  EXPECT_FLOAT_EQ(canvas.TextWidth("Button"), big.Width);
  // Bold widens the text; wrapped at 40, the four words then take more than twice one line's
  // height.
  f.SetStyle({fsBold});
  EXPECT_GT(MeasureText(f, "Button").Width, big.Width);
  // Wrapping at a width makes the text higher.
  EXPECT_GT(MeasureText(f, "one two three four", 40).Height, big.Height * 2);
  // Extents are remembered per font, text and width: asking again, or for a
  // long text that is laid out each time, gives the same; a change of family
  // is a different font.
  EXPECT_FLOAT_EQ(MeasureText(f, "one two three four", 40).Height,
                  MeasureText(f, "one two three four", 40).Height);
  const std::string longText(300, 'i');
  EXPECT_FLOAT_EQ(MeasureText(f, longText).Width, MeasureText(f, longText).Width);
  EXPECT_GT(MeasureText(f, longText).Width, MeasureText(f, longText.substr(0, 200)).Width);
  TFont mono;
  // Assign copies size and bold, so the family is the only difference.
  mono.Assign(&f);
  mono.SetFamily("Monospace");
  EXPECT_GT(MeasureText(mono, "iiiiii").Width, MeasureText(f, "iiiiii").Width);
}

TEST(Paint, TextThatDoesNotFitEndsInAnEllipsis) {
  TFont f;
  f.SetSize(12);
  // é is two bytes in UTF-8, so byte and character counts differ.
  const std::string whole = "I can be a bit long winded, caf\u00e9";
  const float w = MeasureText(f, whole).Width;
  EXPECT_EQ(EllipsizeText(f, whole, w), whole);
  EXPECT_EQ(EllipsizeText(f, "", 0), "");
  for (float limit : {w - 1, w / 2, 30.0f}) {
    SCOPED_TRACE(limit);
    // The ellipsis is three bytes, so cut.size() - 3 is the length of the kept prefix.
    const std::string cut = EllipsizeText(f, whole, limit);
    ASSERT_GE(cut.size(), 3u);
    EXPECT_EQ(cut.substr(cut.size() - 3), "\u2026");
    EXPECT_EQ(whole.compare(0, cut.size() - 3, cut, 0, cut.size() - 3), 0) << cut;
    EXPECT_LE(MeasureText(f, cut).Width, limit);
    // One character more would not fit.
    const size_t n = cut.size() - 3;
    // next starts one byte past the prefix; bytes 10xxxxxx continue a UTF-8 character, so the loop
    // below skips them to end on a whole character.
    size_t next = n + 1;
    while (next < whole.size() && (static_cast<unsigned char>(whole[next]) & 0xC0) == 0x80) ++next;
    EXPECT_GT(MeasureText(f, whole.substr(0, next) + "\u2026").Width, limit);
  }
  // Never cut inside a character: the last one is two bytes long.
  const std::string accents = "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9";
  const std::string cut = EllipsizeText(f, accents, MeasureText(f, accents).Width - 1);
  // Each é is two bytes, so an even prefix length means none was split.
  EXPECT_EQ((cut.size() - 3) % 2, 0u) << cut;
  // At a limit of 1 no character fits, and only the ellipsis is left.
  EXPECT_EQ(EllipsizeText(f, whole, 1), "\u2026");
}

TEST(Paint, FontSizeHasAMinimumAndAMaximum) {
  TFont f;
  int changes = 0;
  f.OnChanged = rtl::TNotifyEvent::FromFunction([&](rtl::TObject*) { ++changes; });
  f.SetSize(0);
  EXPECT_EQ(f.Size(), TFont::MinSize);
  f.SetSize(-3);
  f.SetSize(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(f.Size(), TFont::MinSize);
  f.SetSize(1e9f);
  EXPECT_EQ(f.Size(), TFont::MaxSize);
  // SetSize(0) clamps to MinSize for the first event; -3 and NaN also give MinSize, which is no
  // change and fires nothing; 1e9 clamps to MaxSize for the second event.
  EXPECT_EQ(changes, 2);
  TFont g;
  g.Assign(&f);
  EXPECT_TRUE(g == f);
}

TEST(Paint, RepaintRequestsReachTheForm) {
  TForm form;
  form.SetSize(50, 50);
  (void)form.Image();
  // Fetching the image above painted the form and cleared its need to paint.
  EXPECT_FALSE(form.NeedsPaint());
  auto* b = new TButton(&form);
  // Owned by the form but without a parent, the button is outside the painted tree.
  EXPECT_FALSE(form.NeedsPaint());  // not in the tree yet
  b->SetParent(&form);
  EXPECT_TRUE(form.NeedsPaint());
  (void)form.Image();
  const uint64_t before = b->RepaintRequests();
  b->SetText("x");
  // Setting the text counts exactly one request, and it reaches the form.
  EXPECT_EQ(b->RepaintRequests(), before + 1);
  EXPECT_TRUE(form.NeedsPaint());
}

}  // namespace
