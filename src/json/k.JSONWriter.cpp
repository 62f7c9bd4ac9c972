#include "json/k.JSONWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>

#include "json/k.JSONNumbers.h"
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

RTL_REGISTER(KJSONStreamWriter, "k.JSONWriter") {}
RTL_REGISTER(KJSONWriter, "k.JSONWriter") {}

namespace {

// Errors the writer cannot pass on go to the process-wide main logger.
void LogMainError(const std::string& context, const std::string& message) {
  if (k::wisp) k::wisp->error(context, message, kError);
}

// Bytes that leave the fast path of string escaping: the quote, the
// backslash, control characters and everything that is not ASCII.
struct TEscapeTable {
  bool e[256] = {};
  constexpr TEscapeTable() {
    for (int c = 0; c < 0x20; ++c) e[c] = true;
    for (int c = 0x80; c < 0x100; ++c) e[c] = true;
    e[static_cast<unsigned char>('"')] = true;
    e[static_cast<unsigned char>('\\')] = true;
  }
};
constexpr TEscapeTable kEscape;

// Writes \uXXXX with upper-case hexadecimal digits.
inline void WriteEscape(KJSONStreamWriter& w, unsigned v) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  char* p = w.Reserve(6);
  p[0] = '\\';
  p[1] = 'u';
  p[2] = kHex[(v >> 12) & 15];
  p[3] = kHex[(v >> 8) & 15];
  p[4] = kHex[(v >> 4) & 15];
  p[5] = kHex[v & 15];
  w.Commit(6);
}

constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline void PutPair(char* p, unsigned v) { std::memcpy(p, kPairs + 2 * v, 2); }

// v in decimal at p; returns the end.
inline char* PutUnsigned(char* p, uint64_t v) {
  if (v == 0) {
    *p = '0';
    return p + 1;
  }
  // Digits from the bit length (log10 2 ~ 1233 / 4096), one less below the power.
  const int t = ((64 - __builtin_clzll(v)) * 1233) >> 12;
  const int digits = t + 1 - (v < jsonimpl::kPow10U64[t]);
  char* o = p + digits;
  // Eight digits at a time in 32-bit arithmetic, whose four pairs do not
  // wait on each other; then pairs of the rest.
  while (v >= 100000000) {
    const uint64_t q = v / 100000000;
    const uint32_t r = static_cast<uint32_t>(v - q * 100000000);
    const uint32_t hi = r / 10000, lo = r % 10000;
    o -= 8;
    PutPair(o, hi / 100);
    PutPair(o + 2, hi % 100);
    PutPair(o + 4, lo / 100);
    PutPair(o + 6, lo % 100);
    v = q;
  }
  uint32_t w = static_cast<uint32_t>(v);
  while (w >= 100) {
    o -= 2;
    PutPair(o, w % 100);
    w /= 100;
  }
  if (w >= 10)
    PutPair(o - 2, w);
  else
    o[-1] = static_cast<char>('0' + w);
  return p + digits;
}

constexpr uint64_t kPow5[28] = {1ULL,
                                5ULL,
                                25ULL,
                                125ULL,
                                625ULL,
                                3125ULL,
                                15625ULL,
                                78125ULL,
                                390625ULL,
                                1953125ULL,
                                9765625ULL,
                                48828125ULL,
                                244140625ULL,
                                1220703125ULL,
                                6103515625ULL,
                                30517578125ULL,
                                152587890625ULL,
                                762939453125ULL,
                                3814697265625ULL,
                                19073486328125ULL,
                                95367431640625ULL,
                                476837158203125ULL,
                                2384185791015625ULL,
                                11920928955078125ULL,
                                59604644775390625ULL,
                                298023223876953125ULL,
                                1490116119384765625ULL,
                                7450580596923828125ULL};

