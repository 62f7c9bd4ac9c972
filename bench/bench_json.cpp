// Reading every token of the bench documents with KJSONReader beside
// RapidJSON's Reader (SAX), nlohmann's SAX parser and simdjson's On-Demand API
// walking every value, and writing the same token stream with KJSONWriter
// beside RapidJSON's Writer (escaped ASCII output as ours, and UTF-8) and
// nlohmann's dump (as it is, and with ensure_ascii as our writer always does).
// Throughput is counted in bytes of the source document for every row.
//
// Documents: 0 canada, 1 citm_catalog, 2 twitter, 3 about 100 MB made in the
// bench of the three files (an array holding them in turn). The BM_Peak rows
// read the 100 MB document from a file in a child process and report its
// peak resident memory beside the file's size.
//
// Counting instructions: `bench_json --runs=N --case=NAME --doc=D` runs one
// case N times on document D in the function FixedCountRuns and exits, so
//   valgrind --tool=callgrind --toggle-collect='*FixedCountRuns*' bench_json --runs=N ...
// counts only those runs. Cases: read-k, read-k-views, read-rapidjson, read-rapidjson-full,
// read-simdjson, write-k, write-rapidjson-ascii, write-rapidjson-utf8.
#include <benchmark/benchmark.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <rapidjson/filereadstream.h>
#include <simdjson.h>
#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "json/k.JSONReader.h"
#include "json/k.JSONWriter.h"
#include "rtl/stream.h"

namespace {

const char* const kFiles[] = {"canada.json", "citm_catalog.json", "twitter.json", "100MB"};
constexpr size_t kBigSize = 100u << 20;

// Builds each document once and keeps it in a function-local static, so later calls return the
// same string. Documents 0 to 2 are read from the bench data directory. Document 3 is put together
// from those three. A file that cannot be read leaves its entry empty, so it is read again on the
// next call.
const std::string& Document(int i) {
  static std::string docs[4];
  if (docs[i].empty()) {
    if (i == 3) {
      // [canada, citm, twitter, canada, ...] up to 100 MB.
      std::string& big = docs[3];
      // The last document appended can take the size past kBigSize, so the extra room keeps that
      // final append from reallocating a buffer of about 100 MB.
      big.reserve(kBigSize + 4 * 1024 * 1024);
      big += '[';
      // Appends canada, citm and twitter in turn (k = 0, 1, 2, 0, ...) until the text reaches
      // kBigSize. The recursive Document(k) calls fill slots 0 to 2 as a side effect.
      for (int k = 0; big.size() < kBigSize; k = (k + 1) % 3) {
        // A size above 1 means at least one document follows the '[', so only the first element
        // goes in without a leading comma.
        if (big.size() > 1) big += ',';
        big += Document(k);
      }
      big += ']';
    } else {
      std::ifstream f(std::string(QUILLON_BENCH_DATA) + "/" + kFiles[i], std::ios::binary);
      std::stringstream ss;
      ss << f.rdbuf();
      docs[i] = ss.str();
    }
  }
  return docs[i];
}

// Every token of the reader's input, each value touched. Views: text values
// through ReadStringView (no string of their own) instead of ReadString.
template <bool Views = false>
size_t WalkKJSON(k::KJSONReader& r) {
  size_t sink = 0;
  for (;;) {
    // Peek reports the kind of the next token without consuming it. Each case then calls the
    // matching Read method, which consumes the token and moves the reader on. The loop ends only
    // at jstoEOF.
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
        if constexpr (Views)
          sink += r.ReadStringView().size();
        else
          sink += r.ReadString().size();
        break;
      case k::jstoNumber:
        // PeekedState tells an integer that fits int64 apart from any other number, so integers go
        // through ReadInt64 and everything else through ReadDouble, as the writer rows replay
        // them.
        if (r.PeekedState() == k::jstInt64)
          sink += static_cast<size_t>(r.ReadInt64());
        else
          sink += static_cast<size_t>(r.ReadDouble());
        break;
      case k::jstoEOF:
        return sink;
    }
  }
}

// ---------------------------------------------------------------- reading

