// One style change walks the button-to-style map of the whole process; one
// paint of a window lays out and fits the caption of every button it shows.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "kui/kui.button.h"
#include "rtl/startup.h"
#include "ui/forms.h"
#include "ui/layouts.h"
#include "units/k.units.h"

using namespace kui;

namespace {

// A window with a flow layout of N buttons; Users of them use Style, the
// rest a second style.
struct Bench {
  std::unique_ptr<ui::TForm> form = std::make_unique<ui::TForm>();
  tUIButtonStyle* style = new tUIButtonStyle(nullptr);
  tUIButtonStyle* other = new tUIButtonStyle(nullptr);
  ui::TFlowLayout* flow = nullptr;

  Bench(int n, int users, bool fitWindow) {
    form->SetSize(800, 480);
    flow = new ui::TFlowLayout(form.get());
    flow->SetParent(form.get());
    flow->SetAlign(ui::TAlignLayout::Client);
    flow->SetHorizontalGap(10);
    flow->SetVerticalGap(10);
    flow->BeginUpdate();
    for (int i = 0; i < n; ++i) {
      auto* b = new tUIButton(flow, i < users ? style : other);
      b->SetHeight(44);
      b->SetText("Button <b>numero</b>  " + std::to_string(i + 1));
    }
    flow->EndUpdate();
    // Big enough to show every button, so that a paint reaches them all.
    if (fitWindow) form->SetSize(1600, static_cast<float>(54 * (n / 8 + 2)));
  }
};

void BM_StyleChange_AllUse(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Bench b(n, n, false);
  bool bold = false;
  for (auto _ : state) b.style->SetFontBold(bold = !bold);
  state.SetComplexityN(n);
}
BENCHMARK(BM_StyleChange_AllUse)
    ->Arg(20)
    ->Arg(200)
    ->Arg(2000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();

void BM_StyleChange_OneUses(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Bench b(n, 1, false);
  bool bold = false;
  for (auto _ : state) b.style->SetFontBold(bold = !bold);
  state.SetComplexityN(n);
}
BENCHMARK(BM_StyleChange_OneUses)
    ->Arg(20)
    ->Arg(200)
    ->Arg(2000)
    ->Unit(benchmark::kMicrosecond)
    ->Complexity();

void BM_PaintWindow(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Bench b(n, n, true);
  for (auto _ : state) {
    b.form->Invalidate();
    b.form->PaintNow();
  }
  state.SetComplexityN(n);
  state.counters["pixels"] = b.form->Width() * b.form->Height();
}
BENCHMARK(BM_PaintWindow)
    ->Arg(20)
    ->Arg(200)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace

int main(int argc, char** argv) {
  rtl::TUnitStartup startup(k::Units());
  ui::Application()->Initialize(ui::TBackendKind::Headless);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ui::Application()->Finalize();
  return 0;
}