// a * 10^(14 - e10) rounded to an integer in [1e14, 1e15], e10 being
// floor(log10 a) or one less on entry and floor(log10 a) on return. False
// when the fraction lies within 1e-3 of one half (or out of range): the
// platform decides then. Scaling up is exact in 128-bit integers; scaling
// down divides in long double, off by less than 1e-4.
inline bool Mantissa15(double a, uint64_t abits, int& e10, uint64_t& mant) {
  const uint64_t m2 = (abits & ((1ULL << 52) - 1)) | (1ULL << 52);  // a = m2 * 2^x2
  const int x2 = static_cast<int>(abits >> 52) - 1075;
  constexpr uint64_t kLow = 100000000000000ULL, kHigh = 1000000000000000ULL;
  for (int pass = 0; pass < 2; ++pass, ++e10) {
    const int k = 14 - e10;
    if (k > 27 || k < -27) return false;
    if (k >= 0) {
      const unsigned __int128 p =
          static_cast<unsigned __int128>(m2) * kPow5[k];  // a * 10^k = p * 2^(x2 + k)
      const int sh = x2 + k;
      if (sh >= 0) {
        if (sh > 63 || (p >> 64) != 0) continue;  // at least 2^64
        const unsigned __int128 q = p << sh;
        if (q >= kHigh) continue;
        if (q < kLow) return false;
        mant = static_cast<uint64_t>(q);
        return true;
      }
      const int s = -sh;
      if (s > 100) return false;  // keeps off * 1000 below 2^128
      const unsigned __int128 q = p >> s;
      if (q >= kHigh) continue;
      if (q < kLow) return false;
      const unsigned __int128 unit = static_cast<unsigned __int128>(1) << s;
      const unsigned __int128 rem = p & (unit - 1), half = unit >> 1;
      const unsigned __int128 off = rem > half ? rem - half : half - rem;
      if (off * 1000 < unit) return false;
      mant = static_cast<uint64_t>(q) + (rem > half ? 1 : 0);
      return true;
    }
    const long double m = a / jsonimpl::kPow10L.p[-k];
    if (m >= 1e15L) continue;
    if (m < 1e14L) return false;
    // Adding 2^63 leaves the nearest integer in the 64-bit mantissa.
    const long double t = m + 0x1p63L;
    uint64_t tbits;
    std::memcpy(&tbits, &t, sizeof tbits);
    if (std::fabs(m - (t - 0x1p63L)) > 0.499L) return false;
    mant = tbits & ~(1ULL << 63);
    return true;
  }
  return false;
}

