#include "json/k.JSONReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "log/liblogtest.h"
#include "rtl/formatsettings.h"
#include "rtl/rtti.h"
#include "rtl/sysutils.h"
#include "rtl/utf16.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace k {

RTL_REGISTER(KJSONStreamReader, "k.JSONReader") {}
RTL_REGISTER(KJSONReader, "k.JSONReader") {}

namespace {

constexpr int64_t kChunk = 1048576;

// Character classes of the input, one entry per byte.
enum : uint8_t { kWs = 1, kTerm = 2 };
struct TCharClasses {
  uint8_t c[256] = {};
  constexpr TCharClasses() {
    for (unsigned char ch : {'\t', '\n', '\f', '\r', ' '}) c[ch] |= kWs;
    for (unsigned char ch : {'/', '\\', ';', '#', '{', '}', '[', ']', ':', ',', '\'', ' ', '\r', '\n', '\f', '\t'})
      c[ch] |= kTerm;
  }
};
constexpr TCharClasses kClasses;

inline bool IsWspace(uint8_t c) { return kClasses.c[c] & kWs; }
inline bool IsLiteral(uint8_t c) { return !(kClasses.c[c] & kTerm); }
// Only the ASCII digits: a Latin-1 digit such as "²" has no place in a number.
inline bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Offset of the first byte at or after p that is not an ASCII digit.
inline int64_t SkipDigits(const uint8_t* d, int64_t p, int64_t n) {
  while (p + 8 <= n) {
    uint64_t x;
    std::memcpy(&x, d + p, 8);
    // Per byte: high nibble of b and of b + 6 are both 3 only for '0'..'9'.
    // A carry can only come from a byte that is no digit itself.
    const uint64_t t = (x & 0xF0F0F0F0F0F0F0F0ULL) | (((x + 0x0606060606060606ULL) & 0xF0F0F0F0F0F0F0F0ULL) >> 4);
    const uint64_t m = t ^ 0x3333333333333333ULL;
    if (m) return p + (__builtin_ctzll(m) >> 3);
    p += 8;
  }
  while (p < n && IsDigit(d[p])) ++p;
  return p;
}

// JSON number tokens always carry "." as the decimal point.
const rtl::TFormatSettings& NumberTokenSettings() {
  static const rtl::TFormatSettings fs = [] {
    rtl::TFormatSettings s;
    s.DecimalSeparator = '.';
    s.ThousandSeparator = ',';
    return s;
  }();
  return fs;
}

void AppendLatin1(std::string& out, std::string_view raw) {
  for (unsigned char c : raw) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
}

std::string Latin1ToUtf8(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  AppendLatin1(out, raw);
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// ---------------------------------------------------------------- unescaping

namespace {

inline char* PutUtf8(char* p, char32_t cp) {
  if (cp < 0x80) {
    *p++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *p++ = static_cast<char>(0xC0 | (cp >> 6));
    *p++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *p++ = static_cast<char>(0xE0 | (cp >> 12));
    *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *p++ = static_cast<char>(0xF0 | (cp >> 18));
    *p++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return p;
}

[[noreturn]] void InvalidCode(size_t i) {
  throw rtl::Exception(rtl::FmtMessage("Invalid code at position %s", rtl::IntToStr(int64_t(i) + 1)));
}

}  // namespace

void KJSONUnescape(std::string_view raw, std::string& out) {
  const size_t n = raw.size();
  const unsigned char* s = reinterpret_cast<const unsigned char*>(raw.data());
  size_t i = 0;
  while (i < n && s[i] != '\\' && s[i] < 0x80) ++i;
  if (i == n) {
    out.assign(raw);
    return;
  }
  // Every input character gives at most two bytes: a Latin-1 character two,
  // an escape of six characters at most three, a pair of escapes four.
  out.resize(2 * n);
  char* const base = out.data();
  std::memcpy(base, s, i);
  char* p = base + i;
  char16_t high = 0;  // a high surrogate waiting for its low half
  while (i < n) {
    const unsigned char c = s[i];
    if (c != '\\') {
      if (high) p = PutUtf8(p, rtl::kReplacementChar), high = 0;
      if (c < 0x80) {
        size_t j = i + 1;
        while (j < n && s[j] != '\\' && s[j] < 0x80) ++j;
        std::memcpy(p, s + i, j - i);
        p += j - i;
        i = j;
        continue;
      } else {
        *p++ = static_cast<char>(0xC0 | (c >> 6));
        *p++ = static_cast<char>(0x80 | (c & 0x3F));
      }
      ++i;
      continue;
    }
    if (i + 1 >= n) throw rtl::Exception("Unexpected end of string");
    char plain;
    switch (s[i + 1]) {
      case '\\': plain = '\\'; break;
      case '/': plain = '/'; break;
      case 'b': plain = '\b'; break;
      case 'f': plain = '\f'; break;
      case 'n': plain = '\n'; break;
      case 'r': plain = '\r'; break;
      case 't': plain = '\t'; break;
      case '"': plain = '"'; break;
      case 'u': {
        if (i + 6 > n) InvalidCode(i);
        int v = 0;
        for (size_t k = 2; k < 6; ++k) {
          const int h = HexValue(static_cast<char>(s[i + k]));
          if (h < 0) InvalidCode(i);
          v = v * 16 + h;
        }
        const char16_t cu = static_cast<char16_t>(v);
        if (high && rtl::IsLowSurrogate(cu)) {
          p = PutUtf8(p, rtl::SurrogatePairToCodePoint(high, cu));
          high = 0;
        } else {
          if (high) p = PutUtf8(p, rtl::kReplacementChar), high = 0;
          if (rtl::IsHighSurrogate(cu))
            high = cu;
          else
            p = PutUtf8(p, rtl::IsSurrogate(cu) ? rtl::kReplacementChar : char32_t(cu));
        }
        i += 6;
        continue;
      }
      default:
        InvalidCode(i);
    }
    if (high) p = PutUtf8(p, rtl::kReplacementChar), high = 0;
    *p++ = plain;
    i += 2;
  }
  if (high) p = PutUtf8(p, rtl::kReplacementChar);
  out.resize(static_cast<size_t>(p - base));
}

std::string KJSONUnescape(std::string_view raw) {
  std::string out;
  KJSONUnescape(raw, out);
  return out;
}

// ---------------------------------------------------------------- stream reader

KJSONStreamReader::KJSONStreamReader(rtl::TStream* AStream)
    : FStream(AStream), FReadStream(std::make_unique<rtl::TMemoryStream>()) {
  if (FStream) {
    int64_t expect = 0;
    try {
      expect = std::max<int64_t>(0, FStream->Size() - FStream->Position());
    } catch (const rtl::Exception&) {
      expect = 0;  // a stream without a size: read until it ends
    }
    FReadStream->SetSize(expect);
    int64_t total = 0;
    while (total < expect) {
      const int64_t got = FStream->Read(FReadStream->Memory() + total, std::min(kChunk, expect - total));
      if (got <= 0) break;
      total += got;
    }
    FReadStream->SetSize(total);
    if (total == expect) {
      // The stream may hold more than it announced.
      FReadStream->SetPosition(total);
      uint8_t buf[65536];
      for (int64_t got; (got = FStream->Read(buf, sizeof buf)) > 0;) FReadStream->WriteBuffer(buf, got);
    }
  }
  FReadStream->SetPosition(0);
  fData = FReadStream->Memory();
  fSize = FReadStream->Size();
  fPos = 0;
}

KJSONStreamReader::~KJSONStreamReader() = default;

// ---------------------------------------------------------------- reader

KJSONReader::EInvalidStateException::EInvalidStateException(KJSONState expected)
    : rtl::Exception("Invalid Json parser state. Expected state: " + std::to_string(int(expected))) {}

KJSONReader::KJSONReader(rtl::TStream* AStream)
    : FReader(std::make_unique<KJSONStreamReader>(AStream)), FStackSize(1), FPeeked(jstNone) {
  FStack[0] = jscEmptyDocument;
}

KJSONReader::~KJSONReader() = default;

tLogTest& KJSONReader::wisp() const { return ClassLogger(this); }

void KJSONReader::PushScope(KJSONScope s) {
  if (FStackSize >= kJSONMaxStack) throw ETooManyDepthLevels();
  FStack[FStackSize++] = s;
}

__attribute__((always_inline)) inline uint8_t KJSONReader::NextNonWhitespace() {
  KJSONStreamReader& r = *FReader;
  const uint8_t* d = r.fData;
  int64_t p = r.fPos;
  const int64_t n = r.fSize;
  if (p < n && d[p] > ' ') return d[p];
#if defined(__SSE2__)
  const __m128i sp = _mm_set1_epi8(' '), nl = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'),
                tab = _mm_set1_epi8('\t'), ff = _mm_set1_epi8('\f');
  while (p + 16 <= n) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + p));
    const __m128i ws = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, sp), _mm_cmpeq_epi8(v, nl)),
                                    _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, tab)),
                                                 _mm_cmpeq_epi8(v, ff)));
    const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(ws)) ^ 0xFFFFu;
    if (m) {
      p += __builtin_ctz(m);
      r.fPos = p;
      return d[p];
    }
    p += 16;
  }
