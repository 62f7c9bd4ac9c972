/*
 * Tests the pack helpers for hex text and markup escapes. BytesToHex and HexToBytes convert byte
 * vectors, StreamToHex and HexToStream do the same for streams, and EscapeMarkup with
 * UnescapeMarkup handle markup characters. Hex output is upper case with two digits per byte;
 * input of either case is accepted, and malformed text raises EConvertError.
 */
#include <gtest/gtest.h>

#include "pack/utils.h"
#include "rtl/stream.h"

namespace {

TEST(PackHex, BytesToHexIsUpperCaseTwoDigitsPerByte) {
  const rtl::TBytes bytes{0x00, 0x0F, 0xA0, 0xFF, 0x7E};
  EXPECT_EQ(pack::BytesToHex(bytes), "000FA0FF7E");
  EXPECT_EQ(pack::BytesToHex(rtl::TBytes{}), "");
}

TEST(PackHex, HexToBytesAcceptsEitherCaseAndRoundTrips) {
  rtl::TBytes all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  // Every byte value 0 to 255 survives the trip to hex and back.
  EXPECT_EQ(pack::HexToBytes(pack::BytesToHex(all)), all);
  EXPECT_EQ(pack::HexToBytes("aBcD"), (rtl::TBytes{0xAB, 0xCD}));
}

TEST(PackHex, HexToBytesRejectsBadText) {
  // Bad inputs: odd lengths ("0", "ABC"), non-hex characters, and spaces anywhere.
  for (const char* bad : {"0", "ABC", "0G", "  ", "12 4", "zz"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(pack::HexToBytes(bad), rtl::EConvertError);
  }
}

TEST(PackHex, StreamRoundTripWritesNothingOnError) {
  rtl::TMemoryStream src;
  // The length 8 is passed explicitly: three raw bytes, one of them 0xFE, plus the five letters of
  // "hello".
  src.WriteBuffer(std::string_view("\x01\x02\xFEhello", 8));
  // The write left the position at the end, yet the whole content comes back as hex.
  std::string hex = pack::StreamToHex(&src);
  EXPECT_EQ(hex, "0102FE68656C6C6F");
  rtl::TMemoryStream dst;
  pack::HexToStream(hex, &dst);
  dst.SetPosition(0);
  EXPECT_EQ(dst.ReadRest(), std::string("\x01\x02\xFEhello", 8));

  rtl::TMemoryStream untouched;
  // "0102X3" fails on X, and the target stays empty, so nothing is written before the whole text
  // has decoded.
  EXPECT_THROW(pack::HexToStream("0102X3", &untouched), rtl::EConvertError);
  EXPECT_EQ(untouched.Size(), 0);
}

TEST(PackEscape, MarkupEscapesRoundTrip) {
  struct Row {
    const char* text;
    const char* escaped;
  } rows[] = {
      {"plain", "plain"},
      {"a<b>&c", "a&lt;b&gt;&amp;c"},
      {"\"q\" 'a'", "&quot;q&quot; &#39;a&#39;"},
      {"&amp;", "&amp;amp;"},
      {"", ""},
  };
  // "&amp;" escapes to "&amp;amp;" because its own ampersand is escaped, and the empty string maps
  // to itself.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(pack::EscapeMarkup(r.text), r.escaped);
    EXPECT_EQ(pack::UnescapeMarkup(r.escaped), r.text);
  }
}

// Decimal and hex references (x or X) decode to UTF-8, so 233 becomes C3 A9. Unknown names, a bare
// &, an empty &;, a surrogate, zero, values above 10FFFF, a number with trailing letters and a
// trailing & are all kept verbatim.
TEST(PackEscape, UnescapeKeepsWhatItDoesNotKnow) {
  struct Row {
    const char* in;
    const char* out;
  } rows[] = {
      {"&#65;&#x42;&#X43;", "ABC"},
      {"&#233;", "\xC3\xA9"},
      {"&unknown; & &;", "&unknown; & &;"},
      {"&#xD800; &#0; &#x110000;", "&#xD800; &#0; &#x110000;"},
      {"&#12a;", "&#12a;"},
      {"trailing &", "trailing &"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.in);
    EXPECT_EQ(pack::UnescapeMarkup(r.in), r.out);
  }
}

}  // namespace
