// Type information: the kind, name and shape of a type, deduced from the C++
// type by templates. rtl::TypeInfo<T>() returns one immutable TTypeInfo per
// type for the life of the process.
//
//   int32_t Integer, uint32_t Cardinal, int64_t Int64, double Double,
//   float Single, bool Boolean (an enumeration False/True), std::string string
//   (tkUString), char16_t Char, TDateTime/TDate/TTime (tkFloat), TAlphaColor and
//   TColor (tkInteger), pointers to TObject descendants (tkClass), TEvent<...>
//   (tkMethod), Variant (tkVariant), std::vector<T> (tkDynArray), enumerations
//   declared with RTL_ENUM, TSet<E> (tkSet), structs declared with RTL_RECORD.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "rtl/types.h"

namespace rtl {

class TClassInfo;
class TValue;
class TObject;

// The platform's ordinals.
enum TTypeKind : uint8_t {
  tkUnknown = 0,
  tkInteger = 1,
  tkChar = 2,
  tkEnumeration = 3,
  tkFloat = 4,
  tkString = 5,
  tkSet = 6,
  tkClass = 7,
  tkMethod = 8,
  tkWChar = 9,
  tkLString = 10,
  tkWString = 11,
  tkVariant = 12,
  tkArray = 13,
  tkRecord = 14,
  tkInterface = 15,
  tkInt64 = 16,
  tkDynArray = 17,
  tkUString = 18,
  tkClassRef = 19,
  tkPointer = 20,
  tkProcedure = 21,
  tkMRecord = 22,
};
// Name of a kind, "tkInteger".
const char* TypeKindName(TTypeKind k);

enum TOrdType : uint8_t {
  otSByte,
  otUByte,
  otSWord,
  otUWord,
  otSLong,
  otULong,
  otSQWord,
  otUQWord
};
enum TFloatType : uint8_t { ftSingle, ftDouble, ftExtended, ftComp, ftCurr };

struct TRecordField {
  std::string name;
  const struct TTypeInfo* type = nullptr;
  std::function<TValue(const void* record)> get;
  std::function<void(void* record, const TValue&)> set;
};

struct TTypeInfo {
  TTypeKind Kind = tkUnknown;
  std::string Name;      // "Integer", "TAlphaColor", "TList<System.string>"
  std::string UnitName;  // "System"
  std::string QualifiedName() const { return UnitName.empty() ? Name : UnitName + "." + Name; }

  // Ordinals
  TOrdType OrdType = otSLong;
  // Floats
  TFloatType FloatType = ftDouble;

  // Enumerations: names by ordinal (0 .. n-1); BaseType is the type itself
  // except for subranges. Boolean is an enumeration of False and True.
  std::vector<std::string> EnumNames;
  const TTypeInfo* BaseType = nullptr;
  // The name of an ordinal; empty when out of range.
  std::string GetEnumName(int64_t value) const;
  // The ordinal of a name compared without regard to ASCII case; -1 when unknown.
  int GetEnumValue(std::string_view name) const;
  bool IsBoolean() const;

  // Sets (element enumeration) and dynamic arrays (element type).
  const TTypeInfo* ElementType = nullptr;

  // Records: fields in declaration order; access through the value's raw data.
  std::vector<TRecordField> RecordFields;

  // Classes
  const TClassInfo* ClassType = nullptr;
  // Interfaces: identity and support test.
  const struct TInterfaceInfo* Interface = nullptr;

  // Method pointers: the signature, and a way to build a handler value from a
  // code address and an instance (used to make a handler from a method name).
  std::type_index MethodSignature = typeid(void);
  TValue (*MakeMethod)(const void* code, void* data) = nullptr;
  // Code address and data pointer of a handler held in a TValue.
  void (*MethodParts)(const TValue&, const void** code, void** data) = nullptr;

