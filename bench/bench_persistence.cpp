// Save and load of one object graph (a TObjectList of items with ten
// properties of mixed kinds and one nested object each) through the
// persistence layer, beside nlohmann (hand-written to_json/from_json, dump,
// parse) and Boost.JSON with Boost.Describe, on the same graph in one run.
// All three write the same layout ("$type" first, colours as "#RRGGBB").
#include <benchmark/benchmark.h>

#include <boost/describe.hpp>
#include <boost/json.hpp>
#include <boost/mp11.hpp>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "persistence/k.Persistence.h"
#include "rtl/containers.h"
#include "rtl/rttibuilder.h"
#include "rtl/startup.h"
#include "rtl/stream.h"
#include "units/k.units.h"

namespace bench {

// Stored in one byte; RTL_ENUM registers the three value names.
enum TShade : uint8_t { shLight, shMedium, shDark };
RTL_ENUM(TShade, "bench", shLight, shMedium, shDark)

class TPart : public rtl::TPersistent {
  RTL_CLASS(TPart, rtl::TPersistent)
  std::string FLabel;
  int32_t FSize = 0;
};

// Ten value fields plus a TPart made along with each item. The part is exposed only through the
// readonly getter Part().
class TRecordItem : public rtl::TPersistent {
  RTL_CLASS(TRecordItem, rtl::TPersistent)
  bool FActive = false;
  int64_t FBig = 0;
  rtl::TAlphaColor FColor = 0;
  int32_t FCount = 0;
  int32_t FId = 0;
  std::string FName;
  std::string FNote;
  std::unique_ptr<TPart> FPart = std::make_unique<TPart>();
  double FPrice = 0;
  double FRatio = 0;
  TShade FShade = shLight;
  TPart* Part() const { return FPart.get(); }
};

RTL_REGISTER(TPart, "bench") {
  b.property("Label", &TPart::FLabel).property("Size", &TPart::FSize);
}
// The properties are registered in alphabetical order of their names.
RTL_REGISTER(TRecordItem, "bench") {
  using I = TRecordItem;
  b.property("Active", &I::FActive)
      .property("Big", &I::FBig)
      .property("Color", &I::FColor)
      .property("Count", &I::FCount)
      .property("Id", &I::FId)
      .property("Name", &I::FName)
      .property("Note", &I::FNote)
      .readonly("Part", &I::Part)
      .property("Price", &I::FPrice)
      .property("Ratio", &I::FRatio)
      .property("Shade", &I::FShade);
}

using TItems = rtl::TObjectList<TRecordItem>;

// Fills each field from i alone, so every run builds the same graph. For i = 2: Active true, Big
// 2000000014, Count 2, Price 0.6, Ratio 1/3, Shade shDark, Part Size 2.
std::unique_ptr<TItems> MakeGraph(int n) {
  auto list = std::make_unique<TItems>();
  for (int i = 0; i < n; ++i) {
    auto* it = new TRecordItem;
    it->FActive = i % 2 == 0;
    it->FBig = 1000000007LL * i;
    // The product wraps as an unsigned 32-bit value and & binds after *, so only its low 24 bits
    // are kept. The alpha byte is then forced to 0xFF.
    it->FColor = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u & 0xFFFFFF);
    it->FCount = i % 97;
    it->FId = i;
    it->FName = "item " + std::to_string(i);
    it->FNote = "a note with \"quotes\" and some text";
    it->FPrice = i * 0.25 + 0.1;
    it->FRatio = 1.0 / (i + 1);
    it->FShade = static_cast<TShade>(i % 3);
    it->FPart->FLabel = "part";
    it->FPart->FSize = i % 13;
    list->Add(it);
  }
  return list;
}

// Drops alpha and writes six upper-case hex digits, for example 0xFF12AB34 to "#12AB34". The
// buffer holds '#', six digits and the terminator.
std::string ColorText(uint32_t c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%06X", c & 0xFFFFFF);
  return buf;
}
// The reverse of ColorText: it skips '#', parses hex and puts back the 0xFF alpha, so "#12AB34"
// becomes 0xFF12AB34. std::stoul throws on text that is not hex.
uint32_t ColorValue(const std::string& s) {
  return 0xFF000000u | static_cast<uint32_t>(std::stoul(s.substr(1), nullptr, 16));
}

// --- nlohmann: hand-written conversions ---------------------------------------

