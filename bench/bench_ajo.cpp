// tAJO::parse in place on documents where one member in ten is an annotation.
//   BM_ParseRecords/1 and /10: an array of small records, about 1 MB and
//     10 MB of text; each record has nine data members and one annotation
//     (in turn a dtype through "upper", an order, an hl).
//   BM_ParseWideObject/N: one object of N members, one in ten an order
//     annotation, to show how the cost grows within one object (each order
//     rebuilds the member list).
// Throughput counts the bytes of the document's compact text; the document
// is cloned before each run, outside the timing.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "ajo/k.ajo.h"
#include "units/k.units.h"

namespace {

std::string Records(size_t bytes) {
  std::string s = "[";
  for (int i = 0; s.size() < bytes; ++i) {
    if (i) s += ',';
    const std::string n = std::to_string(i);
    s += R"({"id":)" + n + R"(,"name":"record )" + n +
         R"(","city":"Lisbon","qty":12,"price":"19.95","active":true,"tags":"a,b,c",)"
         R"("note":"nothing to say here","code":"x)" +
         n + "\",";
    switch (i % 3) {
      case 0:
        s += R"("$city-dtype":"upper"})";
        break;
      case 1:
        s += R"("$price-order":"0"})";
        break;
      default:
        s += R"("$name-hl":"2"})";
        break;
    }
  }
  return s + "]";
}

std::string WideObject(int members) {
  std::string s = "{";
  for (int i = 0; i < members; ++i) {
    if (i) s += ',';
    if (i % 10 == 9)
      s += "\"$m" + std::to_string(i - 1) + "-order\":\"" + std::to_string(i / 20) + "\"";
    else
      s += "\"m" + std::to_string(i) + "\":" + std::to_string(i);
  }
  return s + "}";
}

void Run(benchmark::State& state, const std::string& text) {
  const rtl::TJSONValuePtr doc = rtl::TJSONValue::Parse(text);
  const std::string compact = doc->ToJSON();
  for (auto _ : state) {
    state.PauseTiming();
    auto ajo = std::make_unique<k::tAJO>();
    k::TAJInfo* info = ajo->joInfo(doc->Clone());
    state.ResumeTiming();
    ajo->parse(info->jv(), false);
    benchmark::DoNotOptimize(info->Props()->Count());
    state.PauseTiming();
    ajo.reset();  // frees the document, untimed
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(compact.size()));
  state.counters["MB"] = static_cast<double>(compact.size()) / 1e6;
}

void BM_ParseRecords(benchmark::State& state) {
  static std::string text[11];
  const auto mb = static_cast<size_t>(state.range(0));
  if (text[mb].empty()) text[mb] = Records(mb * 1000 * 1000);
  Run(state, text[mb]);
}
BENCHMARK(BM_ParseRecords)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_ParseWideObject(benchmark::State& state) {
  Run(state, WideObject(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ParseWideObject)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(16000)
    ->Arg(64000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  rtl::TUnitStartup startup(k::LibraryUnits());
  k::tAJCUpper upper;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
