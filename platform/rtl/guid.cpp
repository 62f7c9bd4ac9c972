/*
 * Converts TGUID between its fields and the 38-character braced text, and creates random version 4
 * values. ToString writes D1, D2, D3 and the eight D4 bytes as fixed-width hex groups. TryParse
 * reads the groups back from fixed positions through ReadHex, and FromString wraps TryParse with
 * an exception. RtlTypeInfo exposes the four fields to the RTTI as a record.
 */
#include "rtl/guid.h"

#include <random>

#include "rtl/exceptions.h"
#include "rtl/value.h"

namespace rtl {

const TTypeInfo* RtlTypeInfo(TGUID*) {
  // The type description is built on the first call and the same pointer is returned afterwards.
  static const TTypeInfo* t =
      detail::MakeRecordType<TGUID>("TGUID", "System", [](TRecordBuilder<TGUID>& b) {
        b.field("D1", &TGUID::D1)
            .field("D2", &TGUID::D2)
            .field("D3", &TGUID::D3)
            .field("D4", &TGUID::D4);
      });
  return t;
}

namespace {
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
// Reads `digits` hex digits at text[pos]; false on any other character.
bool ReadHex(std::string_view text, size_t pos, int digits, uint64_t& out) {
  out = 0;
  for (int i = 0; i < digits; ++i) {
    // There is no bounds check here. Callers must keep pos + digits within text; TryParse does so
    // by checking that the length is 36 first.
    int d = HexDigit(text[pos + i]);
    if (d < 0) return false;
    out = (out << 4) | static_cast<uint64_t>(d);
  }
  return true;
}
}  // namespace

std::string TGUID::ToString() const {
  static const char* kHex = "0123456789ABCDEF";
  std::string r = "{";
  auto put = [&](uint64_t v, int digits) {
    // Writes the most significant nibble first, so D2 = 0x4D0A gives "4D0A".
    for (int i = digits - 1; i >= 0; --i) r += kHex[(v >> (i * 4)) & 0xF];
  };
  put(D1, 8);
  r += '-';
  put(D2, 4);
  r += '-';
  put(D3, 4);
  r += '-';
  // The first two D4 bytes form the fourth group and the remaining six form the fifth.
  put(D4[0], 2);
  put(D4[1], 2);
  r += '-';
  for (int i = 2; i < 8; ++i) put(D4[i], 2);
  return r + "}";
}

std::optional<TGUID> TGUID::TryParse(std::string_view text) {
  // Braces are removed only when both are present and the length is 38. Text with just an opening
  // brace keeps it and then fails the length test.
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
    return std::nullopt;
  TGUID g;
  uint64_t v = 0;
  if (!ReadHex(text, 0, 8, v)) return std::nullopt;
  g.D1 = static_cast<uint32_t>(v);
  if (!ReadHex(text, 9, 4, v)) return std::nullopt;
  g.D2 = static_cast<uint16_t>(v);
  if (!ReadHex(text, 14, 4, v)) return std::nullopt;
  g.D3 = static_cast<uint16_t>(v);
  // These are the offsets of the eight D4 bytes in the unbraced text; offset 23 holds the last
  // dash.
  static const size_t kPos[8] = {19, 21, 24, 26, 28, 30, 32, 34};
  for (int i = 0; i < 8; ++i) {
    if (!ReadHex(text, kPos[i], 2, v)) return std::nullopt;
    g.D4[i] = static_cast<uint8_t>(v);
  }
  return g;
}

TGUID TGUID::FromString(std::string_view text) {
  if (auto g = TryParse(text)) return *g;
  throw EConvertError("'" + std::string(text) + "' is not a valid GUID value");
}

TGUID TGUID::NewGuid() {
  // Each thread gets its own generator, seeded once from random_device.
  thread_local std::mt19937_64 gen{std::random_device{}()};
  uint64_t a = gen(), b = gen();
  TGUID g;
  g.D1 = static_cast<uint32_t>(a >> 32);
  g.D2 = static_cast<uint16_t>(a >> 16);
  // D3 keeps the low 12 bits of a under a top nibble of 4, and D4[0] gets top bits 10. These two
  // marks make the value a version 4 GUID.
  g.D3 = static_cast<uint16_t>((a & 0x0FFF) | 0x4000);
  for (int i = 0; i < 8; ++i) g.D4[i] = static_cast<uint8_t>(b >> (i * 8));
  g.D4[0] = static_cast<uint8_t>((g.D4[0] & 0x3F) | 0x80);
  return g;
}

}  // namespace rtl
