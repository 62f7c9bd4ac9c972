// Whitespace removal of the serializer wrapper on any input, checked against
// a plain scanner: string literals keep every byte, whitespace elsewhere goes.
#include <cstdint>
#include <string>

#include "util/libKJson.h"

namespace {

bool Space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string Reference(const std::string& s) {
  std::string out;
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    if (s[i] == '"') {
      size_t j = i + 1;
      bool closed = false;
      while (j < n) {
        if (s[j] == '"') {
          closed = true;
          ++j;
          break;
        }
        if (s[j] == '\\') {
          if (j + 1 >= n || s[j + 1] == '\n') break;
          j += 2;
        } else {
          ++j;
        }
      }
      if (closed) {
        out.append(s, i, j - i);
        i = j;
      } else {
        out += s[i++];
      }
    } else if (Space(s[i])) {
      while (i < n && Space(s[i])) ++i;
    } else {
      out += s[i++];
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (k::StripJsonWhitespace(text) != Reference(text)) __builtin_trap();
  return 0;
}
