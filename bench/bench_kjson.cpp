// kj and kjtoObject beside the plain persistence facade calls they wrap, on a
// button style and on a list of 10,000 items, in one run: the difference is
// the registry's cost per call (the operations object, the path list, the
// item record, the facade's class state set and put back).
//
//   build/bin/bench_kjson --benchmark_min_time=0.2
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "json/k.json.h"
#include "kui/kui.button.h"
#include "persistence/k.Persistence.h"
#include "rtl/containers.h"
#include "rtl/rttibuilder.h"
#include "rtl/startup.h"
#include "rtl/stream.h"
#include "ui/forms.h"
#include "units/k.units.h"

namespace bench {

// Plain persistent item with four registered fields; List() fills 10,000 of them.
class TEntry : public rtl::TPersistent {
  RTL_CLASS(TEntry, rtl::TPersistent)
  int32_t FId = 0;
  std::string FName;
  double FPrice = 0;
  bool FActive = false;
};

// The item list is owned through a unique_ptr member and reaches the registry only through the
// getter Items(), registered below as the readonly property "Items".
class TEntries : public rtl::TPersistent {
  RTL_CLASS(TEntries, rtl::TPersistent)
  std::unique_ptr<rtl::TObjectList<TEntry>> FItems = std::make_unique<rtl::TObjectList<TEntry>>();
  rtl::TObjectList<TEntry>* Items() const { return FItems.get(); }
};

RTL_REGISTER(TEntry, "bench") {
  b.property("Id", &TEntry::FId)
      .property("Name", &TEntry::FName)
      .property("Price", &TEntry::FPrice)
      .property("Active", &TEntry::FActive);
}
RTL_REGISTER(TEntries, "bench") { b.readonly("Items", &TEntries::Items); }

}  // namespace bench

namespace {

using bench::TEntries;
using bench::TEntry;

// Built on the first call by a function-local static initialised from a lambda, then never freed,
// so every list benchmark and the check in main share one object. For example, i = 3 gives Id 3,
// Name "entry 3", Price 0.75 and Active false.
TEntries* List() {
  static TEntries* list = [] {
    auto* l = new TEntries();
    for (int i = 0; i < 10000; ++i) {
      auto* e = new TEntry();
      e->FId = i;
      e->FName = "entry " + std::to_string(i);
      e->FPrice = i * 0.25;
      e->FActive = i % 2 == 0;
      l->FItems->Add(e);
    }
    return l;
  }();
  return list;
}

// Created once and shared the same way as List(); only its name is set.
kui::tUIButtonStyle* Style() {
  static auto* s = [] {
    auto* st = new kui::tUIButtonStyle();
    st->setName("Bench");
    return st;
  }();
  return s;
}

// Baseline text from the plain facade save. BM_PlainSave times it, and BM_PlainLoad uses it to
// make its input.
std::string PlainText(rtl::TObject* o) {
  rtl::TStringStream s;
  k::KPersistence::SaveSettingsToStream(o, &s);
  return s.DataString();
}

// Subject is a function returning the object, so one template serves both the style and the list.
// It is called before the loop, so building the object falls outside the timing.
template <rtl::TObject* (*Subject)()>
void BM_PlainSave(benchmark::State& state) {
  rtl::TObject* o = Subject();
  for (auto _ : state) benchmark::DoNotOptimize(PlainText(o));
}

template <rtl::TObject* (*Subject)()>
void BM_kj(benchmark::State& state) {
  rtl::TObject* o = Subject();
  for (auto _ : state) benchmark::DoNotOptimize(k::kj(o));
}

template <rtl::TObject* (*Subject)()>
void BM_PlainLoad(benchmark::State& state) {
  rtl::TObject* o = Subject();
  // The input is made once, so each iteration times only the load.
  const std::string text = PlainText(o);
  for (auto _ : state) {
    // A new stream for each iteration, so every load reads the text from its start.
    rtl::TStringStream s(text);
    k::KPersistence::LoadSettingsFromStream(o, &s);
  }
}

template <rtl::TObject* (*Subject)()>
void BM_kjtoObject(benchmark::State& state) {
  rtl::TObject* o = Subject();
  // The input comes from kj itself, so kjtoObject reads its own output back into the object it
  // came from.
  const std::string text = k::kj(o);
  for (auto _ : state) benchmark::DoNotOptimize(k::kjtoObject(text, o));
}

// These adapters turn the typed getters into the rtl::TObject* (*)() shape that the templates
// take.
rtl::TObject* StyleObject() { return Style(); }
rtl::TObject* ListObject() {
  // The list is loaded into as it is: the reader replaces its items.
  return List();
}

BENCHMARK(BM_PlainSave<StyleObject>)->Name("style/plain save");
BENCHMARK(BM_kj<StyleObject>)->Name("style/kj");
BENCHMARK(BM_PlainLoad<StyleObject>)->Name("style/plain load");
BENCHMARK(BM_kjtoObject<StyleObject>)->Name("style/kjtoObject");
// The list rows report milliseconds; the style rows keep the default unit.
BENCHMARK(BM_PlainSave<ListObject>)->Name("list10k/plain save")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_kj<ListObject>)->Name("list10k/kj")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoad<ListObject>)->Name("list10k/plain load")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_kjtoObject<ListObject>)->Name("list10k/kjtoObject")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The startup object lives until main returns, so the units stay started through every
  // benchmark. The application is initialised headless before any object is made.
  rtl::TUnitStartup startup(k::Units());
  ui::Application()->Initialize(ui::TBackendKind::Headless);
  rtl::RegisterClass<TEntry>();
  // Both paths must round-trip the list, or the figures compare different work.
  {
    auto* l = List();
    const std::string text = k::kj(l);
    // The copy starts empty. It passes only when it holds exactly 10,000 items and the last one is
    // named "entry 9999".
    TEntries copy;
    if (!k::kjtoObject(text, &copy) || copy.FItems->Count() != 10000 ||
        copy.FItems->Items(9999)->FName != "entry 9999") {
      std::fprintf(stderr, "bench_kjson: kjtoObject did not load the list (%d items)\n",
                   copy.FItems->Count());
      // A failed round trip exits with 1 before any benchmark runs.
      return 1;
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ui::Application()->Finalize();
  return 0;
}
