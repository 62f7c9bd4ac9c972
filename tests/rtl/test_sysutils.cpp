// Number and string conversions, comparison, case mapping and trimming.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "rtl/sysutils.h"
#include "test_util.h"

using namespace rtl;
using testutil::ConvertErrorOf;

namespace {

// Restores the process-wide settings that a test changes.
class ProcessSettings : public ::testing::Test {
 protected:
  // SetUp copies the settings object that FormatSettings() returns by reference, and TearDown
  // assigns the copy back through the same reference. Anything a TEST_F body writes through
  // FormatSettings() is therefore undone before the next test runs.
  void SetUp() override { saved_ = FormatSettings(); }
  void TearDown() override { FormatSettings() = saved_; }
  // A whole TFormatSettings value, so one assignment in TearDown restores every field at once.
  TFormatSettings saved_;
};

}  // namespace

// The int64 minimum has no positive int64 counterpart, so it is checked on its own beside the
// maximum.
TEST(IntText, IntToStrAndHex) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(-1), "-1");
  EXPECT_EQ(IntToStr(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(IntToStr(std::numeric_limits<int64_t>::max()), "9223372036854775807");
  // IntToHex treats the width as a minimum: 255 with width 4 is padded to "00FF", while 0xDEADBEEF
  // with width 2 keeps all eight digits. Digits are upper case, and zero with width 0 still prints
  // one digit.
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  EXPECT_EQ(IntToHex(0, 0), "0");
  EXPECT_EQ(IntToHex(0xDEADBEEF, 2), "DEADBEEF");
  // ~0ull has all 64 bits set and comes out as sixteen F's, so the argument is formatted as an
  // unsigned 64-bit pattern and not as -1.
  EXPECT_EQ(IntToHex(~0ull, 1), "FFFFFFFFFFFFFFFF");
}

// Each row must pass both StrToInt and TryStrToInt. The accepted forms are leading blanks, an
// explicit sign, a '$', "0x" or bare 'x' hex prefix with the sign placed before the prefix,
// leading zeros, and both int32 limits.
TEST(IntText, StrToIntAcceptsThePlatformForms) {
  const struct {
    const char* text;
    int32_t value;
  } rows[] = {{"0", 0},
              {"-12", -12},
              {"+7", 7},
              {"  42", 42},
              {"$FF", 255},
              {"0x1f", 31},
              {"-$10", -16},
              {"x10", 16},
              {"2147483647", 2147483647},
              {"-2147483648", INT32_MIN},
              {"007", 7}};
  for (const auto& r : rows) {
    EXPECT_EQ(StrToInt(r.text), r.value) << r.text;
    int32_t v = 0;
    EXPECT_TRUE(TryStrToInt(r.text, v)) << r.text;
  }
}

// Each text must make StrToInt fail with the input quoted in single quotes, as in "'12a' is not a
// valid integer value". TryStrToInt must return false and StrToIntDef must return its default.
// Leading blanks are accepted but a trailing blank is not. Values one past either int32 limit fail
// rather than wrap, as do a bare hex prefix, a doubled sign, decimal or exponent forms, and a
// non-ASCII character.
TEST(IntText, StrToIntRejectsWithThePlatformMessage) {
  for (const char* text :
       {"", " ", "12a", "2147483648", "-2147483649", "1.5", "42 ", "$", "0x", "--1", "1e3", "٣"}) {
    EXPECT_EQ(ConvertErrorOf([&] { StrToInt(text); }),
              "'" + std::string(text) + "' is not a valid integer value");
    int32_t v = 99;
    EXPECT_FALSE(TryStrToInt(text, v)) << text;
    EXPECT_EQ(StrToIntDef(text, -3), -3) << text;
  }
}

// The 64-bit parser accepts the full int64 range, including '$' hex up to 7FFFFFFFFFFFFFFF. One
// past the maximum and a 23-digit value both fail, and the error wording is the same as
// StrToInt's.
TEST(IntText, Int64Range) {
  EXPECT_EQ(StrToInt64("9223372036854775807"), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(StrToInt64("-9223372036854775808"), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(StrToInt64("$7FFFFFFFFFFFFFFF"), std::numeric_limits<int64_t>::max());
  int64_t v;
  EXPECT_FALSE(TryStrToInt64("9223372036854775808", v));
  EXPECT_FALSE(TryStrToInt64("99999999999999999999999", v));
  EXPECT_EQ(ConvertErrorOf([] { StrToInt64("x"); }), "'x' is not a valid integer value");
}

// FloatToStr prints the fewest digits that still read back to the same double. For example, 0.1 +
// 0.2 needs 17 significant digits and 1/3 needs 16. A 15-digit integer stays plain while 1e15
// switches to "1E15". 1e-5 stays plain but 1.5e-7 gets an exponent with no plus sign and no
// padding. The rows include the smallest subnormal and the largest finite double. NaN and the
// infinities print as NAN, INF and -INF.
TEST(FloatText, FloatToStrIsShortestRoundTrip) {
  const struct {
    double v;
    const char* text;
  } rows[] = {{0.0, "0"},
              {1.0, "1"},
              {-2.5, "-2.5"},
              {0.1, "0.1"},
              {0.1 + 0.2, "0.30000000000000004"},
              {1.0 / 3, "0.3333333333333333"},
              {123456789012345.0, "123456789012345"},
              {1e15, "1E15"},
              {1e-5, "0.00001"},
              {1.5e-7, "1.5E-7"},
              {-1e20, "-1E20"},
              {5e-324, "5E-324"},
              {1.7976931348623157e308, "1.7976931348623157E308"},
              {std::numeric_limits<double>::quiet_NaN(), "NAN"},
              {std::numeric_limits<double>::infinity(), "INF"},
              {-std::numeric_limits<double>::infinity(), "-INF"}};
  for (const auto& r : rows) EXPECT_EQ(FloatToStr(r.v), r.text);
}

// Each random 64-bit pattern is copied into a double with memcpy and skipped if it is NaN or
// infinite. The test then requires StrToFloat(FloatToStr(v)) to reproduce the exact bits.
TEST(FloatText, FloatToStrReadsBackBitForBit) {
  // A fixed seed makes the 20000 samples, and so any failure, reproducible.
  std::mt19937_64 rng(12345);
  for (int i = 0; i < 20000; ++i) {
    uint64_t bits = rng();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (!std::isfinite(v)) continue;
    const std::string text = FloatToStr(v);
    const double back = StrToFloat(text);
    // The zero clause lets a negative zero that reads back as positive zero pass. ASSERT stops at
    // the first mismatch and prints the offending text.
    ASSERT_EQ(std::memcmp(&v, &back, sizeof v) == 0 || (v == 0 && back == 0), true) << text;
  }
}

// Precision 15 rounds to fifteen significant digits and drops trailing zeros, so 0.1 + 0.2 prints
// as "0.3" and 1/3 shows fifteen 3s. 1e14 has 15 digits and stays plain, while 1e15 takes exponent
// form. 999999999999999.9 rounds up to 1e15 and so prints "1E15" too. Negative zero prints "0".
TEST(FloatText, GeneralFifteenDigits) {
  const struct {
    double v;
    const char* text;
  } rows[] = {{0.1 + 0.2, "0.3"},
              {1.0 / 3, "0.333333333333333"},
              {100, "100"},
              {123.456, "123.456"},
              {1e14, "100000000000000"},
              {1e15, "1E15"},
              {1e20, "1E20"},
              {1.5e-10, "1.5E-10"},
              {1e-5, "0.00001"},
              {1.25e-6, "1.25E-6"},
              {-0.0, "0"},
              {999999999999999.9, "1E15"}};
  for (const auto& r : rows) EXPECT_EQ(FloatToStrF(r.v, ffGeneral, 15, 0), r.text) << r.v;
}

TEST(FloatText, ExponentFixedNumberCurrency) {
  // In ffExponent the precision counts mantissa digits: 15 gives "1." plus 14 zeros. The digits
  // argument is the minimum exponent width: 2 pads to "E+03" and 0 leaves "E+3". Unlike
  // FloatToStr, a positive exponent gets a '+'.
  EXPECT_EQ(FloatToStrF(1000, ffExponent, 15, 0), "1.00000000000000E+3");
  EXPECT_EQ(FloatToStrF(1000, ffExponent, 4, 2), "1.000E+03");
  EXPECT_EQ(FloatToStrF(-0.00123, ffExponent, 3, 0), "-1.23E-3");
  // The doubles nearest 2.675 and 1.005 lie just below the midpoint, yet both round up. The result
  // therefore follows the 15-digit decimal form rather than the exact binary value.
  EXPECT_EQ(FloatToStrF(2.675, ffFixed, 15, 2), "2.68");
  EXPECT_EQ(FloatToStrF(1.005, ffFixed, 15, 2), "1.01");
  // Halves round away from zero in both directions here, unlike Variant AsInteger, which rounds
  // half to even.
  EXPECT_EQ(FloatToStrF(2.5, ffFixed, 15, 0), "3");
  EXPECT_EQ(FloatToStrF(-2.5, ffFixed, 15, 0), "-3");
  // A negative value that rounds to zero loses its sign.
  EXPECT_EQ(FloatToStrF(-0.001, ffFixed, 15, 2), "0.00");
  EXPECT_EQ(FloatToStrF(3, ffFixed, 15, 3), "3.000");
  EXPECT_EQ(FloatToStrF(0.000123, ffFixed, 15, 4), "0.0001");
  // 1e16 needs more than the 15-digit precision, so ffFixed falls back to exponent notation.
  EXPECT_EQ(FloatToStrF(1e16, ffFixed, 15, 2), "1.00000000000000E+16");
  // ffNumber groups integer digits in threes. 999.999 rounds up into a new group, giving
  // "1,000.00", and 123 has no separator.
  EXPECT_EQ(FloatToStrF(1234567.891, ffNumber, 15, 2), "1,234,567.89");
  EXPECT_EQ(FloatToStrF(-1234.5, ffNumber, 15, 0), "-1,235");
  EXPECT_EQ(FloatToStrF(999.999, ffNumber, 15, 2), "1,000.00");
  EXPECT_EQ(FloatToStrF(123, ffNumber, 15, 0), "123");
  // Under the default settings, currency takes a leading '$' and negatives are wrapped in
  // parentheses instead of a minus.
  EXPECT_EQ(FloatToStrF(1234.5, ffCurrency, 15, 2), "$1,234.50");
  EXPECT_EQ(FloatToStrF(-1234.5, ffCurrency, 15, 2), "($1,234.50)");
}

// In a picture, '0' forces a digit, '#' shows a digit only when needed, and ',' turns on grouping.
// "E+" always shows the exponent sign while "E-" shows only a minus, and "00" after the E pads the
// exponent to two digits, as in 1.23E+04. ';' separates positive, negative and zero sections, and
// the negative section "(#.##)" supplies its own brackets with no minus. Single- or double-quoted
// text is copied literally. An empty picture prints the value plainly.
TEST(FloatText, FormatFloatPictures) {
  const struct {
    const char* pic;
    double v;
    const char* text;
  } rows[] = {{"#,##0.00", 1234567.891, "1,234,567.89"},
              {"0.###", 1.5, "1.5"},
              {"0.###", 2, "2"},
              {"000", 7, "007"},
              {"0.00", 0, "0.00"},
              {"0.00", -1.005, "-1.01"},
              {"0.00E+00", 12345, "1.23E+04"},
              {"0.0E-0", 0.000123, "1.2E-4"},
              {"#.##;(#.##)", -3.14159, "(3.14)"},
              {"0.0;-0.0;'zero'", 0, "zero"},
              {"'$'0.00", 3.5, "$3.50"},
              {"0 \"units\"", 12, "12 units"},
              {"", 0.25, "0.25"}};
  for (const auto& r : rows) EXPECT_EQ(FormatFloat(r.pic, r.v), r.text) << r.pic;
}

// StrToFloat accepts surrounding blanks, a missing integer or fraction part, an explicit exponent
// sign and leading zeros. An underflowing "1e-400" yields 0, while an overflowing "1e400" is
// rejected in the next test. INF and NAN match in any case.
TEST(FloatText, StrToFloatForms) {
  const struct {
    const char* text;
    double v;
  } rows[] = {{"1.5", 1.5},   {" -2.5e3 ", -2500}, {".5", 0.5}, {"1.", 1},
              {"+7E+2", 700}, {"1e-400", 0},       {"0", 0},    {"00012.50", 12.5}};
  for (const auto& r : rows) EXPECT_EQ(StrToFloat(r.text), r.v) << r.text;
  EXPECT_TRUE(std::isinf(StrToFloat("INF")));
  EXPECT_TRUE(std::isnan(StrToFloat("nan")));
  EXPECT_EQ(StrToFloat("-inf"), -std::numeric_limits<double>::infinity());
}

// Each text fails with the input quoted in the floating-point message, and TryStrToFloat returns
// false. The cases are a comma under the default '.' separator, an exponent or mantissa with no
// digits, trailing junk, an inner blank, hex, and a doubled point.
TEST(FloatText, StrToFloatRejectsWithThePlatformMessage) {
  for (const char* text :
       {"", "  ", "1,5", "1e", "e5", "1.5x", "1e400", ".", "-", "1 000", "0x10", "1..2"}) {
    EXPECT_EQ(ConvertErrorOf([&] { StrToFloat(text); }),
              "'" + std::string(text) + "' is not a valid floating point value");
    double v;
    EXPECT_FALSE(TryStrToFloat(text, v)) << text;
  }
  // The float overload range-checks against float: 1e39 is above the largest float (about 3.4e38),
  // so it fails even though it fits a double.
  float f;
  EXPECT_FALSE(TryStrToFloat("1e39", f));
  EXPECT_TRUE(TryStrToFloat("0.5", f));
  EXPECT_EQ(f, 0.5f);
}

TEST(FloatText, ExplicitDecimalComma) {
  // Create builds a separate settings value that is passed explicitly; the process-wide settings
  // stay untouched.
  const TFormatSettings de = TFormatSettings::Create("de-DE");
  EXPECT_EQ(de.DecimalSeparator, ',');
  EXPECT_EQ(StrToFloat("1,5", de), 1.5);
  double v;
  // Under a comma locale, '.' is not accepted as an alternative decimal mark.
  EXPECT_FALSE(TryStrToFloat("1.5", v, de));
  EXPECT_EQ(FloatToStr(1.5, de), "1,5");
  EXPECT_EQ(FloatToStr(1.5e-7, de), "1,5E-7");
  EXPECT_EQ(FloatToStrF(1234567.891, ffNumber, 15, 2, de), "1.234.567,89");
  // For this locale, currency goes after the amount with a space and the euro sign, and a negative
  // value takes a leading minus rather than parentheses.
  EXPECT_EQ(FloatToStrF(-1234.5, ffCurrency, 15, 2, de), "-1.234,50 \u20AC");
  EXPECT_EQ(FormatFloat("#,##0.00", 1234.5, de), "1.234,50");
}

TEST_F(ProcessSettings, ProcessWideSeparatorsApply) {
  // These writes change the defaults that every overload without a settings argument reads. After
  // the switch, '.' input is rejected.
  FormatSettings().DecimalSeparator = ',';
  FormatSettings().ThousandSeparator = '.';
  EXPECT_EQ(FloatToStr(0.25), "0,25");
  EXPECT_EQ(StrToFloat("0,25"), 0.25);
  EXPECT_EQ(FloatToStrF(1234.5, ffNumber, 15, 1), "1.234,5");
  EXPECT_EQ(ConvertErrorOf([] { StrToFloat("0.25"); }),
            "'0.25' is not a valid floating point value");
}

TEST(FormatSettingsData, LocalesAndInvariant) {
  // Month and day name arrays are indexed from 0, with January and Sunday first.
  const TFormatSettings us = TFormatSettings::Create("en-US");
  EXPECT_EQ(us.ShortDateFormat, "M/d/yyyy");
  EXPECT_EQ(us.LongTimeFormat, "h:mm:ss AMPM");
  EXPECT_EQ(us.ListSeparator, ',');
  EXPECT_EQ(us.LongMonthNames[0], "January");
  EXPECT_EQ(us.ShortDayNames[0], "Sun");
  // An unknown locale name falls back to the en-US values. Name matching ignores case and accepts
  // '_' in place of '-'.
  const TFormatSettings unknown = TFormatSettings::Create("xx-YY");
  EXPECT_EQ(unknown.ShortDateFormat, us.ShortDateFormat);
  EXPECT_EQ(unknown.DecimalSeparator, '.');
  EXPECT_EQ(TFormatSettings::Create("en-us").ShortDateFormat, "M/d/yyyy");
  EXPECT_EQ(TFormatSettings::Create("de_DE").DecimalSeparator, ',');
  // The invariant settings differ from en-US in their zero-padded month and day and their 24-hour
  // time.
  const TFormatSettings inv = TFormatSettings::Invariant();
  EXPECT_EQ(inv.DecimalSeparator, '.');
  EXPECT_EQ(inv.ShortDateFormat, "MM/dd/yyyy");
  EXPECT_EQ(inv.LongTimeFormat, "HH:mm:ss");
}

// SameText and CompareText fold only ASCII letters, so the two accented forms differ, while the
// Ansi variant folds them as well. CompareStr and SameStr are case-sensitive.
TEST(Compare, TextIgnoresAsciiCaseOnly) {
  EXPECT_TRUE(SameText("Hello", "hELLO"));
  EXPECT_FALSE(SameText("Hello", "Hell"));
  EXPECT_FALSE(SameText("\u00E4", "\u00C4"));
  EXPECT_TRUE(AnsiSameText("\u00E4bc", "\u00C4BC"));
  // Folding to upper case puts 'a' at 0x41, below '_' at 0x5F. Folding to lower case would put it
  // at 0x61, above '_'.
  EXPECT_LT(CompareText("abc", "ABD"), 0);
  EXPECT_GT(CompareText("abcd", "ABC"), 0);
  EXPECT_EQ(CompareText("", ""), 0);
  EXPECT_LT(CompareText("a", "_"), 0);  // letters fold to upper case
  // CompareStr orders raw values, so 'B' (0x42) comes before 'a' (0x61), and a non-ASCII letter
  // sorts after 'z'.
  EXPECT_LT(CompareStr("B", "a"), 0);
  EXPECT_GT(CompareStr("\u00E9", "z"), 0);
  EXPECT_FALSE(SameStr("a", "A"));
  // UTF-16 order: a supplementary character sorts before U+E000..U+FFFF.
  EXPECT_LT(CompareStr("\U0001F600", "\uFF21"), 0);
  EXPECT_GT(CompareStr("x\uE000", "x\U00010000"), 0);
  EXPECT_LT(CompareStr("\U00010000", "\U00010001"), 0);
  EXPECT_LT(CompareStr("\u00E9", "\u00EA"), 0);
  EXPECT_LT(CompareText("\U0001F600", "\uFF21"), 0);
  // A proper prefix sorts first.
  EXPECT_LT(CompareStr("ab", "abc"), 0);
  // Broken UTF-8 still orders strictly and consistently (sorting relies on it):
  // every pair is antisymmetric, equal only when the bytes are, and every
  // triple transitive, for both comparisons.
  const std::vector<std::string> broken = {"\xC3\xA9\x80",
                                           "\xC3\xA9\x81",
                                           "\x80\x80\x80\x80",
                                           "\x80\x80\x80\x81",
                                           "\xEF\xBF\xBD",
                                           "\xFF",
                                           "\xF0\x9F\x98\x80",
                                           "\xF0\x9F\x98",
                                           "a\xE2"
                                           "b",
                                           "a\xE2\x82",
                                           "A\xE2"
                                           "b",
                                           "\xED\xA0\x80",
                                           "\xEE\x80\x80",
                                           "\xC3",
                                           "\xC3\xA9",
                                           ""};
  // The broken list has 16 strings, so each comparison is checked over 256 pairs and 4096 triples.
  // The list holds a genuine U+FFFD beside invalid bytes, so ordering cannot rest on decoded
  // values alone. The literals split as "a\xE2" "b" stop the hex escape from swallowing the 'b'.
  for (auto cmp : {&CompareStr, &CompareText}) {
    for (const auto& x : broken)
      for (const auto& y : broken) {
        const int xy = cmp(x, y), yx = cmp(y, x);
        // Antisymmetry: x sorts below y exactly when y sorts above x.
        EXPECT_EQ(xy<0, yx> 0) << x << " / " << y;
        if (cmp == &CompareStr) {
          // Only CompareStr must return zero exactly for equal bytes. CompareText may equate
          // "a\xE2" "b" with "A\xE2" "b".
          EXPECT_EQ(xy == 0, x == y) << x << " / " << y;
        }
        for (const auto& z : broken) {
          // Transitivity: whenever x < y and y < z, x < z must hold too.
          if (xy < 0 && cmp(y, z) < 0) {
            EXPECT_LT(cmp(x, z), 0) << x << " / " << y << " / " << z;
          }
        }
      }
  }
  // The Text forms ignore ASCII case and the Str forms do not. Starts and Ends take the piece
  // first and the text second, while Contains takes the text first.
  EXPECT_TRUE(StartsText("HE", "hello"));
  EXPECT_TRUE(EndsText("LO", "hello"));
  EXPECT_TRUE(ContainsText("hello", "ELL"));
  EXPECT_FALSE(StartsStr("HE", "hello"));
  EXPECT_TRUE(EndsStr("lo", "hello"));
  // A piece longer than the text never matches.
  EXPECT_FALSE(EndsText("xhello", "hello"));
}

// Letters beyond ASCII in Latin, Greek and Cyrillic are mapped, while digits, punctuation and a
// supplementary-plane character pass through unchanged. The Ascii variants change only A-Z and
// a-z.
TEST(CaseMapping, UnicodeAndAscii) {
  const struct {
    const char* in;
    const char* upper;
    const char* lower;
  } rows[] = {{"h\u00E9llo W\u00F6rld", "H\u00C9LLO W\u00D6RLD", "h\u00E9llo w\u00F6rld"},
              {"\u0391\u03B2\u0393", "\u0391\u0392\u0393", "\u03B1\u03B2\u03B3"},
              {"\u0436\u0416", "\u0416\u0416", "\u0436\u0436"},
              {"abc123!", "ABC123!", "abc123!"},
              {"\U0001D400", "\U0001D400", "\U0001D400"},
              {"", "", ""}};
  for (const auto& r : rows) {
    EXPECT_EQ(UpperCase(r.in), r.upper) << r.in;
    EXPECT_EQ(LowerCase(r.in), r.lower) << r.in;
  }
  EXPECT_EQ(AsciiUpperCase("h\u00E9llo"), "H\u00E9LLO");
  EXPECT_EQ(AsciiLowerCase("H\u00C9LLO"), "h\u00C9llo");
  // Invalid bytes come out as U+FFFD, never read past the end.
  EXPECT_EQ(LowerCase("A\xFF"), "a\xEF\xBF\xBD");
  // A truncated two-byte sequence yields one U+FFFD per byte.
  EXPECT_EQ(UpperCase("\xE2\x82"), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

// Trim removes control characters as well as blanks from both ends, as the tab, CR/LF and \x01
// cases show. Interior blanks stay, and an all-blank string becomes empty. U+00A0 is not treated
// as a blank.
TEST(Trimming, DropsControlAndBlank) {
  EXPECT_EQ(Trim(" \t x y \r\n"), "x y");
  EXPECT_EQ(TrimLeft(" \t x "), "x ");
  EXPECT_EQ(TrimRight(" x \x01"), " x");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim("\u00A0x"), "\u00A0x");
}

TEST(Replace, Flags) {
  // With flags 0 only the first match is replaced.
  EXPECT_EQ(StringReplace("a-b-c", "-", "+", 0), "a+b-c");
  EXPECT_EQ(StringReplace("a-b-c", "-", "+", rfReplaceAll), "a+b+c");
  // rfIgnoreCase lets "HELLO" match both spellings; without it nothing matches.
  EXPECT_EQ(StringReplace("Hello hello", "HELLO", "bye", rfReplaceAll | rfIgnoreCase), "bye bye");
  EXPECT_EQ(StringReplace("Hello hello", "HELLO", "bye", rfReplaceAll), "Hello hello");
  // Inserted text is not searched again, so replacing each 'a' with "aa" gives six characters
  // rather than growing without end.
  EXPECT_EQ(StringReplace("aaa", "a", "aa", rfReplaceAll), "aaaaaa");
  // An empty pattern leaves the text unchanged.
  EXPECT_EQ(StringReplace("abc", "", "x", rfReplaceAll), "abc");
}

TEST(Quoting, QuotedAndDequoted) {
  // Embedded quote characters are doubled and the whole text is wrapped.
  EXPECT_EQ(QuotedStr("it's"), "'it''s'");
  EXPECT_EQ(AnsiQuotedStr("say \"hi\"", '"'), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(AnsiDequotedStr("'it''s'", '\''), "it's");
  // Dequoting returns the input unchanged when it does not start with the quote character or has
  // no closing quote. "''" dequotes to empty.
  EXPECT_EQ(AnsiDequotedStr("abc", '\''), "abc");
  EXPECT_EQ(AnsiDequotedStr("'open", '\''), "'open");
  EXPECT_EQ(AnsiDequotedStr("''", '\''), "");
}

TEST(BoolText, Both) {
  // Without the second argument, BoolToStr gives the numeric form, where true is "-1". With it
  // set, BoolToStr gives "True".
  EXPECT_EQ(BoolToStr(true, true), "True");
  EXPECT_EQ(BoolToStr(false), "0");
  EXPECT_EQ(BoolToStr(true), "-1");
  EXPECT_TRUE(StrToBool("true"));
  EXPECT_FALSE(StrToBool("0"));
  // Text that is neither a recognized word nor a number throws EConvertError.
  EXPECT_THROW(StrToBool("maybe"), EConvertError);
}
