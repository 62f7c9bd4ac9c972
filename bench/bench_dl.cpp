// Downloads of 1 MB and 50 MB bodies from a server on 127.0.0.1: tDL.dl into
// a file (streamed to a temporary file and renamed) beside the client into a
// memory stream (the whole body held). Throughput counts body bytes over
// wall-clock time; the counter peak_rss_MB is the process's high-water mark
// after the row.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>

#include "net/httpclient.h"
#include "rtl/stream.h"
#include "units/k.units.h"
#include "util/http_server.h"
#include "util/libdl.h"

namespace {

testutil::TTestHTTPServer& Server() {
  static auto* s = [] {
    auto* server = new testutil::TTestHTTPServer();
    for (const int64_t mb : {1, 50}) {
      server->Route("/" + std::to_string(mb), [mb](testutil::TTestHTTPServer& s, int fd) {
        static const std::string chunk(1 << 16, 'x');
        const int64_t size = mb << 20;
        if (!s.Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n"))
          return;
        for (int64_t at = 0; at < size; at += static_cast<int64_t>(chunk.size()))
          if (!s.Send(fd, chunk)) return;
      });
    }
    return server;
  }();
  return *s;
}

double PeakRssMB() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void BM_Dl_ToFile(benchmark::State& state) {
  const std::string url = Server().URL("/" + std::to_string(state.range(0)));
  const std::string fn =
      (std::filesystem::temp_directory_path() / ("quillon-bench-dl-" + std::to_string(::getpid())))
          .string();
  k::tDL d;
  for (auto _ : state)
    if (d.dl(url, fn) != 200) state.SkipWithError("download failed");
  std::filesystem::remove(fn);
  state.SetBytesProcessed(state.iterations() * (state.range(0) << 20));
  state.counters["peak_rss_MB"] = PeakRssMB();
}

void BM_Client_ToMemory(benchmark::State& state) {
  const std::string url = Server().URL("/" + std::to_string(state.range(0)));
  net::TNetHTTPClient c;
  for (auto _ : state) {
    rtl::TMemoryStream body;
    if (c.Get(url, &body).StatusCode != 200) state.SkipWithError("download failed");
    benchmark::DoNotOptimize(body.Memory());
  }
  state.SetBytesProcessed(state.iterations() * (state.range(0) << 20));
  state.counters["peak_rss_MB"] = PeakRssMB();
}

// The file rows run first, so their high-water mark is not the memory rows'.
BENCHMARK(BM_Dl_ToFile)->Arg(1)->Arg(50)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Client_ToMemory)->Arg(1)->Arg(50)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  rtl::TUnitStartup startup(k::LoggingUnits());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