void to_json(nlohmann::json& j, const TRecordItem& it) {
  // nlohmann::json keeps object keys in a std::map, so they come out sorted. "$type" sorts first
  // because '$' precedes every upper-case letter, and the rest follow alphabetically. The part is
  // nested as its own object with a "$type".
  j = nlohmann::json{
      {"$type", "TRecordItem"},
      {"Active", it.FActive},
      {"Big", it.FBig},
      {"Color", ColorText(it.FColor)},
      {"Count", it.FCount},
      {"Id", it.FId},
      {"Name", it.FName},
      {"Note", it.FNote},
      {"Part", {{"$type", "TPart"}, {"Label", it.FPart->FLabel}, {"Size", it.FPart->FSize}}},
      {"Price", it.FPrice},
      {"Ratio", it.FRatio},
      {"Shade", static_cast<int>(it.FShade)}};
}
// at() throws when a key is missing. Color goes through ColorValue, and Shade is read as an int
// and cast back to the enum.
void from_json(const nlohmann::json& j, TRecordItem& it) {
  j.at("Active").get_to(it.FActive);
  j.at("Big").get_to(it.FBig);
  it.FColor = ColorValue(j.at("Color").get<std::string>());
  j.at("Count").get_to(it.FCount);
  j.at("Id").get_to(it.FId);
  j.at("Name").get_to(it.FName);
  j.at("Note").get_to(it.FNote);
  const auto& p = j.at("Part");
  p.at("Label").get_to(it.FPart->FLabel);
  p.at("Size").get_to(it.FPart->FSize);
  j.at("Price").get_to(it.FPrice);
  j.at("Ratio").get_to(it.FRatio);
  it.FShade = static_cast<TShade>(j.at("Shade").get<int>());
}

// --- Boost.JSON with Boost.Describe ----------------------------------------------

// Plain mirrors described for Boost (Describe needs the members public and
// named; the conversions walk the descriptions).
struct PartView {
  // PartView and ItemView copy the plain fields into public members, since Boost.Describe needs
  // them that way.
  std::string Label;
  int32_t Size;
};
BOOST_DESCRIBE_STRUCT(PartView, (), (Label, Size))

template <class T, class D = boost::describe::describe_members<T, boost::describe::mod_public>>
void DescribedToObject(const T& t, boost::json::object& o) {
  // Emplaces one key per described public member, in the order the description lists them,
  // converting each with value_from.
  boost::mp11::mp_for_each<D>(
      [&](auto m) { o.emplace(m.name, boost::json::value_from(t.*m.pointer)); });
}
template <class T, class D = boost::describe::describe_members<T, boost::describe::mod_public>>
void DescribedFromObject(const boost::json::object& o, T& t) {
  boost::mp11::mp_for_each<D>([&](auto m) {
    using M = std::remove_reference_t<decltype(t.*m.pointer)>;
    // Each member is converted to its own type with value_to. o.at() throws when the name is
    // absent.
    t.*m.pointer = boost::json::value_to<M>(o.at(m.name));
  });
}

// Holds the nine plain fields. Color needs hex text and Part is nested, so BoostItem and BoostRead
// handle those two by hand; Shade travels as int32_t.
struct ItemView {
  bool Active;
  int64_t Big;
  int32_t Count;
  int32_t Id;
  std::string Name;
  std::string Note;
  double Price;
  double Ratio;
  int32_t Shade;
};
BOOST_DESCRIBE_STRUCT(ItemView, (), (Active, Big, Count, Id, Name, Note, Price, Ratio, Shade))

boost::json::value BoostItem(const TRecordItem& it) {
  boost::json::object o;
  // 12 keys: "$type", nine described members, Color and Part.
  o.reserve(12);
  // boost::json::object keeps insertion order, so the output is "$type", the nine described
  // members, then Color and Part.
  o.emplace("$type", "TRecordItem");
  DescribedToObject(ItemView{it.FActive, it.FBig, it.FCount, it.FId, it.FName, it.FNote, it.FPrice,
                             it.FRatio, static_cast<int32_t>(it.FShade)},
                    o);
  o.emplace("Color", ColorText(it.FColor));
  boost::json::object p;
  p.emplace("$type", "TPart");
  DescribedToObject(PartView{it.FPart->FLabel, it.FPart->FSize}, p);
  o.emplace("Part", std::move(p));
  return o;
}

void BoostRead(const boost::json::object& o, TRecordItem& it) {
  ItemView v;
  DescribedFromObject(o, v);
  it.FActive = v.Active;
  it.FBig = v.Big;
  it.FCount = v.Count;
  it.FId = v.Id;
  it.FName = std::move(v.Name);
  it.FNote = std::move(v.Note);
  it.FPrice = v.Price;
  it.FRatio = v.Ratio;
  it.FShade = static_cast<TShade>(v.Shade);
  // Color and Part are read straight from o because ItemView lacks them. as_object() throws if
  // Part is not an object.
  it.FColor = ColorValue(boost::json::value_to<std::string>(o.at("Color")));
  PartView p;
  DescribedFromObject(o.at("Part").as_object(), p);
  it.FPart->FLabel = std::move(p.Label);
  it.FPart->FSize = p.Size;
}

