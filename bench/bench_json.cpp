// Reading every token of the bench documents with KJSONReader beside
// nlohmann's SAX parser and simdjson's On-Demand API walking every value, and
// writing the same token stream with KJSONWriter beside nlohmann's dump (as
// it is, and with ensure_ascii as our writer always does).
// Throughput is counted in bytes of the source document for every row.
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "json/k.JSONReader.h"
#include "json/k.JSONWriter.h"
#include "rtl/stream.h"

namespace {

const char* const kFiles[] = {"canada.json", "citm_catalog.json", "twitter.json"};

const std::string& Document(int i) {
  static std::string docs[3];
  if (docs[i].empty()) {
    std::ifstream f(std::string(QUILLON_BENCH_DATA) + "/" + kFiles[i], std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    docs[i] = ss.str();
  }
  return docs[i];
}

// ---------------------------------------------------------------- reading

void BM_Read_KJSONReader(benchmark::State& state) {
  const std::string& doc = Document(state.range(0));
  rtl::TStringStream in(doc);
  size_t sink = 0;
  for (auto _ : state) {
    in.SetPosition(0);
    k::KJSONReader r(&in);
    for (bool done = false; !done;) {
      switch (r.Peek()) {
        case k::jstoBeginObject:
          r.ReadBeginObject();
          break;
        case k::jstoEndObject:
          r.ReadEndObject();
          break;
        case k::jstoBeginArray:
          r.ReadBeginArray();
          break;
        case k::jstoEndArray:
          r.ReadEndArray();
          break;
        case k::jstoName:
          sink += r.ReadName().size();
          break;
        case k::jstoBoolean:
          sink += r.ReadBoolean();
          break;
        case k::jstoNull:
          r.ReadNull();
          break;
        case k::jstoText:
          sink += r.ReadString().size();
          break;
        case k::jstoNumber:
          if (r.PeekedState() == k::jstInt64)
            sink += static_cast<size_t>(r.ReadInt64());
          else
            sink += static_cast<size_t>(r.ReadDouble());
          break;
        case k::jstoEOF:
          done = true;
          break;
      }
    }
    benchmark::DoNotOptimize(sink);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
  state.SetLabel(kFiles[state.range(0)]);
}

struct TNlohmannSax : nlohmann::json::json_sax_t {
  size_t sink = 0;
  bool null() override { return true; }
  bool boolean(bool v) override { return sink += v, true; }
  bool number_integer(number_integer_t v) override { return sink += static_cast<size_t>(v), true; }
  bool number_unsigned(number_unsigned_t v) override {
    return sink += static_cast<size_t>(v), true;
  }
  bool number_float(number_float_t v, const string_t&) override {
    return sink += static_cast<size_t>(v), true;
  }
  bool string(string_t& v) override { return sink += v.size(), true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t& v) override { return sink += v.size(), true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }
};

void BM_Read_NlohmannSax(benchmark::State& state) {
  const std::string& doc = Document(state.range(0));
  for (auto _ : state) {
    TNlohmannSax sax;
    if (!nlohmann::json::sax_parse(doc, &sax)) state.SkipWithError("parse error");
    benchmark::DoNotOptimize(sax.sink);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
  state.SetLabel(kFiles[state.range(0)]);
}

// Bench documents are a few levels deep; recursion is fine here.
void WalkOnDemand(simdjson::ondemand::value v, size_t& sink) {
  switch (v.type()) {
    case simdjson::ondemand::json_type::object:
      for (auto field : v.get_object()) {
        sink += std::string_view(field.unescaped_key()).size();
        WalkOnDemand(field.value(), sink);
      }
      break;
    case simdjson::ondemand::json_type::array:
      for (auto e : v.get_array()) WalkOnDemand(e.value(), sink);
      break;
    case simdjson::ondemand::json_type::number:
      sink += static_cast<size_t>(double(v.get_double()));
      break;
    case simdjson::ondemand::json_type::string:
      sink += std::string_view(v.get_string()).size();
      break;
    case simdjson::ondemand::json_type::boolean:
      sink += bool(v.get_bool());
      break;
    case simdjson::ondemand::json_type::null:
      sink += v.is_null();
      break;
  }
}

void BM_Read_SimdjsonOnDemand(benchmark::State& state) {
  const std::string& doc = Document(state.range(0));
  const simdjson::padded_string padded(doc);
  simdjson::ondemand::parser parser;
  size_t sink = 0;
  for (auto _ : state) {
    simdjson::ondemand::document d = parser.iterate(padded);
    WalkOnDemand(d.get_value(), sink);
    benchmark::DoNotOptimize(sink);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
  state.SetLabel(kFiles[state.range(0)]);
}

// ---------------------------------------------------------------- writing

struct TToken {
  k::KJSONToken kind;
  bool isInt = false;
  bool b = false;
  int64_t i = 0;
  double d = 0;
  std::string s;
};

// The token stream of a document as the reader delivers it.
const std::vector<TToken>& Tokens(int n) {
  static std::vector<TToken> tokens[3];
  if (tokens[n].empty()) {
    rtl::TStringStream in(Document(n));
    k::KJSONReader r(&in);
    for (bool done = false; !done;) {
      TToken t;
      t.kind = r.Peek();
      switch (t.kind) {
        case k::jstoBeginObject:
          r.ReadBeginObject();
          break;
        case k::jstoEndObject:
          r.ReadEndObject();
          break;
        case k::jstoBeginArray:
          r.ReadBeginArray();
          break;
        case k::jstoEndArray:
          r.ReadEndArray();
          break;
        case k::jstoName:
          t.s = r.ReadName();
          break;
        case k::jstoBoolean:
          t.b = r.ReadBoolean();
          break;
        case k::jstoNull:
          r.ReadNull();
          break;
        case k::jstoText:
          t.s = r.ReadString();
          break;
        case k::jstoNumber:
          t.isInt = r.PeekedState() == k::jstInt64;
          if (t.isInt)
            t.i = r.ReadInt64();
          else
            t.d = r.ReadDouble();
          break;
        case k::jstoEOF:
          done = true;
          continue;
      }
      tokens[n].push_back(std::move(t));
    }
  }
  return tokens[n];
}

void BM_Write_KJSONWriter(benchmark::State& state) {
  const auto& tokens = Tokens(state.range(0));
  int64_t out = 0;
  for (auto _ : state) {
    rtl::TMemoryStream target;
    {
      k::KJSONWriter w(&target);
      for (const TToken& t : tokens) {
        switch (t.kind) {
          case k::jstoBeginObject:
            w.WriteBeginObject();
            break;
          case k::jstoEndObject:
            w.WriteEndObject();
            break;
          case k::jstoBeginArray:
            w.WriteBeginArray();
            break;
          case k::jstoEndArray:
            w.WriteEndArray();
            break;
          case k::jstoName:
            w.WriteName(t.s);
            break;
          case k::jstoBoolean:
            w.WriteBoolean(t.b);
            break;
          case k::jstoNull:
            w.WriteNull();
            break;
          case k::jstoText:
            w.WriteString(t.s);
            break;
          case k::jstoNumber:
            if (t.isInt)
              w.WriteInteger(t.i);
            else
              w.WriteDouble(t.d);
            break;
          case k::jstoEOF:
            break;
        }
      }
      w.Close();
    }
    out = target.Size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(
      static_cast<int64_t>(state.iterations() * Document(state.range(0)).size()));
  state.SetLabel(std::string(kFiles[state.range(0)]) + " out " + std::to_string(out) + " B");
}

void BM_Write_NlohmannDump(benchmark::State& state) {
  const nlohmann::json doc = nlohmann::json::parse(Document(state.range(0)));
  size_t out = 0;
  for (auto _ : state) {
    const std::string text = doc.dump();
    out = text.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(
      static_cast<int64_t>(state.iterations() * Document(state.range(0)).size()));
  state.SetLabel(std::string(kFiles[state.range(0)]) + " out " + std::to_string(out) + " B");
}

// With every non-ASCII character escaped as \uXXXX, the escaping work the
// KJSONWriter rows do.
void BM_Write_NlohmannDumpAscii(benchmark::State& state) {
  const nlohmann::json doc = nlohmann::json::parse(Document(state.range(0)));
  size_t out = 0;
  for (auto _ : state) {
    const std::string text = doc.dump(-1, ' ', true);
    out = text.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(
      static_cast<int64_t>(state.iterations() * Document(state.range(0)).size()));
  state.SetLabel(std::string(kFiles[state.range(0)]) + " out " + std::to_string(out) + " B");
}

BENCHMARK(BM_Read_KJSONReader)->DenseRange(0, 2);
BENCHMARK(BM_Read_NlohmannSax)->DenseRange(0, 2);
BENCHMARK(BM_Read_SimdjsonOnDemand)->DenseRange(0, 2);
BENCHMARK(BM_Write_KJSONWriter)->DenseRange(0, 2);
BENCHMARK(BM_Write_NlohmannDump)->DenseRange(0, 2);
BENCHMARK(BM_Write_NlohmannDumpAscii)->DenseRange(0, 2);

}  // namespace

BENCHMARK_MAIN();
