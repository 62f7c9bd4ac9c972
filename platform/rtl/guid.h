// TGUID: a 128-bit identity with its text form in braces,
// "{C8E75362-6F14-4D0A-A09F-93AA554153EA}" (upper-case hex digits).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rtl {

struct TTypeInfo;

struct TGUID {
  uint32_t D1 = 0;
  uint16_t D2 = 0;
  uint16_t D3 = 0;
  std::array<uint8_t, 8> D4{};

  bool operator==(const TGUID&) const = default;
  bool IsEmpty() const { return *this == TGUID{}; }
  std::string ToString() const;
  // The text in braces (the braces may be left out); nullopt for anything else.
  static std::optional<TGUID> TryParse(std::string_view text);
  // As TryParse, but raises EConvertError naming the text.
  static TGUID FromString(std::string_view text);
  // A random (version 4) GUID.
  static TGUID NewGuid();
};
// A record of the System unit (D1, D2, D3, D4) in the RTTI.
const TTypeInfo* RtlTypeInfo(TGUID*);

}  // namespace rtl
