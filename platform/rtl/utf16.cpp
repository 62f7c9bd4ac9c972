/*
 * Converts text between UTF-8, UTF-16 and UTF-32, and turns between UTF-16 positions and UTF-8
 * byte offsets. DecodeUtf8 is the only UTF-8 reader: every routine that reads UTF-8 loops over a
 * shared index that it advances. AppendUtf8 is the only UTF-8 writer. Because of this, sanitizing,
 * converting and counting all handle bad input the same way: one bad byte becomes U+FFFD and the
 * scan moves on by one byte. For every UTF-16 count, a code point at or above U+10000 takes two
 * units and any other takes one.
 */
#include "rtl/utf16.h"

namespace rtl {

char32_t DecodeUtf8(std::string_view s, size_t& i) {
  const size_t n = s.size();
  // Callers must ensure i < s.size(); every loop in this file checks that before calling.
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len;
  char32_t cp;
  char32_t min;
  // Lead bytes 0xC0 and 0xC1 could only start overlong two-byte forms, and 0xF5 and above would
  // exceed U+10FFFF. Those bytes, and stray continuation bytes 0x80–0xBF, fall through to the
  // replacement branch.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return kReplacementChar;
  }
  // n - i is the number of bytes left. For example, a trailing "E2 82" needs 3 bytes but has 2, so
  // it gives U+FFFD. The next call then sees 0x82 on its own and gives a second U+FFFD.
  if (n - i < static_cast<size_t>(len)) {
    ++i;
    return kReplacementChar;
  }
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return kReplacementChar;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // min rejects overlong forms, for example E0 80 80 decodes to 0, which is below 0x800. The other
  // tests reject F4 90 80 80, which is above U+10FFFF, and encoded surrogates such as ED A0 80,
  // which is 0xD800.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return kReplacementChar;
  }
  i += len;
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
  // After this clamp, cp >> 18 is at most 4, so the four-byte lead byte never exceeds 0xF4.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementChar;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string CodePointToUtf8(char32_t cp) {
  std::string s;
  AppendUtf8(s, cp);
  return s;
}

bool IsValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const size_t start = i;
    if (DecodeUtf8(s, i) == kReplacementChar) {
      // A genuine U+FFFD is three bytes; an error advances by one.
      if (i - start != 3) return false;
    }
  }
  return true;
}

std::string SanitizeUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // Each bad byte grows into the three bytes of U+FFFD, so the reserve is only a starting size.
  for (size_t i = 0; i < s.size();) AppendUtf8(out, DecodeUtf8(s, i));
  return out;
}

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const char32_t cp = DecodeUtf8(s, i);
    // For example, U+1F600 gives 0xF600 after subtracting 0x10000. Its high part 0x3D gives
    // 0xD83D, and its low part 0x200 gives 0xDE00.
    if (cp >= 0x10000) {
      out += HighSurrogateOf(cp);
      out += LowSurrogateOf(cp);
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char16_t c = s[i];
    // A pair is combined only when the low half actually follows. The extra ++i then skips that
    // low half.
    if (IsHighSurrogate(c) && i + 1 < s.size() && IsLowSurrogate(s[i + 1])) {
      AppendUtf8(out, SurrogatePairToCodePoint(c, s[i + 1]));
      ++i;
    } else {
      AppendUtf8(out, IsSurrogate(c) ? kReplacementChar : c);
    }
  }
  return out;
}

std::u32string Utf8ToUtf32(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) out += DecodeUtf8(s, i);
  return out;
}

std::string Utf32ToUtf8(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t cp : s) AppendUtf8(out, cp);
  return out;
}

size_t Utf16Length(std::string_view s) {
  size_t units = 0;
  for (size_t i = 0; i < s.size();) units += DecodeUtf8(s, i) >= 0x10000 ? 2 : 1;
  return units;
}

size_t Utf16IndexToByteOffset(std::string_view s, size_t unit) {
  size_t units = 0;
  size_t i = 0;
  while (i < s.size()) {
    size_t next = i;
    const size_t w = DecodeUtf8(s, next) >= 0x10000 ? 2 : 1;
    // This stops before a code point that would pass the target. For example, in "a😀b" with unit
    // 2, the emoji would take units 1–2, so the result is byte 1, the start of the emoji. If unit
    // is at or past the end, the loop runs out and returns s.size().
    if (units + w > unit) break;
    units += w;
    i = next;
  }
  return i;
}

}  // namespace rtl