#endif
  while (p < n && IsWspace(d[p])) ++p;
  r.fPos = p;
  return p < n ? d[p] : 0;
}

bool KJSONReader::SkipWhitespaceUntilEnd() {
  NextNonWhitespace();
  return FReader->Eof();
}

KJSONState KJSONReader::DoPeek() {
  KJSONScope& top = FStack[FStackSize - 1];
  const KJSONScope peekStack = top;
  switch (peekStack) {
    case jscEmptyArray:
      top = jscNonEmptyArray;
      break;
    case jscNonEmptyArray: {
      const uint8_t c = NextNonWhitespace();
      if (c == ',') {
        SkipChar();
      } else if (c == ']') {
        SkipChar();
        return jstEndArray;
      } else {
        throw EUnterminatedArray();
      }
      break;
    }
    case jscEmptyObject:
    case jscNonEmptyObject: {
      top = jscDanglingName;
      if (peekStack == jscNonEmptyObject) {
        const uint8_t c = NextNonWhitespace();
        if (c == ',') {
          SkipChar();
        } else if (c == '}') {
          SkipChar();
          return jstEndObject;
        } else {
          throw EUnterminatedObject();
        }
      }
      const uint8_t c = NextNonWhitespace();
      if (c == '"') {
        SkipChar();
        return jstDoubleQuotedName;
      }
      if (c == '}' && peekStack == jscEmptyObject) {
        SkipChar();
        return jstEndObject;
      }
      throw ENameExpected();
    }
    case jscDanglingName: {
      top = jscNonEmptyObject;
      const uint8_t c = NextNonWhitespace();
      if (c == ':')
        SkipChar();
      else
        throw EColonExpected();
      break;
    }
    case jscEmptyDocument:
      top = jscNonEmptyDocument;
      break;
    case jscNonEmptyDocument:
      if (SkipWhitespaceUntilEnd()) return jstEOF;
      throw EMultipleRootNotAllowed();
  }

  // At the end of the input c is 0, which no branch takes.
  const uint8_t c = NextNonWhitespace();
  switch (c) {
    case '"':
      if (FStackSize == 1) throw EObjectOrArrayExpected();
      SkipChar();
      return jstDoubleQuoted;
    case '[':
      SkipChar();
      return jstBeginArray;
    case '{':
      SkipChar();
      return jstBeginObject;
    case ']':
      if (peekStack == jscEmptyArray) {
        SkipChar();
        return jstEndArray;
      }
      throw EExpectedValue();
    default:
      break;
  }
  if (FStackSize == 1) throw EObjectOrArrayExpected();
  KJSONState r = PeekKeyword(c);
  if (r == jstNone) r = PeekNumber(c);
  if (r == jstNone) throw EExpectedValue();
  return r;
}

