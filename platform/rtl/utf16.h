// UTF-8 and UTF-16 helpers. Strings are UTF-8 in memory; the platform's string
// positions and lengths count UTF-16 code units, which these helpers compute.
// Invalid input (bad UTF-8 sequences, overlong forms, lone surrogates) decodes
// as U+FFFD and never reads past the end of the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace rtl {

inline constexpr char32_t kReplacementChar = 0xFFFD;

inline bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
inline bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }
inline bool IsSurrogatePair(char16_t hi, char16_t lo) {
  return IsHighSurrogate(hi) && IsLowSurrogate(lo);
}
inline char32_t SurrogatePairToCodePoint(char16_t hi, char16_t lo) {
  return 0x10000 + ((char32_t(hi) - 0xD800) << 10) + (char32_t(lo) - 0xDC00);
}
// The two halves of a supplementary code point (>= U+10000).
inline char16_t HighSurrogateOf(char32_t cp) { return char16_t(0xD800 + ((cp - 0x10000) >> 10)); }
inline char16_t LowSurrogateOf(char32_t cp) { return char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)); }

// Decode the code point at s[i] and advance i by its length (at least 1).
// Invalid or truncated sequences give U+FFFD and advance by one byte.
char32_t DecodeUtf8(std::string_view s, size_t& i);
// Append the UTF-8 form of cp; surrogates and values beyond U+10FFFF become U+FFFD.
void AppendUtf8(std::string& out, char32_t cp);
std::string CodePointToUtf8(char32_t cp);

bool IsValidUtf8(std::string_view s);
// s with every invalid sequence replaced by U+FFFD.
std::string SanitizeUtf8(std::string_view s);

std::u16string Utf8ToUtf16(std::string_view s);
// Lone surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view s);
std::u32string Utf8ToUtf32(std::string_view s);
std::string Utf32ToUtf8(std::u32string_view s);

// Number of UTF-16 code units of the text.
size_t Utf16Length(std::string_view s);
// Byte offset of the UTF-16 code unit index `unit` (clamped to the end). An
// index inside a surrogate pair gives the start of the pair's code point.
size_t Utf16IndexToByteOffset(std::string_view s, size_t unit);

}  // namespace rtl