template <bool Views>
void ReadKRows(benchmark::State& state) {
  const std::string& doc = Document(state.range(0));
  rtl::TStringStream in(doc);
  size_t sink = 0;
  for (auto _ : state) {
    // The stream is rewound and a new reader is made on each iteration, so the reader's setup
    // counts in every timed run.
    in.SetPosition(0);
    k::KJSONReader r(&in);
    sink += WalkKJSON<Views>(r);
    benchmark::DoNotOptimize(sink);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
  state.SetLabel(kFiles[state.range(0)]);
}

void BM_Read_KJSONReader(benchmark::State& state) { ReadKRows<false>(state); }
void BM_Read_KJSONReaderViews(benchmark::State& state) { ReadKRows<true>(state); }

// RapidJSON's SAX handler, touching every value as the rows above do.
struct TRapidHandler : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TRapidHandler> {
  size_t sink = 0;
  bool Null() { return true; }
  // Each handler adds to sink through a comma expression and returns true. Returning false would
  // make RapidJSON stop the parse with an error.
  bool Bool(bool b) { return sink += b, true; }
  bool Int(int i) { return sink += static_cast<size_t>(i), true; }
  bool Uint(unsigned u) { return sink += u, true; }
  bool Int64(int64_t i) { return sink += static_cast<size_t>(i), true; }
  bool Uint64(uint64_t u) { return sink += static_cast<size_t>(u), true; }
  bool Double(double d) { return sink += static_cast<size_t>(d), true; }
  bool String(const char*, rapidjson::SizeType n, bool) { return sink += n, true; }
  bool Key(const char*, rapidjson::SizeType n, bool) { return sink += n, true; }
  bool StartObject() { return true; }
  bool EndObject(rapidjson::SizeType) { return true; }
  bool StartArray() { return true; }
  bool EndArray(rapidjson::SizeType) { return true; }
};

// kParseFullPrecisionFlag: every double the nearest to its text, as our
// reader's always are; without it RapidJSON may be off in the last bit.
template <unsigned Flags = rapidjson::kParseDefaultFlags>
size_t ReadRapid(const std::string& doc) {
  rapidjson::Reader reader;
  rapidjson::StringStream ss(doc.c_str());
  TRapidHandler h;
  // A parse error is reported as 0, and the callers turn that into SkipWithError.
  if (reader.Parse<Flags>(ss, h).IsError()) return 0;
  return h.sink;
}

// How many of the document's non-integer numbers a RapidJSON reader with
// these flags turns into another double than the nearest one (our reader
// always gives the nearest).
template <unsigned Flags>
int64_t InexactDoubles(const std::string& doc) {
  // Handles two passes over one document. The first fills values from Double callbacks. The
  // second, with numbers delivered as strings, keeps the text of every number that has a '.', 'e'
  // or 'E'.
  struct TCollect : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TCollect> {
    std::vector<double> values;
    std::vector<std::string> texts;
    bool Double(double d) { return values.push_back(d), true; }
    bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
      const std::string_view t(s, n);
      if (t.find_first_of(".eE") != std::string_view::npos) texts.emplace_back(t);
      return true;
    }
  };
  rapidjson::Reader reader;
  TCollect numbers, texts;
  rapidjson::StringStream a(doc.c_str()), b(doc.c_str());
  reader.Parse<Flags>(a, numbers);
  reader.Parse<Flags | rapidjson::kParseNumbersAsStringsFlag>(b, texts);
  // The two lists are paired by position. If their lengths differ, for example because some other
  // number also reached Double, the pairing is meaningless and -1 is returned.
  if (numbers.values.size() != texts.texts.size()) return -1;
  int64_t inexact = 0;
  for (size_t i = 0; i < texts.texts.size(); ++i) {
    double exact = 0;
    const std::string& t = texts.texts[i];
    // The from_chars value of each number's text is the reference, and every RapidJSON double that
    // differs from it counts as one inexact value.
    std::from_chars(t.data(), t.data() + t.size(), exact);
    inexact += exact != numbers.values[i];
  }
  return inexact;
}

