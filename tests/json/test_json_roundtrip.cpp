// Reader to writer and back on real documents, checked against nlohmann's parser.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "json/k.JSONCopy.h"
#include "json/k.JSONReader.h"
#include "json/k.JSONWriter.h"
#include "rtl/stream.h"
#include "rtl/sysutils.h"
#include "test_util.h"

namespace {

// Every token of the input, written again.
std::string Copy(const std::string& text, int indent = 0) {
  // Each call builds a fresh reader and writer over private streams, so nothing carries over
  // between calls; indent 0 gives the compact form.
  rtl::TStringStream in(text), out;
  {
    // The inner block destroys the writer before DataString is read; the writer tests show that
    // the text reaches the stream only when the writer is freed.
    k::KJSONReader r(&in);
    k::KJSONWriter w(&out);
    w.SetIndentLength(indent);
    // CopyTokens pulls tokens from the reader and pushes each one to the writer; Close afterwards
    // raises an error if the copied document left an array or object open.
    k::CopyTokens(r, w);
    w.Close();
  }
  return out.DataString();
}

// Same document (nlohmann reads only well-formed UTF-8, which the reader
// keeps as it is), numbers to 15 digits.
void ExpectSame(const nlohmann::ordered_json& a, const nlohmann::ordered_json& b,
                const std::string& path) {
  // Numbers are compared with a tolerance instead of by type, because an integer token and a
  // double token can both be written for the same value.
  if (a.is_number() && b.is_number()) {
    const double x = a.get<double>(), y = b.get<double>();
    // The bound is relative to x: for x = 1000 the difference may be at most 1e-11, and for x = 0
    // only an exact 0 passes.
    EXPECT_LE(std::fabs(x - y), std::fabs(x) * 1e-14) << path;
    return;
  }
  // ASSERT here only returns from this call, so a type mismatch at one path still lets the checks
  // of sibling values run.
  ASSERT_EQ(a.type(), b.type()) << path;
  if (a.is_string()) {
    EXPECT_EQ(a.get<std::string>(), b.get<std::string>()) << path;
  } else if (a.is_array()) {
    ASSERT_EQ(a.size(), b.size()) << path;
    for (size_t i = 0; i < a.size(); ++i)
      ExpectSame(a[i], b[i], path + "[" + std::to_string(i) + "]");
  } else if (a.is_object()) {
    ASSERT_EQ(a.size(), b.size()) << path;
    // ordered_json keeps keys in document order, so members are matched by position and a
    // reordered key fails as well as a changed one.
    auto ib = b.begin();
    for (auto ia = a.begin(); ia != a.end(); ++ia, ++ib) {
      EXPECT_EQ(ia.key(), ib.key()) << path;
      ExpectSame(ia.value(), ib.value(), path + "." + ia.key());
    }
  } else {
    EXPECT_EQ(a, b) << path;
  }
}

// The document of the parameter; its absence fails the test.
class RoundTrip : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    // QUILLON_BENCH_DATA is a directory prefix from the build; the test parameter is the file name
    // inside it.
    const std::string path = std::string(QUILLON_BENCH_DATA) + "/" + GetParam();
    std::ifstream f(path, std::ios::binary);
    ASSERT_TRUE(f) << "missing test data " << path;
    std::stringstream ss;
    ss << f.rdbuf();
    original = ss.str();
    ASSERT_FALSE(original.empty()) << "empty test data " << path;
  }
  std::string original;
};

TEST_P(RoundTrip, BenchFile) {
  const std::string once = Copy(original);
  // Every non-ASCII code point is escaped by the writer, so compact output must be pure ASCII.
  for (unsigned char c : once) ASSERT_LT(c, 0x80);
  // Copying the writer's own output must change nothing, so its escapes and number forms read back
  // to the same tokens.
  EXPECT_EQ(Copy(once), once);  // a fixed point after one pass
  ExpectSame(nlohmann::ordered_json::parse(original), nlohmann::ordered_json::parse(once), "root");

  const std::string indented = Copy(original, 2);
  // Indentation changes only whitespace: the parsed documents must be identical, and copying the
  // indented text without indent must give the compact text exactly.
  EXPECT_EQ(nlohmann::ordered_json::parse(indented), nlohmann::ordered_json::parse(once));
  EXPECT_EQ(Copy(indented), once);
}

// Every number token, as text (ReadString) or as double (ReadDouble).
template <typename T, typename F>
std::vector<T> Numbers(const std::string& text, F read) {
  rtl::TStringStream in(text);
  k::KJSONReader r(&in);
  std::vector<T> out;
  // Peek does not consume the token; ReadString, ReadDouble or SkipValue does. The loop stops once
  // Peek reports jstoEOF.
  for (k::KJSONToken t; (t = r.Peek()) != k::jstoEOF;) {
    if (t == k::jstoNumber)
      out.push_back(read(r));
    else
      r.SkipValue();
  }
  return out;
}

TEST_P(RoundTrip, DoublesAreTheExactConversion) {
  const auto texts =
      Numbers<std::string>(original, [](k::KJSONReader& r) { return r.ReadString(); });
  const auto values = Numbers<double>(original, [](k::KJSONReader& r) { return r.ReadDouble(); });
  ASSERT_EQ(texts.size(), values.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    double v = 0;
    // from_chars yields the correctly rounded double for the token text, which ReadDouble must
    // match.
    std::from_chars(texts[i].data(), texts[i].data() + texts[i].size(), v);
    // Comparing the bytes rather than the values also catches a sign difference on zero, which ==
    // would treat as equal.
    ASSERT_EQ(std::memcmp(&v, &values[i], sizeof v), 0) << texts[i];
  }
}

// The writer's doubles are the platform's general format with 15 digits for
// every number of the documents.
TEST_P(RoundTrip, DoublesAreWrittenInThePlatformFormat) {
  const auto values = Numbers<double>(original, [](k::KJSONReader& r) { return r.ReadDouble(); });
  rtl::TStringStream out;
  {
    k::KJSONWriter w(&out);
    w.WriteBeginArray();
    for (double v : values) w.WriteDouble(v);
    w.WriteEndArray();
  }
  EXPECT_TRUE(testutil::IsPlatformDoubleArray(out.DataString(), values));
}

INSTANTIATE_TEST_SUITE_P(Json, RoundTrip,
                         testing::Values("canada.json", "citm_catalog.json", "twitter.json"),
                         [](const auto& info) {
                           // The test name is the file name up to its first dot, for example
                           // canada.json becomes canada.
                           return info.param.substr(0, info.param.find('.'));
                         });

}  // namespace