// The general format with 15 significant digits for values from 1e-13 to
// 1e41: v scaled by a power of ten into [1e14, 1e15) and rounded to an
// integer gives the 15 digits (Mantissa15).
// Returns the length written to out (room for 40), or 0 when the platform
// must do it.
size_t FastGeneral15(double v, char* out) {
  static_assert(std::numeric_limits<long double>::digits >= 64);
  if (v == 0) {
    out[0] = '0';
    return 1;
  }
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const uint64_t abits = bits & ~(1ULL << 63);
  double a;
  std::memcpy(&a, &abits, sizeof a);
  if (!(a >= 1e-13 && a < 1e41)) return 0;
  const int e2 = static_cast<int>(abits >> 52) - 1022;  // a = f * 2^e2 with f in [0.5, 1)
  int e10 = ((e2 - 1) * 78913) >> 18;                   // floor(log10 a), or one less
  uint64_t mant;
  if (!Mantissa15(a, abits, e10, mant)) return 0;
  if (mant == 1000000000000000ULL) {
    mant = 100000000000000ULL;
    ++e10;
  }
  // The 15 digits, zeros after them for the copies below.
  char digits[32];
  std::memset(digits + 16, '0', 16);
  const unsigned hi = static_cast<unsigned>(mant / 100000000),
                 lo = static_cast<unsigned>(mant % 100000000);
  digits[0] = static_cast<char>('0' + hi / 1000000);
  PutPair(digits + 1, hi / 10000 % 100);
  PutPair(digits + 3, hi / 100 % 100);
  PutPair(digits + 5, hi % 100);
  PutPair(digits + 7, lo / 1000000);
  PutPair(digits + 9, lo / 10000 % 100);
  PutPair(digits + 11, lo / 100 % 100);
  PutPair(digits + 13, lo % 100);
  digits[15] = '0';
  // Trailing zeros of the 15 digits, without a loop over them.
  int tz = 0;
  uint64_t x = mant;
  auto strip = [&](uint64_t div, int count) {
    const bool zero = x % div == 0;
    x = zero ? x / div : x;
    tz += zero ? count : 0;
  };
  strip(100000000, 8);
  strip(10000, 4);
  strip(100, 2);
  strip(10, 1);
  const int nd = 15 - tz;
  const int exp = e10 + 1;  // value = 0.D1D2... * 10^exp
  char* o = out;
  if (v < 0) *o++ = '-';
  if (exp > 15 || exp < -4) {
    o[0] = digits[0];
    if (nd > 1) {
      o[1] = '.';
      std::memcpy(o + 2, digits + 1, 16);
      o += nd + 1;
    } else {
      o += 1;
    }
    *o++ = 'E';
    unsigned ae = static_cast<unsigned>(e10);
    if (e10 < 0) {
      *o++ = '-';
      ae = static_cast<unsigned>(-e10);
    }
    if (ae >= 10) {
      PutPair(o, ae);
      o += 2;
    } else {
      *o++ = static_cast<char>('0' + ae);
    }
  } else if (exp <= 0) {
    std::memcpy(o, "0.000000", 8);
    o += 2 - exp;
    std::memcpy(o, digits, 16);
    o += nd;
  } else {
    std::memcpy(o, digits, 16);
    if (nd <= exp) {
      o += exp;  // the digits after nd are zeros
    } else {
      o[exp] = '.';
      std::memcpy(o + exp + 1, digits + exp, 16);
      o += nd + 1;
    }
  }
  return static_cast<size_t>(o - out);
}

// Two upper-case hexadecimal digits per byte.
struct THexPairs {
  char p[512] = {};
  constexpr THexPairs() {
    const char* hex = "0123456789ABCDEF";
    for (int i = 0; i < 256; ++i) {
      p[2 * i] = hex[i >> 4];
      p[2 * i + 1] = hex[i & 15];
    }
  }
};
constexpr THexPairs kHexPairs;

// \uXXXX at p with upper-case hexadecimal digits; returns the end.
inline char* PutEscape(char* p, unsigned v) {
  p[0] = '\\';
  p[1] = 'u';
  std::memcpy(p + 2, kHexPairs.p + 2 * ((v >> 8) & 0xFF), 2);
  std::memcpy(p + 4, kHexPairs.p + 2 * (v & 0xFF), 2);
  return p + 6;
}

}  // namespace

// ---------------------------------------------------------------- stream writer

void KJSONStreamWriter::TFree::operator()(char* p) const { std::free(p); }

KJSONStreamWriter::KJSONStreamWriter(rtl::TStream* AStream)
    : FStream(AStream),
      FText(static_cast<char*>(std::malloc(kStage))),
      fBuf(FText.get()),
      fCapacity(kStage) {
  if (!fBuf) throw std::bad_alloc();
}

void KJSONStreamWriter::Grow(size_t n) {
  const size_t capacity = std::max(fCapacity * 2, fUsed + n);
  char* more = static_cast<char*>(std::realloc(fBuf, capacity));
  if (!more) throw std::bad_alloc();
  (void)FText.release();  // realloc has freed or kept it
  FText.reset(more);
  fBuf = more;
  fCapacity = capacity;
}

