// Unit liblogvar: variants as readable text for log records, names of variant
// type codes, and tkC, which names an enumeration value.
#pragma once

#include <cstdint>
#include <string>

#include "rtl/typeinfo.h"
#include "rtl/variant.h"

namespace k {

enum TPsVarDataType : uint8_t {
  vdtDefault,
  vdtNull,
  vdtSmallint,
  vdtInteger,
  vdtSingle,
  vdtDouble,
  vdtCurrency,
  vdtDate,
  vdtOleStr,
  vdtDispatch,
  vdtError,
  vdtBoolean,
  vdtVariant,
  vdtUnknown,
  vdtDecimal,
  vdtUndefined,
  vdtShortint,
  vdtByte,
  vdtWord,
  vdtLongWord,
  vdtInt64,
  vdtUnsupported,
};
RTL_ENUM(TPsVarDataType, "liblogvar", vdtDefault, vdtNull, vdtSmallint, vdtInteger, vdtSingle,
         vdtDouble, vdtCurrency, vdtDate, vdtOleStr, vdtDispatch, vdtError, vdtBoolean, vdtVariant,
         vdtUnknown, vdtDecimal, vdtUndefined, vdtShortint, vdtByte, vdtWord, vdtLongWord, vdtInt64,
         vdtUnsupported)

inline constexpr const char* SPsVarDataTypes[vdtUnsupported + 1] = {
    "Default",  "Null",     "Smallint", "Integer",    "Single",   "Double",
    "Currency", "Date",     "OleStr",   "Dispatch",   "Error",    "Boolean",
    "Variant",  "Unknown",  "Decimal",  "Undefined",  "Shortint", "Byte",
    "Word",     "LongWord", "Int64",    "Unsupported"};

// "#EMPTY", "#NULL", dates with milliseconds, "Error($1F)", arrays in
// brackets; with IncludeType the type name follows in braces.
std::string VariantToStr(const rtl::Variant& V, bool IncludeType = false);
// A delimiter of 0 is the en-US list separator.
std::string VarArrayToStr(const rtl::Variant& v, char Delimiter = 0, char LineDelimiter = 0);
// Raises rtl::ERangeError for a code outside 0 .. 0xFFFF.
std::string VarTypeToString(int32_t varType);
TPsVarDataType VarTypeToPsVarDataType(uint16_t Value);

// The declared name of an enumeration value (the type needs RTL_ENUM).
template <class T>
class tkC {
 public:
  static std::string EnumerationToString(T value) {
    return rtl::TypeInfo<T>()->GetEnumName(static_cast<int64_t>(value));
  }
};

}  // namespace k
