#include "json/k.JSONReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "json/k.JSONNumbers.h"
#include "json/k.JSONPow10Table.h"
#include "log/liblogtest.logger.h"
#include "rtl/formatsettings.h"
#include "rtl/rtti.h"
#include "rtl/sysutils.h"
#include "rtl/utf16.h"
#include "rtl/rttibuilder.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace k {

RTL_REGISTER(KJSONStreamReader, "k.JSONReader") {}
RTL_REGISTER(KJSONReader, "k.JSONReader") {}

namespace {

// Character classes of the input, one entry per byte.
enum : uint8_t { kWs = 1, kTerm = 2 };
struct TCharClasses {
  uint8_t c[256] = {};
  constexpr TCharClasses() {
    for (unsigned char ch : {'\t', '\n', '\f', '\r', ' '}) c[ch] |= kWs;
    for (unsigned char ch :
         {'/', '\\', ';', '#', '{', '}', '[', ']', ':', ',', '\'', ' ', '\r', '\n', '\f', '\t'})
      c[ch] |= kTerm;
  }
};
constexpr TCharClasses kClasses;

inline bool IsWspace(uint8_t c) { return kClasses.c[c] & kWs; }
inline bool IsLiteral(uint8_t c) { return !(kClasses.c[c] & kTerm); }
// Only the ASCII digits: a Latin-1 digit such as "²" has no place in a number.
inline bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Number of leading ASCII digits (0 to 8) in the eight bytes of x, the byte
// at the lowest address first.
inline int LeadingDigits(uint64_t x) {
  // Per byte: high nibble of b and of b + 6 are both 3 only for '0'..'9'.
  // A carry can only come from a byte that is no digit itself, so the first
  // byte that is no digit is found exactly.
  const uint64_t t =
      (x & 0xF0F0F0F0F0F0F0F0ULL) | (((x + 0x0606060606060606ULL) & 0xF0F0F0F0F0F0F0F0ULL) >> 4);
  const uint64_t m = t ^ 0x3333333333333333ULL;
  return m ? __builtin_ctzll(m) >> 3 : 8;
}

// Offset of the first byte at or after p that is not an ASCII digit.
inline int64_t SkipDigits(const uint8_t* d, int64_t p, int64_t n) {
  while (p + 8 <= n) {
    uint64_t x;
    std::memcpy(&x, d + p, 8);
    const int k = LeadingDigits(x);
    p += k;
    if (k < 8) return p;
  }
  while (p < n && IsDigit(d[p])) ++p;
  return p;
}

// Value of the eight ASCII digits at p, the first one the most significant.
inline uint64_t Parse8Digits(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  v -= 0x3030303030303030ULL;
  v = v * 10 + (v >> 8);  // pairs of digits in every other byte
  constexpr uint64_t kMask = 0x000000FF000000FFULL;
  constexpr uint64_t kMul1 = 100 + (1000000ULL << 32), kMul2 = 1 + (10000ULL << 32);
  return static_cast<uint32_t>((((v & kMask) * kMul1) + (((v >> 16) & kMask) * kMul2)) >> 32);
}

// Value of the eight ASCII digits in v, the byte at the lowest address the
// most significant.
inline uint64_t Parse8DigitsValue(uint64_t v) {
  v -= 0x3030303030303030ULL;
  v = v * 10 + (v >> 8);
  constexpr uint64_t kMask = 0x000000FF000000FFULL;
  constexpr uint64_t kMul1 = 100 + (1000000ULL << 32), kMul2 = 1 + (10000ULL << 32);
  return static_cast<uint32_t>((((v & kMask) * kMul1) + (((v >> 16) & kMask) * kMul2)) >> 32);
}

// Passes the ASCII digits from p on and returns the offset after them. Each
// digit is counted in count and appended to acc while count stays within 19,
// so acc holds all the digits counted as long as count <= 19.
inline int64_t ScanDigits(const uint8_t* d, int64_t p, int64_t n, uint64_t& acc, int& count) {
  while (p + 8 <= n) {
    uint64_t x;
    std::memcpy(&x, d + p, 8);
    const int k = LeadingDigits(x);
    if (k > 0 && count + k <= 19) {
      // The k digits moved to the end, zeros in front of them.
      const uint64_t v = k == 8 ? x : (x << (8 * (8 - k))) | (0x3030303030303030ULL >> (8 * k));
      acc = acc * jsonimpl::kPow10U64[k] + Parse8DigitsValue(v);
    }
    count += k;
    p += k;
    if (k < 8) return p;
  }
  for (; p < n && IsDigit(d[p]); ++p, ++count)
    if (count < 19) acc = acc * 10 + (d[p] - '0');
  return p;
}

// acc followed by the digits d[p..q); at most 19 digits in all. d is the
// start of the input, so the eight bytes before q can be read when q >= 8.
inline uint64_t AppendDigits(uint64_t acc, const uint8_t* d, int64_t p, int64_t q) {
  for (; q - p >= 8; p += 8) acc = acc * 100000000ULL + Parse8Digits(d + p);
  const int64_t k = q - p;
  if (k == 0) return acc;
  if (q >= 8) {
    // The eight bytes ending at q, those before p turned into leading zeros.
    uint64_t v;
    std::memcpy(&v, d + q - 8, 8);
    const uint64_t low = (1ULL << (8 * (8 - k))) - 1;
    v = (v & ~low) | (0x3030303030303030ULL & low);
    uint8_t digits[8];
    std::memcpy(digits, &v, 8);
    return acc * jsonimpl::kPow10U64[k] + Parse8Digits(digits);
  }
  for (; p < q; ++p) acc = acc * 10 + (d[p] - '0');
  return acc;
}

constexpr double kExactPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// m * 10^q (m > 0) as the nearest double, from the 128-bit product of m and
// 5^q: false when q is outside the table, the result is subnormal or out of
// range, or the product lies so close to a halfway point between two doubles
// that its error (less than two units of its lower half) could decide the
// rounding. The caller falls back to the exact conversion then.
inline bool ProductToDouble(uint64_t m, int q, bool negative, double& out) {
  if (q < jsonimpl::kPow5Min || q > jsonimpl::kPow5Max) return false;
  const jsonimpl::TPow5& t = jsonimpl::kPow5[q - jsonimpl::kPow5Min];
  const int lz = __builtin_clzll(m);
  const uint64_t w = m << lz;
  // The upper 128 bits of w * (hi, lo); the sum cannot overflow.
  const unsigned __int128 p =
      static_cast<unsigned __int128>(w) * t.hi +
      static_cast<uint64_t>((static_cast<unsigned __int128>(w) * t.lo) >> 64);
  const uint64_t hi = static_cast<uint64_t>(p >> 64), lo = static_cast<uint64_t>(p);
  // hi has its top bit at 63 or 62: 53 bits for the double, the rest decides the rounding.
  const int upper = static_cast<int>(hi >> 63);
  const int shift = 10 + upper;
  const uint64_t rest = hi & ((1ULL << shift) - 1), half = 1ULL << (shift - 1);
  if ((rest == half && lo <= 3) || (rest == half - 1 && lo >= ~0ULL - 3)) return false;
  uint64_t mant = (hi >> shift) + (rest >= half);
  int e2 = 190 + upper + t.e + q - lz;  // the power of two of the leading bit
  if (mant == (1ULL << 53)) mant >>= 1, ++e2;
  const int biased = e2 + 1023;
  if (biased < 1 || biased > 2046) return false;
  const uint64_t bits = (static_cast<uint64_t>(negative) << 63) |
                        (static_cast<uint64_t>(biased) << 52) | (mant & ((1ULL << 52) - 1));
  std::memcpy(&out, &bits, sizeof out);
  return true;
}

// The double nearest to (-1 if negative) * m * 10^e10, as the exact
// conversion gives it; false when this quick way cannot be sure.
__attribute__((always_inline)) inline bool DecimalToDouble(uint64_t m, int e10, bool negative,
                                                           double& out) {
  if (m == 0) {
    out = negative ? -0.0 : 0.0;
    return true;
  }
  if (ProductToDouble(m, e10, negative, out)) return true;
  if (m <= (1ULL << 53) && e10 >= -22 && e10 <= 22) {
    // Both operands are exact, so the one rounding is the right one (also
    // at a halfway point, which the product above leaves alone).
    const double x = static_cast<double>(m);
    const double v = e10 < 0 ? x / kExactPow10[-e10] : x * kExactPow10[e10];
    out = negative ? -v : v;
    return true;
  }
  return false;
}

// Bytes that may stand in a number token after its first character.
inline bool IsNumberStart(uint8_t c) { return c == '-' || IsDigit(c); }

// Latin-1 bytes s[0..n) as UTF-8 at p, which has room for the result and one
// byte more. Returns the end of the result.
inline char* PutLatin1(char* p, const uint8_t* s, size_t n) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i low6 = _mm_set1_epi8(0x3F), cont = _mm_set1_epi8(static_cast<char>(0x80)),
                lead2 = _mm_set1_epi8(static_cast<char>(0xC2)), one = _mm_set1_epi8(1);
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const unsigned h = static_cast<unsigned>(_mm_movemask_epi8(v));
    if (h == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
      p += 16;
    } else if (h == 0xFFFF) {
      // C2 for 80..BF, C3 for C0..FF, then the low six bits under 80.
      const __m128i lead = _mm_add_epi8(lead2, _mm_and_si128(_mm_srli_epi16(v, 6), one));
      const __m128i tail = _mm_or_si128(_mm_and_si128(v, low6), cont);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_unpacklo_epi8(lead, tail));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), _mm_unpackhi_epi8(lead, tail));
      p += 32;
    } else {
      for (size_t k = i; k < i + 16; ++k) {
        const uint8_t c = s[k];
        p[0] = static_cast<char>(c < 0x80 ? c : 0xC0 | (c >> 6));
        p[1] = static_cast<char>(0x80 | (c & 0x3F));
        p += 1 + (c >> 7);
      }
    }
  }
