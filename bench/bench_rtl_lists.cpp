// String lists and memory streams: byte-wise stream writes and reads, sorted
// insertion and lookup, comma text both ways. The complexity reports show the
// growth per n (expected: linear, n log n for the sorted list).
#include <benchmark/benchmark.h>

#include <string>

#include "rtl/stream.h"
#include "rtl/stringlist.h"

using namespace rtl;

// Each iteration builds a fresh stream and writes n bytes one call at a time, so every growth of
// the buffer is timed; byte i is i cut to 8 bits, e.g. i = 300 writes 44.
static void BM_MemoryStreamByteWrites(benchmark::State& state) {
  const int64_t n = state.range(0);
  for (auto _ : state) {
    TMemoryStream m;
    for (int64_t i = 0; i < n; ++i) {
      uint8_t b = static_cast<uint8_t>(i);
      m.Write(&b, 1);
    }
    // Passing the memory pointer keeps the writes from being dropped as unused.
    benchmark::DoNotOptimize(m.Memory());
  }
  state.SetComplexityN(n);
  // Each write is one byte, so n bytes per iteration.
  state.SetBytesProcessed(state.iterations() * n);
}
// RangeMultiplier(8) with Range(1 << 10, 1 << 22) runs n = 1024, 8192, 65536 and so on up to
// 4194304.
BENCHMARK(BM_MemoryStreamByteWrites)->RangeMultiplier(8)->Range(1 << 10, 1 << 22)->Complexity();

// The stream is sized once outside the loop; each iteration rewinds and reads until Read returns
// anything but 1, and sum wraps modulo 256.
static void BM_MemoryStreamByteReads(benchmark::State& state) {
  const int64_t n = state.range(0);
  TMemoryStream m;
  m.SetSize(n);
  for (auto _ : state) {
    m.SetPosition(0);
    uint8_t b, sum = 0;
    while (m.Read(&b, 1) == 1) sum += b;
    benchmark::DoNotOptimize(sum);
  }
  state.SetComplexityN(n);
  state.SetBytesProcessed(state.iterations() * n);
}
BENCHMARK(BM_MemoryStreamByteReads)->RangeMultiplier(8)->Range(1 << 10, 1 << 22)->Complexity();

// Keys come out of ascending order, e.g. i = 1 gives "key7919" and i = 2 gives "key15838", which
// sorts first.
static std::string Key(int64_t i) { return "key" + std::to_string((i * 7919) % 1000003); }

static void BM_SortedListAddAndFind(benchmark::State& state) {
  const int64_t n = state.range(0);
  for (auto _ : state) {
    TStringList l(dupIgnore, true, false);
    for (int64_t i = 0; i < n; ++i) l.Add(Key(i));
    int found = 0;
    // found counts the keys IndexOf locates; all of them were added in the loop just before.
    for (int64_t i = 0; i < n; ++i) found += l.IndexOf(Key(i)) >= 0;
    benchmark::DoNotOptimize(found);
  }
  state.SetComplexityN(n);
}
// oNLogN makes the fit test against n log n instead of letting the library choose the curve.
BENCHMARK(BM_SortedListAddAndFind)
    ->RangeMultiplier(8)
    ->Range(1 << 8, 1 << 15)
    ->Complexity(benchmark::oNLogN);

static void BM_CommaTextJoinAndSplit(benchmark::State& state) {
  const int64_t n = state.range(0);
  TStringList src;
  // Every item with i % 3 == 0 holds blanks, e.g. i = 0 gives "with blank key0", so the comma text
  // also handles items with spaces.
  for (int64_t i = 0; i < n; ++i) src.Add(i % 3 ? Key(i) : "with blank " + Key(i));
  TStringList dst;
  for (auto _ : state) {
    std::string text = src.CommaText();
    dst.SetCommaText(text);
    benchmark::DoNotOptimize(dst.Count());
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_CommaTextJoinAndSplit)->RangeMultiplier(8)->Range(1 << 6, 1 << 15)->Complexity();

BENCHMARK_MAIN();