void BM_Read_RapidJSONReader(benchmark::State& state) {
  const std::string& doc = Document(state.range(0));
  for (auto _ : state) {
    const size_t sink = ReadRapid(doc);
    if (sink == 0) state.SkipWithError("parse error");
    benchmark::DoNotOptimize(sink);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
  state.SetLabel(kFiles[state.range(0)]);
  // The counter needs two more full parses, so it is computed once after the timed loop and only
  // for the three files, not the 100 MB document.
  if (state.range(0) < 3)
    state.counters["inexact_doubles"] =
        static_cast<double>(InexactDoubles<rapidjson::kParseDefaultFlags>(doc));
}

void BM_Read_RapidJSONReaderFullPrecision(benchmark::State& state) {
  const std::string& doc = Document(state.range(0));
  for (auto _ : state) {
    const size_t sink = ReadRapid<rapidjson::kParseFullPrecisionFlag>(doc);
    if (sink == 0) state.SkipWithError("parse error");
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
  // Returning false stops the parse, and sax_parse then returns false, which the row reports as a
  // parse error.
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
  // On-Demand parses lazily, in document order, so each key is read before its value and every
  // value is visited once. All numbers, integers included, are read through get_double.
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

size_t ReadOnDemand(simdjson::ondemand::parser& parser, const simdjson::padded_string& padded) {
  size_t sink = 0;
  // The parser is passed in so its internal buffers are allocated once and reused across
  // iterations. The document it returns is only valid while that parser and padded string live.
  simdjson::ondemand::document d = parser.iterate(padded);
  WalkOnDemand(d.get_value(), sink);
  return sink;
}

void BM_Read_SimdjsonOnDemand(benchmark::State& state) {
  const std::string& doc = Document(state.range(0));
  // simdjson needs padding after the text, so the document is copied once into a padded_string
  // outside the timed loop.
  const simdjson::padded_string padded(doc);
  simdjson::ondemand::parser parser;
  size_t sink = 0;
  for (auto _ : state) {
    sink += ReadOnDemand(parser, padded);
    benchmark::DoNotOptimize(sink);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.size()));
  state.SetLabel(kFiles[state.range(0)]);
}

// ---------------------------------------------------------------- writing

struct TToken {
  // Copies what Peek returned for this token. Only the field that suits the kind is filled: s
  // holds a name or a text, b a boolean, i or d a number, with isInt telling which of the two.
  k::KJSONToken kind;
  bool isInt = false;
  bool b = false;
  int64_t i = 0;
  double d = 0;
  std::string s;
};

// The token stream of a document as the reader delivers it.
const std::vector<TToken>& Tokens(int n) {
  // Only three slots exist, so n must be 0 to 2. RunFixedCount refuses the write cases on document
  // 3 for this reason.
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
        // The continue skips the push_back, so the end-of-input token never enters the stream and
        // the writers never see jstoEOF from it.
        case k::jstoEOF:
          done = true;
          continue;
      }
      tokens[n].push_back(std::move(t));
    }
  }
  return tokens[n];
}