#endif
  for (; i < n; ++i) {
    const uint8_t c = s[i];
    p[0] = static_cast<char>(c < 0x80 ? c : 0xC0 | (c >> 6));
    p[1] = static_cast<char>(0x80 | (c & 0x3F));
    p += 1 + (c >> 7);
  }
  return p;
}

// Latin-1 bytes s[0..n) as UTF-8 at the end of out.
void AppendLatin1(std::string& out, const uint8_t* s, size_t n) {
  const size_t at = out.size();
  out.resize(at + 2 * n + 1);
  char* const p = out.data() + at;
  out.resize(at + static_cast<size_t>(PutLatin1(p, s, n) - p));
}

// Input bytes s[0..n) as text at the end of out: each well-formed UTF-8
// sequence is one character and stays as it is; every other byte is read as
// a Latin-1 character, so any byte sequence reads.
// Length of the well-formed UTF-8 sequence at s[k] (a byte from 0x80 up), 0
// when there is none: no overlong form, no surrogate, nothing past U+10FFFF.
inline size_t WellFormedLength(const uint8_t* s, size_t k, size_t n) {
  const uint8_t b0 = s[k];
  if (k + 4 <= n) {
    // The common forms at once: two bytes, and three bytes from U+1000 up
    // outside the surrogates (Japanese, Chinese, punctuation).
    uint32_t x;
    std::memcpy(&x, s + k, 4);
    if ((x & 0x00C0C0F0u) == 0x008080E0u && b0 != 0xE0 && b0 != 0xED) return 3;
    if ((x & 0xC0E0u) == 0x80C0u && b0 >= 0xC2) return 2;
  }
  auto in = [&](size_t i, uint8_t lo, uint8_t hi) {
    return k + i < n && s[k + i] >= lo && s[k + i] <= hi;
  };
  if (b0 >= 0xC2 && b0 <= 0xDF) return in(1, 0x80, 0xBF) ? 2 : 0;
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    const uint8_t lo = b0 == 0xE0 ? 0xA0 : 0x80, hi = b0 == 0xED ? 0x9F : 0xBF;
    return in(1, lo, hi) && in(2, 0x80, 0xBF) ? 3 : 0;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    const uint8_t lo = b0 == 0xF0 ? 0x90 : 0x80, hi = b0 == 0xF4 ? 0x8F : 0xBF;
    return in(1, lo, hi) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
  }
  return 0;
}

