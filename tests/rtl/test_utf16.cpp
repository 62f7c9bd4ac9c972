// UTF-8 / UTF-16 helpers.
#include <gtest/gtest.h>

#include "rtl/utf16.h"

using namespace rtl;

TEST(Utf16, ConvertsBothWays) {
  // é takes two bytes, € three and U+1F600 four. The emoji needs a surrogate pair, so there are 5
  // UTF-16 units but 4 code points.
  const std::string s = "a\u00E9\u20AC\U0001F600";
  const std::u16string u = Utf8ToUtf16(s);
  EXPECT_EQ(u, u"a\u00E9\u20AC\U0001F600");
  EXPECT_EQ(u.size(), 5u);
  EXPECT_EQ(Utf16Length(s), 5u);
  EXPECT_EQ(Utf16ToUtf8(u), s);
  EXPECT_EQ(Utf32ToUtf8(Utf8ToUtf32(s)), s);
  EXPECT_EQ(Utf8ToUtf32(s).size(), 4u);
}

TEST(Utf16, Surrogates) {
  EXPECT_TRUE(IsHighSurrogate(0xD83D));
  EXPECT_FALSE(IsHighSurrogate(0xDE00));
  EXPECT_TRUE(IsLowSurrogate(0xDE00));
  EXPECT_TRUE(IsSurrogate(0xDFFF));
  EXPECT_FALSE(IsSurrogate(0xE000));
  EXPECT_TRUE(IsSurrogatePair(0xD83D, 0xDE00));
  EXPECT_FALSE(IsSurrogatePair(0xDE00, 0xD83D));
  // For U+10000 and above, subtract 0x10000, then add the top ten bits to 0xD800 and the low ten
  // to 0xDC00. U+10000 gives D800/DC00 and U+10FFFF gives DBFF/DFFF.
  EXPECT_EQ(SurrogatePairToCodePoint(0xD83D, 0xDE00), U'\U0001F600');
  EXPECT_EQ(HighSurrogateOf(0x10FFFF), 0xDBFF);
  EXPECT_EQ(LowSurrogateOf(0x10FFFF), 0xDFFF);
  EXPECT_EQ(HighSurrogateOf(0x10000), 0xD800);
  EXPECT_EQ(LowSurrogateOf(0x10000), 0xDC00);
}

TEST(Utf16, LoneSurrogatesBecomeReplacement) {
  const std::u16string rows[] = {u"\xD800", u"x\xDC00y", std::u16string(u"\xDE00\xD83D", 2)};
  const char* want[] = {"\xEF\xBF\xBD", "x\xEF\xBF\xBDy", "\xEF\xBF\xBD\xEF\xBF\xBD"};
  // Each unpaired surrogate, including a low unit placed before a high one, becomes one U+FFFD.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(Utf16ToUtf8(rows[i]), want[i]) << i;
}

TEST(Utf16, InvalidUtf8DecodesSafely) {
  // Each byte of a rejected sequence becomes its own U+FFFD, so an overlong two-byte form yields
  // two. After a bad continuation, decoding resumes at that byte, which is why "(" survives.
  // SanitizeUtf8 and the UTF-16 round trip must agree.
  const std::string R = "\xEF\xBF\xBD";
  const struct {
    std::string in;
    std::string out;
  } rows[] = {
      {"\xC0\xAF", R + R},                  // overlong
      {"\xE0\x80\x80", R + R + R},          // overlong three-byte
      {"\xED\xA0\x80", R + R + R},          // encoded surrogate
      {"\xF4\x90\x80\x80", R + R + R + R},  // beyond U+10FFFF
      {"a\xE2\x82", "a" + R + R},           // truncated at the end
      {"\xF0\x9F\x98", R + R + R},          // truncated four-byte
      {"\x80x", R + "x"},                   // stray continuation
      {"\xE2\x28\xA1", R + "(" + R},        // bad continuation
      {"\xFF\xFE", R + R},
      {"\xEF\xBF\xBD", R},  // a genuine U+FFFD stays
  };
  for (const auto& r : rows) {
    EXPECT_EQ(SanitizeUtf8(r.in), r.out);
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(r.in)), r.out);
  }
  EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));
  EXPECT_FALSE(IsValidUtf8("a\xE2\x82"));
  EXPECT_TRUE(IsValidUtf8("\xEF\xBF\xBD\u00E9"));
  EXPECT_TRUE(IsValidUtf8(""));
  // A decode at the very end never reads beyond the view.
  const std::string buf = "\xF0\x9F\x98\x80";
  size_t i = 0;
  // A four-byte sequence cut to three bytes decodes as U+FFFD and advances i by a single byte.
  EXPECT_EQ(DecodeUtf8(std::string_view(buf).substr(0, 3), i), kReplacementChar);
  EXPECT_EQ(i, 1u);
}

TEST(Utf16, IndexToByteOffset) {
  const std::string s = "a\U0001F600b\u00E9";
  // The index counts UTF-16 units. Index 2 falls inside the emoji's pair and maps back to the
  // pair's first byte, and an index past the end clamps to the string size.
  EXPECT_EQ(Utf16IndexToByteOffset(s, 0), 0u);
  EXPECT_EQ(Utf16IndexToByteOffset(s, 1), 1u);
  EXPECT_EQ(Utf16IndexToByteOffset(s, 2), 1u);  // inside the pair
  EXPECT_EQ(Utf16IndexToByteOffset(s, 3), 5u);
  EXPECT_EQ(Utf16IndexToByteOffset(s, 4), 6u);
  EXPECT_EQ(Utf16IndexToByteOffset(s, 99), s.size());
}

TEST(Utf16, AppendRejectsNonScalarValues) {
  // Surrogates and values above U+10FFFF are not scalar values and encode as U+FFFD.
  EXPECT_EQ(CodePointToUtf8(0xD800), "\xEF\xBF\xBD");
  EXPECT_EQ(CodePointToUtf8(0x110000), "\xEF\xBF\xBD");
  EXPECT_EQ(CodePointToUtf8(0x7F), "\x7F");
  EXPECT_EQ(CodePointToUtf8(0x10FFFF), "\xF4\x8F\xBF\xBF");
}
