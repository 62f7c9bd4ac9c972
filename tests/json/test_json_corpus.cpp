// A conformance corpus built from the RFC 8259 grammar: every document copied
// token by token (as ktool json fmt does) must be the same document for an
// independent parser (nlohmann), compact and indented, and a second copy must
// not change the first.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "json/k.JSONCopy.h"
#include "json/k.JSONReader.h"
#include "json/k.JSONWriter.h"
#include "rtl/stream.h"

namespace {

// Copies text through a reader and a writer token by token. Indent 0 gives compact output, and the
// line break is set to LF so indented output compares simply.
std::string Copy(const std::string& text, int indent = 0) {
  rtl::TStringStream in(text), out;
  {
    k::KJSONReader r(&in);
    k::KJSONWriter w(&out);
    w.SetIndentLength(indent);
    w.SetLineBreak("\n");
    k::CopyTokens(r, w);
    // The inner scope ends the writer and reader before the stream's text is taken.
    w.Close();
  }
  return out.DataString();
}

// Wraps inner in depth openers and as many closers; Nested(255, "[", "]", "1") gives 255 nested
// arrays around 1.
std::string Nested(int depth, const char* open, const char* close, const std::string& inner) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += open;
  s += inner;
  for (int i = 0; i < depth; ++i) s += close;
  return s;
}

struct TCase {
  const char* what;
  std::string text;
};

std::vector<TCase> Rfc8259Corpus() {
  // The deep cases stay at 255 levels, the most the reader accepts: 255 arrays, or 254 objects
  // around one array.
  std::vector<TCase> c = {
      // string = quotation-mark *char quotation-mark; every escape of the grammar.
      {"escapes", R"(["\" \\ \/ \b \f \n \r \t"])"},
      {"u escapes, both cases", R"(["\u0000\u001f\u001F\u0020\u007F\u00e9\u00E9\uFFFF"])"},
      {"surrogate pair", R"(["\uD834\uDD1E", "\ud83d\ude00"])"},
      {"every control character escaped",
       [] {
         std::string s = "[\"";
         for (int i = 0; i < 0x20; ++i) {
           char b[8];
           // Escapes U+0000 to U+001F in upper-case hex, all 32 characters a JSON string may not
           // hold raw.
           std::snprintf(b, sizeof b, "\\u%04X", i);
           s += b;
         }
         return s + "\"]";
       }()},
      {"UTF-8 of 1 to 4 bytes", "[\"A\", \"\xC3\xA9\", \"\xE2\x82\xAC\", \"\xF0\x9D\x84\x9E\"]"},
      {"UTF-8 in names", "{\"caf\xC3\xA9\":\"\xE2\x82\xAC\",\"\xF0\x9F\x98\x80\":1}"},
      {"unescaped DEL and slash", "[\"a/b\x7F\"]"},
      // number = [ minus ] int [ frac ] [ exp ]
      {"integers", "[0, -0, 1, -1, 9007199254740993, -9223372036854775808, 9223372036854775807]"},
      {"big integers",
       "[9223372036854775808, 18446744073709551615, 18446744073709551616, "
       "123456789012345678901234567890, -123456789012345678901234567890]"},
      {"fractions", "[0.1, -0.0, 3.141592653589793, 2.718281828459045235360287, 1.0, 100.000]"},
      {"exponents", "[1e0, 1E+2, 1e-2, -2.5E-3, 0e0, 0.0e-0, 1.5e+308]"},
      {"double range edges",
       "[1.7976931348623157e308, -1.7976931348623157E+308, "
       "2.2250738585072014e-308, 4.9406564584124654e-324, 5e-324]"},
      {"below the smallest double", "[1e-400, -2.5e-999]"},
      // value, object and array forms, with whitespace = ws = *( %x20 / %x09 / %x0A / %x0D )
      {"literals", "[true, false, null]"},
      {"empty containers", R"({"a":{},"b":[],"c":[{}, []]})"},
      {"whitespace everywhere", " \t\r\n{ \t\r\n\"a\" \t\r\n: \t\r\n[ 1 \n, 2 ] \r\n} \t"},
      {"escaped names", R"({"\"q\"":1,"a\\b":2,"\u00e9":3})"},
      {"deep arrays", Nested(255, "[", "]", "1")},
      {"deep objects", Nested(254, "{\"a\":", "}", "[\"x\"]")},
      {"mixed", R"({"n":[1,{"m":[null,true,"s",-1.25e-5,{}]}],"z":""})"},
  };
  return c;
}