// Offset of the first byte from 0x80 up at or after k, or n.
inline size_t SkipAscii(const uint8_t* s, size_t k, size_t n) {
  for (; k + 8 <= n; k += 8) {
    uint64_t x;
    std::memcpy(&x, s + k, 8);
    if (const uint64_t h = x & 0x8080808080808080ULL) return k + (__builtin_ctzll(h) >> 3);
  }
  while (k < n && s[k] < 0x80) ++k;
  return k;
}

// The end of the well-formed UTF-8 run of s[0..n) that starts at k.
inline size_t WellFormedEnd(const uint8_t* s, size_t k, size_t n) {
  for (;;) {
    // Runs of three-byte sequences (Japanese, Chinese) without leaving the
    // loop: four at a time while they come in a row, then one by one.
#if defined(__SSE2__)
    while (k + 16 <= n) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k));
      const __m128i lead =
          _mm_andnot_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xE0))),
                                        _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xED)))),
                           _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xF0))),
                                          _mm_set1_epi8(static_cast<char>(0xE0))));
      const __m128i cont = _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(static_cast<char>(0xC0))),
                                          _mm_set1_epi8(static_cast<char>(0x80)));
      // Leads at 0, 3, 6 and 9, continuation bytes between them.
      if ((_mm_movemask_epi8(lead) & 0xFFF) != 0x249 || (_mm_movemask_epi8(cont) & 0xFFF) != 0xDB6)
        break;
      k += 12;
    }
