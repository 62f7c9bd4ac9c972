/*
 * Converts between bytes and hexadecimal text, and escapes or unescapes markup entities.
 * BytesToHex writes two digits per byte from a digit table, and HexToBytes checks the length, then
 * decodes each pair through HexValue. HexValue also serves UnescapeMarkup's numeric entities. The
 * stream functions wrap the byte routines.
 */
#include "pack/utils.h"

#include "rtl/exceptions.h"
#include "rtl/utf16.h"
#include "rtl/format.h"
#include "rtl/stream.h"

namespace pack {

namespace {
// Gives 0 to 15 for a hexadecimal digit of either case and -1 otherwise; decimal callers reject
// results above 9.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

using rtl::AppendUtf8;
}  // namespace

std::string BytesToHex(const void* data, size_t size) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const auto* p = static_cast<const uint8_t*>(data);
  std::string r(size * 2, '0');
  for (size_t i = 0; i < size; ++i) {
    // High nibble first: byte 0x3C gives "3C".
    r[2 * i] = kDigits[p[i] >> 4];
    r[2 * i + 1] = kDigits[p[i] & 0xF];
  }
  return r;
}

std::string BytesToHex(const rtl::TBytes& bytes) { return BytesToHex(bytes.data(), bytes.size()); }

rtl::TBytes HexToBytes(std::string_view hex) {
  // An odd length is rejected before anything is allocated.
  if (hex.size() % 2 != 0) throw rtl::EConvertError("Hexadecimal text has an odd number of digits");
  rtl::TBytes r(hex.size() / 2);
  for (size_t i = 0; i < r.size(); ++i) {
    int hi = HexValue(hex[2 * i]), lo = HexValue(hex[2 * i + 1]);
    if (hi < 0 || lo < 0)
      throw rtl::EConvertError(rtl::Format("Invalid hexadecimal digit at position %d",
                                           {static_cast<int64_t>(hi < 0 ? 2 * i + 1 : 2 * i + 2)}));
    // For digits 'A' and '5', hi is 10 and lo is 5, giving 165.
    r[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return r;
}

std::string StreamToHex(rtl::TStream* stream) {
  // Rewinds first, so the whole stream is encoded whatever its position was.
  stream->SetPosition(0);
  std::string bytes = stream->ReadRest();
  return BytesToHex(bytes.data(), bytes.size());
}

void HexToStream(std::string_view hex, rtl::TStream* stream) {
  rtl::TBytes bytes = HexToBytes(hex);
  // Empty text writes nothing.
  if (!bytes.empty()) stream->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

std::string EscapeMarkup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Each character is handled independently, so already escaped text is escaped again: "&amp;"
  // becomes "&amp;amp;".
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string UnescapeMarkup(std::string_view text) {
  static constexpr struct {
    std::string_view name;
    char c;
  } kNamed[] = {{"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '&') {
      out += text[i++];
      continue;
    }
    size_t semi = text.find(';', i + 1);
    // Without a ';', or with more than 11 characters between '&' and ';', only the '&' is copied;
    // scanning resumes at the next character, so later entities still decode.
    if (semi == std::string_view::npos || semi - i > 12) {
      out += text[i++];
      continue;
    }
    std::string_view name = text.substr(i + 1, semi - i - 1);
    bool done = false;
    for (const auto& n : kNamed) {
      if (name == n.name) {
        out += n.c;
        done = true;
        break;
      }
    }
    // "#65" is read as decimal and "#x41" as hexadecimal; "#x" alone leaves no digits and fails.
    if (!done && name.size() >= 2 && name[0] == '#') {
      bool hex = name[1] == 'x' || name[1] == 'X';
      std::string_view digits = name.substr(hex ? 2 : 1);
      uint32_t v = 0;
      bool ok = !digits.empty();
      for (char c : digits) {
        int d = HexValue(c);
        if (d < 0 || (!hex && d > 9)) {
          ok = false;
          break;
        }
        v = v * (hex ? 16 : 10) + static_cast<uint32_t>(d);
        // Stops as soon as the value passes the highest code point, which also keeps v from
        // overflowing.
        if (v > 0x10FFFF) {
          ok = false;
          break;
        }
      }
      // Zero and surrogate values are refused and the entity stays literal; others are appended
      // through AppendUtf8.
      if (ok && v != 0 && !(v >= 0xD800 && v <= 0xDFFF)) {
        AppendUtf8(out, v);
        done = true;
      }
    }
    if (done) {
      i = semi + 1;
    } else {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace pack
