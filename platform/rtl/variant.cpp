/*
 * Implements Variant, a tagged value with an optional owned array. Anonymous helpers reach the
 * private fields only through TVarAccess. Each conversion is a To* helper that returns false
 * instead of raising. The public As* methods, the Try* functions and VarAsType wrap these helpers
 * and raise EVariantError through CastError. When fArray is set, the array takes priority over
 * fType: conversions refuse it and VarType reports varArray combined with the element type. Array
 * items are stored flat with the last dimension varying fastest. ElementIndex maps an index list
 * onto that layout, and VarArrayPut converts values to the element type before storing them.
 */
#include "rtl/variant.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "rtl/datetime.h"
#include "rtl/sysutils.h"
#include "rtl/utf16.h"

namespace rtl {

// The items vector always holds the product of all bounds counts. VarArrayCreate and VarArrayRedim
// keep that true.
struct TVarArray {
  TVarType elem = varVariant;
  struct TBound {
    int low;
    int count;
  };
  std::vector<TBound> bounds;
  std::vector<Variant> items;
};

// The deleter is defined here, where TVarArray is a complete type, so the owning pointer can
// delete it.
void TVarArrayDeleter::operator()(TVarArray* a) const { delete a; }

namespace {

[[noreturn]] void CastError(TVarType from, TVarType to) {
  throw EVariantError("Could not convert variant of type (" + VarTypeAsText(from) +
                      ") into type (" + VarTypeAsText(to) + ")");
}
[[noreturn]] void IndexError() { throw EVariantError("Variant or safe array index out of bounds"); }
[[noreturn]] void NotArrayError() { throw EVariantError("Variant is not an array"); }

bool IsStringType(TVarType t) { return t == varString || t == varUString || t == varOleStr; }
bool IsOrdinalType(TVarType t) {
  switch (t) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varUInt64:
    case varBoolean:
      return true;
    default:
      return false;
  }
}
bool IsFloatType(TVarType t) {
  return t == varSingle || t == varDouble || t == varCurrency || t == varDate;
}

// to_chars writes the shortest text that reads back as the same float, so 0.1f prints as "0.1" and
// not as its exact double value, 0.10000000149011612.
std::string SingleText(float f) {
  if (!std::isfinite(f)) return FloatToStr(static_cast<double>(f));
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, f);
  double d = 0;
  std::from_chars(buf, r.ptr, d);
  return FloatToStr(d);
}

// Rounds half to even, as the platform's variant conversions do.
bool RoundToInt64(double d, int64_t& out) {
  // nearbyint follows the current rounding mode, which by default rounds to nearest-even: 2.5
  // gives 2 and 3.5 gives 4.
  if (!std::isfinite(d)) return false;
  const double r = std::nearbyint(d);
  // -2^63 fits in int64_t but 2^63 does not, which is why the upper test uses >= and the lower
  // uses <.
  if (r < -9223372036854775808.0 || r >= 9223372036854775808.0) return false;
  out = static_cast<int64_t>(r);
  return true;
}

}  // namespace

struct TVarAccess {
  static TVarType Type(const Variant& v) { return v.fType; }
  static int64_t I(const Variant& v) { return v.fData.i; }
  static uint64_t U(const Variant& v) { return v.fData.u; }
  static double D(const Variant& v) { return v.fData.d; }
  static float F(const Variant& v) { return v.fData.f; }
  static bool B(const Variant& v) { return v.fData.b; }
  static const std::string& S(const Variant& v) { return v.fStr; }
  static TVarArray* A(const Variant& v) { return v.fArray.get(); }
  // This clears v first, so any earlier value, array or string is dropped before the new empty
  // array is attached.
  static TVarArray& NewArray(Variant& v) {
    v = Variant();
    v.fArray.reset(new TVarArray());
    return *v.fArray;
  }
  // This sets the tag and the integer payload with no range check, so callers must already have
  // validated the value.
  static Variant Make(TVarType t, int64_t i) {
    Variant v;
    v.fType = t;
    v.fData.i = i;
    return v;
  }
};