#endif
    while (k + 4 <= n) {
      uint32_t x;
      std::memcpy(&x, s + k, 4);
      if ((x & 0x00C0C0F0u) != 0x008080E0u || s[k] == 0xE0 || s[k] == 0xED) break;
      k += 3;
    }
    k = SkipAscii(s, k, n);
    if (k >= n) return n;
    const size_t len = WellFormedLength(s, k, n);
    if (len == 0) return k;
    k += len;
  }
}

void AppendText(std::string& out, const uint8_t* s, size_t n) {
  size_t i = 0;
  while (i < n) {
    size_t k = WellFormedEnd(s, i, n);
    out.append(reinterpret_cast<const char*>(s + i), k - i);
    if (k < n) AppendLatin1(out, s + k, 1), ++k;
    i = k;
  }
}

std::string Latin1ToUtf8(std::string_view raw) {
  std::string out;
  AppendLatin1(out, reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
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

[[noreturn]] void InvalidCode(size_t i) {
  throw rtl::Exception(
      rtl::FmtMessage("Invalid code at position %s", rtl::IntToStr(int64_t(i) + 1)));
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
  // an escape of six characters at most three, a pair of escapes four. One
  // byte more for the mapping of runs, which may write one past its end.
  out.clear();
  out.reserve(2 * n + 1);
  out.append(raw.data(), i);
  char16_t high = 0;  // a high surrogate waiting for its low half
  auto dropHigh = [&] {
    if (high) rtl::AppendUtf8(out, rtl::kReplacementChar), high = 0;
  };
  while (i < n) {
    if (s[i] != '\\') {
      dropHigh();
      const void* next = std::memchr(s + i, '\\', n - i);
      const size_t j = next ? static_cast<size_t>(static_cast<const unsigned char*>(next) - s) : n;
      AppendText(out, s + i, j - i);
      i = j;
      continue;
    }
    if (i + 1 >= n) throw rtl::Exception("Unexpected end of string");
    char plain;
    switch (s[i + 1]) {
      case '\\':
        plain = '\\';
        break;
      case '/':
        plain = '/';
        break;
      case 'b':
        plain = '\b';
        break;
      case 'f':
        plain = '\f';
        break;
      case 'n':
        plain = '\n';
        break;
      case 'r':
        plain = '\r';
        break;
      case 't':
        plain = '\t';
        break;
      case '"':
        plain = '"';
        break;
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
          rtl::AppendUtf8(out, rtl::SurrogatePairToCodePoint(high, cu));
          high = 0;
        } else {
          dropHigh();
          if (rtl::IsHighSurrogate(cu))
            high = cu;
          else
            rtl::AppendUtf8(out, cu);  // a lone low surrogate as U+FFFD
        }
        i += 6;
        continue;
      }
      default:
        InvalidCode(i);
    }
    dropHigh();
    out += plain;
    i += 2;
  }
  dropHigh();
}

std::string KJSONUnescape(std::string_view raw) {
  std::string out;
  KJSONUnescape(raw, out);
  return out;
}

// ---------------------------------------------------------------- stream reader

void KJSONStreamReader::TFree::operator()(uint8_t* p) const { std::free(p); }

