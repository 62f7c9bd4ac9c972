/*
 * Holds the parts of TValue that are not templates. The factories set fType and one storage slot.
 * The queries dispatch on Kind(), which is read from that type info. Record and array access goes
 * through function hooks stored on the TTypeInfo (RecordFields, ArrayLength, ArrayGet, RawData,
 * MethodParts); the type traits in the header install these hooks. The detail functions hold the
 * throwing paths that the header templates call, so those templates do not need the exception
 * machinery inline.
 */
#include "rtl/value.h"

#include <cinttypes>
#include <cstdio>

#include "rtl/datetime.h"
#include "rtl/rtti.h"
#include "rtl/sysutils.h"
#include "rtl/utf16.h"

namespace rtl {

namespace detail {

// A null type is reported as "empty", for example "... (empty to ordinal)".
void ThrowInvalidCast(const TTypeInfo* from, const char* to) {
  throw EInvalidCast(std::string(SInvalidCast) + " (" + (from ? from->Name : std::string("empty")) +
                     " to " + to + ")");
}

void ThrowRangeError() { throw ERangeError(SRangeError); }

bool ObjectInherits(const TObject* obj, const TTypeInfo* classType) {
  return obj && classType && obj->InheritsFrom(classType->ClassType);
}

}  // namespace detail

namespace {
// The address is always widened to 64 bits and printed as 16 upper-case hex digits, so the text
// has the same width on every target.
std::string Pointer(const void* p) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%016" PRIX64,
                static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)));
  return buf;
}
}  // namespace

TValue TValue::FromOrdinal(const TTypeInfo* type, int64_t v) {
  TValue r;
  r.fType = type;
  r.fOrd = v;
  return r;
}
TValue TValue::FromFloat(const TTypeInfo* type, double v) {
  TValue r;
  r.fType = type;
  r.fFloat = v;
  return r;
}
TValue TValue::FromString(std::string s) {
  TValue r;
  r.fType = rtl::TypeInfo<std::string>();
  r.fStr = std::move(s);
  return r;
}
TValue TValue::FromObject(TObject* obj) {
  TValue r;
  // A null object still gets TObject's type, so its Kind() is tkClass and IsEmpty reports it as
  // empty through the null fObj.
  r.fType = obj ? obj->ClassType()->TypeInfo() : TObject::StaticClass()->TypeInfo();
  r.fObj = obj;
  return r;
}

bool TValue::IsEmpty() const { return fType == nullptr || (Kind() == tkClass && fObj == nullptr); }

bool TValue::IsOrdinal() const {
  switch (Kind()) {
    case tkInteger:
    case tkChar:
    case tkWChar:
    case tkEnumeration:
    case tkInt64:
    case tkSet:
      return true;
    default:
      return false;
  }
}

bool TValue::IsString() const {
  switch (Kind()) {
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString:
      return true;
    default:
      return false;
  }
}

int64_t TValue::AsOrdinal() const {
  // A value with no type yields 0 instead of raising, which matches AsType, where an empty value
  // gives T's default.
  if (!fType) return 0;
  if (!IsOrdinal()) detail::ThrowInvalidCast(fType, "ordinal");
  return fOrd;
}

TObject* TValue::AsObject() const {
  if (!fType) return nullptr;
  if (Kind() != tkClass) detail::ThrowInvalidCast(fType, "TObject");
  return fObj;
}

const void* TValue::GetReferenceToRawData() const {
  return fType && fType->RawData ? fType->RawData(*this) : nullptr;
}
void* TValue::GetReferenceToRawData() {
  return fType && fType->RawDataMut ? fType->RawDataMut(*this) : nullptr;
}

// The Kind() test comes first and short-circuits. A null fType reads as tkUnknown, so it raises
// before fType->RecordFields is touched.
TValue TValue::GetRecordField(size_t index) const {
  if (Kind() != tkRecord || index >= fType->RecordFields.size())
    detail::ThrowInvalidCast(fType, "record field");
  return fType->RecordFields[index].get(GetReferenceToRawData());
}

void TValue::SetRecordField(size_t index, const TValue& v) {
  if (Kind() != tkRecord || index >= fType->RecordFields.size())
    detail::ThrowInvalidCast(fType, "record field");
  fType->RecordFields[index].set(GetReferenceToRawData(), v);
}

// Gives 0 instead of raising for non-array kinds and for array types that have no length hook.
size_t TValue::GetArrayLength() const {
  return (Kind() == tkDynArray || Kind() == tkArray) && fType->ArrayLength
             ? fType->ArrayLength(*this)
             : 0;
}

TValue TValue::GetArrayElement(size_t i) const {
  if ((Kind() != tkDynArray && Kind() != tkArray) || !fType->ArrayGet)
    detail::ThrowInvalidCast(fType, "array");
  return fType->ArrayGet(*this, i);
}

std::string TValue::ToString() const {
  if (!fType) return "(empty)";
  switch (fType->Kind) {
    case tkInteger:
    case tkInt64:
      // fOrd keeps the raw 64 bits, so an otUQWord holding -1 prints as 18446744073709551615.
      if (fType->OrdType == otUQWord) return std::to_string(static_cast<uint64_t>(fOrd));
      return IntToStr(fOrd);
    case tkChar:
    case tkWChar:
      return CodePointToUtf8(static_cast<char32_t>(fOrd));
    case tkEnumeration: {
      // An ordinal that has no enumeration name falls back to its number.
      std::string n = fType->GetEnumName(fOrd);
      return n.empty() ? IntToStr(fOrd) : n;
    }
    case tkSet:
      return SetToString(fType, static_cast<uint64_t>(fOrd));
    case tkFloat:
      // All three date kinds are tkFloat, so they can only be told apart by the type's name.
      if (fType->Name == "TDateTime") return DateTimeToStr(TDateTime(fFloat));
      if (fType->Name == "TDate") return DateToStr(TDateTime(fFloat));
      if (fType->Name == "TTime") return TimeToStr(TDateTime(fFloat));
      return FloatToStr(fFloat);
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString:
      return fStr;
    case tkClass:
      if (!fObj) return "(empty)";
      return "(" + fObj->ClassName() + " @ " + Pointer(fObj) + ")";
    case tkRecord:
    case tkMRecord:
      return "(record)";
    case tkVariant:
      return "(variant)";
    case tkDynArray:
      return "(dynamic array)";
    case tkArray:
      return "(array)";
    case tkInterface:
      return "(interface @ " + Pointer(nullptr) + ")";
    case tkPointer:
      return "(pointer @ " + Pointer(nullptr) + ")";
    case tkProcedure:
      return "(procedure @ " + Pointer(nullptr) + ")";
    case tkMethod: {
      const void* code = nullptr;
      void* data = nullptr;
      // If the type has no MethodParts hook, both addresses stay null and print as zeros.
      if (fType->MethodParts) fType->MethodParts(*this, &code, &data);
      return "(method code=" + Pointer(code) + ", data=" + Pointer(data) + ")";
    }
    case tkClassRef:
      return "(class)";
    default:
      return "(unknown)";
  }
}

}  // namespace rtl
