// Cloud logging transport benchmarks.
//   (a) encode and frame one record
//   (b) sustained records per second from the facade to a local ROUTER, beside
//       raw libzmq DEALER sends of the same pre-encoded frames; the latency
//       of one facade Send call (p50, p99)
//   (c) MurmurHash2A throughput
//   (d) ObjectToJson of an object with 100 members
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <zmq.hpp>
#include <zmq_addon.hpp>

#include "bench_sink.h"
#include "broker/murmurhash2a.h"
#include "cloudlog/k.CloudLogging.h"
#include "units/k.units.h"
#include "rtl/rttibuilder.h"

using namespace k;

namespace {

TkLogMessageProtocol SampleRecord() {
  TkLogMessageProtocol r;
  r.MessageText = "TJSONWriter.WriteValue: root.Items.Item3.Caption = \"Button numero 4\"";
  r.Level = 3;
  r.ProcessId = 4242;
  r.AppName = "Quillon";
  r.TimeStamp = 46000.123;
  r.LogClass = "KJSONWriter";
  r.ClientID = 50242.5;
  return r;
}

void BM_EncodeAndFrameRecord(benchmark::State& state) {
  TkLogMessageProtocol r = SampleRecord();
  for (auto _ : state) {
    broker::TBrokerMessage m;
    m.PushRecord(r);
    m.PushFront("Default");
    m.PushFront(std::string(1, '\x05'));
    m.PushFront(std::string());
    m.AppendChecksum();
    benchmark::DoNotOptimize(m.Frames().back().data());
  }
}
BENCHMARK(BM_EncodeAndFrameRecord);

void BM_MurmurHash2A(benchmark::State& state) {
  std::string data(static_cast<size_t>(state.range(0)), 'x');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131);
  for (auto _ : state)
    benchmark::DoNotOptimize(broker::TMurmurHash2A::Hash(data.data(), data.size()));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MurmurHash2A)->Arg(64)->Arg(64 << 10);

using bench::TSink;

constexpr int kBatch = 20000;

void BM_FacadeSustained(benchmark::State& state) {
  TSink sink;
  KCloudLog::Disconnect();
  KCloudLog::SetBroker(sink.Endpoint());
  KCloudLog::Send("warm-up", int32_t(TkLogLevel::Error), "", 0, {});
  sink.WaitFor(1);
  const std::string text = SampleRecord().MessageText;
  for (auto _ : state) {
    uint64_t target = sink.Count() + kBatch;
    for (int i = 0; i < kBatch; ++i)
      KCloudLog::Send(text, int32_t(TkLogLevel::Error), "", 0, {}, "KJSONWriter");
    sink.WaitFor(target);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  KCloudLog::Disconnect();
}
BENCHMARK(BM_FacadeSustained)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawDealerSustained(benchmark::State& state) {
  TSink sink;
  zmq::context_t ctx(1);
  zmq::socket_t dealer(ctx, zmq::socket_type::dealer);
  dealer.set(zmq::sockopt::linger, 0);
  dealer.connect(sink.Endpoint());
  broker::TBrokerMessage m;
  m.PushRecord(SampleRecord());
  m.PushFront("Default");
  m.PushFront(std::string(1, '\x05'));
  m.PushFront(std::string());
  m.AppendChecksum();
  auto sendOne = [&] {
    for (size_t i = 0; i < m.FrameCount(); ++i)
      dealer.send(zmq::buffer(m.Frame(i)),
                  i + 1 < m.FrameCount() ? zmq::send_flags::sndmore : zmq::send_flags::none);
  };
  sendOne();
  sink.WaitFor(1);
  for (auto _ : state) {
    uint64_t target = sink.Count() + kBatch;
    for (int i = 0; i < kBatch; ++i) sendOne();
    sink.WaitFor(target);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_RawDealerSustained)->Unit(benchmark::kMillisecond)->UseRealTime();

// Latency of the Send call itself while the protocol thread drains.
void BM_FacadeSendLatency(benchmark::State& state) {
  TSink sink;
  KCloudLog::Disconnect();
  KCloudLog::SetBroker(sink.Endpoint());
  KCloudLog::Send("warm-up", int32_t(TkLogLevel::Error), "", 0, {});
  sink.WaitFor(1);
  std::vector<double> ns;
  ns.reserve(1 << 20);
  const std::string text = SampleRecord().MessageText;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    KCloudLog::Send(text, int32_t(TkLogLevel::Error), "", 0, {}, "KJSONWriter");
    auto t1 = std::chrono::steady_clock::now();
    if (ns.size() < ns.capacity())
      ns.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
  }
  std::sort(ns.begin(), ns.end());
  if (!ns.empty()) {
    state.counters["p50_ns"] = ns[ns.size() / 2];
    state.counters["p99_ns"] = ns[ns.size() * 99 / 100];
    state.counters["max_ns"] = ns.back();
  }
  KCloudLog::Disconnect();
}
BENCHMARK(BM_FacadeSendLatency)->Iterations(200000);

#define F10(p) F(p##0) F(p##1) F(p##2) F(p##3) F(p##4) F(p##5) F(p##6) F(p##7) F(p##8) F(p##9)
#define F100 F10(A) F10(B) F10(C) F10(D) F10(E) F10(G) F10(H) F10(I) F10(J) F10(K)

class TWide : public rtl::TObject {
  RTL_CLASS(TWide, rtl::TObject)
#define F(n) int32_t F##n = 12345;
  F100
#undef F
};
RTL_REGISTER(TWide, "bench.cloudlog") {
#define F(n) b.field("F" #n, &TWide::F##n);
  F100
#undef F
}

void BM_ObjectToJson100(benchmark::State& state) {
  TWide w;
  size_t bytes = 0;
  for (auto _ : state) {
    std::string j = KCloudLog::ObjectToJson(&w, rtl::mvPrivate, 5);
    bytes = j.size();
    benchmark::DoNotOptimize(j.data());
  }
  state.counters["json_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ObjectToJson100);

}  // namespace

int main(int argc, char** argv) {
  rtl::TUnitStartup startup(k::LoggingUnits());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