KJSONStreamReader::KJSONStreamReader(rtl::TStream* AStream) : FStream(AStream) {
  if (!FStream) return;
  if (auto* mem = dynamic_cast<rtl::TMemoryStream*>(FStream)) {
    const int64_t at = std::min(mem->Position(), mem->Size());
    fData = mem->Memory() + at;
    fSize = mem->Size() - at;
    mem->SetPosition(mem->Size());
    return;
  }
  int64_t expect = 0;
  try {
    expect = std::max<int64_t>(0, FStream->Size() - FStream->Position());
  } catch (const rtl::Exception&) {
    expect = 0;  // a stream without a size: read until it ends
  }
  // malloc leaves the pages untouched until read() fills them.
  size_t capacity = static_cast<size_t>(expect) + 1;
  uint8_t* buf = static_cast<uint8_t*>(std::malloc(capacity));
  if (!buf) throw std::bad_alloc();
  FReadBuffer.reset(buf);
  size_t total = 0;
  for (;;) {
    if (total == capacity) {
      // The stream holds more than it announced.
      const size_t grown = capacity * 2;
      uint8_t* more = static_cast<uint8_t*>(std::realloc(FReadBuffer.get(), grown));
      if (!more) throw std::bad_alloc();
      FReadBuffer.release();
      FReadBuffer.reset(more);
      capacity = grown;
    }
    const int64_t got =
        FStream->Read(FReadBuffer.get() + total,
                      std::min<int64_t>(jsonimpl::kChunk, static_cast<int64_t>(capacity - total)));
    if (got <= 0) break;
    total += static_cast<size_t>(got);
  }
  fData = FReadBuffer.get();
  fSize = static_cast<int64_t>(total);
}

KJSONStreamReader::~KJSONStreamReader() = default;

// ---------------------------------------------------------------- reader

KJSONReader::EInvalidStateException::EInvalidStateException(KJSONState expected)
    : rtl::Exception("Invalid Json parser state. Expected state: " +
                     std::to_string(int(expected))) {}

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

namespace {

// The first byte at or after p that is not whitespace, p moved to it; 0 at
// the end of the input (p at the end).
__attribute__((always_inline)) inline uint8_t SkipWs(const uint8_t* d, int64_t& p, int64_t n) {
  if (p < n) {
    if (d[p] > ' ') return d[p];
    // One blank, as after a colon in indented text.
    if (p + 1 < n && d[p + 1] > ' ' && IsWspace(d[p])) return d[++p];
  }
#if defined(__SSE2__)
  const __m128i sp = _mm_set1_epi8(' '), nl = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'),
                tab = _mm_set1_epi8('\t'), ff = _mm_set1_epi8('\f');
  while (p + 16 <= n) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + p));
    const __m128i ws =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, sp), _mm_cmpeq_epi8(v, nl)),
                     _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, tab)),
                                  _mm_cmpeq_epi8(v, ff)));
    const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(ws)) ^ 0xFFFFu;
    if (m) {
      p += __builtin_ctz(m);
      return d[p];
    }
    p += 16;
  }
#endif
  while (p < n && IsWspace(d[p])) ++p;
  return p < n ? d[p] : 0;
}

}  // namespace

uint8_t KJSONReader::NextNonWhitespace() {
  KJSONStreamReader& r = *FReader;
  int64_t p = r.fPos;
  const uint8_t c = SkipWs(r.fData, p, r.fSize);
  r.fPos = p;
  return c;
}

bool KJSONReader::SkipWhitespaceUntilEnd() {
  NextNonWhitespace();
  return FReader->Eof();
}

// The position stays in a register through one call and is stored once on
// the way out (also before an exception, which reports it).
KJSONState KJSONReader::DoPeek() {
  KJSONStreamReader& rd = *FReader;
  const uint8_t* const d = rd.fData;
  const int64_t n = rd.fSize;
  int64_t p = rd.fPos;
  auto done = [&](int64_t at, KJSONState st) {
    rd.fPos = at;
    return st;
  };
  auto fail = [&](TSyntaxError e) { FailAt(p, e); };
  KJSONScope& top = FStack[FStackSize - 1];
  const KJSONScope peekStack = top;
  // Tests in the order of frequency, a value after a name first.
  if (peekStack == jscDanglingName) {
    top = jscNonEmptyObject;
    if (SkipWs(d, p, n) != ':') fail(kColonExpected);
    ++p;
  } else if (peekStack == jscNonEmptyObject || peekStack == jscEmptyObject) {
    top = jscDanglingName;
    if (peekStack == jscNonEmptyObject) {
      const uint8_t c = SkipWs(d, p, n);
      if (c == '}') return done(p + 1, jstEndObject);
      if (c != ',') fail(kUnterminatedObject);
      ++p;
    }
    const uint8_t c = SkipWs(d, p, n);
    if (c == '"') return done(p + 1, jstDoubleQuotedName);
    if (c == '}' && peekStack == jscEmptyObject) return done(p + 1, jstEndObject);
    fail(kNameExpected);
  } else if (peekStack == jscNonEmptyArray) {
    const uint8_t c = SkipWs(d, p, n);
    if (c == ']') return done(p + 1, jstEndArray);
    if (c != ',') fail(kUnterminatedArray);
    ++p;
  } else if (peekStack == jscEmptyArray) {
    top = jscNonEmptyArray;
  } else if (peekStack == jscEmptyDocument) {
    top = jscNonEmptyDocument;
  } else {
    SkipWs(d, p, n);
    if (p >= n) return done(p, jstEOF);
    fail(kMultipleRoot);
  }

  // At the end of the input c is 0, which no branch takes.
  const uint8_t c = SkipWs(d, p, n);
  switch (c) {
    case '"':
      if (FStackSize == 1) fail(kObjectOrArrayExpected);
      return done(p + 1, jstDoubleQuoted);
    case '[':
      return done(p + 1, jstBeginArray);
    case '{':
      return done(p + 1, jstBeginObject);
    case ']':
      if (peekStack == jscEmptyArray) return done(p + 1, jstEndArray);
      fail(kExpectedValue);
    default:
      break;
  }
  if (FStackSize == 1) fail(kObjectOrArrayExpected);
  rd.fPos = p;
  const KJSONState r = IsNumberStart(c) ? PeekNumber(c, p) : PeekKeyword(c);
  if (r == jstNone) FailAt(p, kExpectedValue);
  return r;
}

