/*
 * Exercises KJSONReader token by token. Walk renders every token and error of a text into one
 * string, and the parameterised cases compare those renderings for structure, root rules,
 * separators, keywords, numbers and strings. Further tests read typed values through a Fixture, a
 * reader built over an in-memory text. They check depth and number-length limits, pending values
 * after failed conversions, bit-exact double conversion, and the handling of UTF-8 and stray
 * bytes. SkipValue, HasNext, PeekName, paths, and sources that report wrong sizes are covered too.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "json/k.JSONReader.h"
#include "rtl/utf16.h"
#include "rtl/formatsettings.h"
#include "rtl/stream.h"
#include "test_util.h"

using k::KJSONReader;

namespace {

// Reads every token and renders them: { } [ ] name: 'text' #number T F N $ (end),
// and "!message" where an error stops the reading.
std::string Walk(std::string_view text) {
  rtl::TStringStream s(text);
  KJSONReader r(&s);
  std::string out;
  try {
    for (;;) {
      // Peek finds the token kind without consuming it; each case then calls the matching Read, so
      // the reader advances one token.
      switch (r.Peek()) {
        case k::jstoBeginObject:
          r.ReadBeginObject();
          out += "{";
          break;
        case k::jstoEndObject:
          r.ReadEndObject();
          out += "}";
          break;
        case k::jstoBeginArray:
          r.ReadBeginArray();
          out += "[";
          break;
        case k::jstoEndArray:
          r.ReadEndArray();
          out += "]";
          break;
        case k::jstoName:
          out += r.ReadName() + ":";
          break;
        case k::jstoBoolean:
          out += r.ReadBoolean() ? "T" : "F";
          break;
        case k::jstoNull:
          r.ReadNull();
          out += "N";
          break;
        case k::jstoText:
          out += "'" + r.ReadString() + "'";
          break;
        case k::jstoNumber:
          // ReadString on a number token returns its text unchanged, so exponents and signs stay
          // visible.
          out += "#" + r.ReadString();
          break;
        case k::jstoEOF:
          // Reaching the end is the only normal exit from the loop.
          return out + "$";
      }
      out += ' ';
    }
  } catch (const std::exception& e) {
    // Tokens rendered before the error stay in front of the message.
    return out + "!" + e.what();
  }
}

struct WalkCase {
  std::string name;
  std::string input;
  std::string expected;
};

// Messages shared by many cases, each with the leading ! that Walk puts before errors.
const std::string kExpectedValue = "!Value expected but invalid character found";
const std::string kRootKind = "!Object or array expected as top-level value";
const std::string kEndOfInput = "!End of JSON input reached.";

class ReaderWalk : public testing::TestWithParam<WalkCase> {};

TEST_P(ReaderWalk, Tokens) {
  EXPECT_EQ(Walk(GetParam().input), GetParam().expected) << GetParam().input;
}

// Some traces worth noting. [1 gives no #1, because a number at the very end of input raises End
// of JSON input before its token is given; [true and an unterminated string give their token
// first. A slash ends a keyword, but a letter or quote makes it invalid. A Latin-1 byte becomes
// its two-byte UTF-8 form, and lone surrogates become U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    Json, ReaderWalk,
    testing::Values(
        // Structure and whitespace
        WalkCase{"EmptyObject", "{}", "{ } $"},
        WalkCase{"TrailingWhitespace", "{}  \r\n\t\f", "{ } $"},
        WalkCase{"EmptyArray", "[]", "[ ] $"},
        WalkCase{"SpacedObject", " { \"a\" : 1 , \"b\" : [ true , null ] \r\n}\n",
                 "{ a: #1 b: [ T N ] } $"},
        WalkCase{"NestedObject", "{\"a\":{\"b\":[]},\"c\":\"x\"}", "{ a: { b: [ ] } c: 'x' } $"},
        // Root rules
        WalkCase{"RootString", "\"x\"", kRootKind}, WalkCase{"RootNumber", "1", kRootKind},
        WalkCase{"RootKeyword", "true", kRootKind}, WalkCase{"EmptyText", "", kRootKind},
        WalkCase{"OnlyWhitespace", "   ", kRootKind},
        WalkCase{"TwoRoots", "{} {}", "{ } !Multiple root values not allowed"},
        WalkCase{"TextAfterRoot", "[1]x", "[ #1 ] !Multiple root values not allowed"},
        // Separators
        WalkCase{"TrailingCommaInArray", "[1,]", "[ #1 " + kExpectedValue},
        WalkCase{"LeadingCommaInArray", "[,1]", "[ " + kExpectedValue},
        WalkCase{"TrailingCommaInObject", "{\"a\":1,}", "{ a: #1 !Name expected"},
        WalkCase{"LoneCommaInObject", "{,}", "{ !Name expected"},
        WalkCase{"NumberAsName", "{1:2}", "{ !Name expected"},
        WalkCase{"MissingColon", "{\"a\" 1}", "{ a: !Colon expected"},
        WalkCase{"EndAfterName", "{\"a\"", "{ a: !Colon expected"},
        WalkCase{"EndAfterColon", "{\"a\":", "{ a: " + kExpectedValue},
        WalkCase{"MissingCommaInArray", "[1 2]", "[ #1 !Unterminated array"},
        WalkCase{"EndInArrayAfterNumber", "[1", "[ " + kEndOfInput},
        WalkCase{"EndInArrayAfterKeyword", "[true", "[ T !Unterminated array"},
        WalkCase{"EndAfterOpeningBracket", "[", "[ " + kExpectedValue},
        WalkCase{"MissingCommaInObject", "{\"a\":1 \"b\":2}", "{ a: #1 !Unterminated object"},
        WalkCase{"EndAfterOpeningBrace", "{", "{ !Name expected"},
        WalkCase{"EndInObjectAfterNumber", "{\"a\":1", "{ a: " + kEndOfInput},
        WalkCase{"EndInObjectAfterBlank", "{\"a\":1 ", "{ a: #1 !Unterminated object"},
        WalkCase{"UnterminatedStringInArray", "[\"abc", "[ 'abc' !Unterminated array"},
        // Keywords
        WalkCase{"KeywordsInAnyCase", "[True, NULL, fAlSe,false]", "[ T N F F ] $"},
        WalkCase{"KeywordCutShort", "[tru", "[ " + kEndOfInput},
        WalkCase{"KeywordMisspelt", "[nul]", "[ " + kExpectedValue},
        WalkCase{"KeywordLetterAfter", "[nullx]", "[ " + kExpectedValue},
        WalkCase{"KeywordQuoteAfter", "[true\"]", "[ " + kExpectedValue},
        WalkCase{"KeywordSlashAfter", "[true/]", "[ T !Unterminated array"},
        WalkCase{"UnknownWord", "[x]", "[ " + kExpectedValue},
        // Numbers
        WalkCase{"ValidNumbers", "[0,-0,7,-12,1.5e3,-0.5,2E+2,3e-1,0.25]",
                 "[ #0 #0 #7 #-12 #1.5e3 #-0.5 #2E+2 #3e-1 #0.25 ] $"},
        WalkCase{"LeadingZero", "[01]", "[ " + kExpectedValue},
        WalkCase{"NegativeLeadingZero", "[-01]", "[ " + kExpectedValue},
        WalkCase{"LoneMinus", "[-]", "[ " + kExpectedValue},
        WalkCase{"NoFractionDigits", "[1.]", "[ " + kExpectedValue},
        WalkCase{"NoIntegerDigits", "[.5]", "[ " + kExpectedValue},
        WalkCase{"NoExponentDigits", "[1e]", "[ " + kExpectedValue},
        WalkCase{"NoExponentDigitsAfterSign", "[1e+]", "[ " + kExpectedValue},
        WalkCase{"TwoDecimalPoints", "[1.5.2]", "[ " + kExpectedValue},
        WalkCase{"NumberLetterAfter", "[1x]", "[ " + kExpectedValue},
        WalkCase{"NumberQuoteAfter", "[1\"a\"]", "[ " + kExpectedValue},
        WalkCase{"PlusSign", "[+1]", "[ " + kExpectedValue},
        WalkCase{"MinusInside", "[1-2]", "[ " + kExpectedValue},
        WalkCase{"NumberSemicolonAfter", "[1;2]", "[ #1 !Unterminated array"},
        WalkCase{"HugeExponent", "[0.12345678901234567e+12345678901,5]",
                 "[ #0.12345678901234567e+12345678901 #5 ] $"},
        WalkCase{"LetterAfterLongFraction", "[0.1234567890123x]", "[ " + kExpectedValue},
        WalkCase{"EightFractionDigits", "[0.12345678]", "[ #0.12345678 ] $"},
        WalkCase{"EndInFraction", "[0.12345678", "[ " + kEndOfInput},
        WalkCase{"Int64Limits", "[-9223372036854775808,9223372036854775807]",
                 "[ #-9223372036854775808 #9223372036854775807 ] $"},
        WalkCase{"BeyondInt64", "[9223372036854775808]", "[ #9223372036854775808 ] $"},
        // Latin-1 digits are no digits
        WalkCase{"Latin1Superscript", "[\xB2]", "[ " + kExpectedValue},
        WalkCase{"Latin1SuperscriptAfterDigit", "[1\xB2]", "[ " + kExpectedValue},
        // Strings
        WalkCase{"EscapedQuote", "[\"a\\u0022b\"]", "[ 'a\"b' ] $"},
        WalkCase{"LeadingBlanks", "[\"  x\"]", "[ '  x' ] $"},
        WalkCase{"ShortEscapes", "[\"\\\\\\/\\b\\f\\n\\r\\t\\\"\"]", "[ '\\/\b\f\n\r\t\"' ] $"},
        WalkCase{"UnicodeEscapesAndPair", "[\"\\u00e9\\u00C9\\uD83D\\uDE00\"]",
                 "[ '\xC3\xA9\xC3\x89\xF0\x9F\x98\x80' ] $"},
        WalkCase{"LoneSurrogates", "[\"\\uD800x\\uDC00\"]", "[ '\xEF\xBF\xBDx\xEF\xBF\xBD' ] $"},
        WalkCase{"Latin1Byte", "[\"caf\xE9\"]", "[ 'caf\xC3\xA9' ] $"},
        WalkCase{"UnknownEscape", "[\"\\q\"]", "[ !Invalid code at position 1"},
        WalkCase{"ShortUnicodeEscape", "[\"ab\\u12\"]", "[ !Invalid code at position 3"},
        WalkCase{"NonHexUnicodeEscape", "[\"ab\\u12G4\"]", "[ !Invalid code at position 3"},
        WalkCase{"EndInEscape", "[\"ab\\", "[ !Unexpected end of string"},
        WalkCase{"EscapedClosingQuote", "[\"ab\\\"]", "[ 'ab\"]' !Unterminated array"},
        WalkCase{"EscapeInName", "{\"n\\u0041me\":1}", "{ nAme: #1 } $"},
        WalkCase{"RawControlCharacters", "[\"tab\tand\x01raw\"]", "[ 'tab\tand\x01raw' ] $"}),
    testutil::ByName());

// n opening brackets then n closing ones, i.e. n nested arrays.
std::string Nested(int n) { return std::string(n, '[') + std::string(n, ']'); }

TEST(Reader, DepthLimit) {
  // 255 levels read through to the end; one more exceeds the limit.
  EXPECT_EQ(Walk(Nested(255)).back(), '$');
  const std::string deep = Walk(Nested(256));
  EXPECT_EQ(deep.substr(deep.find('!')), "!Maximum level of nested structured reached.");
  // Objects count the same, and skipping pushes scopes too.
  std::string objs;
  // 256 open objects, each with a name; the depth error comes before the text runs out.
  for (int i = 0; i < 256; ++i) objs += "{\"a\":";
  EXPECT_NE(Walk(objs).find("!Maximum level of nested structured reached."), std::string::npos);
  // The outer array plus 255 inside make 256 levels, so SkipValue hits the limit while skipping
  // the inner value.
  rtl::TStringStream s("[" + Nested(255) + "]");
  KJSONReader r(&s);
  r.ReadBeginArray();
  EXPECT_THROW(r.SkipValue(), KJSONReader::ETooManyDepthLevels);
}

TEST(Reader, NumberLengthLimit) {
  // 254 characters, a 1 and 253 zeros, is the longest number accepted; one more digit makes the
  // token invalid.
  const std::string n254 = "1" + std::string(253, '0');
  EXPECT_EQ(Walk("[" + n254 + "]"), "[ #" + n254 + " ] $");
  EXPECT_EQ(Walk("[" + n254 + "0]"), "[ " + kExpectedValue);
  // The 0 and the point count toward the 254 characters as well.
  const std::string f254 = "0." + std::string(252, '5');
  EXPECT_EQ(Walk("[" + f254 + "]"), "[ #" + f254 + " ] $");
}

// A reader on a text, positioned inside the first array.
struct Fixture {
  // s is declared before r, so it is built first and r receives the address of a constructed
  // stream.
  explicit Fixture(std::string_view text) : s(text), r(&s) {}
  rtl::TStringStream s;
  KJSONReader r;
};

// Returns the exception text, or an empty string when f does not throw.
std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(Reader, TypedIntegers) {
  // Integer reads accept 1.0 and 1e2 as whole numbers, and quoted text that converts, including
  // 0x10 as 16.
  Fixture f("[1.0,\"42\",1e2,-7,\"0x10\"]");
  f.r.ReadBeginArray();
  EXPECT_EQ(f.r.ReadInteger(), 1);
  EXPECT_EQ(f.r.ReadInteger(), 42);
  EXPECT_EQ(f.r.ReadInteger(), 100);
  EXPECT_EQ(f.r.ReadInt64(), -7);
  EXPECT_EQ(f.r.ReadInt64(), 16);
  f.r.ReadEndArray();
  EXPECT_TRUE(f.r.Eof());
}

TEST(Reader, FailedConversionsStayPending) {
  Fixture f("[1.5,5000000000,\"abc\",true,1.5,9223372036854775808,\"x\",2.5]");
  f.r.ReadBeginArray();
  // 1.5 is no integer: the text stays pending as jstBuffered.
  EXPECT_EQ(MessageOf([&] { f.r.ReadInteger(); }), "Invalid Json parser state. Expected state: 11");
  EXPECT_EQ(f.r.PeekedState(), k::jstBuffered);
  // Buffered text peeks as text.
  EXPECT_EQ(f.r.Peek(), k::jstoText);
  EXPECT_EQ(f.r.ReadString(), "1.5");
  // Outside 32 bits: the integer stays pending.
  EXPECT_EQ(MessageOf([&] { f.r.ReadInteger(); }), "Invalid Json parser state. Expected state: 11");
  EXPECT_EQ(f.r.PeekedState(), k::jstInt64);
  // 5000000000 fits in 64 bits, so ReadInt64 takes the same pending token.
  EXPECT_EQ(f.r.ReadInt64(), 5000000000);
  // Text that is no number: the platform's conversion error, then readable as text.
  EXPECT_EQ(MessageOf([&] { f.r.ReadDouble(); }), "'abc' is not a valid floating point value");
  EXPECT_EQ(f.r.PeekedState(), k::jstBuffered);
  EXPECT_EQ(f.r.ReadString(), "abc");
  // Wrong kinds leave the token in place.
  EXPECT_EQ(MessageOf([&] { f.r.ReadDouble(); }), "Invalid Json parser state. Expected state: 12");
  EXPECT_EQ(MessageOf([&] { f.r.ReadString(); }), "Invalid Json parser state. Expected state: 8");
  EXPECT_EQ(MessageOf([&] { f.r.ReadInt64(); }), "Invalid Json parser state. Expected state: 11");
  EXPECT_EQ(MessageOf([&] { f.r.ReadName(); }), "Invalid Json parser state. Expected state: 10");
  EXPECT_EQ(MessageOf([&] { f.r.ReadNull(); }), "Invalid Json parser state. Expected state: 7");
  EXPECT_EQ(MessageOf([&] { f.r.ReadBeginObject(); }),
            "Invalid Json parser state. Expected state: 1");
  EXPECT_EQ(MessageOf([&] { f.r.ReadEndArray(); }), "Invalid Json parser state. Expected state: 4");
  // None of the wrong-kind reads above consumed the token, so true is still there.
  EXPECT_TRUE(f.r.ReadBoolean());
  EXPECT_EQ(MessageOf([&] { f.r.ReadBoolean(); }), "Invalid Json parser state. Expected state: 5");
  // A buffered value is dropped by SkipValue.
  EXPECT_THROW(f.r.ReadInt64(), KJSONReader::EInvalidStateException);
  f.r.SkipValue();
  // Too big for 64 bits, as integer; fine as double.
  EXPECT_EQ(MessageOf([&] { f.r.ReadInt64(); }), "Invalid Json parser state. Expected state: 11");
  // 9223372036854775808 is 2^63, exact as a double.
  EXPECT_DOUBLE_EQ(f.r.ReadDouble(), 9223372036854775808.0);
  // Quoted text is converted through floating point even for ReadInteger, hence the floating-point
  // message for x.
  EXPECT_EQ(MessageOf([&] { f.r.ReadInteger(); }), "'x' is not a valid floating point value");
  EXPECT_EQ(f.r.ReadString(), "x");
  EXPECT_DOUBLE_EQ(f.r.ReadDouble(), 2.5);
  f.r.ReadEndArray();
  EXPECT_TRUE(f.r.Eof());
}

TEST(Reader, Int64Limits) {
  Fixture f("[-9223372036854775808,9223372036854775807,-9223372036854775809]");
  f.r.ReadBeginArray();
  EXPECT_EQ(f.r.PeekedState(), k::jstInt64);
  EXPECT_EQ(f.r.ReadInt64(), INT64_MIN);
  EXPECT_EQ(f.r.ReadInt64(), INT64_MAX);
  // Beyond 64 bits the text goes through a double, which lands on the limit.
  EXPECT_EQ(f.r.PeekedState(), k::jstNumber);
  // -9223372036854775809 rounds to -2^63 as a double, which is INT64_MIN.
  EXPECT_EQ(f.r.ReadInt64(), INT64_MIN);
}

TEST(Reader, Doubles) {
  Fixture f("[0.1,-2.5e-3,7,\"1.25\",1e400,3]");
  f.r.ReadBeginArray();
  EXPECT_EQ(f.r.ReadDouble(), 0.1);
  EXPECT_EQ(f.r.ReadDouble(), -2.5e-3);
  EXPECT_EQ(f.r.ReadDouble(), 7.0);
  EXPECT_EQ(f.r.ReadDouble(), 1.25);
  // 1e400 overflows a double, so ReadDouble refuses it; the token stays readable as text.
  EXPECT_EQ(MessageOf([&] { f.r.ReadDouble(); }), "'1e400' is not a valid floating point value");
  EXPECT_EQ(f.r.ReadString(), "1e400");
  EXPECT_EQ(f.r.ReadDouble(), 3.0);
}

// ReadStringView gives what ReadString gives, for every kind of value it
// takes, and errors alike.
TEST(Reader, StringViewsMatchStrings) {
  // Mixes plain, UTF-8, escaped and surrogate-pair text, a stray Latin-1 byte, numbers and an
  // empty string.
  const std::string doc =
      "[\"plain\", \"caf\xC3\xA9\", \"a\\nb\\u00e9\\ud83d\\ude00\", \"\xE9t\xE9\", 12, -1.5e3, "
      "\"\"]";
  Fixture a(doc), b(doc);
  a.r.ReadBeginArray();
  b.r.ReadBeginArray();
  // Two readers walk the same document, one per call, so each view is compared with the string
  // read at the same position.
  while (a.r.HasNext()) {
    const std::string want = a.r.ReadString();
    const std::string_view got = b.r.ReadStringView();
    EXPECT_EQ(got, want);
    EXPECT_TRUE(b.r.HasNext() || b.r.Peek() == k::jstoEndArray);  // the view survives a peek
    EXPECT_EQ(got, want);
  }
  Fixture bad("[\"a\\qb\", true]");
  bad.r.ReadBeginArray();
  // Position 2 is the backslash in a\q, counted from 1.
  EXPECT_EQ(MessageOf([&] { bad.r.ReadStringView(); }), "Invalid code at position 2");
  Fixture wrong("[true]");
  wrong.r.ReadBeginArray();
  EXPECT_EQ(MessageOf([&] { wrong.r.ReadStringView(); }),
            "Invalid Json parser state. Expected state: 8");
}

// The bits of the exact conversion of a number text.
uint64_t ExactBits(const std::string& text) {
  double v = 0;
  // from_chars gives the correctly rounded double and must consume the whole text.
  const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  EXPECT_TRUE(res.ec == std::errc() && res.ptr == text.data() + text.size()) << text;
  uint64_t bits;
  // Comparing bits rather than values also catches a wrong sign of zero.
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// Number texts that ReadDouble must convert to the very double the exact
// conversion gives: printed doubles, random digit runs with every decimal
// point position and exponent, and integers at and beside halfway points.
TEST(Reader, DoublesMatchTheExactConversion) {
  // The fixed seed makes the generated texts the same on every run.
  std::mt19937_64 rng(5);
  std::vector<std::string> texts = {
      "0.0", "-0.0", "0e5", "-0.000", "9007199254740993", "9007199254740992.5", "18014398509481986",
      "1.7976931348623157e308", "4.9e-324", "2.2250738585072014e-308", "0.1", "-65.613616999999977",
      "1e22", "1e23", "123456789012345678.9", "0.00000000000000000000000000123",
      "9999999999999999999.0", "1E+27", "1e-27",
      // The ends of the range of powers, subnormals and ties.
      "1e-323", "9999999999999999999e-342", "1e308", "1.7976931348623158e308",
      "2.4703282292062328e-324", "2.2250738585072011e-308", "4.9406564584124654e-324",
      "7.2057594037927933e16", "1152921504606846977e-2", "9007199254740993e-16"};
  char buf[64];
  for (int i = 0; i < 60000; ++i) {
    uint64_t bits = rng();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    // A random 64-bit pattern read as a double; NaN and infinities are skipped, since JSON numbers
    // cannot spell them.
    if (std::isfinite(d)) {
      for (int prec : {15, 16, 17}) {
        std::snprintf(buf, sizeof buf, "%.*g", prec, d);
        texts.push_back(buf);
      }
      // to_chars writes the shortest text that reads back to d, with no terminator, so its end
      // comes from ptr.
      texts.push_back(std::string(buf, std::to_chars(buf, buf + sizeof buf, d).ptr));
    }
    // Up to 21 digits with the point anywhere and an exponent.
    std::string digits = std::to_string(rng() % 9 + 1);
    for (int k = static_cast<int>(rng() % 21); k > 0; --k)
      digits += static_cast<char>('0' + rng() % 10);
    std::string t = rng() & 1 ? "-" : "";
    const size_t point = rng() % (digits.size() + 1);
    // A point at 0 gives 0. followed by up to three zeros and the digits; a point at the end
    // leaves an integer.
    if (point == 0)
      t += "0." + std::string(rng() % 4, '0') + digits;
    else if (point == digits.size())
      t += digits;
    else
      t += digits.substr(0, point) + "." + digits.substr(point);
    // Half the texts get an exponent from -35 to 34.
    if (rng() & 1) t += "e" + std::to_string(static_cast<int>(rng() % 70) - 35);
    texts.push_back(t);
    // Up to 19 digits with an exponent anywhere in the range of normal doubles.
    texts.push_back(std::to_string(rng() % 10000000000000000000ULL + 1) + "e" +
                    std::to_string(static_cast<int>(rng() % 590) - 300));
    // At, just below and just above a halfway point between doubles.
    const uint64_t j = ((rng() >> 11) | (1ULL << 54)) & ~3ULL;
    // Odd rounds write the three as integers with .0; even rounds scale them to thousandths with
    // e-3.
    for (uint64_t k : {j + 1, j + 2, j + 3})
      texts.push_back(std::to_string(k) + (i & 1 ? ".0" : "e-3"));
  }
  std::string doc = "[";
  // All texts go into one array, so a single reader converts them in sequence.
  for (size_t i = 0; i < texts.size(); ++i) doc += (i ? "," : "") + texts[i];
  doc += "]";
  Fixture f(doc);
  f.r.ReadBeginArray();
  for (const std::string& t : texts) {
    const double v = f.r.ReadDouble();
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    // ASSERT stops at the first mismatch and prints its text.
    ASSERT_EQ(bits, ExactBits(t)) << t;
  }
  f.r.ReadEndArray();
}

// Well-formed UTF-8 is one character a sequence; every byte outside one is a
// Latin-1 character, also beside escapes.
TEST(Reader, Utf8SequencesAndStrayBytes) {
  struct Row {
    const char* what;
    std::string raw;  // between the quotes
    std::string text;
  };
  // Each stray byte becomes one two-byte character: \xE9 as C3 A9, \xC0 as C3 80, \x80 as C2 80.
  const Row rows[] = {
      {"two bytes", "caf\xC3\xA9", "caf\xC3\xA9"},
      {"four bytes", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"a stray byte", "\xE9t\xE9", "\xC3\xA9t\xC3\xA9"},
      {"overlong", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
      {"a surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},
      {"cut short", "a\xE2\x82", "a\xC3\xA2\xC2\x82"},
      {"beyond U+10FFFF", "\xF5\x80\x80\x80", "\xC3\xB5\xC2\x80\xC2\x80\xC2\x80"},
      {"beside escapes", "\\u0041\xC3\xA9\\n\xE9", "A\xC3\xA9\n\xC3\xA9"},
      // The edges of each lead byte's range of second bytes.
      {"lowest of three bytes", "\xE0\xA0\x80", "\xE0\xA0\x80"},
      {"overlong of three", "\xE0\x9F\xBF", "\xC3\xA0\xC2\x9F\xC2\xBF"},
      {"last before surrogates", "\xED\x9F\xBF", "\xED\x9F\xBF"},
      {"U+FFFD as written", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},
      {"lowest of four bytes", "\xF0\x90\x80\x80", "\xF0\x90\x80\x80"},
      {"overlong of four", "\xF0\x8F\xBF\xBF", "\xC3\xB0\xC2\x8F\xC2\xBF\xC2\xBF"},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},
      {"a lone continuation byte",
       "ab\x80"
       "cdefghij",
       "ab\xC2\x80"
       "cdefghij"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Fixture f("[\"" + r.raw + "\"]");
    f.r.ReadBeginArray();
    EXPECT_EQ(f.r.ReadString(), r.text);
  }
}

// Runs of ASCII and of bytes from 0x80 up, in strings long and short, as
// names and as values: well-formed UTF-8 stays, any other byte is one Latin-1
// character.
TEST(Reader, TextOfAnyBytesAndAnyLength) {
  std::mt19937_64 rng(3);
  std::vector<std::string> texts;
  for (int i = 0; i < 400; ++i) {
    std::string t;
    // Lengths from 0 to 89 bytes.
    const size_t len = rng() % 90;
    const int kind = i % 3;  // mixed, mostly high, mostly ASCII
    while (t.size() < len) {
      const bool high = kind == 1 ? rng() % 8 != 0 : kind == 2 ? rng() % 8 == 0 : rng() & 1;
      for (size_t run = rng() % 20 + 1; run > 0 && t.size() < len; --run) {
        if (high && rng() % 2) {  // a well-formed character of 2 to 4 bytes
          // Code points from 0x80 to 0x10FFFF; surrogates cannot be encoded, so any that comes up
          // is replaced by U+00E9.
          char32_t cp = static_cast<char32_t>(0x80 + rng() % 0x10FF80);
          if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xE9;
          rtl::AppendUtf8(t, cp);
          continue;
        }
        unsigned char c = high ? static_cast<unsigned char>(0x80 + rng() % 128)
                               : static_cast<unsigned char>(0x20 + rng() % 95);
        // A quote or backslash would end or escape the string, so it becomes q.
        if (c == '"' || c == '\\') c = 'q';
        t += static_cast<char>(c);
      }
    }
    texts.push_back(t);
  }
  std::string doc = "{";
  for (size_t i = 0; i < texts.size(); ++i)
    doc += std::string(i ? "," : "") + "\"" + texts[i] + "\":\"" + texts[i] + "\"";
  Fixture f(doc + "}");
  f.r.ReadBeginObject();
  for (const std::string& t : texts) {
    // The expected text comes from testutil::SystemTextToUtf8 applied to the raw bytes.
    const std::string expected = testutil::SystemTextToUtf8(t);
    ASSERT_EQ(f.r.ReadName(), expected);
    ASSERT_EQ(f.r.ReadString(), expected);
  }
  f.r.ReadEndObject();
}

// Long runs of three-byte characters (read several at a time) with one
// byte replaced anywhere in them: what stays well-formed stays, every other
// byte is one Latin-1 character.
TEST(Reader, ThreeByteRunsWithAFaultAnywhere) {
  std::string run;
  // Twelve three-byte characters, 36 bytes, including U+D7FF and U+E000 on either side of the
  // surrogate range.
  for (char32_t cp : {0x3042, 0x4E2D, 0x6587, 0xFF01, 0x1000, 0xD7FF, 0xE000, 0xFFFD, 0x3093,
                      0x30FC, 0x9F8D, 0x3002})
    rtl::AppendUtf8(run, cp);
  // One run alone, one after two ASCII bytes so the characters start off alignment, and one
  // followed by an ASCII byte.
  std::vector<std::string> texts = {run, "ab" + run + run, run + "x"};
  for (size_t i = 0; i < run.size(); ++i)
    for (unsigned char bad : {0xE0, 0xED, 0x80, 0xC3, 0x41, 0xFF, 0xF0}) {
      std::string t = run + run;
      // i + 5 for i from 0 to 35 reaches bytes 5 to 40 of the 72-byte double run, so the fault
      // falls at every place within a character and across the first run's end.
      t[i + 5] = static_cast<char>(bad);
      texts.push_back(t);
    }
  std::string doc = "[";
  for (size_t i = 0; i < texts.size(); ++i)
    doc += std::string(i ? "," : "") + "\"" + texts[i] + "\"";
  Fixture f(doc + "]");
  f.r.ReadBeginArray();
  for (const std::string& t : texts) ASSERT_EQ(f.r.ReadString(), testutil::SystemTextToUtf8(t));
  f.r.ReadEndArray();
}

TEST(Reader, NumberTokensIgnoreTheDecimalSeparator) {
  // FormatSettings is shared state, so the separator is put back before the checks.
  rtl::TFormatSettings& fs = rtl::FormatSettings();
  const char saved = fs.DecimalSeparator;
  fs.DecimalSeparator = ',';
  Fixture f("[1.5,2.5,\"3,5\"]");
  f.r.ReadBeginArray();
  const double a = f.r.ReadDouble();
  f.r.ReadString();
  // The earlier ReadString took 2.5 as text. This call converts the quoted 3,5 through the
  // platform conversion, which reads it as 3.5 with the comma separator.
  const double c = f.r.ReadDouble();
  fs.DecimalSeparator = saved;
  EXPECT_EQ(a, 1.5);
  EXPECT_EQ(c, 3.5);
}

TEST(Reader, SkipValue) {
  // The value of a holds nested arrays and objects, and a string whose escaped quote is followed
  // by a brace that SkipValue must not take for structure.
  Fixture f("{\"a\":{\"b\":[1,[2,{\"c\":3}]],\"d\":\"x\\\"}\"},\"e\":5,\"f\":[],\"g\":null}");
  f.r.ReadBeginObject();
  EXPECT_EQ(f.r.ReadName(), "a");
  f.r.SkipValue();
  EXPECT_EQ(f.r.ReadName(), "e");
  EXPECT_EQ(f.r.ReadInteger(), 5);
  // A pending name is skipped alone; its value stays.
  EXPECT_EQ(f.r.Peek(), k::jstoName);
  f.r.SkipValue();
  f.r.ReadBeginArray();
  f.r.ReadEndArray();
  EXPECT_EQ(f.r.ReadName(), "g");
  // IsNull looks without consuming, so SkipValue then drops the null.
  EXPECT_TRUE(f.r.IsNull());
  f.r.SkipValue();
  // A pending end is consumed with its scope.
  EXPECT_FALSE(f.r.HasNext());
  f.r.SkipValue();
  // Depth 0 shows the object's scope was popped.
  EXPECT_EQ(f.r.Depth(), 0);
  EXPECT_TRUE(f.r.Eof());
}

TEST(Reader, HasNext) {
  Fixture f("{\"a\":[1]}");
  f.r.ReadBeginObject();
  EXPECT_TRUE(f.r.HasNext());
  f.r.ReadName();
  f.r.ReadBeginArray();
  EXPECT_TRUE(f.r.HasNext());
  f.r.ReadInteger();
  // After the last element HasNext is false even though the array's end is still unread.
  EXPECT_FALSE(f.r.HasNext());
  f.r.ReadEndArray();
  EXPECT_FALSE(f.r.HasNext());
  f.r.ReadEndObject();
  EXPECT_FALSE(f.r.HasNext());  // the end of the document
  EXPECT_TRUE(f.r.Eof());
}

TEST(Reader, PeekName) {
  Fixture f("{\"$t\\u0079pe\":\"X\",\"b\":1}");
  f.r.ReadBeginObject();
  EXPECT_EQ(f.r.Peek(), k::jstoName);
  EXPECT_EQ(f.r.PeekName(), "$type");
  EXPECT_EQ(f.r.PeekName(), "$type");
  EXPECT_EQ(f.r.ReadName(), "$type");
  EXPECT_EQ(f.r.fDeferredName, "$type");
  // Once the name is read the next token is a value, so PeekName throws.
  EXPECT_THROW(f.r.PeekName(), KJSONReader::EInvalidStateException);
  EXPECT_EQ(f.r.ReadString(), "X");
  EXPECT_EQ(f.r.ReadName(), "b");
}

// A name that cannot be unescaped is consumed, but fDeferredName keeps the
// last good name instead of a half-decoded one (it feeds the object path).
TEST(Reader, BadNameKeepsTheLastName) {
  Fixture f("{\"x\":1,\"caf\xE9\\q\":{},\"\\u00\":2}");
  f.r.ReadBeginObject();
  EXPECT_EQ(f.r.ReadName(), "x");
  EXPECT_EQ(f.r.ReadInteger(), 1);
  // Position 5: c, a, f and the single byte \xE9 come before the backslash.
  EXPECT_EQ(MessageOf([&] { f.r.PeekName(); }), "Invalid code at position 5");
  EXPECT_EQ(MessageOf([&] { f.r.ReadName(); }), "Invalid code at position 5");
  EXPECT_EQ(f.r.fDeferredName, "x");
  // Skips the second name's value {} to reach the third name.
  f.r.SkipValue();
  EXPECT_EQ(MessageOf([&] { f.r.ReadName(); }), "Invalid code at position 1");
  EXPECT_EQ(f.r.fDeferredName, "x");
  EXPECT_EQ(f.r.ReadInteger(), 2);
  f.r.ReadEndObject();
  EXPECT_TRUE(f.r.Eof());
}

TEST(Reader, Paths) {
  Fixture f("{\"a\":{\"b\":{}},\"c\":{},\"d\":[{}]}");
  std::vector<std::string> seen;
  f.r.ReadBeginObject();
  // fFullName is the dotted path of the current object, starting from root.
  seen.push_back(f.r.fFullName);
  f.r.ReadName();
  f.r.ReadBeginObject();
  seen.push_back(f.r.fFullName);
  f.r.ReadName();
  f.r.ReadBeginObject();
  seen.push_back(f.r.fFullName);
  f.r.ReadEndObject();
  // Closing an object chops one segment off the path and clears the deferred name.
  EXPECT_EQ(f.r.fFullName, "root.a");
  EXPECT_EQ(f.r.fDeferredName, "");
  f.r.ReadEndObject();
  EXPECT_EQ(f.r.fFullName, "root");
  f.r.ReadName();
  f.r.ReadBeginObject();
  seen.push_back(f.r.fFullName);
  f.r.ReadEndObject();
  f.r.ReadName();
  f.r.ReadBeginArray();
  // The fields are set by hand so that the object inside the array takes its path segment from
  // fObjName.
  f.r.fDeferredName.clear();
  f.r.fObjName = "d.Item1";
  f.r.ReadBeginObject();
  seen.push_back(f.r.fFullName);
  EXPECT_EQ(seen,
            (std::vector<std::string>{"root", "root.a", "root.a.b", "root.c", "root.d.Item1"}));
}

TEST(Reader, ChopName) {
  Fixture f("{}");
  for (const auto& [in, out] :
       std::vector<std::pair<std::string, std::string>>{{"root.a.b", "root.a"},
                                                        {"root.a", "root"},
                                                        {"root", "root"},
                                                        {"", "root"},
                                                        {"root.Items.Item3", "root.Items"}})
    EXPECT_EQ(f.r.ChopName(in), out) << in;
}

TEST(Reader, CopiesFromTheStreamPosition) {
  rtl::TStringStream s("xx[1]");
  // The reader starts at the stream's current position, so the xx before it is never read.
  s.SetPosition(2);
  KJSONReader r(&s);
  r.ReadBeginArray();
  EXPECT_EQ(r.ReadInteger(), 1);
  r.ReadEndArray();
  EXPECT_TRUE(r.Eof());
}

// A stream that hands out text in small pieces and announces a size of its
// own choosing (negative: it has none and says so).
class TPiecesStream : public rtl::TStream {
 public:
  TPiecesStream(std::string text, int64_t announced)
      : fText(std::move(text)), fAnnounced(announced) {}
  int64_t Read(void* Buffer, int64_t Count) override {
    // Hands out at most 1000 bytes per call, so a reader must keep reading until it gets 0 at the
    // end.
    const int64_t n = std::min<int64_t>({Count, 1000, static_cast<int64_t>(fText.size()) - fPos});
    std::memcpy(Buffer, fText.data() + fPos, static_cast<size_t>(n));
    fPos += n;
    return n;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  // The origin is ignored: every seek sets the position to Offset.
  int64_t Seek(int64_t Offset, rtl::TSeekOrigin) override { return fPos = Offset; }
  int64_t Position() const override { return fPos; }
  int64_t Size() const override {
    // A negative announced size stands for a stream that cannot tell its size.
    if (fAnnounced < 0) throw rtl::ENotSupportedException("no size");
    return fAnnounced;
  }

 private:
  std::string fText;
  int64_t fAnnounced;
  int64_t fPos = 0;
};

// The whole text, from wherever it comes, and the source left at its end.
TEST(Reader, ReadsEveryKindOfSource) {
  // Longer than one read chunk, so that a buffer grown while reading shows.
  std::string text = "[";
  // 150000 strings of 3 bytes with 149999 commas between: 1 + 3 + 149999*4 + 1 = 600004 bytes.
  for (int i = 0; i < 150000; ++i) text += i ? ",\"x\"" : "\"x\"";
  text += "]";
  // The process id keeps concurrent runs from sharing one file.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("k_json_reader_" + std::to_string(getpid()));
  {
    // The writing stream is destroyed at the end of its scope, before any case opens the file to
    // read.
    rtl::TFileStream out(file.string(), rtl::fmCreate);
    out.WriteBuffer(text);
  }
  const int64_t n = static_cast<int64_t>(text.size());
  // Sizes that are exact, too small, zero, absent or too large must not change what the reader
  // gets.
  struct TCase {
    const char* name;
    std::function<std::unique_ptr<rtl::TStream>()> make;
  } cases[] = {
      {"memory", [&] { return std::make_unique<rtl::TStringStream>(text); }},
      {"file", [&] { return std::make_unique<rtl::TFileStream>(file.string(), rtl::fmOpenRead); }},
      {"exact size", [&] { return std::make_unique<TPiecesStream>(text, n); }},
      {"announces less", [&] { return std::make_unique<TPiecesStream>(text, 3); }},
      {"announces nothing", [&] { return std::make_unique<TPiecesStream>(text, 0); }},
      {"has no size", [&] { return std::make_unique<TPiecesStream>(text, -1); }},
      {"announces more", [&] { return std::make_unique<TPiecesStream>(text, 4 * n); }},
  };
  for (const TCase& c : cases) {
    const std::unique_ptr<rtl::TStream> s = c.make();
    KJSONReader r(s.get());
    // Position equals the text length right after construction, so the reader has drained its
    // source before the first token is asked for.
    EXPECT_EQ(s->Position(), n) << c.name;
    int count = 0;
    r.ReadBeginArray();
    while (r.HasNext()) count += r.ReadString() == "x";
    r.ReadEndArray();
    EXPECT_TRUE(r.Eof()) << c.name;
    EXPECT_EQ(count, 150000) << c.name;
  }
  std::filesystem::remove(file);
}

TEST(Reader, ErrorPosition) {
  Fixture f("{\"a\":1 \"b\"}");
  f.r.ReadBeginObject();
  f.r.ReadName();
  f.r.ReadInteger();
  // The quote of "b" follows 1 without a comma, which ends the object wrongly.
  EXPECT_THROW(f.r.Peek(), KJSONReader::EUnterminatedObject);
  // Position 7 is the zero-based offset of that quote: { " a " : 1 and the space take offsets 0 to
  // 6.
  EXPECT_EQ(f.r.Position(), 7);
}

}  // namespace
