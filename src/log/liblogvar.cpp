/*
 * Turns variants into readable text for log records: scalars by kind, dates by one en-US pattern
 * that ends in milliseconds, one- and two-dimensional arrays as bracketed lists, and variant type
 * codes as names. VariantToStr and VarArrayToStr call each other through JoinRow, so an array
 * element that is itself an array is rendered the same way. Both read the en-US settings, which
 * are built lazily, for the list separator and the date pattern.
 */
#include "log/liblogvar.h"

#include <vector>

#include "rtl/datetime.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/formatsettings.h"
#include "rtl/sysutils.h"

namespace k {

using namespace rtl;

namespace {

// Built on the first call and never freed, so the reference it returns stays valid until the
// process ends. DatePattern and VarArrayToStr both read it.
const TFormatSettings& USSettings() {
  static const TFormatSettings* fs = new TFormatSettings(TFormatSettings::Create("en-US"));
  return *fs;
}

const std::string& DatePattern() {
  static const std::string* p =
      new std::string(USSettings().ShortDateFormat + " " + USSettings().LongTimeFormat + ".zzz");
  return *p;
}

// Elements joined by Delimiter along the last index, i fixed for 2-D rows.
std::string JoinRow(const Variant& v, int dims, int i, char Delimiter) {
  std::string row;
  int lo = VarArrayLowBound(v, dims), hi = VarArrayHighBound(v, dims);
  for (int j = lo; j <= hi; ++j) {
    Variant e = dims == 1 ? VarArrayGet(v, {j}) : VarArrayGet(v, {i, j});
    row += VariantToStr(e, false);
    row += Delimiter;
  }
  // Drops the trailing delimiter. A dimension with no elements (hi < lo) leaves the row empty.
  // Example: elements 1, 2, 3 with ';' build "1;2;3;" and return "1;2;3".
  if (!row.empty()) row.pop_back();
  return row;
}

}  // namespace

std::string VariantToStr(const Variant& V, bool IncludeType) {
  std::string result;
  if (VarIsArray(V)) {
    // Arrays go through VarArrayToStr with the en-US list separator between elements and the
    // character code 13 before each row of a two-dimensional array.
    result = VarArrayToStr(V, 0, 13);
  } else {
    switch (VarType(V)) {
      case varEmpty:
        result = "#EMPTY";
        break;
      case varNull:
        result = "#NULL";
        break;
      case varDate:
        result = FormatDateTime(DatePattern(), V.AsDateTime());
        break;
      case varError:
        result = Format("Error($%x)", V.ErrorCode());
        break;
      default:
        result = VarToStr(V);
    }
  }
  if (IncludeType) result = Format("%s{%s}", result, VarTypeToString(VarType(V)));
  return result;
}

std::string VarArrayToStr(const Variant& v, char Delimiter, char LineDelimiter) {
  if (!VarIsArray(v)) return VarToStr(v);
  if (Delimiter == 0) Delimiter = USSettings().ListSeparator;
  if (LineDelimiter == 0) LineDelimiter = USSettings().ListSeparator;
  std::string text;
  int dims = VarArrayDimCount(v);
  if (dims == 1) {
    text = JoinRow(v, 1, 0, Delimiter);
  } else if (dims == 2) {
    int lo1 = VarArrayLowBound(v, 1), hi1 = VarArrayHighBound(v, 1);
    int lo2 = VarArrayLowBound(v, 2), hi2 = VarArrayHighBound(v, 2);
    if (hi1 >= lo1 && hi2 >= lo2) {
      for (int i = lo1; i <= hi1; ++i) {
        // Every row, the first one included, is preceded by LineDelimiter and put in brackets.
        // Rows 1,2 and 3,4 with delimiter D and line delimiter L give [L[1D2]L[3D4]].
        text += LineDelimiter;
        text += Format("[%s]", JoinRow(v, 2, i, Delimiter));
      }
    }
  } else {
    text = "Array Dim=" + IntToStr(dims);
  }
  return "[" + text + "]";
}

TPsVarDataType VarTypeToPsVarDataType(uint16_t Value) {
  uint16_t c = Value & varTypeMask;
  // Masked codes below 21 are cast straight to the enumeration value with the same number.
  // varString becomes vdtOleStr, and any other code becomes vdtUnsupported.
  if (c < 21) return static_cast<TPsVarDataType>(c);
  if (c == varString) return vdtOleStr;
  return vdtUnsupported;
}

std::string VarTypeToString(int32_t varType) {
  std::string name;
  if (varType == varString) {
    name = "string";
  } else {
    // varString is named before this check, and flag bits are masked off only after it. A code
    // whose masked part is 3 gives "Integer"; with varArray set it gives "Array of Integer", and
    // with varByRef also set "Array of Integer (Reference)".
    if (varType < 0 || varType > 0xFFFF) throw ERangeError(SRangeError);
    TPsVarDataType t = VarTypeToPsVarDataType(static_cast<uint16_t>(varType));
    name = t == vdtUnsupported ? IntToStr(varType & varTypeMask) : std::string(SPsVarDataTypes[t]);
  }
  if (varType & varArray) name = Format("Array of %s", name);
  if (varType & varByRef) name = Format("%s (Reference)", name);
  return name;
}

}  // namespace k