void KJSONReader::FailAt(int64_t p, TSyntaxError e) {
  FReader->fPos = p;
  switch (e) {
    case kColonExpected:
      throw EColonExpected();
    case kUnterminatedObject:
      throw EUnterminatedObject();
    case kNameExpected:
      throw ENameExpected();
    case kUnterminatedArray:
      throw EUnterminatedArray();
    case kMultipleRoot:
      throw EMultipleRootNotAllowed();
    case kObjectOrArrayExpected:
      throw EObjectOrArrayExpected();
    case kEndOfInput:
      throw KJSONStreamReader::EEndOfInputReached();
    case kExpectedValue:
      break;
  }
  throw EExpectedValue();
}

KJSONState KJSONReader::PeekKeyword(uint8_t c) {
  const char* word;
  KJSONState st;
  switch (c | 0x20) {
    case 't':
      word = "true", st = jstTrue;
      break;
    case 'f':
      word = "false", st = jstFalse;
      break;
    case 'n':
      word = "null", st = jstNull;
      break;
    default:
      return jstNone;
  }
  KJSONStreamReader& r = *FReader;
  const size_t len = st == jstFalse ? 5 : 4;
  if (r.fPos + static_cast<int64_t>(len) <= r.fSize) {
    // The whole word at once; a mismatch goes letter by letter below.
    const uint8_t* d = r.fData + r.fPos;
    uint32_t x, w;
    std::memcpy(&x, d, 4);
    std::memcpy(&w, word, 4);
    if ((x | 0x20202020u) == w && (len == 4 || (d[4] | 0x20u) == 'e')) {
      r.fPos += static_cast<int64_t>(len);
      if (!r.Eof() && IsLiteral(r.PeekChar())) throw EExpectedValue();
      return st;
    }
  }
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
KJSONState KJSONReader::PeekNumber(uint8_t first, int64_t start) {
  if (!IsNumberStart(first)) return jstNone;
  KJSONStreamReader& r = *FReader;
  const uint8_t* d = r.fData;
  const int64_t n = r.fSize;
  int64_t p = start;
  bool negative = false;
  KJSONNumberState st = jnstNone;
  int64_t intBegin = 0, intEnd = 0, fracBegin = 0, fracEnd = 0, expBegin = 0, expEnd = 0;
  bool expNegative = false;
  auto at = [&](int64_t q) -> int { return q < n ? d[q] : -1; };

  if (d[p] == '-') {
    negative = true;
    st = jnstSign;
    ++p;
  }
  // The digits of the integer part and the fraction, while at most 19.
  uint64_t acc = 0;
  int count = 0;
  if (at(p) >= 0 && IsDigit(d[p])) {
    st = jnstDigit;
    intBegin = p;
    // No leading zeros: a digit after the 0 is caught below as not fitting.
    if (d[p] == '0') {
      ++p, count = 1;
    } else {
      // Integer parts are mostly short: one by one, which lets the processor
      // run ahead on the predicted end instead of waiting for a computed one.
      for (; p < n && IsDigit(d[p]) && count < 8; ++p, ++count) acc = acc * 10 + (d[p] - '0');
      if (count == 8) p = ScanDigits(d, p, n, acc, count);
    }
    intEnd = p;
    if (at(p) == '.') {
      st = jnstDecimal;
      ++p;
      if (at(p) >= 0 && IsDigit(d[p])) {
        st = jnstFraction;
        fracBegin = p;
        p = ScanDigits(d, p, n, acc, count);
        fracEnd = p;
      }
    }
    if ((st == jnstDigit || st == jnstFraction) && (at(p) == 'e' || at(p) == 'E')) {
      st = jnstExpE;
      ++p;
      if (at(p) == '-' || at(p) == '+') {
        st = jnstExpSign;
        expNegative = d[p] == '-';
        ++p;
      }
      if (at(p) >= 0 && IsDigit(d[p])) {
        st = jnstExpDigit;
        expBegin = p;
        p = SkipDigits(d, p, n);
        expEnd = p;
      }
    }
  }
  const int64_t len = p - start;
  if (len > kJSONMaxNumber) {
    FailAt(start + kJSONMaxNumber + 1, kExpectedValue);
  }
  if (p >= n) {
    FailAt(n, kEndOfInput);
  }
  if (IsLiteral(d[p])) FailAt(p, kExpectedValue);
  r.fPos = p;
  if (st == jnstDigit && intEnd - intBegin <= 19) {
    // Up to 2^63 with a minus sign, below it without.
    const uint64_t u = acc;
    if (intEnd - intBegin < 19 || u < (1ULL << 63) || (u == (1ULL << 63) && negative)) {
      FPeekedInt64 = static_cast<int64_t>(negative ? 0 - u : u);
      FPeekedNumberStart = start;
      FPeekedNumberLength = static_cast<int32_t>(len);
      FPeekedNumberCopied = false;
      return jstInt64;
    }
  }
  if (st == jnstDigit || st == jnstFraction || st == jnstExpDigit) {
    FPeekedNumberStart = start;
    FPeekedNumberLength = static_cast<int32_t>(len);
    FPeekedNumberCopied = false;
    if (count <= 19) {
      // All the digits are in acc; leading zeros add nothing to it.
      FPeekedDecimal = expEnd - expBegin <= 4;
      FPeekedMantissa = acc;
    } else {
      // Significant digits: the integer part unless it is a lone 0, then
      // the fraction after its leading zeros.
      int64_t a = intBegin, b = fracBegin;
      if (d[a] == '0') {
        a = intEnd;
        while (b < fracEnd && d[b] == '0') ++b;
      }
      FPeekedDecimal = (intEnd - a) + (fracEnd - b) <= 19 && expEnd - expBegin <= 4;
      if (FPeekedDecimal)
        FPeekedMantissa = AppendDigits(AppendDigits(0, d, a, intEnd), d, b, fracEnd);
    }
    if (FPeekedDecimal) {
      const int e = static_cast<int>(AppendDigits(0, d, expBegin, expEnd));
      FPeekedExp10 = (expNegative ? -e : e) - static_cast<int>(fracEnd - fracBegin);
      FPeekedNegative = negative;
    }
    return jstNumber;
  }
  FailAt(p, kExpectedValue);
}

const char* KJSONReader::NumberText() {
  if (!FPeekedNumberCopied) {
    std::memcpy(FPeekedNumber, FReader->fData + FPeekedNumberStart,
                static_cast<size_t>(FPeekedNumberLength));
    FPeekedNumber[FPeekedNumberLength] = 0;
    FPeekedNumberCopied = true;
  }
  return FPeekedNumber;
}

std::string_view KJSONReader::InternalReadQuoted(int* kind) {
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
    auto stops = [&](__m128i v) {
      return static_cast<unsigned>(
          _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, bslash))));
    };
    while (p + 16 <= n) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + p));
      const unsigned m = stops(v);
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
  if (kind) *kind = escaped ? kEscaped : high ? kNonAscii : kPlain;
  return {reinterpret_cast<const char*>(d + start), static_cast<size_t>(p - start)};
}