KJSONState KJSONReader::PeekKeyword(uint8_t c) {
  const char* word;
  KJSONState st;
  switch (c | 0x20) {
    case 't': word = "true", st = jstTrue; break;
    case 'f': word = "false", st = jstFalse; break;
    case 'n': word = "null", st = jstNull; break;
    default: return jstNone;
  }
  KJSONStreamReader& r = *FReader;
  r.MoveNext(1);
  for (const char* w = word + 1; *w; ++w) {
    const uint8_t ch = r.NextChar();
    if ((ch | 0x20) != static_cast<uint8_t>(*w)) {
      r.Backup(ch);
      throw EExpectedValue();
    }
  }
  if (!r.Eof() && IsLiteral(r.PeekChar())) throw EExpectedValue();
  return st;
}

// The scanner runs the states jnstNone to jnstExpDigit as straight phases:
// the first character that does not fit ends the number, and it must be a
// terminator. Errors come in input order, as a character-wise scan finds them.
KJSONState KJSONReader::PeekNumber(uint8_t first) {
  if (first != '-' && !IsDigit(first)) return jstNone;
  KJSONStreamReader& r = *FReader;
  const uint8_t* d = r.fData;
  const int64_t n = r.fSize;
  const int64_t start = r.fPos;
  int64_t p = start;
  constexpr int64_t kMinIncomplete = -922337203685477580LL;
  bool negative = false, fitsInLong = true;
  int64_t value = 0;
  KJSONNumberState st = jnstNone;
  auto at = [&](int64_t q) -> int { return q < n ? d[q] : -1; };

  if (d[p] == '-') {
    negative = true;
    st = jnstSign;
    ++p;
  }
  if (at(p) >= 0 && IsDigit(d[p])) {
    st = jnstDigit;
    value = -(d[p] - '0');
    ++p;
    if (value == 0) {
      // No leading zeros: a digit after the 0 is caught below as not fitting.
    } else {
      while (p < n && IsDigit(d[p])) {
        const int digit = d[p] - '0';
        if (fitsInLong) {
          if (value > kMinIncomplete || (value == kMinIncomplete && digit <= 8))
            value = value * 10 - digit;
          else
            fitsInLong = false;
        }
        ++p;
      }
    }
    if (at(p) == '.') {
      st = jnstDecimal;
      ++p;
      if (at(p) >= 0 && IsDigit(d[p])) {
        st = jnstFraction;
        p = SkipDigits(d, p, n);
      }
    }
    if ((st == jnstDigit || st == jnstFraction) && (at(p) == 'e' || at(p) == 'E')) {
      st = jnstExpE;
      ++p;
      if (at(p) == '-' || at(p) == '+') {
        st = jnstExpSign;
        ++p;
      }
      if (at(p) >= 0 && IsDigit(d[p])) {
        st = jnstExpDigit;
        p = SkipDigits(d, p, n);
      }
    }
  }
  const int64_t len = p - start;
  if (len > kJSONMaxNumber) {
    r.fPos = start + kJSONMaxNumber + 1;
    throw EExpectedValue();
  }
  if (p >= n) {
    r.fPos = n;
    throw KJSONStreamReader::EEndOfInputReached();
  }
  r.fPos = p;
  if (IsLiteral(d[p])) throw EExpectedValue();
  if (st == jnstDigit && fitsInLong && (value != INT64_MIN || negative)) {
    FPeekedInt64 = negative ? value : -value;
    return jstInt64;
  }
  if (st == jnstDigit || st == jnstFraction || st == jnstExpDigit) {
    std::memcpy(FPeekedNumber, d + start, static_cast<size_t>(len));
    FPeekedNumber[len] = 0;
    FPeekedNumberLength = static_cast<int32_t>(len);
    return jstNumber;
  }
  throw EExpectedValue();
}