namespace {
using A = TVarAccess;

bool ToInt64(const Variant& v, int64_t& out) {
  if (A::A(v)) return false;
  switch (A::Type(v)) {
    case varEmpty:
      out = 0;
      return true;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varError:
      out = A::I(v);
      return true;
    case varUInt64:
      // A UInt64 value above INT64_MAX fails here. ToUInt64 reads such values directly instead.
      if (A::U(v) > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
      out = static_cast<int64_t>(A::U(v));
      return true;
    case varBoolean:
      out = A::B(v) ? -1 : 0;
      return true;
    case varSingle:
      return RoundToInt64(A::F(v), out);
    case varDouble:
    case varDate:
      return RoundToInt64(A::D(v), out);
    case varCurrency:
      return RoundToInt64(static_cast<double>(A::I(v)) / 10000.0, out);
    case varString:
    case varUString:
    case varOleStr: {
      // Integer text is tried first so that large values keep full precision. Other numeric text
      // such as "2.5" is parsed as a float and rounded, giving 2.
      if (TryStrToInt64(A::S(v), out)) return true;
      double d;
      return TryStrToFloat(A::S(v), d) && RoundToInt64(d, out);
    }
    default:
      return false;
  }
}

// UInt64 values and unsigned text such as "18446744073709551615" are read directly, because the
// ToInt64 path would reject them. Every other value goes through ToInt64.
bool ToUInt64(const Variant& v, uint64_t& out) {
  if (!A::A(v) && A::Type(v) == varUInt64) {
    out = A::U(v);
    return true;
  }
  if (!A::A(v) && IsStringType(A::Type(v)) && TryStrToUInt64(A::S(v), out)) return true;
  int64_t i;
  if (!ToInt64(v, i)) return false;
  out = static_cast<uint64_t>(i);  // negative values wrap, as the platform's casts do
  return true;
}

bool ToDouble(const Variant& v, double& out) {
  if (A::A(v)) return false;
  switch (A::Type(v)) {
    case varEmpty:
      out = 0;
      return true;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
      out = static_cast<double>(A::I(v));
      return true;
    case varUInt64:
      out = static_cast<double>(A::U(v));
      return true;
    case varBoolean:
      // True becomes -1, which matches ToInt64.
      out = A::B(v) ? -1 : 0;
      return true;
    case varSingle:
      out = A::F(v);
      return true;
    case varDouble:
    case varDate:
      out = A::D(v);
      return true;
    case varCurrency:
      out = static_cast<double>(A::I(v)) / 10000.0;
      return true;
    case varString:
    case varUString:
    case varOleStr:
      return TryStrToFloat(A::S(v), out);
    default:
      return false;
  }
}

bool ToBool(const Variant& v, bool& out) {
  if (A::A(v)) return false;
  const TVarType t = A::Type(v);
  if (t == varBoolean) return out = A::B(v), true;
  if (IsStringType(t)) return TryStrToBool(A::S(v), out);
  double d;
  if (t == varNull || t == varError || !ToDouble(v, d)) return false;
  out = d != 0;
  return true;
}

bool ToText(const Variant& v, std::string& out) {
  if (A::A(v)) return false;
  switch (A::Type(v)) {
    case varEmpty:
    // Null converts to an empty string here, although AsString and VarToStrDef build on this
    // helper.
    case varNull:
      out.clear();
      return true;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
      out = IntToStr(A::I(v));
      return true;
    case varUInt64:
      out = UIntToStr(A::U(v));
      return true;
    case varBoolean:
      out = A::B(v) ? "True" : "False";
      return true;
    case varSingle:
      out = SingleText(A::F(v));
      return true;
    case varDouble:
      out = FloatToStr(A::D(v));
      return true;
    case varDate:
      out = DateTimeToStr(A::D(v));
      return true;
    case varCurrency:
      // The stored value is divided by the scale 10000 before formatting, so 12345 formats as
      // 1.2345.
      out = CurrToStr(static_cast<double>(A::I(v)) / 10000.0);
      return true;
    case varString:
    case varUString:
    case varOleStr:
      out = A::S(v);
      return true;
    default:
      return false;
  }
}

// Gives the default item for an element type and raises for any other code. VarArrayCreate calls
// it before allocating anything, so a bad element type fails early.
Variant ZeroOf(TVarType t) {
  switch (t) {
    case varVariant:
    case varEmpty:
      return Variant();
    case varNull:
      return Null();
    case varSingle:
      return Variant(0.0f);
    case varDouble:
      return Variant(0.0);
    case varDate:
      return Variant(TDateTime(0.0));
    case varCurrency:
      return Variant::FromCurrency(0);
    case varBoolean:
      return Variant(false);
    case varUInt64:
      return Variant(static_cast<unsigned long long>(0));
    case varString:
    case varUString:
    case varOleStr:
      return Variant::FromString("", t);
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64:
    case varError:
      return A::Make(t, 0);
    default:
      throw EVariantError("Invalid variant type");
  }
}

// Each index is offset from its dimension's low bound and then folded in row-major order. For
// example, with bounds {1,3} and {0,4}, the indices {2,3} give offset 1, then 1*4+3 = 7.
size_t ElementIndex(const TVarArray& a, const int* idx, size_t n) {
  if (n != a.bounds.size()) IndexError();
  size_t flat = 0;
  for (size_t k = 0; k < n; ++k) {
    const auto& b = a.bounds[k];
    // The subtraction is done in 64 bits so that extreme int indices or low bounds cannot
    // overflow.
    const int64_t off = static_cast<int64_t>(idx[k]) - b.low;
    if (off < 0 || off >= b.count) IndexError();
    flat = flat * static_cast<size_t>(b.count) + static_cast<size_t>(off);
  }
  return flat;
}

const TVarArray& ArrayOf(const Variant& v) {
  const TVarArray* a = A::A(v);
  if (!a) NotArrayError();
  return *a;
}

}  // namespace

// ---------------------------------------------------------------- Variant

Variant::Variant(const Variant& o) : fType(o.fType), fData(o.fData), fStr(o.fStr) {
  // The array is copied deeply, so the copy and the original never share items.
  if (o.fArray) fArray.reset(new TVarArray(*o.fArray));
}
Variant::Variant(Variant&& o) noexcept
    : fType(o.fType), fData(o.fData), fStr(std::move(o.fStr)), fArray(std::move(o.fArray)) {
  // The source is left as an empty variant. Its array has been moved out, and its string has been
  // moved from.
  o.fType = varEmpty;
}
Variant& Variant::operator=(const Variant& o) {
  if (this != &o) {
    // Copy first, then move: if the copy throws, *this stays unchanged.
    Variant copy(o);
    *this = std::move(copy);
  }
  return *this;
}
Variant& Variant::operator=(Variant&& o) noexcept {
  if (this != &o) {
    fType = o.fType;
    fData = o.fData;
    fStr = std::move(o.fStr);
    fArray = std::move(o.fArray);
    o.fType = varEmpty;
  }
  return *this;
}
Variant::~Variant() = default;

Variant::Variant(std::u16string_view s) : fType(varUString), fStr(Utf16ToUtf8(s)) {}
// A lone UTF-16 surrogate is not a code point, so it is stored as U+FFFD.
Variant::Variant(char16_t c)
    : fType(varUString), fStr(CodePointToUtf8(IsSurrogate(c) ? kReplacementChar : c)) {}
Variant::Variant(char32_t c) : fType(varUString), fStr(CodePointToUtf8(c)) {}

Variant Variant::FromCurrency(double v) {
  int64_t scaled;
  // The value is scaled by 10000 and rounded, so 1.23456 becomes 12346. Values out of int64 range
  // raise as a Double-to-Currency conversion.
  if (!RoundToInt64(v * 10000.0, scaled)) CastError(varDouble, varCurrency);
  return A::Make(varCurrency, scaled);
}

Variant Variant::FromString(std::string s, TVarType type) {
  Variant v(std::move(s));
  // The tag is checked after the string is built, and any non-string tag raises. On success fType
  // is overwritten with the requested string tag.
  if (!IsStringType(type)) CastError(varUString, type);
  v.fType = type;
  return v;
}

TVarType Variant::VarType() const {
  return fArray ? static_cast<TVarType>(varArray | fArray->elem) : fType;
}

int32_t Variant::AsInteger() const {
  int64_t i;
  // Error values and results outside int32 fail here, except for LongWord. A LongWord 4294967295
  // returns -1 by keeping its bit pattern.
  if (!ToInt64(*this, i) || fType == varError || i < INT32_MIN || i > INT32_MAX) {
    // Unsigned 32-bit values keep their bit pattern, as the platform's casts do.
    if (!fArray && fType == varLongWord)
      return static_cast<int32_t>(static_cast<uint32_t>(fData.i));
    CastError(VarType(), varInteger);
  }
  return static_cast<int32_t>(i);
}
int64_t Variant::AsInt64() const {
  int64_t i;
  // The error check comes before ToInt64 because ToInt64 would accept an error code as a number.
  if (fType == varError || !ToInt64(*this, i)) CastError(VarType(), varInt64);
  return i;
}
uint64_t Variant::AsUInt64() const {
  uint64_t u;
  if (fType == varError || !ToUInt64(*this, u)) CastError(VarType(), varUInt64);
  return u;
}
double Variant::AsDouble() const {
  double d;
  if (!ToDouble(*this, d)) CastError(VarType(), varDouble);
  return d;
}
bool Variant::AsBoolean() const {
  bool b;
  if (!ToBool(*this, b)) CastError(VarType(), varBoolean);
  return b;
}
TDateTime Variant::AsDateTime() const {
  // Strings are first parsed as date/time text. If that fails, they fall through to numeric
  // parsing and are read as day counts.
  if (!fArray && IsStringType(fType)) {
    TDateTime dt;
    if (TryStrToDateTime(fStr, dt)) return dt;
  }
  double d;
  if (!ToDouble(*this, d)) CastError(VarType(), varDate);
  return d;
}
std::string Variant::AsString() const {
  std::string s;
  if (!ToText(*this, s)) CastError(VarType(), varUString);
  return s;
}

bool Variant::operator==(const Variant& o) const {
  // Arrays are equal only to arrays with identical bounds and pairwise-equal items. Item
  // comparison recurses through this operator.
  if (fArray || o.fArray) {
    if (!fArray || !o.fArray) return false;
    const TVarArray& a = *fArray;
    const TVarArray& b = *o.fArray;
    if (a.bounds.size() != b.bounds.size()) return false;
    for (size_t k = 0; k < a.bounds.size(); ++k)
      if (a.bounds[k].low != b.bounds[k].low || a.bounds[k].count != b.bounds[k].count)
        return false;
    return a.items == b.items;
  }
  // Empty and Null equal only their own kind, so Empty never equals 0 or "".
  if (fType == varEmpty || o.fType == varEmpty || fType == varNull || o.fType == varNull)
    return fType == o.fType;
  if (fType == varError || o.fType == varError) return fType == o.fType && fData.i == o.fData.i;
  if (IsStringType(fType) && IsStringType(o.fType)) return fStr == o.fStr;
  if (IsOrdinalType(fType) && IsOrdinalType(o.fType)) {
    // If both sides fit in int64, they are compared as signed values. Otherwise both must read as
    // unsigned and have the same tag, so UInt64 max is not equal to Int64 -1, even though -1 wraps
    // to the same bits.
    if (fType == varUInt64 || o.fType == varUInt64) {
      uint64_t x, y;
      int64_t sx, sy;
      if (ToInt64(*this, sx) && ToInt64(o, sy)) return sx == sy;
      return ToUInt64(*this, x) && ToUInt64(o, y) && x == y && fType == o.fType;
    }
    int64_t x, y;
    return ToInt64(*this, x) && ToInt64(o, y) && x == y;
  }
  // Mixed kinds are compared as numbers when both convert, so Integer 1 equals String "1.0" and
  // Boolean true equals Integer -1. Otherwise they are compared as text.
  double x, y;
  if (ToDouble(*this, x) && ToDouble(o, y)) return x == y;
  std::string s, t;
  return ToText(*this, s) && ToText(o, t) && s == t;
}

// ---------------------------------------------------------------- queries

TVarType VarType(const Variant& v) { return v.VarType(); }
bool VarIsArray(const Variant& v) { return v.IsArray(); }
bool VarIsEmpty(const Variant& v) { return v.VarType() == varEmpty; }
bool VarIsNull(const Variant& v) { return v.VarType() == varNull; }
bool VarIsClear(const Variant& v) { return VarIsEmpty(v) || VarIsNull(v); }
// VarType carries the varArray bit for arrays, so the IsArray test and the type test agree. Arrays
// are excluded explicitly either way.
bool VarIsOrdinal(const Variant& v) { return !v.IsArray() && IsOrdinalType(v.VarType()); }
bool VarIsFloat(const Variant& v) { return !v.IsArray() && IsFloatType(v.VarType()); }
bool VarIsNumeric(const Variant& v) { return VarIsOrdinal(v) || VarIsFloat(v); }
bool VarIsStr(const Variant& v) { return !v.IsArray() && IsStringType(v.VarType()); }

Variant Null() { return A::Make(varNull, 0); }
Variant Unassigned() { return Variant(); }
Variant VarAsError(int32_t code) { return A::Make(varError, code); }

std::string VarTypeAsText(TVarType type) {
  static const char* const kNames[] = {
      "Empty",    "Null",     "Smallint", "Integer",  "Single",  "Double",  "Currency", "Date",
      "OleStr",   "Dispatch", "Error",    "Boolean",  "Variant", "Unknown", "Decimal",  "$000F",
      "ShortInt", "Byte",     "Word",     "LongWord", "Int64",   "UInt64"};
  // Base codes inside the table are looked up by index, and String and UnicodeString are named
  // separately. Other codes become "$" plus four hex digits. The prefixes are applied in order, so
  // a type with both varArray and varByRef reads "ByRef Array ...".
  const TVarType base = type & varTypeMask;
  std::string name;
  if (base < sizeof kNames / sizeof kNames[0])
    name = kNames[base];
  else if (base == varString)
    name = "String";
  else if (base == varUString)
    name = "UnicodeString";
  else
    name = "$" + IntToHex(base, 4);
  if (type & varArray) name = "Array " + name;
  if (type & varByRef) name = "ByRef " + name;
  return name;
}

std::string VarToStr(const Variant& v) { return v.AsString(); }
std::string VarToStrDef(const Variant& v, const std::string& def) {
  // Null, arrays and other values that cannot convert all give def. Empty gives "".
  if (VarIsNull(v)) return def;
  std::string s;
  return ToText(v, s) ? s : def;
}
// Error values are excluded here because ToInt64 alone would return their code.
bool TryVarToInt64(const Variant& v, int64_t& out) {
  return A::Type(v) != varError && ToInt64(v, out);
}
bool TryVarToUInt64(const Variant& v, uint64_t& out) {
  return A::Type(v) != varError && ToUInt64(v, out);
}
bool TryVarToDouble(const Variant& v, double& out) { return ToDouble(v, out); }
bool TryVarToBool(const Variant& v, bool& out) { return ToBool(v, out); }

Variant VarAsType(const Variant& v, TVarType type) {
  // Array types convert only to exactly their own type, and array or by-ref targets accept nothing
  // else.
  if (v.IsArray() || (type & (varArray | varByRef))) {
    if (v.VarType() == type) return v;
    CastError(v.VarType(), type);
  }
  const TVarType from = v.VarType();
  if (from == type) return v;
  // Converts through int64 and range-checks, so Double 2.5 to Byte gives 2 and Integer 300 to Byte
  // raises.
  auto ranged = [&](int64_t lo, int64_t hi) {
    int64_t i;
    if (!TryVarToInt64(v, i) || i < lo || i > hi) CastError(from, type);
    return A::Make(type, i);
  };
  switch (type) {
    case varEmpty:
      return Variant();
    case varNull:
      return Null();
    case varShortInt:
      return ranged(INT8_MIN, INT8_MAX);
    case varByte:
      return ranged(0, UINT8_MAX);
    case varSmallint:
      return ranged(INT16_MIN, INT16_MAX);
    case varWord:
      return ranged(0, UINT16_MAX);
    case varInteger:
      return ranged(INT32_MIN, INT32_MAX);
    case varLongWord:
      return ranged(0, UINT32_MAX);
    case varInt64:
      return ranged(INT64_MIN, INT64_MAX);
    case varUInt64: {
      uint64_t u;
      int64_t i;
      // Negative values are refused explicitly, because ToUInt64 would wrap them to large unsigned
      // values.
      if (from != varUInt64 && TryVarToInt64(v, i) && i < 0) CastError(from, type);
      if (!TryVarToUInt64(v, u)) CastError(from, type);
      return Variant(static_cast<unsigned long long>(u));
    }
    case varSingle: {
      double d;
      if (!ToDouble(v, d)) CastError(from, type);
      return Variant(static_cast<float>(d));
    }
    case varDouble: {
      double d;
      if (!ToDouble(v, d)) CastError(from, type);
      return Variant(d);
    }
    case varDate:
      // Date goes through AsDateTime so that string sources parse as dates. Its errors name
      // varDate as the target.
      return Variant(v.AsDateTime());
    case varCurrency: {
      double d;
      if (!ToDouble(v, d)) CastError(from, type);
      return Variant::FromCurrency(d);
    }
    case varBoolean: {
      bool b;
      if (!ToBool(v, b)) CastError(from, type);
      return Variant(b);
    }
    case varString:
    case varUString:
    case varOleStr: {
      std::string s;
      if (!ToText(v, s)) CastError(from, type);
      return Variant::FromString(std::move(s), type);
    }
    case varError: {
      int64_t i;
      if (!ToInt64(v, i)) CastError(from, type);
      return VarAsError(static_cast<int32_t>(i));
    }
    case varVariant:
      return v;
    default:
      CastError(from, type);
  }
}

// ---------------------------------------------------------------- arrays

Variant VarArrayCreate(const std::vector<int>& bounds, TVarType elementType) {
  // bounds holds a low,high pair for each dimension. A pair with high = low - 1 gives an empty
  // dimension.
  if (bounds.empty() || bounds.size() % 2 != 0)
    throw EVariantError("Error creating variant or safe array");
  // Validate the element type before building.
  const Variant zero = ZeroOf(elementType);
  Variant v;
  TVarArray& a = A::NewArray(v);
  a.elem = elementType;
  size_t total = 1;
  for (size_t k = 0; k < bounds.size(); k += 2) {
    const int64_t count = static_cast<int64_t>(bounds[k + 1]) - bounds[k] + 1;
    // Each dimension and the running product are capped at 100000000 items. The cap is checked
    // after every multiply, so the product stays bounded before the next factor is applied.
    if (count < 0 || count > 100000000) throw EVariantError("Error creating variant or safe array");
    a.bounds.push_back({bounds[k], static_cast<int>(count)});
    total *= static_cast<size_t>(count);
    if (total > 100000000) throw EVariantError("Error creating variant or safe array");
  }
  a.items.assign(total, zero);
  return v;
}
Variant VarArrayCreate(std::initializer_list<int> bounds, TVarType elementType) {
  return VarArrayCreate(std::vector<int>(bounds), elementType);
}

Variant VarArrayOf(const std::vector<Variant>& values) {
  // An empty list gives bounds {0,-1}, a zero-length array. The items are then replaced whole,
  // with no conversion, because the element type is varVariant.
  Variant v = VarArrayCreate({0, static_cast<int>(values.size()) - 1}, varVariant);
  A::A(v)->items = values;
  return v;
}
Variant VarArrayOf(std::initializer_list<Variant> values) {
  return VarArrayOf(std::vector<Variant>(values));
}

int VarArrayDimCount(const Variant& v) {
  const TVarArray* a = A::A(v);
  // A non-array gives 0 dimensions instead of raising.
  return a ? static_cast<int>(a->bounds.size()) : 0;
}
int VarArrayLowBound(const Variant& v, int dim) {
  const TVarArray& a = ArrayOf(v);
  if (dim < 1 || dim > static_cast<int>(a.bounds.size())) IndexError();
  return a.bounds[dim - 1].low;
}
int VarArrayHighBound(const Variant& v, int dim) {
  const TVarArray& a = ArrayOf(v);
  if (dim < 1 || dim > static_cast<int>(a.bounds.size())) IndexError();
  // The high bound is derived from the stored count, so a low of 1 with a count of 3 gives 3.
  return a.bounds[dim - 1].low + a.bounds[dim - 1].count - 1;
}

Variant VarArrayGet(const Variant& v, const std::vector<int>& indices) {
  const TVarArray& a = ArrayOf(v);
  return a.items[ElementIndex(a, indices.data(), indices.size())];
}
Variant VarArrayGet(const Variant& v, std::initializer_list<int> indices) {
  return VarArrayGet(v, std::vector<int>(indices));
}

void VarArrayPut(Variant& v, const Variant& value, const std::vector<int>& indices) {
  TVarArray* a = A::A(v);
  if (!a) NotArrayError();
  const size_t i = ElementIndex(*a, indices.data(), indices.size());
  // Non-Variant element types are converted through VarAsType. If that conversion raises, the
  // array is left unchanged.
  a->items[i] = a->elem == varVariant ? value : VarAsType(value, a->elem);
}
void VarArrayPut(Variant& v, const Variant& value, std::initializer_list<int> indices) {
  VarArrayPut(v, value, std::vector<int>(indices));
}

// Only the last dimension is resized, and its low bound is kept. This dimension always exists,
// because VarArrayCreate rejects an empty bounds list.
void VarArrayRedim(Variant& v, int highBound) {
  TVarArray* a = A::A(v);
  if (!a) NotArrayError();
  auto& last = a->bounds.back();
  const int64_t count = static_cast<int64_t>(highBound) - last.low + 1;
  if (count < 0 || count > 100000000) throw EVariantError("Error creating variant or safe array");
  // The last dimension varies fastest in memory, so rows are re-laid out.
  size_t outer = 1;
  for (size_t k = 0; k + 1 < a->bounds.size(); ++k)
    outer *= static_cast<size_t>(a->bounds[k].count);
  std::vector<Variant> items;
  const Variant zero = ZeroOf(a->elem);
  items.reserve(outer * static_cast<size_t>(count));
  for (size_t r = 0; r < outer; ++r)
    for (int64_t c = 0; c < count; ++c)
      items.push_back(c < last.count ? a->items[r * last.count + c] : zero);
  a->items = std::move(items);
  // The count is updated only after copying, because the copy loop indexes the old layout with the
  // old last.count.
  last.count = static_cast<int>(count);
}

}  // namespace rtl