KJSONStreamWriter::~KJSONStreamWriter() {
  try {
    if (FStream && fUsed > 0) {
      // A memory stream takes the text with one allocation at most.
      if (auto* mem = dynamic_cast<rtl::TMemoryStream*>(FStream))
        mem->SetCapacity(mem->Position() + static_cast<int64_t>(fUsed));
      const auto* d = reinterpret_cast<const uint8_t*>(fBuf);
      const int64_t n = static_cast<int64_t>(fUsed);
      for (int64_t off = 0; off < n; off += jsonimpl::kChunk)
        FStream->WriteBuffer(d + off, std::min(jsonimpl::kChunk, n - off));
    }
  } catch (const std::exception& e) {
    // A destructor cannot pass the failure on; it is logged.
    LogMainError("KJSONStreamWriter", e.what());
  }
}

// ---------------------------------------------------------------- writer

KJSONWriter::KJSONWriter(rtl::TStream* AStream)
    : FWriter(std::make_unique<KJSONStreamWriter>(AStream)) {
  FSeparator = ":";
  FLineBreak = "\r\n";
  PushScope(jscEmptyDocument);
}

KJSONWriter::~KJSONWriter() = default;

tLogTest& KJSONWriter::wisp() const { return ClassLogger(this); }

void KJSONWriter::PushScope(KJSONScope s) {
  if (FStackSize >= kJSONMaxStack) throw ETooManyDepthLevels();
  FStack[FStackSize++] = s;
}

void KJSONWriter::WriteLineBreak() {
  FWriter->Write(FLineBreak);
  for (int i = 1; i < FStackSize; ++i) FWriter->Write(FIndent);
}

void KJSONWriter::BeforeValue(bool root) {
  if (FStackSize > 0) {
    // The two common cases first, with one look at the scope.
    KJSONScope& t = FStack[FStackSize - 1];
    if (t == jscDanglingName) {
      if (FSeparator.size() == 1)
        FWriter->Write(FSeparator[0]);
      else
        FWriter->Write(FSeparator);
      t = jscNonEmptyObject;
      return;
    }
    if (t == jscNonEmptyArray) {
      FWriter->Write(',');
      NewLine();
      return;
    }
  }
  const KJSONScope top = PeekScope();
  // Tests in the order of frequency, a value after a name first.
  if (top == jscDanglingName) {
    FWriter->Write(FSeparator);
    ReplaceTop(jscNonEmptyObject);
  } else if (top == jscNonEmptyArray) {
    FWriter->Write(',');
    NewLine();
  } else if (top == jscEmptyArray) {
    ReplaceTop(jscNonEmptyArray);
    NewLine();
  } else if (top == jscEmptyDocument) {
    if (!root) throw EObjectOrArrayExpected();
    ReplaceTop(jscNonEmptyDocument);
  } else if (top == jscNonEmptyDocument) {
    throw EMultipleRootNotAllowed();
  } else {
    throw EInvalidNesting();  // jscEmptyObject, jscNonEmptyObject
  }
}

void KJSONWriter::BeforeName() {
  switch (PeekScope()) {
    case jscNonEmptyObject:
      FWriter->Write(',');
      break;
    case jscEmptyObject:
      break;
    default:
      throw ECannotWriteName();
  }
  NewLine();
  ReplaceTop(jscDanglingName);
}

void KJSONWriter::WritePendingName() {
  BeforeName();
  InternalWriteString(FDeferredName);
  FDeferredName.clear();
}

void KJSONWriter::OpenItem(KJSONScope s, char bracket) {
  BeforeValue(true);
  PushScope(s);
  FWriter->Write(bracket);
}

void KJSONWriter::CloseItem(KJSONScope empty, KJSONScope nonEmpty, char bracket) {
  const KJSONScope top = PeekScope();
  if (top != empty && top != nonEmpty) throw EInvalidNesting();
  if (!FDeferredName.empty()) throw EMissingValue();
  --FStackSize;
  if (top == nonEmpty) NewLine();
  FWriter->Write(bracket);
}

