// The component pack: laying out and painting a window of toolbar buttons
// with HTML captions, headless (an offscreen image), from 200 to 2,000
// buttons. Time per frame in milliseconds; the complexity fit shows how a
// frame grows with the number of buttons.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "pack/htmlmarkup.h"
#include "pack/toolbarbutton.h"
#include "rtl/startup.h"
#include "ui/cairo.h"
#include "ui/canvas.h"
#include "ui/layouts.h"

namespace {

// perRow = int(1600 / (120 + 6)) = 12 buttons per row.
constexpr float kWidth = 1600, kButtonW = 120, kButtonH = 28, kGap = 6;

struct TWindow {
  std::unique_ptr<ui::TFlowLayout> flow;
  pack::TPkBitmapContainer bc;
  ui::TCairoSurface image;

  // Builds n buttons in a flow layout that the unique_ptr owns. The height fits every row: for n =
  // 200, (200 + 11) / 12 = 17 rows, and 17 * (28 + 6) + 6 = 584.
  explicit TWindow(int n) {
    flow = std::make_unique<ui::TFlowLayout>();
    flow->SetHorizontalGap(kGap);
    flow->SetVerticalGap(kGap);
    const int perRow = static_cast<int>(kWidth / (kButtonW + kGap));
    const float height = ((n + perRow - 1) / perRow) * (kButtonH + kGap) + kGap;
    flow->SetSize(kWidth, height);
    // One 16x16 icon of a single colour, stored in the container under "icon". Each button refers
    // to it by that name, and bc is a member so that it stays alive as long as the buttons.
    pack::KBitmap icon(16, 16);
    icon.Clear(0xFF3C7FB1u);
    bc.Add("icon")->SetBitmap(&icon);
    for (int i = 0; i < n; ++i) {
      auto* b = new pack::TPkDefaultToolBarButton(flow.get());  // owned by the layout
      b->SetParent(flow.get());
      b->SetSize(kButtonW, kButtonH);
      b->Appearance()->SetRounding(5);
      b->SetBitmapContainer(&bc);
      b->SetBitmapName("icon");
      b->SetBitmapSize(16);
      b->SetText("Button <b>numero</b>  " + std::to_string(i + 1));
      // Buttons 0, 7, 14 and so on are drawn pressed, so each frame paints both states.
      b->SetDownState(i % 7 == 0);
    }
    // The offscreen image has the layout's own size, so every button lands on it.
    image = ui::TCairoSurface::CreateImage(static_cast<int>(kWidth), static_cast<int>(height));
  }

  // Realign recomputes every button's position on each call, which BM_LayoutOnly times alone.
  void Layout() { flow->Realign(); }
  // The SOURCE operator first overwrites the whole image with opaque white, so the last frame does
  // not show through. OVER is then restored for ordinary drawing, and Flush comes after the layout
  // has painted.
  void Paint() {
    ui::TCairoContext cr(image);
    cairo_set_operator(cr.handle(), CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr.handle(), 1, 1, 1, 1);
    cairo_paint(cr.handle());
    cairo_set_operator(cr.handle(), CAIRO_OPERATOR_OVER);
    ui::TCanvas canvas(cr.handle());
    flow->PaintTo(canvas);
    image.Flush();
  }
};

// The static startup runs once, on the first benchmark that needs it, and lasts until the process
// exits.
void Startup() { static rtl::TUnitStartup startup(rtl::PlatformUnits()); }

void BM_LayoutAndPaintFrame(benchmark::State& state) {
  Startup();
  TWindow w(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    w.Layout();
    w.Paint();
  }
  state.SetComplexityN(state.range(0));
}
// Complexity(oN) fits the time per frame as linear in the button count.
BENCHMARK(BM_LayoutAndPaintFrame)
    ->Arg(200)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_LayoutOnly(benchmark::State& state) {
  Startup();
  TWindow w(static_cast<int>(state.range(0)));
  for (auto _ : state) w.Layout();
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LayoutOnly)
    ->Arg(200)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The markup conversion behind every caption paint.
void BM_HtmlCaptionToPango(benchmark::State& state) {
  // The caption has the same shape as the buttons' captions.
  const std::string caption = "Button <b>numero</b>  1234";
  for (auto _ : state) benchmark::DoNotOptimize(pack::ParseHtmlText(caption).PangoMarkup());
}
BENCHMARK(BM_HtmlCaptionToPango);

}  // namespace
BENCHMARK_MAIN();
