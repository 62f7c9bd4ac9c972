// The cost of one logging call through a class logger, beside spdlog in the
// same run:
//   off    the class's configuration entry is switched off
//   below  enabled, below the facade's threshold (counted, not sent)
//   sent   sent: the record is built and queued for the broker (a local
//          ROUTER drains it)
// against a disabled spdlog logger, an spdlog async logger with a null sink and
// a synchronous spdlog logger with a null sink.
//
// Counting instructions: `bench_log --calls=N --case=NAME` makes exactly N
// calls of one case in the function FixedCountCalls and exits, so that
//   valgrind --tool=callgrind --toggle-collect='*FixedCountCalls*' bench_log --calls=N --case=NAME
// counts only the calling thread's instructions in those calls (run it with
// two counts and divide the difference by the difference of the counts to
// leave out the first calls' warm-up). Cases: sent, spdlog-async, spdlog-null.
// It also prints the allocations the calling thread made in the first and in
// the second half of the calls (a replaced operator new counts them); the
// sent rows report allocations per call as the counter allocs_per_call.
#include <benchmark/benchmark.h>
#include <spdlog/async.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "../tests/alloc_counter.h"
#include "bench_sink.h"
#include "log/liblogtest.h"
#include "rtl/sysutils.h"
#include "units/k.units.h"
#include "rtl/rttibuilder.h"

// Allocations of each thread, counted through the replaced operator new
// (tests/alloc_counter.cpp): the fixed-count mode and the rows of the sent
// cases report them.
using namespace k;