void KJSONWriter::ChopFullName() {
  try {
    const size_t last = fFullName.rfind('.');
    if (last != std::string::npos && fFullName.find('.') != last)
      fFullName.resize(last);
    else
      jsonimpl::SetPathRoot(fFullName);
  } catch (const std::exception& e) {
    LogMainError("ChopFullName", e.what());
  }
}

KJSONWriter& KJSONWriter::WriteBeginObject() {
  if (!FDeferredName.empty()) {
    fFullName += '.';
    fFullName += FDeferredName;
  } else if (!fObjName.empty()) {
    fFullName = "root." + fObjName;
  } else {
    jsonimpl::SetPathRoot(fFullName);
  }
  WriteDeferredName();
  OpenItem(jscEmptyObject, '{');
  return *this;
}

KJSONWriter& KJSONWriter::WriteEndObject() {
  ChopFullName();
  CloseItem(jscEmptyObject, jscNonEmptyObject, '}');
  return *this;
}

KJSONWriter& KJSONWriter::WriteBeginArray() {
  WriteDeferredName();
  OpenItem(jscEmptyArray, '[');
  return *this;
}

KJSONWriter& KJSONWriter::WriteEndArray() {
  CloseItem(jscEmptyArray, jscNonEmptyArray, ']');
  return *this;
}

KJSONWriter& KJSONWriter::WriteName(const std::string& name) {
  if (name.empty()) throw EEmptyName();
  if (!FDeferredName.empty()) throw EMissingValue();
  if (FStackSize == 0) throw EEmptyJson();
  // Into the buffer the name already has (cheaper than an assignment).
  FDeferredName.clear();
  FDeferredName.append(name);
  return *this;
}

// Strings too long for one reservation go piece by piece.
void KJSONWriter::InternalWriteLongString(std::string_view s) {
  KJSONStreamWriter& w = *FWriter;
  w.Write('"');
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    size_t j = i;
#if defined(__SSE2__)
    {
      const __m128i quote = _mm_set1_epi8('"'), bslash = _mm_set1_epi8('\\'),
                    below = _mm_set1_epi8(0x1F);
      while (j + 16 <= n) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + j));
        // Bytes from 0x80 up are negative and so also below 0x20 when compared signed.
        const __m128i bad =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, bslash)),
                         _mm_cmpgt_epi8(_mm_add_epi8(below, _mm_set1_epi8(1)), v));
        const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(bad));
        if (m) {
          j += __builtin_ctz(m);
          break;
        }
        j += 16;
      }
    }
#endif
    while (j < n && !kEscape.e[static_cast<unsigned char>(s[j])]) ++j;
    if (j > i) w.Write(s.substr(i, j - i));
    if (j == n) break;
    const unsigned char c = static_cast<unsigned char>(s[j]);
    if (c < 0x80) {
      WriteEscape(w, c);
      i = j + 1;
      continue;
    }
    size_t k = j;
    char32_t cp;
    const unsigned char c1 = j + 1 < n ? static_cast<unsigned char>(s[j + 1]) : 0;
    const unsigned char c2 = j + 2 < n ? static_cast<unsigned char>(s[j + 2]) : 0;
    if (c >= 0xC2 && c < 0xE0 && (c1 & 0xC0) == 0x80) {
      cp = (char32_t(c & 0x1F) << 6) | (c1 & 0x3F);
      k = j + 2;
    } else if (c >= 0xE1 && c < 0xF0 && c != 0xED && (c1 & 0xC0) == 0x80 && (c2 & 0xC0) == 0x80) {
      cp = (char32_t(c & 0x0F) << 12) | (char32_t(c1 & 0x3F) << 6) | (c2 & 0x3F);
      k = j + 3;
    } else {
      cp = rtl::DecodeUtf8(s, k);  // the rest, and invalid UTF-8 as U+FFFD
    }
    if (cp >= 0x10000) {
      WriteEscape(w, rtl::HighSurrogateOf(cp));
      WriteEscape(w, rtl::LowSurrogateOf(cp));
    } else {
      WriteEscape(w, cp);
    }
    i = k;
  }
  w.Write('"');
}

