// What the JSON reader and writer share about numbers and chunked copies;
// included by their implementations only.
#pragma once

#include <cstdint>

#include "rtl/formatsettings.h"

namespace k::jsonimpl {

// Bytes moved per call between the caller's stream and the in-memory copy.
inline constexpr int64_t kChunk = 1048576;

// JSON numbers always carry "." as the decimal point: a "," there would
// split the number into two values.
inline const rtl::TFormatSettings& NumberTokenSettings() {
  static const rtl::TFormatSettings fs = [] {
    rtl::TFormatSettings s;
    s.DecimalSeparator = '.';
    s.ThousandSeparator = ',';
    return s;
  }();
  return fs;
}

// Powers of ten 1e0 ... 1e27 in long double, exact where its mantissa has
// 64 bits.
struct TPow10L {
  long double p[28] = {};
  constexpr TPow10L() {
    p[0] = 1;
    for (int i = 1; i < 28; ++i) p[i] = p[i - 1] * 10;
  }
};
inline constexpr TPow10L kPow10L;

}  // namespace k::jsonimpl
