// Variant: the platform's tagged value, with the OLE Automation type codes,
// and variant arrays of one or more dimensions with bounds of their own.
// Variants are values: copying a variant copies its array.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/exceptions.h"
#include "rtl/typeinfo.h"
#include "rtl/types.h"

namespace rtl {

using TVarType = uint16_t;

inline constexpr TVarType varEmpty = 0x0000;
inline constexpr TVarType varNull = 0x0001;
inline constexpr TVarType varSmallint = 0x0002;
inline constexpr TVarType varInteger = 0x0003;
inline constexpr TVarType varSingle = 0x0004;
inline constexpr TVarType varDouble = 0x0005;
inline constexpr TVarType varCurrency = 0x0006;
inline constexpr TVarType varDate = 0x0007;
inline constexpr TVarType varOleStr = 0x0008;
inline constexpr TVarType varDispatch = 0x0009;
inline constexpr TVarType varError = 0x000A;
inline constexpr TVarType varBoolean = 0x000B;
inline constexpr TVarType varVariant = 0x000C;
inline constexpr TVarType varUnknown = 0x000D;
inline constexpr TVarType varShortInt = 0x0010;
inline constexpr TVarType varByte = 0x0011;
inline constexpr TVarType varWord = 0x0012;
inline constexpr TVarType varLongWord = 0x0013;
inline constexpr TVarType varInt64 = 0x0014;
inline constexpr TVarType varUInt64 = 0x0015;
inline constexpr TVarType varString = 0x0100;
inline constexpr TVarType varUString = 0x0102;
inline constexpr TVarType varTypeMask = 0x0FFF;
inline constexpr TVarType varArray = 0x2000;
inline constexpr TVarType varByRef = 0x4000;

class Variant;
struct TVarArray;
struct TVarArrayDeleter {
  void operator()(TVarArray* a) const;
};

class Variant {
 public:
  Variant() = default;
  Variant(const Variant& o);
  Variant(Variant&& o) noexcept;
  Variant& operator=(const Variant& o);
  Variant& operator=(Variant&& o) noexcept;
  ~Variant();

  Variant(bool v) : fType(varBoolean) { fData.b = v; }
  Variant(int8_t v) : fType(varShortInt) { fData.i = v; }
  Variant(uint8_t v) : fType(varByte) { fData.i = v; }
  Variant(int16_t v) : fType(varSmallint) { fData.i = v; }
  Variant(uint16_t v) : fType(varWord) { fData.i = v; }
  Variant(int32_t v) : fType(varInteger) { fData.i = v; }
  Variant(uint32_t v) : fType(varLongWord) { fData.i = v; }
  Variant(long v) : fType(varInt64) { fData.i = v; }
  Variant(long long v) : fType(varInt64) { fData.i = v; }
  Variant(unsigned long v) : fType(varUInt64) { fData.u = v; }
  Variant(unsigned long long v) : fType(varUInt64) { fData.u = v; }
  Variant(float v) : fType(varSingle) { fData.f = v; }
  Variant(double v) : fType(varDouble) { fData.d = v; }
  Variant(TDateTime v) : fType(varDate) { fData.d = v; }
  // Characters are one-character strings.
  Variant(char c) : fType(varUString), fStr(1, c) {}
  Variant(char16_t c);
  Variant(char32_t c);
  Variant(const char* s) : fType(varUString), fStr(s ? s : "") {}
  Variant(std::string s) : fType(varUString), fStr(std::move(s)) {}
  Variant(std::string_view s) : fType(varUString), fStr(s) {}
  // UTF-16 text is kept as UTF-8; the type code is varUString.
  Variant(std::u16string_view s);
  Variant(const char16_t* s) : Variant(std::u16string_view(s ? s : u"")) {}
  // Other pointers would silently become Booleans.
  template <class T>
  Variant(const T*) = delete;

  // A currency value: a fixed-point number with four decimals.
  static Variant FromCurrency(double v);
  // A variant of the given string type code (varString, varOleStr or varUString).
  static Variant FromString(std::string s, TVarType type);