// --- benchmarks ----------------------------------------------------------------

void Setup() {
  // The static lambda registers both classes once across all benchmarks. The nlohmann and Boost
  // saves skip Setup because they never touch the registry.
  static bool done = [] {
    rtl::RegisterClass<TRecordItem>();
    rtl::RegisterClass<TPart>();
    return true;
  }();
  (void)done;
}

// Copies the memory stream's bytes into a string. This is the input of all three loads, so each
// loader parses the persistence layer's own output.
std::string QuillonText(TItems* list) {
  rtl::TMemoryStream ms;
  k::KPersistence::SaveSettingsToStream(list, &ms);
  return std::string(reinterpret_cast<const char*>(ms.Memory()), static_cast<size_t>(ms.Size()));
}

// Items = iterations * item count, and bytes = iterations * size of one text. For example, 5
// iterations over 1,000 items report 5,000 items.
void Counters(benchmark::State& state, size_t bytes) {
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_Save_Quillon(benchmark::State& state) {
  Setup();
  auto list = MakeGraph(static_cast<int>(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    // A new stream for each iteration, so each save writes into an empty buffer.
    rtl::TMemoryStream ms;
    k::KPersistence::SaveSettingsToStream(list.get(), &ms);
    bytes = static_cast<size_t>(ms.Size());
    benchmark::DoNotOptimize(ms.Memory());
  }
  Counters(state, bytes);
}

void BM_Load_Quillon(benchmark::State& state) {
  Setup();
  auto list = MakeGraph(static_cast<int>(state.range(0)));
  const std::string text = QuillonText(list.get());
  rtl::TMemoryStream in;
  // The input stream is filled once, outside the timed loop.
  in.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  for (auto _ : state) {
    // A new empty list for each iteration. A count that differs from the argument marks the row as
    // an error.
    TItems out;
    k::KPersistence::LoadSettingsFromStream(&out, &in);
    if (out.Count() != state.range(0)) state.SkipWithError("count differs");
  }
  Counters(state, text.size());
}

void BM_Save_Nlohmann(benchmark::State& state) {
  auto list = MakeGraph(static_cast<int>(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    nlohmann::json j = nlohmann::json::array();
    // push_back(*it) converts through the to_json above, found by argument-dependent lookup.
    for (TRecordItem* it : *list) j.push_back(*it);
    const std::string s = j.dump();
    bytes = s.size();
    benchmark::DoNotOptimize(s.data());
  }
  Counters(state, bytes);
}

void BM_Load_Nlohmann(benchmark::State& state) {
  Setup();
  auto list = MakeGraph(static_cast<int>(state.range(0)));
  const std::string text = QuillonText(list.get());
  for (auto _ : state) {
    TItems out;
    const nlohmann::json j = nlohmann::json::parse(text);
    for (const auto& e : j) {
      // The unique_ptr owns the item until Add takes it, so an exception from from_json does not
      // leak it.
      auto it = std::make_unique<TRecordItem>();
      from_json(e, *it);
      out.Add(it.release());
    }
    if (out.Count() != state.range(0)) state.SkipWithError("count differs");
  }
  Counters(state, text.size());
}

void BM_Save_BoostDescribe(benchmark::State& state) {
  auto list = MakeGraph(static_cast<int>(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    boost::json::array a;
    // Reserving the item count up front keeps the array from growing during the loop.
    a.reserve(static_cast<size_t>(list->Count()));
    for (TRecordItem* it : *list) a.push_back(BoostItem(*it));
    const std::string s = boost::json::serialize(a);
    bytes = s.size();
    benchmark::DoNotOptimize(s.data());
  }
  Counters(state, bytes);
}

void BM_Load_BoostDescribe(benchmark::State& state) {
  Setup();
  auto list = MakeGraph(static_cast<int>(state.range(0)));
  const std::string text = QuillonText(list.get());
  for (auto _ : state) {
    TItems out;
    const boost::json::value v = boost::json::parse(text);
    for (const auto& e : v.as_array()) {
      auto it = std::make_unique<TRecordItem>();
      BoostRead(e.as_object(), *it);
      out.Add(it.release());
    }
    if (out.Count() != state.range(0)) state.SkipWithError("count differs");
  }
  Counters(state, text.size());
}

// Each library is run at 1,000 and 100,000 items.
BENCHMARK(BM_Save_Quillon)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save_Nlohmann)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Save_BoostDescribe)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load_Quillon)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load_Nlohmann)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load_BoostDescribe)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace bench

int main(int argc, char** argv) {
  // The startup object keeps the library units started until main returns.
  rtl::TUnitStartup startup(k::LibraryUnits());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