void KJSONWriter::InternalWriteString(std::string_view s) {
  const size_t n = s.size();
  // Every input byte gives at most six characters.
  if (n > (KJSONStreamWriter::kStage - 2) / 6) {
    InternalWriteLongString(s);
    return;
  }
  KJSONStreamWriter& w = *FWriter;
  // Room for a whole 16-byte block after the quote, too.
  char* const start = w.Reserve(std::max<size_t>(6 * n + 2, 18));
  char* o = start;
  const unsigned char* const u = reinterpret_cast<const unsigned char*>(s.data());
  *o++ = '"';
  size_t i = 0;
#if defined(__SSE2__)
  if (n < 16) {
    // A short text, copied into one block without reading past its end.
    alignas(16) unsigned char b[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(b), _mm_setzero_si128());
    if (n >= 8) {
      std::memcpy(b, u, 8);
      std::memcpy(b + n - 8, u + n - 8, 8);
    } else if (n >= 4) {
      std::memcpy(b, u, 4);
      std::memcpy(b + n - 4, u + n - 4, 4);
    } else if (n > 0) {
      b[0] = u[0];
      b[n / 2] = u[n / 2];
      b[n - 1] = u[n - 1];
    }
    const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(b));
    const __m128i bad = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
        _mm_cmpgt_epi8(_mm_set1_epi8(0x20), v));
    const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(bad)) & ((1u << n) - 1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
    if (m == 0) {
      o[n] = '"';
      w.Commit(n + 2);
      return;
    }
    // The plain part before the first stop is in place; the rest goes below.
    i = static_cast<size_t>(__builtin_ctz(m));
    o += i;
  }
#endif
  while (i < n) {
#if defined(__SSE2__)
    {
      const __m128i quote = _mm_set1_epi8('"'), bslash = _mm_set1_epi8('\\'),
                    space = _mm_set1_epi8(0x20);
      while (i + 16 <= n) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i));
        // Bytes from 0x80 up are negative and so also below 0x20 when compared signed.
        const __m128i bad =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, bslash)),
                         _mm_cmpgt_epi8(space, v));
        const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(bad));
        // The whole block goes out; what follows a stop is written over.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
        if (m) {
          const int k = __builtin_ctz(m);
          o += k;
          i += k;
          break;
        }
        o += 16;
        i += 16;
      }
    }
#endif
    while (i < n && !kEscape.e[u[i]]) *o++ = static_cast<char>(u[i++]);
    // A run of characters to escape, up to the next plain one.
    while (i < n) {
      const unsigned char c = u[i];
      if (c < 0x80) {
        if (!kEscape.e[c]) break;
        o = PutEscape(o, c);
        ++i;
        continue;
      }
      const unsigned char c1 = i + 1 < n ? u[i + 1] : 0;
      const unsigned char c2 = i + 2 < n ? u[i + 2] : 0;
      if (c >= 0xC2 && c < 0xE0 && (c1 & 0xC0) == 0x80) {
        o = PutEscape(o, (unsigned(c & 0x1F) << 6) | (c1 & 0x3F));
        i += 2;
      } else if (c >= 0xE1 && c < 0xF0 && c != 0xED && (c1 & 0xC0) == 0x80 && (c2 & 0xC0) == 0x80) {
        o = PutEscape(o, (unsigned(c & 0x0F) << 12) | (unsigned(c1 & 0x3F) << 6) | (c2 & 0x3F));
        i += 3;
      } else {
        const char32_t cp = rtl::DecodeUtf8(s, i);  // the rest, and invalid UTF-8 as U+FFFD
        if (cp >= 0x10000) {
          o = PutEscape(o, rtl::HighSurrogateOf(cp));
          o = PutEscape(o, rtl::LowSurrogateOf(cp));
        } else {
          o = PutEscape(o, cp);
        }
      }
    }
  }
  *o++ = '"';
  w.Commit(static_cast<size_t>(o - start));
}