  // Dynamic arrays held in a TValue.
  size_t (*ArrayLength)(const TValue&) = nullptr;
  TValue (*ArrayGet)(const TValue&, size_t) = nullptr;
  void (*ArrayResize)(TValue&, size_t) = nullptr;
  void (*ArraySet)(TValue&, size_t, const TValue&) = nullptr;

  // Records and dynamic arrays: a default value of the type, and the address
  // of the C++ value a TValue of this type holds.
  TValue (*MakeDefault)() = nullptr;
  const void* (*RawData)(const TValue&) = nullptr;
  void* (*RawDataMut)(TValue&) = nullptr;
};

// Primary template: specialised per kind below, in value.h, event.h,
// variant.h and rtti.h (class pointers).
template <class T, class = void>
struct TTypeTraits;

// Optional name override for a type, specialised at global scope with
// RTL_TYPE_NAME(Type, "Unit", "Name").
template <class T>
struct TTypeName {
  static constexpr const char* unit = nullptr;
  static constexpr const char* name = nullptr;
};
#define RTL_TYPE_NAME(T, Unit, Name)          \
  template <>                                 \
  struct rtl::TTypeName<T> {                  \
    static constexpr const char* unit = Unit; \
    static constexpr const char* name = Name; \
  };

namespace detail {
const TTypeInfo* RenamedType(const TTypeInfo* base, const char* unit, const char* name);
}

template <class T>
const TTypeInfo* TypeInfo() {
  using U = std::remove_cv_t<T>;
  static const TTypeInfo* base = TTypeTraits<U>::Make();
  if constexpr (TTypeName<U>::name != nullptr) {
    static const TTypeInfo* named =
        detail::RenamedType(base, TTypeName<U>::unit, TTypeName<U>::name);
    return named;
  } else {
    return base;
  }
}

namespace detail {
TTypeInfo* NewType(TTypeKind kind, std::string name, std::string unit);
const TTypeInfo* OrdinalType(const char* name, TOrdType ot, TTypeKind kind = tkInteger);
const TTypeInfo* MakeEnumType(const char* name, const char* unit, const char* names);
}  // namespace detail

// --- ordinals --------------------------------------------------------------

#define RTL_ORDINAL_TRAITS(T, Name, Ord, Kind)                                      \
  template <>                                                                       \
  struct TTypeTraits<T> {                                                           \
    static const TTypeInfo* Make() { return detail::OrdinalType(Name, Ord, Kind); } \
  };
RTL_ORDINAL_TRAITS(int8_t, "ShortInt", otSByte, tkInteger)
RTL_ORDINAL_TRAITS(uint8_t, "Byte", otUByte, tkInteger)
RTL_ORDINAL_TRAITS(int16_t, "SmallInt", otSWord, tkInteger)
RTL_ORDINAL_TRAITS(uint16_t, "Word", otUWord, tkInteger)
RTL_ORDINAL_TRAITS(int32_t, "Integer", otSLong, tkInteger)
RTL_ORDINAL_TRAITS(uint32_t, "Cardinal", otULong, tkInteger)
RTL_ORDINAL_TRAITS(int64_t, "Int64", otSQWord, tkInt64)
RTL_ORDINAL_TRAITS(uint64_t, "UInt64", otUQWord, tkInt64)
RTL_ORDINAL_TRAITS(char, "AnsiChar", otUByte, tkChar)
RTL_ORDINAL_TRAITS(char16_t, "Char", otUWord, tkWChar)
RTL_ORDINAL_TRAITS(TAlphaColor, "TAlphaColor", otULong, tkInteger)
RTL_ORDINAL_TRAITS(TColor, "TColor", otSLong, tkInteger)
#undef RTL_ORDINAL_TRAITS

template <>
struct TTypeTraits<bool> {
  static const TTypeInfo* Make() {
    return detail::MakeEnumType("Boolean", "System", "False, True");
  }
};

// --- floats ----------------------------------------------------------------

namespace detail {
const TTypeInfo* FloatType(const char* name, TFloatType ft);
}
template <>
struct TTypeTraits<double> {
  static const TTypeInfo* Make() { return detail::FloatType("Double", ftDouble); }
};
template <>
struct TTypeTraits<float> {
  static const TTypeInfo* Make() { return detail::FloatType("Single", ftSingle); }
};
template <>
struct TTypeTraits<TDateTime> {
  static const TTypeInfo* Make() { return detail::FloatType("TDateTime", ftDouble); }
};
template <>
struct TTypeTraits<TDate> {
  static const TTypeInfo* Make() { return detail::FloatType("TDate", ftDouble); }
};
template <>
struct TTypeTraits<TTime> {
  static const TTypeInfo* Make() { return detail::FloatType("TTime", ftDouble); }
};

// --- strings ---------------------------------------------------------------

template <>
struct TTypeTraits<std::string> {
  static const TTypeInfo* Make();
};

// --- enumerations ----------------------------------------------------------

// Declares the type information of an enumeration whose values are 0 .. n-1
// in the order the names are given. Use it in the enumeration's namespace:
//   enum tUIButtonIconOption : uint8_t { ioNone, ioIconSize, ioAutoIconSize };
//   RTL_ENUM(tUIButtonIconOption, "kui.button", ioNone, ioIconSize, ioAutoIconSize)
#define RTL_ENUM(E, Unit, ...)                                                              \
  inline const ::rtl::TTypeInfo* RtlTypeInfo(E*) {                                          \
    static const ::rtl::TTypeInfo* t = ::rtl::detail::MakeEnumType(#E, Unit, #__VA_ARGS__); \
    return t;                                                                               \
  }

template <class T>
concept HasRtlTypeInfo = requires {
  {RtlTypeInfo(static_cast<T*>(nullptr))};
};

template <class E>
struct TTypeTraits<E, std::enable_if_t<std::is_enum_v<E> && HasRtlTypeInfo<E>>> {
  static const TTypeInfo* Make() { return RtlTypeInfo(static_cast<E*>(nullptr)); }
};

// --- sets ------------------------------------------------------------------

// A set of up to 64 elements of an enumeration, stored as its bit pattern.
template <class E>
class TSet {
 public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> items) {
    for (E e : items) Include(e);
  }
  static constexpr TSet FromBits(uint64_t b) {
    TSet s;
    s.fBits = b;
    return s;
  }
  constexpr uint64_t Bits() const { return fBits; }
  constexpr bool Contains(E e) const { return (fBits >> static_cast<unsigned>(e)) & 1u; }
  constexpr TSet& Include(E e) {
    fBits |= uint64_t(1) << static_cast<unsigned>(e);
    return *this;
  }
  constexpr TSet& Exclude(E e) {
    fBits &= ~(uint64_t(1) << static_cast<unsigned>(e));
    return *this;
  }
  constexpr bool Empty() const { return fBits == 0; }
  constexpr bool operator==(const TSet&) const = default;
  constexpr TSet operator+(TSet o) const { return FromBits(fBits | o.fBits); }
  constexpr TSet operator-(TSet o) const { return FromBits(fBits & ~o.fBits); }
  constexpr TSet operator*(TSet o) const { return FromBits(fBits & o.fBits); }

 private:
  uint64_t fBits = 0;
};

namespace detail {
const TTypeInfo* SetType(const TTypeInfo* element);
}
template <class E>
struct TTypeTraits<TSet<E>> {
  static const TTypeInfo* Make() { return detail::SetType(TypeInfo<E>()); }
};

// Text form of a set: its element names between brackets, "[fsBold,fsItalic]".
std::string SetToString(const TTypeInfo* setType, uint64_t bits, bool brackets = true);
// The bit pattern of "[a,b]" (brackets optional); EConvertError on an unknown name.
uint64_t StringToSet(const TTypeInfo* setType, std::string_view text);

}  // namespace rtl