class Corpus : public testing::TestWithParam<TCase> {};

TEST_P(Corpus, CopyIsTheSameDocument) {
  const std::string& text = GetParam().text;
  // ordered_json compares members in their written order, so a copy that reorders an object fails.
  const auto want = nlohmann::ordered_json::parse(text);
  for (int indent : {0, 2}) {
    SCOPED_TRACE(indent);
    std::string once;
    ASSERT_NO_THROW(once = Copy(text, indent));
    // The output must be pure ASCII: every character from U+0080 up comes out as an escape. No raw
    // control character may appear except the line breaks of indented output.
    for (unsigned char ch : once) {
      ASSERT_LT(ch, 0x80) << once;
      ASSERT_TRUE(ch >= 0x20 || (indent && ch == '\n')) << "raw control character in " << once;
    }
    EXPECT_EQ(nlohmann::ordered_json::parse(once), want) << once;
    // A second copy must reproduce the first byte for byte.
    EXPECT_EQ(Copy(once, indent), once);
  }
}

INSTANTIATE_TEST_SUITE_P(Rfc8259, Corpus, testing::ValuesIn(Rfc8259Corpus()),
                         [](const testing::TestParamInfo<TCase>& i) {
                           // gtest parameter names allow only letters, digits and underscores, so
                           // every other character becomes _. For example, "u escapes, both cases"
                           // becomes u_escapes__both_cases.
                           std::string n;
                           for (char ch : std::string(i.param.what))
                             n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return n;
                         });

// Number tokens pass as their text, also where no double holds them.
TEST(CorpusNumbers, TokensKeepTheirText) {
  // Tokens beyond double range or precision, negative zero and trailing zeros must all come back
  // unchanged.
  const char* const tokens[] = {"3.141592653589793",
                                "12345678901234567890",
                                "-0",
                                "-0.0",
                                "1e400",
                                "-1E+400",
                                "1e-400",
                                "100.000",
                                "0e0",
                                "5e-324",
                                "-9223372036854775808",
                                "9223372036854775808",
                                "123456789012345678901234567890123456789"};
  for (const char* t : tokens) {
    SCOPED_TRACE(t);
    EXPECT_EQ(Copy(std::string("[") + t + "]"), std::string("[") + t + "]");
    // Compact output drops the space after the colon, which is the only change expected.
    EXPECT_EQ(Copy(std::string("{\"n\": ") + t + "}"), std::string("{\"n\":") + t + "}");
  }
}

// The writer takes validated number text only; anything else writes nothing.
TEST(CorpusNumbers, WriterRefusesTextOutsideTheGrammar) {
  const char* const bad[] = {"",    "-",  "01",  "1.",  ".5",  "1e",  "1e+",   "+1",
                             "0x1", "1 ", "NaN", "INF", "1,5", "--1", "1.5.2", "1e5e5"};
  for (const char* t : bad) {
    SCOPED_TRACE(t);
    rtl::TStringStream out;
    {
      k::KJSONWriter w(&out);
      w.WriteBeginArray();
      // The refused text must neither throw the writer out of order nor write anything.
      EXPECT_THROW(w.WriteNumberText(t), rtl::EConvertError);
      w.WriteNumberText("7").WriteEndArray();
      w.Close();
    }
    // The result [7] shows that the failed call left no separator or characters behind.
    EXPECT_EQ(out.DataString(), "[7]");
  }
}

// The line end of indented output is a setting; CR LF stays the class default.
TEST(CorpusLineBreak, DefaultIsCrLfAndLfIsASetting) {
  auto write = [](const char* lineBreak) {
    rtl::TStringStream out;
    {
      k::KJSONWriter w(&out);
      w.SetIndentLength(1);
      // With nullptr the setting is left alone, so the default shows.
      if (lineBreak) w.SetLineBreak(lineBreak);
      w.WriteBeginObject().WriteName("a").WriteBeginArray().WriteInteger(1);
      w.WriteEndArray().WriteEndObject();
    }
    return out.DataString();
  };
  // Indented output puts a space after each colon and indents one space per level, as
  // SetIndentLength(1) asks.
  EXPECT_EQ(write(nullptr), "{\r\n \"a\": [\r\n  1\r\n ]\r\n}");
  EXPECT_EQ(write("\n"), "{\n \"a\": [\n  1\n ]\n}");
}

}  // namespace