// The token stream through KJSONWriter; the size of the text.
int64_t WriteKJSON(const std::vector<TToken>& tokens) {
  rtl::TMemoryStream target;
  {
    // The writer lives in its own scope and Close is called before the scope ends, so all its
    // output has reached the stream when Size is read.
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
  return target.Size();
}

// The same token stream through RapidJSON's Writer; TargetEncoding ASCII
// escapes every character outside ASCII as our writer does.
template <class TargetEncoding>
int64_t WriteRapid(const std::vector<TToken>& tokens) {
  rapidjson::StringBuffer buf;
  // The source encoding is UTF-8, as the reader's strings are. The third template argument chooses
  // how the output is encoded.
  rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, TargetEncoding> w(buf);
  for (const TToken& t : tokens) {
    switch (t.kind) {
      case k::jstoBeginObject:
        w.StartObject();
        break;
      case k::jstoEndObject:
        w.EndObject();
        break;
      case k::jstoBeginArray:
        w.StartArray();
        break;
      case k::jstoEndArray:
        w.EndArray();
        break;
      case k::jstoName:
        w.Key(t.s.data(), static_cast<rapidjson::SizeType>(t.s.size()));
        break;
      case k::jstoBoolean:
        w.Bool(t.b);
        break;
      case k::jstoNull:
        w.Null();
        break;
      case k::jstoText:
        w.String(t.s.data(), static_cast<rapidjson::SizeType>(t.s.size()));
        break;
      case k::jstoNumber:
        if (t.isInt)
          w.Int64(t.i);
        else
          w.Double(t.d);
        break;
      case k::jstoEOF:
        break;
    }
  }
  return static_cast<int64_t>(buf.GetSize());
}

// The writer is a template argument, so one body serves every write row without an indirect call.
template <int64_t (*Write)(const std::vector<TToken>&)>
void WriteRows(benchmark::State& state) {
  const auto& tokens = Tokens(state.range(0));
  int64_t out = 0;
  for (auto _ : state) {
    out = Write(tokens);
    benchmark::DoNotOptimize(out);
  }
  // Throughput uses the source document's size, not the output's, so rows with different output
  // sizes compare on the same input. The label shows the output size of the last run.
  state.SetBytesProcessed(
      static_cast<int64_t>(state.iterations() * Document(state.range(0)).size()));
  state.SetLabel(std::string(kFiles[state.range(0)]) + " out " + std::to_string(out) + " B");
}

void BM_Write_KJSONWriter(benchmark::State& state) { WriteRows<WriteKJSON>(state); }
void BM_Write_RapidJSONWriterAscii(benchmark::State& state) {
  WriteRows<WriteRapid<rapidjson::ASCII<>>>(state);
}
void BM_Write_RapidJSONWriterUtf8(benchmark::State& state) {
  WriteRows<WriteRapid<rapidjson::UTF8<>>>(state);
}

void BM_Write_NlohmannDump(benchmark::State& state) {
  // The DOM is built once outside the timed loop, so only dump is timed.
  const nlohmann::json doc = nlohmann::json::parse(Document(state.range(0)));
  size_t out = 0;
  for (auto _ : state) {
    // An indent of -1 is the default compact form, with no added whitespace.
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
    // The third argument is ensure_ascii.
    const std::string text = doc.dump(-1, ' ', true);
    out = text.size();
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(
      static_cast<int64_t>(state.iterations() * Document(state.range(0)).size()));
  state.SetLabel(std::string(kFiles[state.range(0)]) + " out " + std::to_string(out) + " B");
}

// ---------------------------------------------------------------- 100 MB from a file

// Where the 100 MB document is written for the BM_Peak rows.
const std::string& BigFile() {
  static std::string path;
  if (path.empty()) {
    // mkstemp replaces the XXXXXX with a unique name and opens the file. If it fails, the empty
    // path is returned and stays empty, so a later call tries again.
    char name[] = "/tmp/bench_json_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return path;
    const std::string& doc = Document(3);
    // write may write fewer bytes than asked, so the loop moves on by each partial count. An error
    // or a zero write stops it.
    for (size_t off = 0; off < doc.size();) {
      const ssize_t n = write(fd, doc.data() + off, doc.size() - off);
      if (n <= 0) break;
      off += static_cast<size_t>(n);
    }
    close(fd);
    // The path is set only after the file is written, so each process writes the file once. The
    // atexit handler then deletes it when the process exits.
    path = name;
    std::atexit([] { std::remove(path.c_str()); });
  }
  return path;
}

// Resident memory of this process in kB, now and at its peak.
long ResidentKB() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    // The first two fields of statm are the total and resident sizes, both in pages. If both
    // cannot be read, 0 is reported.
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  // Converts pages to kB. With 4096-byte pages each page counts as 4 kB, so 25600 resident pages
  // give 102400 kB.
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}
long PeakKB() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  // On Linux ru_maxrss is already in kB, the same unit as ResidentKB.
  return ru.ru_maxrss;
}

