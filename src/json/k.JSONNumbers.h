// What the JSON reader and writer share about numbers, chunked copies and
// paths; included by their implementations only.
#pragma once

#include <cstdint>
#include <string>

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

// 10^0 ... 10^19, every power of ten a uint64_t holds.
inline constexpr uint64_t kPow10U64[20] = {1ULL,
                                           10ULL,
                                           100ULL,
                                           1000ULL,
                                           10000ULL,
                                           100000ULL,
                                           1000000ULL,
                                           10000000ULL,
                                           100000000ULL,
                                           1000000000ULL,
                                           10000000000ULL,
                                           100000000000ULL,
                                           1000000000000ULL,
                                           10000000000000ULL,
                                           100000000000000ULL,
                                           1000000000000000ULL,
                                           10000000000000000ULL,
                                           100000000000000000ULL,
                                           1000000000000000000ULL,
                                           10000000000000000000ULL};

// Sets a path to "root" in the buffer it has: an assignment would take the
// general replace path, which costs more than the rest of a whole object.
inline void SetPathRoot(std::string& s) {
  s.clear();
  s.append("root", 4);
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