std::string_view KJSONReader::InternalReadQuoted(bool* plain) {
  KJSONStreamReader& r = *FReader;
  const uint8_t* d = r.fData;
  const int64_t n = r.fSize;
  const int64_t start = r.fPos;
  int64_t p = start;
  bool escaped = false;
  unsigned high = 0;  // non-zero once a byte from 0x80 up was passed
  for (;;) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i bslash = _mm_set1_epi8('\\');
    while (p + 16 <= n) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + p));
      const unsigned m = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, bslash))));
      const unsigned h = static_cast<unsigned>(_mm_movemask_epi8(v));
      if (m) {
        const int k = __builtin_ctz(m);
        high |= h & ((1u << k) - 1);
        p += k;
        break;
      }
      high |= h;
      p += 16;
    }
#endif
    while (p < n && d[p] != '"' && d[p] != '\\') high |= d[p++] & 0x80;
    if (p >= n) {
      r.fPos = n;
      break;
    }
    if (d[p] == '"') {
      r.fPos = p + 1;
      break;
    }
    escaped = true;
    p = std::min(p + 2, n);  // a backslash takes the next character with it
  }
  if (plain) *plain = !escaped && !high;
  return {reinterpret_cast<const char*>(d + start), static_cast<size_t>(p - start)};
}

