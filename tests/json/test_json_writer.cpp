/*
 * Tests the JSON writer by recording the text it delivers for sequences of calls and comparing it
 * with exact expectations or with references computed in the test. Out runs a callback against a
 * fresh writer and returns either the delivered text or the exception message prefixed with "!",
 * so error cases sit beside output cases in the WriterCases table. ReferenceEscape and
 * std::to_string serve as references for strings and integers, and testutil::IsPlatformDoubleArray
 * checks doubles. Later tests cover indentation, the nesting depth limit, delivery of buffered
 * text when the writer is destroyed, and the path the writer keeps of its open objects.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "json/k.JSONWriter.h"
#include "rtl/formatsettings.h"
#include "rtl/stream.h"
#include "rtl/sysutils.h"
#include "rtl/utf16.h"
#include "test_util.h"

using k::KJSONWriter;

namespace {

// The text a writer delivers for the calls, or "!message" after the text
// buffered up to an error.
std::string Out(const std::function<void(KJSONWriter&)>& calls, int indent = 0) {
  rtl::TStringStream s;
  std::string error;
  {
    // The writer is freed at the end of this block even after an exception, so buffered text
    // reaches s before DataString reads it.
    KJSONWriter w(&s);
    w.SetIndentLength(indent);
    try {
      // Only std::exception is caught; when one is thrown, the partial text in s is discarded from
      // the result and the message is returned instead.
      calls(w);
    } catch (const std::exception& e) {
      error = std::string("!") + e.what();
    }
  }
  // An empty error string means no exception was thrown, because every caught message carries at
  // least the "!" prefix.
  return error.empty() ? s.DataString() : error;
}

// One table row: a name for failure messages, the writer calls, and the exact text Out must
// return.
struct WriteCase {
  const char* name;
  std::function<void(KJSONWriter&)> calls;
  std::string expected;
};

// The writer reports this one message for a missing name, mismatched or unexpected end calls, and
// Close on an unfinished document.
const std::string kNesting = "!Invalid nesting. Not all arrays/objects were properly closed.";

class WriterCases : public testing::TestWithParam<WriteCase> {};

TEST_P(WriterCases, Output) {
  EXPECT_EQ(Out(GetParam().calls), GetParam().expected) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Json, WriterCases,
    testing::Values(
        WriteCase{"empty object", [](KJSONWriter& w) { w.WriteBeginObject().WriteEndObject(); },
                  "{}"},
        WriteCase{"empty array in object",
                  [](KJSONWriter& w) {
                    w.WriteBeginObject()
                        .WriteName("a")
                        .WriteBeginArray()
                        .WriteEndArray()
                        .WriteEndObject();
                  },
                  "{\"a\":[]}"},
        WriteCase{
            "example",
            [](KJSONWriter& w) {
              w.WriteBeginObject().WriteName("a").WriteInteger(1).WriteName("b").WriteBeginArray();
              w.WriteInteger(1).WriteInteger(2).WriteEndArray().WriteEndObject();
            },
            "{\"a\":1,\"b\":[1,2]}"},
        WriteCase{
            "values",
            [](KJSONWriter& w) {
              // INT64_MIN has no positive counterpart in int64_t, so it checks that the writer's
              // negation does not overflow.
              w.WriteBeginArray().WriteBoolean(true).WriteBoolean(false).WriteNull().WriteInteger(
                  INT64_MIN);
              // WriteRawString puts its text in quotes with no escaping, so the inner quote
              // appears as it is in the expected output.
              w.WriteString("")
                  .WriteRawString("a\"b")
                  .WriteBeginObject()
                  .WriteEndObject()
                  .WriteEndArray();
            },
            "[true,false,null,-9223372036854775808,\"\",\"a\"b\",{}]"},
        WriteCase{"string as root", [](KJSONWriter& w) { w.WriteString("x"); },
                  "!Object or array expected as top-level value"},
        WriteCase{"number as root", [](KJSONWriter& w) { w.WriteInteger(1); },
                  "!Object or array expected as top-level value"},
        WriteCase{"second root",
                  [](KJSONWriter& w) { w.WriteBeginObject().WriteEndObject().WriteBeginObject(); },
                  "!Multiple root values not allowed"},
        WriteCase{"value after root",
                  [](KJSONWriter& w) { w.WriteBeginArray().WriteEndArray().WriteNull(); },
                  "!Multiple root values not allowed"},
        WriteCase{"value without name",
                  [](KJSONWriter& w) { w.WriteBeginObject().WriteInteger(1); }, kNesting},
        WriteCase{"object without name",
                  [](KJSONWriter& w) {
                    // After a name-value pair an object needs a new name before another value, so
                    // this begin fails like a value without a name.
                    w.WriteBeginObject().WriteName("a").WriteInteger(1).WriteBeginObject();
                  },
                  kNesting},
        WriteCase{"name in array: no error yet",
                  [](KJSONWriter& w) { w.WriteBeginArray().WriteName("x"); }, "["},
        WriteCase{"name in array",
                  [](KJSONWriter& w) { w.WriteBeginArray().WriteName("x").WriteInteger(1); },
                  "!Cannot write name in current Json scope"},
        WriteCase{"name at document level",
                  [](KJSONWriter& w) { w.WriteName("x").WriteBeginObject(); },
                  "!Cannot write name in current Json scope"},
        WriteCase{"two names",
                  [](KJSONWriter& w) { w.WriteBeginObject().WriteName("a").WriteName("b"); },
                  "!Json value missing"},
        WriteCase{"end after name",
                  [](KJSONWriter& w) { w.WriteBeginObject().WriteName("a").WriteEndObject(); },
                  "!Json value missing"},
        WriteCase{"empty name", [](KJSONWriter& w) { w.WriteBeginObject().WriteName(""); },
                  "!Cannot write empty name"},
        WriteCase{"end array in object",
                  [](KJSONWriter& w) { w.WriteBeginObject().WriteEndArray(); }, kNesting},
        WriteCase{"end object in array",
                  [](KJSONWriter& w) { w.WriteBeginArray().WriteEndObject(); }, kNesting},
        WriteCase{"end at document level", [](KJSONWriter& w) { w.WriteEndArray(); }, kNesting},
        WriteCase{"close open root", [](KJSONWriter& w) { w.WriteBeginObject().Close(); },
                  kNesting},
        WriteCase{"close empty", [](KJSONWriter& w) { w.Close(); }, kNesting},
        WriteCase{"close done", [](KJSONWriter& w) { w.WriteBeginArray().WriteEndArray().Close(); },
                  "[]"},
        WriteCase{
            "close with a name after the root",
            [](KJSONWriter& w) { w.WriteBeginArray().WriteEndArray().WriteName("x").Close(); },
            "!Json value missing"},
        WriteCase{"escapes",
                  [](KJSONWriter& w) {
                    w.WriteBeginArray().WriteString("q\"b\\t\t\xC3\xA9").WriteEndArray();
                  },
                  "[\"q\\u0022b\\u005Ct\\u0009\\u00E9\"]"},
        WriteCase{"control characters",
                  [](KJSONWriter& w) {
                    w.WriteBeginArray().WriteString("\b\f\n\r\x01\x1F\x7F/").WriteEndArray();
                  },
                  "[\"\\u0008\\u000C\\u000A\\u000D\\u0001\\u001F\x7F/\"]"},
        WriteCase{"beyond the basic plane",
                  [](KJSONWriter& w) {
                    // The four-byte sequence becomes a surrogate pair of two escapes and the
                    // three-byte sequence a single escape.
                    w.WriteBeginArray().WriteString("\xF0\x9F\x98\x80\xE2\x82\xAC").WriteEndArray();
                  },
                  "[\"\\uD83D\\uDE00\\u20AC\"]"},
        WriteCase{"invalid UTF-8",
                  [](KJSONWriter& w) { w.WriteBeginArray().WriteString("a\xFF").WriteEndArray(); },
                  "[\"a\\uFFFD\"]"},
        WriteCase{"names escaped",
                  [](KJSONWriter& w) {
                    // Names pass through the same escaping as string values.
                    w.WriteBeginObject().WriteName("\xC3\xA9\"").WriteNull().WriteEndObject();
                  },
                  "{\"\\u00E9\\u0022\":null}"}),
    testutil::ByName());

// What WriteString must give for s: characters below 128 as they are except
// the quote, the backslash and the control characters, every other code point
// as \uXXXX (two for one outside the basic plane), undecodable bytes as U+FFFD.
std::string ReferenceEscape(const std::string& s) {
  std::string out = "\"";
  // Eight bytes fit the six characters of one escape plus the terminating zero that snprintf
  // writes.
  char buf[8];
  auto esc = [&](unsigned v) {
    std::snprintf(buf, sizeof buf, "\\u%04X", v);
    out += buf;
  };
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // Only bytes below 0x20 count as control characters here, so 0x7F is copied as it is.
    if (c < 0x80) {
      if (c == '"' || c == '\\' || c < 0x20)
        esc(c);
      else
        out += static_cast<char>(c);
      ++i;
      continue;
    }
    // This branch does not advance i itself; the loop relies on DecodeUtf8 moving i past the bytes
    // it consumed, including a broken sequence.
    const char32_t cp = rtl::DecodeUtf8(s, i);
    // Code points above the basic plane are split into two UTF-16 halves, each escaped separately.
    if (cp >= 0x10000) {
      esc(rtl::HighSurrogateOf(cp));
      esc(rtl::LowSurrogateOf(cp));
    } else {
      esc(cp);
    }
  }
  return out + "\"";
}

// Random mixes of plain runs, characters to escape, UTF-8 of every length
// and broken UTF-8, short and long (beyond one reservation of the sink).
TEST(Writer, StringsMatchTheReferenceEscaping) {
  // The fixed seed makes the random texts the same on every run, so a failure can be reproduced.
  std::mt19937_64 rng(7);
  // The pieces include truncated sequences, an overlong encoding, an encoded surrogate and lone
  // continuation or invalid bytes next to the valid forms.
  const std::vector<std::string> pieces = {"a",
                                           "plain text run ",
                                           "\"",
                                           "\\",
                                           "\t",
                                           "\x01",
                                           "\x1F",
                                           "\xC3\xA9",
                                           "\xE2\x82\xAC",
                                           "\xE3\x81\x82",
                                           "\xF0\x9F\x98\x80",
                                           "\xED\xA0\x80",
                                           "\xFF",
                                           "\xC3",
                                           "\xE2\x82",
                                           "\xC0\x80",
                                           "\x80",
                                           "0123456789abcdef"};
  std::vector<std::string> texts;
  for (int i = 0; i < 3000; ++i) {
    // Texts with i a multiple of 500 (six of the 3000) are 10900 to 40899 bytes long; the others
    // are under 120. A text may exceed len by part of its last piece.
    const size_t len = i % 500 == 0 ? 10900 + rng() % 30000 : rng() % 120;
    std::string t;
    while (t.size() < len) t += pieces[rng() % pieces.size()];
    texts.push_back(t);
  }
  rtl::TStringStream s;
  {
    KJSONWriter w(&s);
    w.WriteBeginArray();
    // All texts go through one writer, so state left over from a long string must not affect the
    // strings after it.
    for (const std::string& t : texts) w.WriteString(t);
    w.WriteEndArray();
  }
  std::string expected = "[";
  // Elements are joined with commas only between them, matching the writer's compact form.
  for (size_t i = 0; i < texts.size(); ++i) expected += (i ? "," : "") + ReferenceEscape(texts[i]);
  EXPECT_EQ(s.DataString(), expected + "]");
}

// Every digit count, each side of every power of ten, both signs, the limits.
TEST(Writer, Integers) {
  std::vector<int64_t> values = {0, INT64_MAX, INT64_MIN, INT64_MIN + 1};
  // The loop stops at p = 1e17 because 1e18 exceeds INT64_MAX / 10; for p = 1 it adds 0, 1, 2 and
  // 9, and 10*p-1 reaches 1e18-1 at the end. Duplicates such as 0 and -0 are kept.
  for (int64_t p = 1; p <= INT64_MAX / 10; p *= 10)
    for (int64_t v : {p - 1, p, p + 1, 10 * p - 1}) values.insert(values.end(), {v, -v});
  std::string expected = "[";
  for (size_t i = 0; i < values.size(); ++i) expected += (i ? "," : "") + std::to_string(values[i]);
  EXPECT_EQ(Out([&](KJSONWriter& w) {
              w.WriteBeginArray();
              for (int64_t v : values) w.WriteInteger(v);
              w.WriteEndArray();
            }),
            expected + "]");
}

TEST(Writer, Doubles) {
  // Numbers below 1e15 in magnitude are written in full while 1e15 switches to an exponent with
  // uppercase E; 1.0/3 shows the 15-digit cut, and 0.1 + 0.2 rounds to 0.3 at 15 digits.
  const std::vector<std::pair<double, std::string>> cases = {{0.1, "0.1"},
                                                             {1e20, "1E20"},
                                                             {100, "100"},
                                                             {123.456, "123.456"},
                                                             {1.5e-10, "1.5E-10"},
                                                             {-2.5, "-2.5"},
                                                             {0, "0"},
                                                             {1e14, "100000000000000"},
                                                             {1e15, "1E15"},
                                                             {0.00001, "0.00001"},
                                                             {1.0 / 3, "0.333333333333333"},
                                                             {0.1 + 0.2, "0.3"}};
  for (const auto& [v, text] : cases)
    EXPECT_EQ(Out([v = v](KJSONWriter& w) { w.WriteBeginArray().WriteDouble(v).WriteEndArray(); }),
              "[" + text + "]")
        << text;
}

// Doubles are the platform's general format with 15 digits, whichever way
// the writer gets there.
TEST(Writer, DoublesMatchThePlatformFormat) {
  std::mt19937_64 rng(11);
  // The fixed values sit at the subnormal and largest limits, at the 15-digit boundary, and at
  // rounding halves where a shortcut formatter would differ from the platform.
  std::vector<double> values = {5e-324,
                                2.2250738585072014e-308,
                                1e-300,
                                1e300,
                                1.7976931348623157e308,
                                999999999999999.0,
                                9999999999999998.0,
                                0.000099999999999999991,
                                1e-5,
                                1e15,
                                123456789012345.0,
                                0.1 + 0.2,
                                -65.613616999999977,
                                1.0 / 3,
                                100000000000000.5,
                                999999999999999.5,
                                123456789012345.25,
                                4503599627370497.0,
                                1e-13,
                                9.999999999999999e40,
                                1e41,
                                0.30000000000000004,
                                5e-5,
                                2.5e-13};
  std::uniform_int_distribution<int> digits(1, 17), exps(-30, 30);
  for (int i = 0; i < 20000; ++i) {
    // Random 64-bit patterns cover every exponent range; NaN and infinity patterns are skipped
    // because they are written as text.
    uint64_t bits = rng();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    if (std::isfinite(d)) values.push_back(d);
    const double mant =
        static_cast<double>(rng() % 100000000000000000ULL) / std::pow(10.0, digits(rng));
    values.push_back((i & 1 ? -1 : 1) * mant * std::pow(10.0, exps(rng)));
  }
  const std::string text = Out([&](KJSONWriter& w) {
    w.WriteBeginArray();
    for (double v : values) w.WriteDouble(v);
    w.WriteEndArray();
  });
  EXPECT_TRUE(testutil::IsPlatformDoubleArray(text, values));
}

TEST(Writer, NonFiniteDoublesAreWrittenAsText) {
  EXPECT_EQ(Out([](KJSONWriter& w) {
              // Non-finite values are written as quoted strings, so the array stays parseable
              // JSON.
              w.WriteBeginArray().WriteDouble(std::numeric_limits<double>::quiet_NaN());
              w.WriteDouble(std::numeric_limits<double>::infinity())
                  .WriteDouble(-std::numeric_limits<double>::infinity());
              w.WriteEndArray();
            }),
            "[\"NAN\",\"INF\",\"-INF\"]");
}

TEST(Writer, DoublesIgnoreTheDecimalSeparator) {
  rtl::TFormatSettings& fs = rtl::FormatSettings();
  const char saved = fs.DecimalSeparator;
  // The global decimal separator is changed to a comma to show that the writer always uses a
  // point.
  fs.DecimalSeparator = ',';
  const std::string text = Out(
      [](KJSONWriter& w) { w.WriteBeginArray().WriteDouble(1.5).WriteDouble(2).WriteEndArray(); });
  // The setting is restored before the check, and Out catches exceptions, so a failing case does
  // not leave the comma for later tests.
  fs.DecimalSeparator = saved;
  EXPECT_EQ(text, "[1.5,2]");
}

TEST(Writer, Indented) {
  auto example = [](KJSONWriter& w) {
    w.WriteBeginObject().WriteName("a").WriteInteger(1).WriteName("b").WriteBeginArray();
    w.WriteInteger(1).WriteInteger(2).WriteEndArray().WriteEndObject();
  };
  // Indented output breaks lines with CRLF, indents each level by the set length and puts one
  // space after the colon.
  EXPECT_EQ(Out(example, 2), "{\r\n  \"a\": 1,\r\n  \"b\": [\r\n    1,\r\n    2\r\n  ]\r\n}");
  EXPECT_EQ(
      Out(
          [](KJSONWriter& w) {
            // An empty array is still written as [] on one line, with the set length of 3 applied
            // to the member line.
            w.WriteBeginObject().WriteName("e").WriteBeginArray().WriteEndArray().WriteEndObject();
          },
          3),
      "{\r\n   \"e\": []\r\n}");
  rtl::TStringStream s;
  KJSONWriter w(&s);
  w.SetIndentLength(4);
  EXPECT_EQ(w.GetIndentLength(), 4);
  // A negative length is clamped to 0, the compact form.
  w.SetIndentLength(-1);
  EXPECT_EQ(w.GetIndentLength(), 0);
}

TEST(Writer, DepthLimit) {
  EXPECT_EQ(Out([](KJSONWriter& w) {
              // 255 levels are accepted; opening the 256th array raises the error below.
              for (int i = 0; i < 255; ++i) w.WriteBeginArray();
              for (int i = 0; i < 255; ++i) w.WriteEndArray();
            }),
            std::string(255, '[') + std::string(255, ']'));
  EXPECT_EQ(Out([](KJSONWriter& w) {
              for (int i = 0; i < 256; ++i) w.WriteBeginArray();
            }),
            "!Maximum level of nested structured reached.");
}

TEST(Writer, DeliversWhenFreed) {
  rtl::TStringStream s("ab");
  // The stream already holds two bytes with the position at their end, so the writer's text must
  // be added there, not from the start.
  s.SetPosition(2);
  {
    KJSONWriter w(&s);
    w.WriteBeginObject().WriteName("x").WriteString(std::string(200000, 'y')).WriteEndObject();
    w.Close();
    EXPECT_TRUE(w.Closed());
    // Even after Close the text is still buffered; the size changes only when the writer is
    // destroyed at the end of the block.
    EXPECT_EQ(s.Size(), 2);
  }
  EXPECT_EQ(s.DataString(), "ab{\"x\":\"" + std::string(200000, 'y') + "\"}");
}

TEST(Writer, BufferedTextReachesTheTargetAfterAnError) {
  rtl::TStringStream s;
  {
    KJSONWriter w(&s);
    w.WriteBeginArray().WriteInteger(1);
    // A mismatched end raises KJSONWriter::EInvalidNesting, and the text buffered before it is
    // still delivered when the writer is freed.
    EXPECT_THROW(w.WriteEndObject(), KJSONWriter::EInvalidNesting);
  }
  EXPECT_EQ(s.DataString(), "[1");
}

TEST(Writer, Paths) {
  rtl::TStringStream s;
  KJSONWriter w(&s);
  w.WriteBeginObject();
  // fFullName is the dotted path of the open objects, starting at root, and it shrinks again on
  // each WriteEndObject.
  EXPECT_EQ(w.fFullName, "root");
  w.WriteName("Font").WriteBeginObject();
  EXPECT_EQ(w.fFullName, "root.Font");
  w.WriteName("Style").WriteBeginObject();
  EXPECT_EQ(w.fFullName, "root.Font.Style");
  w.WriteEndObject();
  EXPECT_EQ(w.fFullName, "root.Font");
  w.WriteEndObject();
  EXPECT_EQ(w.fFullName, "root");
  w.WriteName("Items").WriteBeginArray();
  // Inside an array no name is written, so setting fObjName directly supplies the path segment for
  // the next object.
  w.fObjName = "Items.Item0";
  w.WriteBeginObject();
  EXPECT_EQ(w.fFullName, "root.Items.Item0");
  w.WriteEndObject();
  EXPECT_EQ(w.fFullName, "root.Items");
}

}  // namespace