void KJSONReader::Decode(std::string_view raw, int kind, std::string& out) {
  if (kind == kPlain) {
    out.clear();
    out.append(raw);
  } else if (kind == kNonAscii) {
    out.clear();
    AppendText(out, reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
  } else {
    KJSONUnescape(raw, out);
  }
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
    jsonimpl::SetPathRoot(fFullName);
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
    case jstTrue:
      FPeeked = jstNone;
      return true;
    case jstFalse:
      FPeeked = jstNone;
      return false;
    default:
      throw EInvalidStateException(jstTrue);
  }
}

const std::string& KJSONReader::ReadName() {
  if (NextPeek() != jstDoubleQuotedName) throw EInvalidStateException(jstDoubleQuotedName);
  FPeeked = jstNone;
  int kind;
  const std::string_view raw = InternalReadQuoted(&kind);
  if (kind == kEscaped) {
    // Unescaping may fail half-way; the last good name stays until then.
    std::string name;
    KJSONUnescape(raw, name);
    fDeferredName = std::move(name);
  } else {
    Decode(raw, kind, fDeferredName);
  }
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
      int kind;
      const std::string_view raw = InternalReadQuoted(&kind);
      if (kind == kPlain) return std::string(raw);
      Decode(raw, kind, out);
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
      return NumberText();
    default:
      throw EInvalidStateException(jstDoubleQuoted);
  }
}