// Child side: reads path with one reader and prints "base peak sink" in kB.
int PeakChild(std::string_view which, const char* path) {
  // The base is taken before the reader is built, so the printed peak minus base is the memory the
  // reading itself used, on top of what the program already held.
  const long base = ResidentKB();
  size_t sink = 0;
  if (which == "k") {
    // This reader pulls its input from the file stream as it goes.
    rtl::TFileStream in(path, rtl::fmOpenRead);
    k::KJSONReader r(&in);
    sink = WalkKJSON(r);
  } else if (which == "rapidjson") {
    FILE* f = std::fopen(path, "rb");
    if (!f) return 1;
    char buf[65536];
    // RapidJSON reads the file through a fixed 64 KB buffer on the stack.
    rapidjson::FileReadStream is(f, buf, sizeof buf);
    rapidjson::Reader reader;
    TRapidHandler h;
    reader.Parse(is, h);
    sink = h.sink;
    std::fclose(f);
  } else if (which == "simdjson") {
    // simdjson loads the whole file into a padded buffer before parsing, so its peak includes a
    // full copy of the file.
    simdjson::padded_string padded = simdjson::padded_string::load(path);
    simdjson::ondemand::parser parser;
    sink = ReadOnDemand(parser, padded);
  } else {
    // The exit codes tell failures apart: 1 means the file would not open, 2 means the reader name
    // is unknown. The parent sees either as missing output.
    return 2;
  }
  std::printf("%ld %ld %zu\n", base, PeakKB(), sink);
  return 0;
}

// This program's file, for the child processes.
std::string SelfPath() {
  char buf[4096];
  // readlink does not add a terminating NUL, so the string is built from the returned length. If
  // readlink fails, the bare program name is used instead.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string("bench_json");
}

// Reads the 100 MB file in a child process; counters in MB: the file, the
// child's peak resident memory above what it had before reading, and the
// difference of the two.
void PeakRow(benchmark::State& state, const char* which) {
  // BigFile builds document 3 in this process too, but the measuring is done in a fresh child, so
  // this parent's own copy is not counted.
  const std::string& path = BigFile();
  const double fileMB = static_cast<double>(Document(3).size()) / 1048576.0;
  long base = 0, peak = 0;
  for (auto _ : state) {
    // Runs this same program again. main sees --peak and --file and goes straight to PeakChild,
    // skipping Google Benchmark.
    const std::string cmd = SelfPath() + " --peak=" + std::string(which) + " --file=" + path;
    FILE* p = popen(cmd.c_str(), "r");
    size_t sink = 0;
    // The child must print exactly three numbers. A failed popen or short output ends the row with
    // an error.
    if (!p || std::fscanf(p, "%ld %ld %zu", &base, &peak, &sink) != 3) {
      if (p) pclose(p);
      state.SkipWithError("peak child failed");
      return;
    }
    pclose(p);
  }
  state.counters["file_MB"] = fileMB;
  // Values are in kB. If the peak is 110000 and the base is 5000, peak_MB is 105000 / 1024, about
  // 102.5. over_file_MB is that minus the file's size in MiB.
  state.counters["peak_MB"] = static_cast<double>(peak - base) / 1024.0;
  state.counters["over_file_MB"] = static_cast<double>(peak - base) / 1024.0 - fileMB;
}
void BM_Peak_KJSONReaderFile(benchmark::State& state) { PeakRow(state, "k"); }
void BM_Peak_RapidJSONReaderFile(benchmark::State& state) { PeakRow(state, "rapidjson"); }
void BM_Peak_SimdjsonOnDemandFile(benchmark::State& state) { PeakRow(state, "simdjson"); }

// ---------------------------------------------------------------- fixed count

template <class F>
__attribute__((noinline)) size_t FixedCountRuns(int64_t runs, F&& run) {
  size_t sink = 0;
  // The results are summed and returned, so the compiler cannot drop runs whose results go unused.
  for (int64_t i = 0; i < runs; ++i) sink += static_cast<size_t>(run());
  return sink;
}