namespace {

class TBenchOff : public rtl::TObject {
  RTL_CLASS(TBenchOff, rtl::TObject)
  tLogTest& wisp() const { return ClassLogger(this); }
};
class TBenchOn : public rtl::TObject {
  RTL_CLASS(TBenchOn, rtl::TObject)
  tLogTest& wisp() const { return ClassLogger(this); }
};
RTL_REGISTER(TBenchOff, "bench.log") {}
RTL_REGISTER(TBenchOn, "bench.log") {}

using bench::TSink;

void BM_LogOff(benchmark::State& state) {
  TBenchOff obj;
  obj.wisp().MyCFG()->setenable(false);
  int32_t i = 0;
  for (auto _ : state) obj.wisp().Send("value", ++i, kNormal);
  benchmark::DoNotOptimize(i);
}
BENCHMARK(BM_LogOff);

void BM_LogBelowThreshold(benchmark::State& state) {
  TBenchOn obj;
  KCloudLog::SetLogLevel(TkLogLevel::Warning);
  int32_t i = 0;
  for (auto _ : state) obj.wisp().Send("value", ++i, kNormal);
  benchmark::DoNotOptimize(i);
}
BENCHMARK(BM_LogBelowThreshold);

void BM_SpdlogDisabled(benchmark::State& state) {
  auto off =
      std::make_shared<spdlog::logger>("off", std::make_shared<spdlog::sinks::null_sink_st>());
  off->set_level(spdlog::level::off);
  int32_t i = 0;
  for (auto _ : state) off->info("value = {}", ++i);
  benchmark::DoNotOptimize(i);
}
BENCHMARK(BM_SpdlogDisabled);

constexpr int kBatch = 10000;

// The same records through the facade's general Send directly (the part of
// "sent" that belongs to the transport).
template <bool ViaLogger>
void SentLoop(benchmark::State& state) {
  TSink sink;
  KCloudLog::Disconnect();
  KCloudLog::SetBroker(sink.Endpoint());
  KCloudLog::SetLogLevel(TkLogLevel::Info);
  TBenchOn obj;
  // A first batch, untimed, grows the client's queue to what a batch needs.
  for (int n = 0; n < kBatch; ++n) obj.wisp().Send("warm-up", n, kNormal);
  sink.WaitFor(kBatch);
  int32_t i = 0;
  uint64_t sent = kBatch;
  const uint64_t allocations = testutil::ThreadAllocations();
  for (auto _ : state) {
    ++i;
    if constexpr (ViaLogger)
      obj.wisp().Send("value", i, kNormal);
    else
      KCloudLog::Send("value = " + rtl::IntToStr(i), 0, std::string(), 0, {}, "TBenchOn");
    if (++sent % kBatch == 0) {
      // Let the broker catch up outside the timing, so the queue stays short.
      state.PauseTiming();
      sink.WaitFor(sent);
      state.ResumeTiming();
    }
  }
  state.counters["allocs_per_call"] =
      static_cast<double>(testutil::ThreadAllocations() - allocations) /
      static_cast<double>(std::max<int64_t>(1, state.iterations()));
  sink.WaitFor(sent);
  KCloudLog::Disconnect();
  KCloudLog::SetLogLevel(TkLogLevel::Warning);
}
void BM_LogSent(benchmark::State& state) { SentLoop<true>(state); }
void BM_FacadeSendSameRecord(benchmark::State& state) { SentLoop<false>(state); }
BENCHMARK(BM_LogSent)->UseRealTime();
BENCHMARK(BM_FacadeSendSameRecord)->UseRealTime();

void BM_SpdlogAsyncNullSink(benchmark::State& state) {
  auto tp = std::make_shared<spdlog::details::thread_pool>(8192, 1);
  auto async = std::make_shared<spdlog::async_logger>(
      "async", std::make_shared<spdlog::sinks::null_sink_mt>(), tp,
      spdlog::async_overflow_policy::block);
  int32_t i = 0;
  const uint64_t allocations = testutil::ThreadAllocations();
  for (auto _ : state) async->info("value = {}", ++i);
  state.counters["allocs_per_call"] =
      static_cast<double>(testutil::ThreadAllocations() - allocations) /
      static_cast<double>(std::max<int64_t>(1, state.iterations()));
  async->flush();
}
BENCHMARK(BM_SpdlogAsyncNullSink)->UseRealTime();

void BM_SpdlogSyncNullSink(benchmark::State& state) {
  auto sync =
      std::make_shared<spdlog::logger>("sync", std::make_shared<spdlog::sinks::null_sink_st>());
  int32_t i = 0;
  for (auto _ : state) sync->info("value = {}", ++i);
  benchmark::DoNotOptimize(i);
}
BENCHMARK(BM_SpdlogSyncNullSink);

// ---------------------------------------------------------------- fixed count

// The calls under count; kept out of line so that callgrind can toggle on it.
// Notes the allocations of this thread in the first and second half.
uint64_t gAllocationsFirstHalf = 0, gAllocationsSecondHalf = 0;
template <class F>
__attribute__((noinline)) void FixedCountCalls(int64_t calls, F&& call) {
  const uint64_t start = testutil::ThreadAllocations();
  uint64_t middle = start;
  for (int64_t i = 0; i < calls; ++i) {
    if (i == calls / 2) middle = testutil::ThreadAllocations();
    call(static_cast<int32_t>(i));
  }
  gAllocationsFirstHalf = middle - start;
  gAllocationsSecondHalf = testutil::ThreadAllocations() - middle;
}

// Runs one case calls times; 0 when the case is known.
int RunFixedCount(std::string_view which, int64_t calls) {
  if (which == "sent") {
    TSink sink;
    KCloudLog::Disconnect();
    KCloudLog::SetBroker(sink.Endpoint());
    KCloudLog::SetLogLevel(TkLogLevel::Info);
    TBenchOn obj;
    // A first burst of the same calls grows the queue's blocks.
    for (int64_t i = 0; i < calls; ++i) obj.wisp().Send("value", static_cast<int32_t>(i), kNormal);
    sink.WaitFor(static_cast<uint64_t>(calls));
    FixedCountCalls(calls, [&](int32_t i) { obj.wisp().Send("value", i, kNormal); });
    sink.WaitFor(static_cast<uint64_t>(2 * calls));
    KCloudLog::Disconnect();
  } else if (which == "spdlog-async") {
    auto tp = std::make_shared<spdlog::details::thread_pool>(8192, 1);
    auto async = std::make_shared<spdlog::async_logger>(
        "async", std::make_shared<spdlog::sinks::null_sink_mt>(), tp,
        spdlog::async_overflow_policy::block);
    for (int64_t i = 0; i < calls; ++i) async->info("value = {}", i);
    async->flush();
    FixedCountCalls(calls, [&](int32_t i) { async->info("value = {}", i); });
    async->flush();
  } else if (which == "spdlog-null") {
    auto sync =
        std::make_shared<spdlog::logger>("sync", std::make_shared<spdlog::sinks::null_sink_st>());
    for (int64_t i = 0; i < calls; ++i) sync->info("value = {}", i);
    FixedCountCalls(calls, [&](int32_t i) { sync->info("value = {}", i); });
  } else {
    std::fprintf(stderr, "bench_log: unknown case '%.*s' (sent, spdlog-async, spdlog-null)\n",
                 static_cast<int>(which.size()), which.data());
    return 2;
  }
  std::printf(
      "%.*s: %lld calls, allocations on the calling thread: %llu in the first half, %llu "
      "in the second\n",
      static_cast<int>(which.size()), which.data(), static_cast<long long>(calls),
      static_cast<unsigned long long>(gAllocationsFirstHalf),
      static_cast<unsigned long long>(gAllocationsSecondHalf));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  rtl::TUnitStartup startup(k::LoggingUnits());
  int64_t calls = -1;
  std::string_view which = "sent";
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--calls=", 8) == 0) calls = std::atoll(argv[i] + 8);
    if (std::strncmp(argv[i], "--case=", 7) == 0) which = argv[i] + 7;
  }
  if (calls >= 0) return RunFixedCount(which, calls);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