std::string_view KJSONReader::ReadStringView() {
  if (NextPeek() == jstDoubleQuoted) {
    FPeeked = jstNone;
    int kind;
    const std::string_view raw = InternalReadQuoted(&kind);
    // Well-formed UTF-8 without escapes reads as it stands.
    if (kind == kPlain ||
        (kind == kNonAscii &&
         WellFormedEnd(reinterpret_cast<const uint8_t*>(raw.data()), 0, raw.size()) == raw.size()))
      return raw;
    Decode(raw, kind, FViewText);
    return FViewText;
  }
  FViewText = ReadString();
  return FViewText;
}

std::string KJSONReader::ReadNumberText() {
  const KJSONState st = NextPeek();
  if (st != jstInt64 && st != jstNumber) throw EInvalidStateException(jstNumber);
  FPeeked = jstNone;
  return std::string(reinterpret_cast<const char*>(FReader->fData + FPeekedNumberStart),
                     static_cast<size_t>(FPeekedNumberLength));
}

// Converts the buffered text; a failure leaves it pending as jstBuffered.
double KJSONReader::BufferedToDouble() {
  FPeeked = jstBuffered;
  const rtl::TFormatSettings& fs =
      FBufferedIsNumber ? jsonimpl::NumberTokenSettings() : rtl::FormatSettings();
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

int64_t KJSONReader::ReadWhole(bool is32) {
  auto parse = [is32](const std::string& text, int64_t& v) {
    if (!is32) return rtl::TryStrToInt64(text, v);
    int32_t v32;
    if (!rtl::TryStrToInt(text, v32)) return false;
    v = v32;
    return true;
  };
  int64_t v;
  switch (NextPeek()) {
    case jstInt64:
      if (is32 && FPeekedInt64 != static_cast<int32_t>(FPeekedInt64))
        throw EInvalidStateException(jstInt64);
      FPeeked = jstNone;
      return FPeekedInt64;
    case jstDoubleQuoted:
      FPeekedString = InternalReadQuoted();
      FBufferedIsNumber = false;
      if (parse(Latin1ToUtf8(FPeekedString), v)) {
        FPeekedString.clear();
        FPeeked = jstNone;
        return v;
      }
      break;
    case jstNumber:
      if (parse(NumberText(), v)) {
        FPeeked = jstNone;
        return v;
      }
      FPeekedString = NumberText();
      FBufferedIsNumber = true;
      break;
    case jstBuffered:
      break;
    default:
      throw EInvalidStateException(jstInt64);
  }
  return BufferedToInt64(is32);
}

int64_t KJSONReader::ReadInt64() { return ReadWhole(false); }

int32_t KJSONReader::ReadInteger() { return static_cast<int32_t>(ReadWhole(true)); }

double KJSONReader::ReadDouble() {
  // The common cases in a small function; the rest below.
  const KJSONState st = NextPeek();
  double v;
  if (st == jstNumber && FPeekedDecimal &&
      DecimalToDouble(FPeekedMantissa, FPeekedExp10, FPeekedNegative, v)) {
    FPeeked = jstNone;
    return v;
  }
  if (st == jstInt64) {
    FPeeked = jstNone;
    return static_cast<double>(FPeekedInt64);
  }
  return ReadDoubleSlow();
}

double KJSONReader::ReadDoubleSlow() {
  // ReadDouble has taken integers and the numbers its quick conversion is sure of.
  switch (NextPeek()) {
    case jstNumber: {
      double v;
      const char* b = NumberText();
      const char* e = b + FPeekedNumberLength;
      const auto res = std::from_chars(b, e, v);
      if (res.ec == std::errc() && res.ptr == e) {
        FPeeked = jstNone;
        return v;
      }
      FPeekedString = NumberText();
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
    jsonimpl::SetPathRoot(s);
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
