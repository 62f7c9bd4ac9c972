// Live watches: the cost of one sampling pass over 10, 1,000 and 100,000
// watched properties (objects of ten marked Integer properties), beside the
// bare reads of the same properties through the RTTI in the same run, and
// how long the main thread is blocked building one live-watches reply from
// the sampled values.
//   BM_WatchPass/N      one pass: read, render, publish under the lock
//   BM_RttiReadOnly/N   the same reads and texts, nothing published
//   BM_ReplyBlock/N     the main logger's HandleLiveWatches for one request
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "cloudlog/k.CloudLogging.h"
#include "log/liblogtest.h"
#include "rtl/rttibuilder.h"
#include "rtl/sysutils.h"
#include "units/k.units.h"

using namespace k;

namespace {

class TBenchWatched : public rtl::TObject {
  RTL_CLASS(TBenchWatched, rtl::TObject)
  int32_t P0 = 0, P1 = 1, P2 = 2, P3 = 3, P4 = 4, P5 = 5, P6 = 6, P7 = 7, P8 = 8, P9 = 9;
};
RTL_REGISTER(TBenchWatched, "bench.watch") {
  using B = TBenchWatched;
  b.property("P0", &B::P0).attribute<TW>().property("P1", &B::P1).attribute<TW>();
  b.property("P2", &B::P2).attribute<TW>().property("P3", &B::P3).attribute<TW>();
  b.property("P4", &B::P4).attribute<TW>().property("P5", &B::P5).attribute<TW>();
  b.property("P6", &B::P6).attribute<TW>().property("P7", &B::P7).attribute<TW>();
  b.property("P8", &B::P8).attribute<TW>().property("P9", &B::P9).attribute<TW>();
}

std::vector<std::unique_ptr<TBenchWatched>> MakeObjects(int64_t props) {
  std::vector<std::unique_ptr<TBenchWatched>> objs;
  for (int64_t i = 0; i < props / 10; ++i) objs.push_back(std::make_unique<TBenchWatched>());
  return objs;
}

void BM_WatchPass(benchmark::State& state) {
  TWatch w;
  auto objs = MakeObjects(state.range(0));
  for (auto& o : objs) w.AddObject(o.get());
  w.Pass();  // the entries exist: later passes update them in place
  for (auto _ : state) w.Pass();
  state.SetItemsProcessed(state.iterations() * state.range(0));
  w.clear(false);
}
BENCHMARK(BM_WatchPass)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_RttiReadOnly(benchmark::State& state) {
  auto objs = MakeObjects(state.range(0));
  rtl::TClass cls = TBenchWatched::StaticClass();
  std::vector<rtl::TRttiProperty> props;
  for (const auto& p : cls->GetProperties())
    if (p.HasAttribute(TW::StaticClass())) props.push_back(p);
  for (auto _ : state)
    for (auto& o : objs)
      for (const auto& p : props) {
        std::string text = TWatch::Valstr(p.GetValue(o.get()), "system.integer");
        benchmark::DoNotOptimize(text);
      }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RttiReadOnly)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_ReplyBlock(benchmark::State& state) {
  auto objs = MakeObjects(state.range(0));
  wm->clear(false);
  for (auto& o : objs) wm->AddObject(o.get());
  wm->setinverval(3600 * 1000);
  wm->setenabled(true);  // HandleLiveWatches answers only while wm runs
  wm->Pass();
  for (auto _ : state) {
    TkLiveWatchesMessage msg;
    wisp->HandleLiveWatches(nullptr, &msg);
    benchmark::DoNotOptimize(msg);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  wm->clear(false);
}
BENCHMARK(BM_ReplyBlock)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  rtl::TUnitStartup startup(k::LoggingUnits());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