KJSONWriter& KJSONWriter::WriteString(std::string_view s) {
  WriteDeferredName();
  BeforeValue(false);
  InternalWriteString(s);
  return *this;
}

KJSONWriter& KJSONWriter::WriteRawString(std::string_view s) {
  WriteDeferredName();
  BeforeValue(false);
  FWriter->Write('"');
  FWriter->Write(s);
  FWriter->Write('"');
  return *this;
}

KJSONWriter& KJSONWriter::WriteInteger(int64_t v) {
  WriteDeferredName();
  BeforeValue(false);
  char* const start = FWriter->Reserve(24);
  char* p = start;
  uint64_t u = static_cast<uint64_t>(v);
  if (v < 0) {
    *p++ = '-';
    u = 0 - u;
  }
  FWriter->Commit(static_cast<size_t>(PutUnsigned(p, u) - start));
  return *this;
}

KJSONWriter& KJSONWriter::WriteDouble(double v) {
  WriteDeferredName();
  BeforeValue(false);
  char* p = FWriter->Reserve(40);
  if (const size_t len = FastGeneral15(v, p)) {
    FWriter->Commit(len);
    return *this;
  }
  const std::string text =
      rtl::FloatToStrF(v, rtl::ffGeneral, 15, 0, jsonimpl::NumberTokenSettings());
  if (std::isfinite(v)) {
    FWriter->Write(text);
  } else {
    // NAN, INF and -INF are no JSON numbers; as text the reader's ReadDouble
    // still converts them back.
    InternalWriteString(text);
  }
  return *this;
}

namespace {

// Whether text is one number token of the JSON grammar:
// -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
bool IsNumberToken(std::string_view t) {
  size_t i = 0;
  const size_t n = t.size();
  auto digits = [&] {
    const size_t b = i;
    while (i < n && t[i] >= '0' && t[i] <= '9') ++i;
    return i - b;
  };
  if (i < n && t[i] == '-') ++i;
  if (i < n && t[i] == '0')
    ++i;
  else if (digits() == 0)
    return false;
  if (i < n && t[i] == '.') {
    ++i;
    if (digits() == 0) return false;
  }
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == n;
}

}  // namespace

KJSONWriter& KJSONWriter::WriteNumberText(std::string_view text) {
  // Checked before anything is written, so a bad text leaves the output as it was.
  if (!IsNumberToken(text))
    throw rtl::EConvertError(rtl::FmtMessage("'%s' is not a valid JSON number", std::string(text)));
  WriteDeferredName();
  BeforeValue(false);
  FWriter->Write(text);
  return *this;
}

KJSONWriter& KJSONWriter::WriteBoolean(bool b) {
  WriteDeferredName();
  BeforeValue(false);
  FWriter->Write(b ? std::string_view("true") : std::string_view("false"));
  return *this;
}

KJSONWriter& KJSONWriter::WriteNull() {
  WriteDeferredName();
  BeforeValue(false);
  FWriter->Write(std::string_view("null"));
  return *this;
}

void KJSONWriter::Close() {
  if (FStackSize > 1 || FStackSize == 0 || FStack[0] != jscNonEmptyDocument)
    throw EInvalidNesting();
  // A name given after the root value would otherwise be dropped unnoticed.
  if (!FDeferredName.empty()) throw EMissingValue();
  FClosed = true;
}

void KJSONWriter::SetIndentLength(int n) {
  if (n > 0) {
    FIndent.assign(static_cast<size_t>(n), ' ');
    FSeparator = ": ";
  } else {
    FIndent.clear();
    FSeparator = ":";
  }
}

}  // namespace k
