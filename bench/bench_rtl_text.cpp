// Number text and Format against the C library doing the nearest equivalent.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "rtl/datetime.h"
#include "rtl/sysutils.h"

namespace {

// Built once on first call from a generator seeded with 7, so every run times the same 1024
// values; i % 3 picks the scale 1e-7, 1 or 1e9, e.g. a draw of 500 at i = 2 gives 5e11.
const std::vector<double>& Values() {
  static const std::vector<double> v = [] {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> mant(-1000, 1000);
    std::vector<double> out;
    for (int i = 0; i < 1024; ++i)
      out.push_back(mant(rng) * (i % 3 == 0 ? 1e-7 : i % 3 == 1 ? 1.0 : 1e9));
    return out;
  }();
  return v;
}

void BM_FloatToStr(benchmark::State& state) {
  size_t i = 0;
  // i++ & 1023 cycles through the 1024 values: index 1024 wraps to 0.
  for (auto _ : state) benchmark::DoNotOptimize(rtl::FloatToStr(Values()[i++ & 1023]));
}
BENCHMARK(BM_FloatToStr);

void BM_snprintf_g17(benchmark::State& state) {
  size_t i = 0;
  char buf[64];
  for (auto _ : state) {
    std::snprintf(buf, sizeof buf, "%.17g", Values()[i++ & 1023]);
    // Building a std::string from the buffer adds an allocation to the C path as well.
    benchmark::DoNotOptimize(std::string(buf));
  }
}
BENCHMARK(BM_snprintf_g17);

void BM_FloatToStrF_General15(benchmark::State& state) {
  size_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(rtl::FloatToStrF(Values()[i++ & 1023], rtl::ffGeneral, 15, 0));
}
BENCHMARK(BM_FloatToStrF_General15);

void BM_StrToFloat(benchmark::State& state) {
  std::vector<std::string> texts;
  // The texts are made before the timed loop, so StrToFloat and strtod parse identical input.
  for (double v : Values()) texts.push_back(rtl::FloatToStr(v));
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(rtl::StrToFloat(texts[i++ & 1023]));
}
BENCHMARK(BM_StrToFloat);

void BM_strtod(benchmark::State& state) {
  std::vector<std::string> texts;
  for (double v : Values()) texts.push_back(rtl::FloatToStr(v));
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(std::strtod(texts[i++ & 1023].c_str(), nullptr));
}
BENCHMARK(BM_strtod);

void BM_Format(benchmark::State& state) {
  int i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(rtl::Format("%s = %d (%.2f) %x", {"name", i, 1.5 * i, i++}));
}
BENCHMARK(BM_Format);

void BM_snprintf_format(benchmark::State& state) {
  int i = 0;
  char buf[128];
  for (auto _ : state) {
    std::snprintf(buf, sizeof buf, "%s = %d (%.2f) %X", "name", i, 1.5 * i, i);
    ++i;
    benchmark::DoNotOptimize(std::string(buf));
  }
}
BENCHMARK(BM_snprintf_format);

void BM_FormatDateTime(benchmark::State& state) {
  // The date is encoded once outside the loop, so only the formatting is timed.
  const rtl::TDateTime dt = rtl::EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);
  for (auto _ : state) benchmark::DoNotOptimize(rtl::FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", dt));
}
BENCHMARK(BM_FormatDateTime);

void BM_UpperCase(benchmark::State& state) {
  // The non-ASCII letters make UpperCase handle characters beyond plain ASCII, not just the
  // English sentence.
  const std::string s =
      "The quick brown fox jumps over the lazy dog \u00E9\u00E8\u00E0 \u0436\u0437";
  for (auto _ : state) benchmark::DoNotOptimize(rtl::UpperCase(s));
}
BENCHMARK(BM_UpperCase);

}  // namespace

BENCHMARK_MAIN();
