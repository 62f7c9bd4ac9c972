// Cloud logging transport benchmarks.
//   (a) encode and frame one record
//   (b) sustained records per second from the facade to a local ROUTER, beside
//       raw libzmq DEALER sends of the same pre-encoded frames; the latency
//       of one facade Send call (p50, p99)
//   (c) MurmurHash2A throughput
//   (d) ObjectToJson of an object with 100 members
//   (e) 1,000,000 records through the facade into a live viewer with each
//       queue policy: records per second, records lost, records reported
//       dropped; and the peak memory of 4 KB records with no broker
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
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

// A viewer that decodes every record and keeps apart the notices of dropped
// records, summing the counts they tell.
class TCountingViewer {
 public:
  TCountingViewer() : fSock(fCtx, zmq::socket_type::router) {
    fSock.set(zmq::sockopt::linger, 0);
    fSock.bind("tcp://127.0.0.1:*");
    fEndpoint = fSock.get(zmq::sockopt::last_endpoint);
    fThread = std::thread([this] {
      std::vector<zmq::message_t> parts;
      TkLogMessageProtocol rec;
      while (!fStop) {
        zmq::pollitem_t items[] = {{fSock.handle(), 0, ZMQ_POLLIN, 0}};
        zmq::poll(items, 1, std::chrono::milliseconds(5));
        while (zmq::recv_multipart(fSock, std::back_inserter(parts), zmq::recv_flags::dontwait)) {
          rec.Decode(parts[4].to_string());
          if (rec.LogClass == kDroppedNoticeClass)
            fTold += std::strtoull(rec.MessageText.c_str(), nullptr, 10);
          else
            ++fRecords;
          parts.clear();
        }
      }
    });
  }
  ~TCountingViewer() {
    fStop = true;
    fThread.join();
  }
  const std::string& Endpoint() const { return fEndpoint; }
  uint64_t Records() const { return fRecords.load(); }
  uint64_t Told() const { return fTold.load(); }
  // Waits until the counts have not changed for 200 ms.
  void Settle() const {
    uint64_t last = ~uint64_t(0);
    while (Records() + Told() != last) {
      last = Records() + Told();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }

 private:
  zmq::context_t fCtx{1};
  zmq::socket_t fSock;
  std::string fEndpoint;
  std::thread fThread;
  std::atomic<bool> fStop{false};
  std::atomic<uint64_t> fRecords{0}, fTold{0};
};

// The peak is read from the process's resident memory: run it alone
// (--benchmark_filter=NoBroker), so that heap kept from other benchmarks does
// not hide the growth.
long StatusKb(const char* key) {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::string(key).size());
  return 0;
}

// 4 KB records with nothing listening: the queue holds its bound and drops
// the rest; the peak resident memory grows by about the bound, not by the
// records sent.
void BM_NoBrokerPeakMemory4K(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  std::string dead;
  {
    TCountingViewer v;
    dead = v.Endpoint();
  }
  const rtl::TBytes payload(4096, 0x5A);
  double grew = 0;
  uint64_t dropped = 0;
  for (auto _ : state) {
    KCloudLog::Disconnect();
    { std::ofstream("/proc/self/clear_refs") << "5"; }  // reset the peak
    const long before = StatusKb("VmRSS:");
    KCloudLog::SetBroker(dead);
    KCloudLog::SetCloseFlushMs(0);
    const uint64_t droppedBefore = KCloudLog::DroppedCount();
    for (int i = 0; i < records; ++i)
      KCloudLog::Send("4K", int32_t(TkLogLevel::Error), "", KLOG_FORMAT_MEMORY, payload);
    grew = static_cast<double>(StatusKb("VmHWM:") - before) / 1024.0;
    dropped = KCloudLog::DroppedCount() - droppedBefore;
    KCloudLog::Close(0);
  }
  state.counters["peak_growth_MiB"] = grew;
  state.counters["dropped"] = static_cast<double>(dropped);
  KCloudLog::SetCloseFlushMs(broker::TBrokerProtocol::DefaultCloseFlushMs());
}
BENCHMARK(BM_NoBrokerPeakMemory4K)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

constexpr uint64_t kMillion = 1000000;

// One million records from one thread through the facade, then the flush at
// Disconnect. Counters: records lost (sent but neither arrived nor reported
// dropped: must be 0), reported dropped, notices' total.
void BM_FacadeMillionIntoViewer(benchmark::State& state) {
  const auto policy = static_cast<broker::TQueuePolicy>(state.range(0));
  const std::string text = SampleRecord().MessageText;
  uint64_t lost = 0, dropped = 0, told = 0, arrived = 0;
  for (auto _ : state) {
    TCountingViewer viewer;
    KCloudLog::Disconnect();
    KCloudLog::SetBroker(viewer.Endpoint());
    KCloudLog::SetQueuePolicy(policy);
    KCloudLog::SetCloseFlushMs(30000);
    const uint64_t droppedBefore = KCloudLog::DroppedCount();
    for (uint64_t i = 0; i < kMillion; ++i)
      KCloudLog::Send(text, int32_t(TkLogLevel::Error), "", 0, {}, "KJSONWriter");
    KCloudLog::Disconnect();
    state.PauseTiming();
    viewer.Settle();
    dropped = KCloudLog::DroppedCount() - droppedBefore;
    told = viewer.Told();
    arrived = viewer.Records();
    lost = kMillion - arrived - dropped;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kMillion);
  state.counters["arrived"] = static_cast<double>(arrived);
  state.counters["dropped"] = static_cast<double>(dropped);
  state.counters["told"] = static_cast<double>(told);
  state.counters["lost"] = static_cast<double>(lost);
  KCloudLog::SetQueuePolicy(broker::TQueuePolicy::Drop);
  KCloudLog::SetCloseFlushMs(broker::TBrokerProtocol::DefaultCloseFlushMs());
}
BENCHMARK(BM_FacadeMillionIntoViewer)
    ->ArgName("block")
    ->Arg(static_cast<int>(broker::TQueuePolicy::Drop))
    ->Arg(static_cast<int>(broker::TQueuePolicy::Block))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  rtl::TUnitStartup startup(k::LoggingUnits());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
