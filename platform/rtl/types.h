// Basic value types shared by every layer: strong types that keep their
// platform names in the RTTI (TDateTime, TAlphaColor, ...) and byte arrays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rtl {

// A number with a name of its own. Converts to and from its underlying type
// implicitly, so arithmetic reads naturally, while the RTTI sees a distinct type.
template <class Tag, class T>
struct TStrong {
  using underlying_type = T;
  T value{};
  constexpr TStrong() = default;
  constexpr TStrong(T v) : value(v) {}
  constexpr operator T() const { return value; }
  constexpr TStrong& operator=(T v) {
    value = v;
    return *this;
  }
};

struct TDateTimeTag;
struct TDateTag;
struct TTimeTag;
struct TAlphaColorTag;
struct TColorTag;

// Days since 30 December 1899; the fraction is the time of day.
using TDateTime = TStrong<TDateTimeTag, double>;
using TDate = TStrong<TDateTag, double>;
using TTime = TStrong<TTimeTag, double>;
// 32-bit ARGB, alpha in the top byte.
using TAlphaColor = TStrong<TAlphaColorTag, uint32_t>;
// 0x00BBGGRR.
using TColor = TStrong<TColorTag, int32_t>;

using TBytes = std::vector<uint8_t>;

}  // namespace rtl
