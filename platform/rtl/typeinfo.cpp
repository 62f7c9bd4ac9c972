/*
 * Implements the out-of-line parts of type information: name lookups on enumerations, the detail
 * factories that allocate each TTypeInfo once and never free it, and conversion of set bit
 * patterns to and from text. Enumeration lookups go through BaseType, so a renamed copy answers
 * with its base's names. MakeEnumType parses the stringised argument list that RTL_ENUM passes.
 * SetToString and StringToSet read names from the set's element type, and SetToString writes bare
 * bit numbers when no name exists.
 */
#include "rtl/typeinfo.h"

#include <mutex>
#include <sstream>

#include "rtl/exceptions.h"
#include "rtl/rtti.h"
#include "rtl/value.h"

namespace rtl {

namespace {
// Lowers ASCII only: bytes outside 'A'..'Z', including UTF-8 bytes, must match exactly.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
bool SameAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}
// Strips every byte at or below space, so tabs and newlines in a multi-line RTL_ENUM list are
// removed too.
std::string_view TrimView(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}
}  // namespace

const char* TypeKindName(TTypeKind k) {
  static const char* const names[] = {
      "tkUnknown", "tkInteger",  "tkChar",    "tkEnumeration", "tkFloat",   "tkString",
      "tkSet",     "tkClass",    "tkMethod",  "tkWChar",       "tkLString", "tkWString",
      "tkVariant", "tkArray",    "tkRecord",  "tkInterface",   "tkInt64",   "tkDynArray",
      "tkUString", "tkClassRef", "tkPointer", "tkProcedure",   "tkMRecord"};
  // The table holds exactly one entry for each kind from 0 to tkMRecord, so any larger value maps
  // to "tkUnknown" instead of indexing past the end.
  return k <= tkMRecord ? names[k] : "tkUnknown";
}

std::string TTypeInfo::GetEnumName(int64_t value) const {
  const TTypeInfo* t = BaseType ? BaseType : this;
  // Negative values are rejected before the cast to size_t, so -1 yields an empty name rather than
  // a huge index.
  if (value < 0 || value >= static_cast<int64_t>(t->EnumNames.size())) return {};
  return t->EnumNames[static_cast<size_t>(value)];
}

int TTypeInfo::GetEnumValue(std::string_view name) const {
  const TTypeInfo* t = BaseType ? BaseType : this;
  for (size_t i = 0; i < t->EnumNames.size(); ++i)
    if (SameAscii(t->EnumNames[i], name)) return static_cast<int>(i);
  return -1;
}

bool TTypeInfo::IsBoolean() const {
  const TTypeInfo* t = BaseType ? BaseType : this;
  // Name and unit are read from the base type, so a renamed copy of Boolean is still recognised.
  return Kind == tkEnumeration && t->Name == "Boolean" && t->UnitName == "System";
}