int RunFixedCount(std::string_view which, int64_t runs, int d) {
  // The writers' token streams are kept for the three files only.
  if (d < 0 || d > 3 || (d == 3 && which.rfind("write", 0) == 0)) return 2;
  const std::string& doc = Document(d);
  size_t sink = 0;
  if (which == "read-k") {
    rtl::TStringStream in(doc);
    sink = FixedCountRuns(runs, [&] {
      in.SetPosition(0);
      k::KJSONReader r(&in);
      return WalkKJSON(r);
    });
  } else if (which == "read-k-views") {
    rtl::TStringStream in(doc);
    sink = FixedCountRuns(runs, [&] {
      in.SetPosition(0);
      k::KJSONReader r(&in);
      return WalkKJSON<true>(r);
    });
  } else if (which == "read-rapidjson") {
    // Each lambda does one full run of its case, including setup such as making the reader, so the
    // counted instructions cover that setup too.
    sink = FixedCountRuns(runs, [&] { return ReadRapid(doc); });
  } else if (which == "read-rapidjson-full") {
    sink = FixedCountRuns(runs, [&] { return ReadRapid<rapidjson::kParseFullPrecisionFlag>(doc); });
  } else if (which == "read-simdjson") {
    const simdjson::padded_string padded(doc);
    simdjson::ondemand::parser parser;
    // The padded copy and the parser are made once, outside the counted function.
    sink = FixedCountRuns(runs, [&] { return ReadOnDemand(parser, padded); });
  } else if (which == "write-k") {
    const auto& tokens = Tokens(d);
    sink = FixedCountRuns(runs, [&] { return WriteKJSON(tokens); });
  } else if (which == "write-rapidjson-ascii") {
    const auto& tokens = Tokens(d);
    sink = FixedCountRuns(runs, [&] { return WriteRapid<rapidjson::ASCII<>>(tokens); });
  } else if (which == "write-rapidjson-utf8") {
    const auto& tokens = Tokens(d);
    sink = FixedCountRuns(runs, [&] { return WriteRapid<rapidjson::UTF8<>>(tokens); });
  } else {
    std::fprintf(stderr, "bench_json: unknown case '%.*s'\n", static_cast<int>(which.size()),
                 which.data());
    return 2;
  }
  // Prints the accumulated sink as well, so the work of the runs is seen to have happened.
  std::printf("%.*s on %s: %lld runs of %zu bytes (%zu)\n", static_cast<int>(which.size()),
              which.data(), kFiles[d], static_cast<long long>(runs), doc.size(), sink);
  return 0;
}

// DenseRange(0, 3) gives one row per document, 0 to 3. The nlohmann and full-precision rows and
// every writer row stop at 2, the three files.
BENCHMARK(BM_Read_KJSONReader)->DenseRange(0, 3);
BENCHMARK(BM_Read_KJSONReaderViews)->DenseRange(0, 3);
BENCHMARK(BM_Read_RapidJSONReader)->DenseRange(0, 3);
BENCHMARK(BM_Read_RapidJSONReaderFullPrecision)->DenseRange(0, 2);
BENCHMARK(BM_Read_NlohmannSax)->DenseRange(0, 2);
BENCHMARK(BM_Read_SimdjsonOnDemand)->DenseRange(0, 3);
// One iteration is enough, because each run starts a child process and reports only its memory.
BENCHMARK(BM_Peak_KJSONReaderFile)->Iterations(1);
BENCHMARK(BM_Peak_RapidJSONReaderFile)->Iterations(1);
BENCHMARK(BM_Peak_SimdjsonOnDemandFile)->Iterations(1);
BENCHMARK(BM_Write_KJSONWriter)->DenseRange(0, 2);
BENCHMARK(BM_Write_RapidJSONWriterAscii)->DenseRange(0, 2);
BENCHMARK(BM_Write_RapidJSONWriterUtf8)->DenseRange(0, 2);
BENCHMARK(BM_Write_NlohmannDump)->DenseRange(0, 2);
BENCHMARK(BM_Write_NlohmannDumpAscii)->DenseRange(0, 2);

}  // namespace

int main(int argc, char** argv) {
  int64_t runs = -1;
  int doc = 0;
  std::string_view which, peak;
  const char* file = nullptr;
  // Arguments are matched by prefix and read before Google Benchmark sees them. Any of them may be
  // absent.
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a.rfind("--runs=", 0) == 0) runs = std::atoll(argv[i] + 7);
    if (a.rfind("--case=", 0) == 0) which = a.substr(7);
    if (a.rfind("--doc=", 0) == 0) doc = std::atoi(argv[i] + 6);
    if (a.rfind("--peak=", 0) == 0) peak = a.substr(7);
    if (a.rfind("--file=", 0) == 0) file = argv[i] + 7;
  }
  // The peak mode needs both --peak and --file, and it is checked first.
  if (!peak.empty() && file) return PeakChild(peak, file);
  // Any --runs value of 0 or more selects the fixed-count mode. With no --case the case name is
  // empty and is reported as unknown.
  if (runs >= 0) return RunFixedCount(which, runs, doc);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
