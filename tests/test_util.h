// Helpers shared by the test binaries.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "rtl/exceptions.h"
#include "rtl/sysutils.h"
#include "rtl/thread.h"

namespace testutil {

// True once done() holds, false when it still does not after timeoutMs. On the
// main thread the wait serves hand-offs from other threads.
inline bool Eventually(const std::function<bool()>& done, int timeoutMs = 10000) {
  return rtl::WaitServing(done, timeoutMs);
}

// Eventually without serving hand-offs, for a wait that must leave them
// pending; polls every millisecond.
inline bool EventuallyUnserved(const std::function<bool()>& done, int timeoutMs = 10000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Names a parameterised case after its name field: letters and digits kept,
// every run of other characters one underscore.
struct ByName {
  template <class P>
  std::string operator()(const testing::TestParamInfo<P>& info) const {
    std::string out;
    for (const char c : std::string(info.param.name)) {
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        out += c;
      else if (!out.empty() && out.back() != '_')
        out += '_';
    }
    while (!out.empty() && out.back() == '_') out.pop_back();
    return out;
  }
};

// The message of the EConvertError that f raises, or "(no EConvertError)".
template <class F>
std::string ConvertErrorOf(F f) {
  try {
    f();
  } catch (const rtl::EConvertError& e) {
    return e.Message();
  }
  return "(no EConvertError)";
}

// The UTF-8 form of bytes read as Latin-1 characters, one a byte.
inline std::string Latin1ToUtf8(std::string_view bytes) {
  std::string out;
  for (const unsigned char c : bytes) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Bytes as this platform's text: a well-formed UTF-8 sequence (the ranges of
// the Unicode standard's table of well-formed byte sequences) is kept as it
// is, every other byte is a Latin-1 character.
inline std::string SystemTextToUtf8(std::string_view bytes) {
  std::string out;
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  auto in = [](unsigned char c, unsigned lo, unsigned hi) { return c >= lo && c <= hi; };
  for (size_t i = 0; i < n;) {
    const unsigned char c = s[i];
    size_t len = 0;
    if (c < 0x80) {
      len = 1;
    } else if (in(c, 0xC2, 0xDF)) {
      len = i + 1 < n && in(s[i + 1], 0x80, 0xBF) ? 2 : 0;
    } else if (in(c, 0xE0, 0xEF) && i + 2 < n && in(s[i + 2], 0x80, 0xBF)) {
      const unsigned lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
      len = in(s[i + 1], lo, hi) ? 3 : 0;
    } else if (in(c, 0xF0, 0xF4) && i + 3 < n && in(s[i + 2], 0x80, 0xBF) &&
               in(s[i + 3], 0x80, 0xBF)) {
      const unsigned lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
      len = in(s[i + 1], lo, hi) ? 4 : 0;
    }
    if (len) {
      out.append(bytes.substr(i, len));
      i += len;
    } else {
      out += Latin1ToUtf8(bytes.substr(i, 1));
      ++i;
    }
  }
  return out;
}

// text is "[a,b,...]" with each value in the platform's general format with
// 15 digits, as a JSON writer gives an array of doubles; names the first
// value that differs.
inline testing::AssertionResult IsPlatformDoubleArray(const std::string& text,
                                                      const std::vector<double>& values) {
  size_t at = 0;
  auto next = [&](const std::string& piece) {
    const bool same = text.compare(at, piece.size(), piece) == 0;
    if (same) at += piece.size();
    return same;
  };
  if (!next("["))
    return testing::AssertionFailure() << "no opening bracket: " << text.substr(0, 40);
  for (size_t i = 0; i < values.size(); ++i) {
    const std::string piece = (i ? "," : "") + rtl::FloatToStrF(values[i], rtl::ffGeneral, 15, 0);
    if (!next(piece)) {
      char exact[32];
      std::snprintf(exact, sizeof exact, "%.17g", values[i]);
      return testing::AssertionFailure()
             << "value " << i << " (" << exact << ") expected as " << piece << ", written as "
             << text.substr(at, piece.size() + 8);
    }
  }
  if (!next("]") || at != text.size())
    return testing::AssertionFailure() << "after the values: " << text.substr(at, 40);
  return testing::AssertionSuccess();
}

}  // namespace testutil