KJSONToken KJSONReader::Peek() {
  static constexpr KJSONToken kTokens[] = {
      jstoEOF,      jstoBeginObject, jstoEndObject, jstoBeginArray, jstoEndArray,
      jstoBoolean,  jstoBoolean,     jstoNull,      jstoText,       jstoText,
      jstoName,     jstoNumber,      jstoNumber,    jstoEOF};
  return kTokens[NextPeek()];
}

bool KJSONReader::HasNext() {
  const KJSONState p = NextPeek();
  return p != jstEndObject && p != jstEndArray && p != jstEOF;
}

void KJSONReader::EnterObjectPath() {
  if (!fDeferredName.empty()) {
    fFullName += '.';
    fFullName += fDeferredName;
  } else if (!fObjName.empty()) {
    fFullName = "root." + fObjName;
  } else {
    fFullName = "root";
  }
}

void KJSONReader::ReadBeginObject() {
  if (NextPeek() != jstBeginObject) throw EInvalidStateException(jstBeginObject);
  PushScope(jscEmptyObject);
  FPeeked = jstNone;
  EnterObjectPath();
}

void KJSONReader::ReadEndObject() {
  if (NextPeek() != jstEndObject) throw EInvalidStateException(jstEndObject);
  --FStackSize;
  FPeeked = jstNone;
  ChopInPlace(fFullName);
  fDeferredName.clear();
}

void KJSONReader::ReadBeginArray() {
  if (NextPeek() != jstBeginArray) throw EInvalidStateException(jstBeginArray);
  PushScope(jscEmptyArray);
  FPeeked = jstNone;
}

void KJSONReader::ReadEndArray() {
  if (NextPeek() != jstEndArray) throw EInvalidStateException(jstEndArray);
  --FStackSize;
  FPeeked = jstNone;
}

void KJSONReader::ReadNull() {
  if (NextPeek() != jstNull) throw EInvalidStateException(jstNull);
  FPeeked = jstNone;
}

bool KJSONReader::ReadBoolean() {
  switch (NextPeek()) {
    case jstTrue: FPeeked = jstNone; return true;
    case jstFalse: FPeeked = jstNone; return false;
    default: throw EInvalidStateException(jstTrue);
  }
}

const std::string& KJSONReader::ReadName() {
  if (NextPeek() != jstDoubleQuotedName) throw EInvalidStateException(jstDoubleQuotedName);
  FPeeked = jstNone;
  bool plain;
  const std::string_view raw = InternalReadQuoted(&plain);
  if (plain)
    fDeferredName.assign(raw);
  else
    KJSONUnescape(raw, fDeferredName);
  return fDeferredName;
}

std::string KJSONReader::PeekName() {
  if (NextPeek() != jstDoubleQuotedName) throw EInvalidStateException(jstDoubleQuotedName);
  const int64_t pos = FReader->Position();
  const std::string_view raw = InternalReadQuoted();
  FReader->fPos = pos;
  return KJSONUnescape(raw);
}

std::string KJSONReader::ReadString() {
  std::string out;
  switch (NextPeek()) {
    case jstDoubleQuoted: {
      FPeeked = jstNone;
      bool plain;
      const std::string_view raw = InternalReadQuoted(&plain);
      if (plain) return std::string(raw);
      KJSONUnescape(raw, out);
      return out;
    }
    case jstBuffered:
      FPeeked = jstNone;
      KJSONUnescape(FPeekedString, out);
      FPeekedString.clear();
      return out;
    case jstInt64:
      FPeeked = jstNone;
      return rtl::IntToStr(FPeekedInt64);
    case jstNumber:
      FPeeked = jstNone;
      return FPeekedNumber;
    default:
      throw EInvalidStateException(jstDoubleQuoted);
  }
}

// Converts the buffered text; a failure leaves it pending as jstBuffered.
double KJSONReader::BufferedToDouble() {
  FPeeked = jstBuffered;
  const rtl::TFormatSettings& fs = FBufferedIsNumber ? NumberTokenSettings() : rtl::FormatSettings();
  const double v = rtl::StrToFloat(Latin1ToUtf8(FPeekedString), fs);
  return v;
}