  TVarType VarType() const;
  bool IsArray() const { return fArray != nullptr; }

  // Conversions; they raise EVariantError "Could not convert variant of type
  // (<from>) into type (<to>)" when the value does not convert.
  int32_t AsInteger() const;
  int64_t AsInt64() const;
  uint64_t AsUInt64() const;
  double AsDouble() const;
  bool AsBoolean() const;
  TDateTime AsDateTime() const;
  std::string AsString() const;
  // The error code of a varError variant, the currency value of varCurrency.
  int32_t ErrorCode() const { return static_cast<int32_t>(fData.i); }

  bool operator==(const Variant& o) const;
  bool operator!=(const Variant& o) const { return !(*this == o); }

 private:
  friend struct TVarAccess;
  TVarType fType = varEmpty;
  union {
    int64_t i;
    uint64_t u;
    double d;
    float f;
    bool b;
  } fData{};
  std::string fStr;
  std::unique_ptr<TVarArray, TVarArrayDeleter> fArray;
};

TVarType VarType(const Variant& v);
bool VarIsArray(const Variant& v);
bool VarIsEmpty(const Variant& v);
bool VarIsNull(const Variant& v);
// Empty or null.
bool VarIsClear(const Variant& v);
bool VarIsNumeric(const Variant& v);
bool VarIsOrdinal(const Variant& v);
bool VarIsFloat(const Variant& v);
bool VarIsStr(const Variant& v);

Variant Null();
Variant Unassigned();
Variant VarAsError(int32_t code);
// v converted to the given type code (EVariantError when it does not convert).
Variant VarAsType(const Variant& v, TVarType type);
// Name of a type code as the platform's messages write it: "Integer",
// "UnicodeString", "Array Variant".
std::string VarTypeAsText(TVarType type);

// Text of a variant: empty and null give "", Booleans "True"/"False",
// numbers by IntToStr/FloatToStr, dates by DateTimeToStr, currency by
// CurrToStr, strings unchanged. Errors and arrays do not convert and raise
// EVariantError.
std::string VarToStr(const Variant& v);
std::string VarToStrDef(const Variant& v, const std::string& def);
bool TryVarToInt64(const Variant& v, int64_t& out);
bool TryVarToUInt64(const Variant& v, uint64_t& out);
bool TryVarToDouble(const Variant& v, double& out);
bool TryVarToBool(const Variant& v, bool& out);

// Arrays. Bounds come in pairs, low then high, one pair per dimension:
// VarArrayCreate({0, 2, 1, 4}, varInteger) is a 3 x 4 array. A dimension may
// be empty (high = low - 1). Elements start as the zero of the element type
// (Empty for varVariant). Putting a value converts it to the element type.
Variant VarArrayCreate(std::initializer_list<int> bounds, TVarType elementType);
Variant VarArrayCreate(const std::vector<int>& bounds, TVarType elementType);
// A one-dimensional array of variants with bounds 0 .. n-1.
Variant VarArrayOf(std::initializer_list<Variant> values);
Variant VarArrayOf(const std::vector<Variant>& values);
int VarArrayDimCount(const Variant& v);
// Dimensions count from 1; a bad dimension raises EVariantError
// "Variant or safe array index out of bounds".
int VarArrayLowBound(const Variant& v, int dim);
int VarArrayHighBound(const Variant& v, int dim);
// Element access by one index per dimension; raises EVariantError
// "Variant or safe array index out of bounds" outside the bounds.
Variant VarArrayGet(const Variant& v, std::initializer_list<int> indices);
Variant VarArrayGet(const Variant& v, const std::vector<int>& indices);
void VarArrayPut(Variant& v, const Variant& value, std::initializer_list<int> indices);
void VarArrayPut(Variant& v, const Variant& value, const std::vector<int>& indices);
// Changes the high bound of the last dimension, keeping the elements that remain.
void VarArrayRedim(Variant& v, int highBound);

template <>
struct TTypeTraits<Variant> {
  static const TTypeInfo* Make() { return detail::NewType(tkVariant, "Variant", "System"); }
};

}  // namespace rtl
