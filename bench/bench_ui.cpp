// UI framework: layout and painting of plain controls, and reading a form
// description, on the headless backend.
#include <benchmark/benchmark.h>

#include "rtl/startup.h"
#include "rtl/files.h"
#include "ui/cairo.h"
#include "ui/formreader.h"
#include "ui/forms.h"
#include "ui/layouts.h"
#include "ui/stdctrls.h"

namespace {

ui::TFlowLayout* FillFlow(ui::TForm& form, int n) {
  auto* flow = new ui::TFlowLayout(&form);
  flow->SetParent(&form);
  flow->SetAlign(ui::TAlignLayout::Client);
  flow->SetHorizontalGap(10);
  flow->SetVerticalGap(10);
  flow->BeginUpdate();
  for (int i = 0; i < n; ++i) {
    auto* b = new ui::TButton(&form);
    b->SetText("Button " + std::to_string(i));
    b->SetSize(60 + static_cast<float>(i % 7) * 10, 44);
    b->SetParent(flow);
  }
  flow->EndUpdate();
  return flow;
}

// One realign of a flow layout of n buttons (a resize of the window).
void BM_FlowRealign(benchmark::State& state) {
  ui::TForm form;
  form.SetSize(800, 480);
  FillFlow(form, static_cast<int>(state.range(0)));
  float w = 800;
  for (auto _ : state) {
    w = w == 800 ? 799 : 800;
    form.SetWidth(w);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FlowRealign)->Arg(20)->Arg(2000);

// Nested alignment: a column of n top-aligned rows, each with a left, a
// right and a client child.
void BM_AlignRealign(benchmark::State& state) {
  ui::TForm form;
  form.SetSize(800, 480);
  for (int i = 0; i < state.range(0); ++i) {
    auto* row = new ui::TLayout(&form);
    row->SetParent(&form);
    row->SetAlign(ui::TAlignLayout::Top);
    row->SetHeight(24);
    for (auto a : {ui::TAlignLayout::Left, ui::TAlignLayout::Right, ui::TAlignLayout::Client}) {
      auto* c = new ui::TControl(&form);
      c->SetParent(row);
      c->SetWidth(50);
      c->SetAlign(a);
    }
  }
  float w = 800;
  for (auto _ : state) {
    w = w == 800 ? 799 : 800;
    form.SetWidth(w);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * 4);
}
BENCHMARK(BM_AlignRealign)->Arg(20)->Arg(500);

// A full paint of a 800 x 480 form holding n buttons (text included).
void BM_PaintButtons(benchmark::State& state) {
  ui::TForm form;
  form.SetSize(800, 480);
  FillFlow(form, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    form.Invalidate();
    benchmark::DoNotOptimize(form.Image().Data());
  }
}
BENCHMARK(BM_PaintButtons)->Arg(20)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_ReadDemoForm(benchmark::State& state) {
  ui::RegisterStandardComponents();
  const std::string text = rtl::TFile::ReadAllText(QUILLON_FORMS_DIR "/TDemoForm.json");
  // The demo's own class is not linked here: read it into a plain form.
  std::string plain = text;
  plain.replace(plain.find("\"TDemoForm\""), 11, "\"TForm\"");
  for (const char* handler : {"\"FormCreate\"", "\"Button1Click\"", "\"Combo1Change\""})
    plain.replace(plain.find(handler), std::string(handler).size(), "\"\"");
  for (auto _ : state) {
    ui::TForm form;
    ui::ReadFormText(&form, plain, "TDemoForm.json");
    benchmark::DoNotOptimize(form.ComponentCount());
  }
}
BENCHMARK(BM_ReadDemoForm);

}  // namespace

int main(int argc, char** argv) {
  rtl::TUnitStartup startup(rtl::PlatformUnits());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