namespace detail {

TTypeInfo* NewType(TTypeKind kind, std::string name, std::string unit) {
  auto* t = new TTypeInfo();  // type information lives for the process
  t->Kind = kind;
  t->Name = std::move(name);
  t->UnitName = std::move(unit);
  return t;
}

const TTypeInfo* RenamedType(const TTypeInfo* base, const char* unit, const char* name) {
  // Copies every field, including EnumNames and ElementType; an enumeration that was its own base
  // is made its own base again, so it does not point back at the unnamed original.
  auto* t = new TTypeInfo(*base);
  t->Name = name;
  t->UnitName = unit;
  if (t->BaseType == base) t->BaseType = t;
  return t;
}

const TTypeInfo* OrdinalType(const char* name, TOrdType ot, TTypeKind kind) {
  // Only these two color types live in "System.UITypes"; every other ordinal is placed in
  // "System".
  const char* unit = (std::string_view(name) == "TAlphaColor" || std::string_view(name) == "TColor")
                         ? "System.UITypes"
                         : "System";
  TTypeInfo* t = NewType(kind, name, unit);
  t->OrdType = ot;
  return t;
}

const TTypeInfo* FloatType(const char* name, TFloatType ft) {
  TTypeInfo* t = NewType(tkFloat, name, "System");
  t->FloatType = ft;
  return t;
}

const TTypeInfo* MakeEnumType(const char* name, const char* unit, const char* names) {
  TTypeInfo* t = NewType(tkEnumeration, name, unit);
  std::string_view rest(names);
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    // For "False, True" the items are "False" and "True"; the last item has no comma and takes the
    // rest of the string.
    std::string_view item = TrimView(rest.substr(0, comma));
    // "E::x" or "x = 1" forms are reduced to the identifier.
    if (size_t eq = item.find('='); eq != std::string_view::npos)
      item = TrimView(item.substr(0, eq));
    // "E::x = 1" becomes "E::x" and then "x"; the ordinal is the item's position, and the "= 1"
    // value is ignored.
    if (size_t sc = item.rfind("::"); sc != std::string_view::npos) item = item.substr(sc + 2);
    // Empty items, such as the one after a trailing comma, are skipped and take no ordinal.
    if (!item.empty()) t->EnumNames.emplace_back(item);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  t->BaseType = t;
  const size_t n = t->EnumNames.size();
  // Two names give otUByte, while 300 names give otUWord.
  t->OrdType = n <= 256 ? otUByte : (n <= 65536 ? otUWord : otULong);
  return t;
}

const TTypeInfo* SetType(const TTypeInfo* element) {
  // With no element type, the name becomes "set of ?" and the unit is empty.
  TTypeInfo* t = NewType(tkSet, "set of " + (element ? element->Name : std::string("?")),
                         element ? element->UnitName : std::string());
  t->ElementType = element;
  return t;
}

TTypeInfo* NewDynArrayType(const TTypeInfo* element) {
  TTypeInfo* t = NewType(tkDynArray, "TArray<" + element->QualifiedName() + ">", "System");
  t->ElementType = element;
  return t;
}

TTypeInfo* NewStaticArrayType(const TTypeInfo* element, size_t count) {
  TTypeInfo* t =
      NewType(tkArray, "array[0.." + std::to_string(count - 1) + "] of " + element->Name, "");
  t->ElementType = element;
  return t;
}

TTypeInfo* NewMethodType(std::type_index signature) {
  TTypeInfo* t = NewType(tkMethod, "TMethod", "System");
  t->MethodSignature = signature;
  return t;
}

TTypeInfo* NewClassTypeInfo(TClassInfo* ci, const std::string& name, const std::string& unit) {
  TTypeInfo* t = NewType(tkClass, name, unit);
  t->ClassType = ci;
  return t;
}

}  // namespace detail

const TTypeInfo* TTypeTraits<std::string>::Make() {
  return detail::NewType(tkUString, "string", "System");
}

std::string SetToString(const TTypeInfo* setType, uint64_t bits, bool brackets) {
  std::string r;
  const TTypeInfo* el = setType ? setType->ElementType : nullptr;
  // Bits without a name are written as numbers: bits 0b101 with only the names a and b give
  // "[a,2]".
  for (unsigned i = 0; i < 64; ++i) {
    if (!((bits >> i) & 1u)) continue;
    if (!r.empty()) r += ',';
    std::string n = el ? el->GetEnumName(i) : std::string();
    r += n.empty() ? std::to_string(i) : n;
  }
  return brackets ? "[" + r + "]" : r;
}

uint64_t StringToSet(const TTypeInfo* setType, std::string_view text) {
  std::string_view s = TrimView(text);
  if (!s.empty() && s.front() == '[') s.remove_prefix(1);
  if (!s.empty() && s.back() == ']') s.remove_suffix(1);
  uint64_t bits = 0;
  const TTypeInfo* el = setType ? setType->ElementType : nullptr;
  // Text that is empty or only brackets, such as "[]", gives 0; an empty item, as in "a,,b", fails
  // lookup and raises.
  while (!TrimView(s).empty()) {
    size_t comma = s.find(',');
    std::string_view item = TrimView(s.substr(0, comma));
    int v = el ? el->GetEnumValue(item) : -1;
    // Ordinals of 64 or more cannot fit in the 64-bit pattern, so they are rejected along with
    // unknown names.
    if (v < 0 || v >= 64) throw EConvertError("Invalid set element: " + std::string(item));
    bits |= uint64_t(1) << v;
    if (comma == std::string_view::npos) break;
    s.remove_prefix(comma + 1);
  }
  return bits;
}

}  // namespace rtl
