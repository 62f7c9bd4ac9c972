// Format: printf-like text with the platform's directives.
//
//   "%" [index ":"] ["-"] [width] ["." precision] type
//
// type: d (decimal; precision = minimum digits), u (unsigned), x (upper-case
// hexadecimal; precision = minimum digits), e (scientific, precision 15,
// three exponent digits), f (fixed, 2 decimals), g (general, 15 significant
// digits), n (fixed with thousands separators), m (currency), p (pointer, 16
// hexadecimal digits), s (string; precision = maximum length), %% (a percent
// sign). Width and precision may be "*" (taken from the next argument).
// Width and length count UTF-16 code units. An unknown directive, a missing
// argument or one of the wrong kind raises EConvertError
// "Format '<format>' invalid or incompatible with argument".
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

#include "rtl/formatsettings.h"
#include "rtl/types.h"

namespace rtl {

class Variant;

// One argument of Format. Holds views of strings and pointers to variants, so
// it lives only as long as the call's argument list.
struct TVarRec {
  enum TKind : uint8_t {
    vtInteger,
    vtInt64,
    vtUInt64,
    vtFloat,
    vtString,
    vtChar,
    vtBoolean,
    vtPointer,
    vtVariant
  };
  TKind kind;
  union {
    int32_t i32;
    int64_t i64;
    uint64_t u64;
    double f;
    char32_t ch;
    bool b;
    const void* p;
    const Variant* v;
  };
  std::string_view s;

  TVarRec(int v) : kind(vtInteger), i32(v) {}
  TVarRec(short v) : kind(vtInteger), i32(v) {}
  TVarRec(signed char v) : kind(vtInteger), i32(v) {}
  TVarRec(unsigned char v) : kind(vtInteger), i32(v) {}
  TVarRec(unsigned short v) : kind(vtInteger), i32(v) {}
  TVarRec(unsigned v) : kind(vtInt64), i64(v) {}
  TVarRec(long v) : kind(vtInt64), i64(v) {}
  TVarRec(long long v) : kind(vtInt64), i64(v) {}
  TVarRec(unsigned long v) : kind(vtUInt64), u64(v) {}
  TVarRec(unsigned long long v) : kind(vtUInt64), u64(v) {}
  TVarRec(float v) : kind(vtFloat), f(v) {}
  TVarRec(double v) : kind(vtFloat), f(v) {}
  TVarRec(long double v) : kind(vtFloat), f(static_cast<double>(v)) {}
  TVarRec(bool v) : kind(vtBoolean), b(v) {}
  TVarRec(char v) : kind(vtChar), ch(static_cast<unsigned char>(v)) {}
  TVarRec(char16_t v) : kind(vtChar), ch(v) {}
  TVarRec(char32_t v) : kind(vtChar), ch(v) {}
  TVarRec(const char* v)
      : kind(vtString), p(nullptr), s(v ? std::string_view(v) : std::string_view()) {}
  TVarRec(const std::string& v) : kind(vtString), p(nullptr), s(v) {}
  TVarRec(std::string_view v) : kind(vtString), p(nullptr), s(v) {}
  TVarRec(std::nullptr_t) : kind(vtPointer), p(nullptr) {}
  template <class T, class = std::enable_if_t<!std::is_same_v<std::remove_cv_t<T>, char>>>
  TVarRec(T* v) : kind(vtPointer), p(v) {}
  template <class Tag, class T>
  TVarRec(TStrong<Tag, T> v) : TVarRec(v.value) {}
  TVarRec(const Variant& v) : kind(vtVariant), v(&v) {}
};

std::string Format(std::string_view format, std::initializer_list<TVarRec> args);
std::string Format(std::string_view format, std::initializer_list<TVarRec> args,
                   const TFormatSettings& fs);
std::string Format(std::string_view format, const TVarRec* args, size_t count,
                   const TFormatSettings& fs);

template <class... A>
std::string Format(std::string_view format, const A&... args) {
  const TVarRec list[] = {TVarRec(args)..., TVarRec(0)};
  return Format(format, list, sizeof...(A), FormatSettings());
}

}  // namespace rtl