int64_t KJSONReader::BufferedToInt64(bool is32) {
  const double v = BufferedToDouble();
  const bool whole = std::isfinite(v) && v == std::nearbyint(v);
  const bool fits = is32 ? (v >= -2147483648.0 && v <= 2147483647.0)
                         : (v >= -9223372036854775808.0 && v < 9223372036854775808.0);
  if (!whole || !fits) throw EInvalidStateException(jstInt64);
  FPeekedString.clear();
  FPeeked = jstNone;
  return static_cast<int64_t>(v);
}

int64_t KJSONReader::ReadInt64() {
  int64_t v;
  switch (NextPeek()) {
    case jstInt64:
      FPeeked = jstNone;
      return FPeekedInt64;
    case jstDoubleQuoted:
      FPeekedString = InternalReadQuoted();
      FBufferedIsNumber = false;
      if (rtl::TryStrToInt64(Latin1ToUtf8(FPeekedString), v)) {
        FPeekedString.clear();
        FPeeked = jstNone;
        return v;
      }
      break;
    case jstNumber:
      if (rtl::TryStrToInt64(FPeekedNumber, v)) {
        FPeeked = jstNone;
        return v;
      }
      FPeekedString = FPeekedNumber;
      FBufferedIsNumber = true;
      break;
    case jstBuffered:
      break;
    default:
      throw EInvalidStateException(jstInt64);
  }
  return BufferedToInt64(false);
}

int32_t KJSONReader::ReadInteger() {
  int32_t v;
  switch (NextPeek()) {
    case jstInt64:
      if (FPeekedInt64 != static_cast<int32_t>(FPeekedInt64)) throw EInvalidStateException(jstInt64);
      FPeeked = jstNone;
      return static_cast<int32_t>(FPeekedInt64);
    case jstDoubleQuoted:
      FPeekedString = InternalReadQuoted();
      FBufferedIsNumber = false;
      if (rtl::TryStrToInt(Latin1ToUtf8(FPeekedString), v)) {
        FPeekedString.clear();
        FPeeked = jstNone;
        return v;
      }
      break;
    case jstNumber:
      if (rtl::TryStrToInt(FPeekedNumber, v)) {
        FPeeked = jstNone;
        return v;
      }
      FPeekedString = FPeekedNumber;
      FBufferedIsNumber = true;
      break;
    case jstBuffered:
      break;
    default:
      throw EInvalidStateException(jstInt64);
  }
  return static_cast<int32_t>(BufferedToInt64(true));
}

double KJSONReader::ReadDouble() {
  switch (NextPeek()) {
    case jstInt64:
      FPeeked = jstNone;
      return static_cast<double>(FPeekedInt64);
    case jstNumber: {
      double v;
      const char* e = FPeekedNumber + FPeekedNumberLength;
      const auto res = std::from_chars(FPeekedNumber, e, v);
      if (res.ec == std::errc() && res.ptr == e) {
        FPeeked = jstNone;
        return v;
      }
      FPeekedString = FPeekedNumber;
      FBufferedIsNumber = true;
      break;
    }
    case jstDoubleQuoted:
      FPeekedString = InternalReadQuoted();
      FBufferedIsNumber = false;
      break;
    case jstBuffered:
      break;
    default:
      throw EInvalidStateException(jstNumber);
  }
  const double v = BufferedToDouble();
  FPeekedString.clear();
  FPeeked = jstNone;
  return v;
}

void KJSONReader::SkipValue() {
  int depth = 0;
  do {
    switch (NextPeek()) {
      case jstBeginObject:
        PushScope(jscEmptyObject);
        ++depth;
        break;
      case jstBeginArray:
        PushScope(jscEmptyArray);
        ++depth;
        break;
      case jstEndObject:
      case jstEndArray:
        --FStackSize;
        --depth;
        break;
      case jstDoubleQuoted:
      case jstDoubleQuotedName:
        SkipQuoted();
        break;
      case jstBuffered:
        FPeekedString.clear();
        break;
      default:
        break;
    }
    FPeeked = jstNone;
  } while (depth > 0);
}

void KJSONReader::ChopInPlace(std::string& s) {
  const size_t last = s.rfind('.');
  if (last != std::string::npos && s.find('.') != last)
    s.resize(last);
  else
    s = "root";
}

std::string KJSONReader::ChopName(const std::string& s) {
  try {
    std::string out = s;
    ChopInPlace(out);
    return out;
  } catch (const std::exception& e) {
    wisp().error("KJSONReader.ChopName", std::string(e.what()), kError);
    return "root";
  }
}

}  // namespace k
