// The JSON object serializer on an object graph of N items (1,000 and
// 100,000) beside nlohmann with hand-written to_json / from_json on the same
// graph: writing compact text, and reading that text into a fresh graph.
// Throughput counts bytes of the compact text for every row.
#include <benchmark/benchmark.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "rtl/containers.h"
#include "rtl/rttibuilder.h"
#include "units/k.units.h"
#include "util/libSerializer.h"

namespace bu {

// Its fields are reached by the serializer only through the property registration below.
class TEntry : public rtl::TPersistent {
  RTL_CLASS(TEntry, rtl::TPersistent)
  std::string Name;
  int32_t Qty = 0;
  double Price = 0;
  bool Active = false;
};

// The item list is held by a unique_ptr and exposed as the Items property through the getter and
// setter pair.
class TGraph : public rtl::TPersistent {
  RTL_CLASS(TGraph, rtl::TPersistent)
  TGraph() : fItems(std::make_unique<rtl::TObjectList<TEntry>>()) {}
  std::string Title;
  rtl::TObjectList<TEntry>* GetItems() const { return fItems.get(); }
  // Takes ownership of v; reset deletes the list held before.
  void SetItems(rtl::TObjectList<TEntry>* v) { fItems.reset(v); }

 private:
  std::unique_ptr<rtl::TObjectList<TEntry>> fItems;
};

// The property names match the keys written by to_json, so both libraries produce the same field
// names.
RTL_REGISTER(TEntry, "bench") {
  b.property("Name", &TEntry::Name)
      .property("Qty", &TEntry::Qty)
      .property("Price", &TEntry::Price)
      .property("Active", &TEntry::Active);
}
RTL_REGISTER(TGraph, "bench") {
  b.property("Title", &TGraph::Title).property("Items", &TGraph::GetItems, &TGraph::SetItems);
}

// The same graph as plain structs for nlohmann.
struct Entry {
  std::string Name;
  int32_t Qty = 0;
  double Price = 0;
  bool Active = false;
};
// Mirrors TGraph with a vector of values in place of an owned list.
struct Graph {
  std::string Title;
  std::vector<Entry> Items;
};
void to_json(nlohmann::json& j, const Entry& e) {
  j = nlohmann::json{{"Name", e.Name}, {"Qty", e.Qty}, {"Price", e.Price}, {"Active", e.Active}};
}
// at() throws when a key is missing, so an incomplete object fails instead of keeping defaults.
void from_json(const nlohmann::json& j, Entry& e) {
  j.at("Name").get_to(e.Name);
  j.at("Qty").get_to(e.Qty);
  j.at("Price").get_to(e.Price);
  j.at("Active").get_to(e.Active);
}
void to_json(nlohmann::json& j, const Graph& g) {
  j = nlohmann::json{{"Title", g.Title}, {"Items", g.Items}};
}
void from_json(const nlohmann::json& j, Graph& g) {
  j.at("Title").get_to(g.Title);
  j.at("Items").get_to(g.Items);
}

std::unique_ptr<TGraph> MakeGraph(int n) {
  auto g = std::make_unique<TGraph>();
  g->Title = "bench";
  for (int i = 0; i < n; ++i) {
    auto* e = new TEntry();
    e->Name = "item" + std::to_string(i);
    e->Qty = i;
    e->Price = i * 0.25;
    e->Active = i % 2 == 0;
    g->GetItems()->Add(e);
  }
  return g;
}
Graph MakePlain(int n) {
  Graph g{"bench", {}};
  for (int i = 0; i < n; ++i)
    g.Items.push_back({"item" + std::to_string(i), i, i * 0.25, i % 2 == 0});
  return g;
}

void BM_Write_Serializer(benchmark::State& state) {
  auto g = MakeGraph(static_cast<int>(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    // A fresh serializer each iteration, so its construction is timed too.
    k::TJsonSerializer sz;
    std::string s = sz.ObjectToJsonString(g.get());
    // Every iteration writes the same text, so the last size times the iteration count gives the
    // total bytes.
    bytes = s.size();
    benchmark::DoNotOptimize(s);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
}
void BM_Write_Nlohmann(benchmark::State& state) {
  Graph g = MakePlain(static_cast<int>(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    std::string s = nlohmann::json(g).dump();
    bytes = s.size();
    benchmark::DoNotOptimize(s);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes * state.iterations()));
}
void BM_Read_Serializer(benchmark::State& state) {
  auto g = MakeGraph(static_cast<int>(state.range(0)));
  // The serializer reads its own output, made once outside the loop.
  const std::string text = k::TJsonSerializer().ObjectToJsonString(g.get());
  for (auto _ : state) {
    // A fresh graph each iteration, so building and freeing the items is timed too.
    TGraph out;
    k::TJsonSerializer().JsonToObject(&out, text);
    benchmark::DoNotOptimize(out.GetItems()->Count());
  }
  state.SetBytesProcessed(static_cast<int64_t>(text.size() * state.iterations()));
}
void BM_Read_Nlohmann(benchmark::State& state) {
  // Each library reads its own compact text, so each row's throughput uses that text's length.
  const std::string text = nlohmann::json(MakePlain(static_cast<int>(state.range(0)))).dump();
  for (auto _ : state) {
    // Both the parse into a document and the conversion into Graph are timed.
    Graph out = nlohmann::json::parse(text).get<Graph>();
    benchmark::DoNotOptimize(out.Items.size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(text.size() * state.iterations()));
}

// Each benchmark runs at 1000 and 100000 items and reports in milliseconds.
BENCHMARK(BM_Write_Serializer)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write_Nlohmann)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read_Serializer)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read_Nlohmann)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace bu

int main(int argc, char** argv) {
  // The startup object lives until main returns, so the benchmarks run while the logging units are
  // started.
  rtl::TUnitStartup startup(k::LoggingUnits());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
