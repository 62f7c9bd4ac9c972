// TValue: a typed value read from or written to a property or field.
#pragma once

#include <any>
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "rtl/event.h"
#include "rtl/exceptions.h"
#include "rtl/typeinfo.h"

namespace rtl {

class TObject;

namespace detail {
template <class T>
struct is_strong : std::false_type {};
template <class Tag, class U>
struct is_strong<TStrong<Tag, U>> : std::true_type {};
template <class T>
struct is_set : std::false_type {};
template <class E>
struct is_set<TSet<E>> : std::true_type {};

// The number type of a strong type, or T itself.
template <class T>
struct base_type {
  using type = T;
};
template <class Tag, class U>
struct base_type<TStrong<Tag, U>> {
  using type = U;
};
template <class T>
using base_type_t = typename base_type<T>::type;

template <class T>
constexpr bool is_ordinal_v =
    std::is_integral_v<base_type_t<T>> || std::is_enum_v<T> || is_set<T>::value;
template <class T>
constexpr bool is_float_v = std::is_floating_point_v<base_type_t<T>>;
template <class T>
constexpr bool is_object_ptr_v =
    std::is_pointer_v<T>&& std::is_base_of_v<TObject, std::remove_cv_t<std::remove_pointer_t<T>>>;

[[noreturn]] void ThrowInvalidCast(const TTypeInfo* from, const char* to);
[[noreturn]] void ThrowRangeError();
bool ObjectInherits(const TObject* obj, const TTypeInfo* classType);
}  // namespace detail

class TValue {
 public:
  TValue() = default;
  // The empty value of a type (ToString "(empty)" for none at all).
  static TValue Empty() { return TValue(); }

  template <class T>
  static TValue From(const T& v) {
    using U = std::decay_t<T>;
    TValue r;
    if constexpr (std::is_same_v<U, TValue>) {
      return v;
    } else {
      r.fType = rtl::TypeInfo<U>();
      if constexpr (detail::is_set<U>::value)
        r.fOrd = static_cast<int64_t>(v.Bits());
      else if constexpr (detail::is_ordinal_v<U>)
        r.fOrd = static_cast<int64_t>(v);
      else if constexpr (detail::is_float_v<U>)
        r.fFloat = static_cast<double>(v);
      else if constexpr (std::is_same_v<U, std::string>)
        r.fStr = v;
      else if constexpr (detail::is_object_ptr_v<U>)
        r.fObj = const_cast<TObject*>(static_cast<const TObject*>(v));
      else
        r.fAny = v;
    }
    return r;
  }
  // Convenience constructors for the common kinds.
  static TValue FromOrdinal(const TTypeInfo* type, int64_t v);
  static TValue FromFloat(const TTypeInfo* type, double v);
  static TValue FromString(std::string s);
  static TValue FromObject(TObject* obj);

  const TTypeInfo* TypeInfo() const { return fType; }
  TTypeKind Kind() const { return fType ? fType->Kind : tkUnknown; }
  // No type, or an object reference that holds nothing.
  bool IsEmpty() const;
  bool IsObject() const { return Kind() == tkClass; }
  bool IsOrdinal() const;

  // Typed reads. Ordinals convert among themselves (with a range check),
  // integers convert to floats, an empty value gives T's default; anything
  // else raises EInvalidCast (ERangeError for an ordinal out of T's range).
  template <class T>
  T AsType() const {
    using U = std::decay_t<T>;
    if constexpr (std::is_same_v<U, TValue>) {
      return *this;
    } else {
      U r{};
      switch (Convert(r)) {
        case TConvert::Ok:
          break;
        case TConvert::OutOfRange:
          detail::ThrowRangeError();
        case TConvert::Mismatch:
          detail::ThrowInvalidCast(fType, TargetName<U>());
      }
      return r;
    }
  }
  // The same conversions without exceptions: false (and out untouched) when
  // AsType<T> would raise.
  template <class T>
  bool TryAs(T& out) const noexcept(std::is_nothrow_copy_assignable_v<T>) {
    if constexpr (std::is_same_v<std::decay_t<T>, TValue>) {
      out = *this;
      return true;
    } else {
      T r{};
      if (Convert(r) != TConvert::Ok) return false;
      out = std::move(r);
      return true;
    }
  }
  template <class T>
  bool IsType() const noexcept {
    T probe{};
    return TryAs(probe);
  }

  int32_t AsInteger() const { return AsType<int32_t>(); }
  int64_t AsInt64() const { return AsType<int64_t>(); }
  int64_t AsOrdinal() const;
  double AsExtended() const { return AsType<double>(); }
  bool AsBoolean() const { return AsType<bool>(); }
  std::string AsString() const { return AsType<std::string>(); }
  TObject* AsObject() const;

  // Raw storage of records and dynamic arrays (std::any holding the C++ value).
  const std::any& AnyData() const { return fAny; }
  std::any& AnyData() { return fAny; }
  // Address of a held record or array (nullptr for other kinds).
  const void* GetReferenceToRawData() const;
  void* GetReferenceToRawData();
  // A record field's value, and writing one, by field index.
  TValue GetRecordField(size_t index) const;
  void SetRecordField(size_t index, const TValue& v);
  // Elements of a dynamic array.
  size_t GetArrayLength() const;
  TValue GetArrayElement(size_t i) const;

  // The platform's text form: integers in decimal, enumerations by name
  // (True/False), strings unchanged, characters as one-character strings,
  // floats in the general format of the current settings, TDateTime/TDate/
  // TTime by the locale's forms, sets "[a,b]", "(empty)", objects
  // "(TFoo @ 00000000DEADBEEF)", "(record)", "(variant)", "(dynamic array)",
  // "(method code=%p, data=%p)", "(pointer @ %p)", ...
  std::string ToString() const;

 private:
  enum class TConvert : uint8_t { Ok, Mismatch, OutOfRange };
  template <class U>
  static const char* TargetName() {
    if constexpr (detail::is_set<U>::value)
      return "set";
    else if constexpr (std::is_same_v<U, bool>)
      return "Boolean";
    else if constexpr (detail::is_ordinal_v<U>)
      return "ordinal";
    else if constexpr (detail::is_float_v<U>)
      return "Double";
    else if constexpr (std::is_same_v<U, std::string>)
      return "string";
    else if constexpr (detail::is_object_ptr_v<U>)
      return std::remove_cv_t<std::remove_pointer_t<U>>::StaticClass()->TypeInfo()->Name.c_str();
    else
      return rtl::TypeInfo<U>()->Name.c_str();
  }
  // The one conversion routine behind AsType and TryAs; never raises.
  template <class U>
  TConvert Convert(U& out) const noexcept(std::is_nothrow_copy_assignable_v<U>) {
    if (!fType) {
      out = U{};
      return TConvert::Ok;
    }
    if constexpr (detail::is_set<U>::value) {
      if (Kind() != tkSet) return TConvert::Mismatch;
      out = U::FromBits(static_cast<uint64_t>(fOrd));
    } else if constexpr (std::is_same_v<U, bool>) {
      if (!IsOrdinal()) return TConvert::Mismatch;
      out = fOrd != 0;
    } else if constexpr (detail::is_ordinal_v<U>) {
      if (!IsOrdinal()) return TConvert::Mismatch;
      using Base = detail::base_type_t<U>;
      if constexpr (std::is_integral_v<Base> && sizeof(Base) < 8) {
        if (fOrd < static_cast<int64_t>(std::numeric_limits<Base>::min()) ||
            fOrd > static_cast<int64_t>(std::numeric_limits<Base>::max()))
          return TConvert::OutOfRange;
      }
      if constexpr (std::is_enum_v<Base>)
        out = static_cast<U>(static_cast<Base>(fOrd));
      else
        out = U(static_cast<Base>(fOrd));
    } else if constexpr (detail::is_float_v<U>) {
      using Base = detail::base_type_t<U>;
      if (Kind() == tkFloat)
        out = U(static_cast<Base>(fFloat));
      else if (Kind() == tkInteger || Kind() == tkInt64)
        out = U(static_cast<Base>(fOrd));
      else
        return TConvert::Mismatch;
    } else if constexpr (std::is_same_v<U, std::string>) {
      if (!IsString()) return TConvert::Mismatch;
      out = fStr;
    } else if constexpr (detail::is_object_ptr_v<U>) {
      if (Kind() != tkClass) return TConvert::Mismatch;
      using C = std::remove_cv_t<std::remove_pointer_t<U>>;
      if (fObj && !detail::ObjectInherits(fObj, rtl::TypeInfo<C*>())) return TConvert::Mismatch;
      out = static_cast<U>(fObj);
    } else {
      const U* p = std::any_cast<U>(&fAny);
      if (!p) return TConvert::Mismatch;
      out = *p;
    }
    return TConvert::Ok;
  }
  bool IsString() const;
  const TTypeInfo* fType = nullptr;
  int64_t fOrd = 0;
  double fFloat = 0;
  TObject* fObj = nullptr;
  std::string fStr;
  std::any fAny;
};

// --- arrays ------------------------------------------------------------------

namespace detail {
TTypeInfo* NewDynArrayType(const TTypeInfo* element);
TTypeInfo* NewStaticArrayType(const TTypeInfo* element, size_t count);

// Element access of an array type whose values hold an A (std::vector or std::array).
template <class A, class T>
void SetArrayAccess(TTypeInfo* t) {
  t->ArrayLength = [](const TValue& v) -> size_t {
    auto* p = std::any_cast<A>(&v.AnyData());
    return p ? p->size() : 0;
  };
  t->ArrayGet = [](const TValue& v, size_t i) -> TValue {
    auto* p = std::any_cast<A>(&v.AnyData());
    if (!p || i >= p->size()) throw ERangeError(SRangeError);
    if constexpr (std::is_same_v<T, bool>)
      return TValue::From<bool>(static_cast<bool>((*p)[i]));
    else
      return TValue::From<T>((*p)[i]);
  };
  t->ArrayResize = [](TValue& v, size_t n) {
    if (!v.AnyData().has_value()) v = TValue::From(A{});
    auto& a = std::any_cast<A&>(v.AnyData());
    if constexpr (requires { a.resize(n); })
      a.resize(n);
    else if (n != a.size())
      throw ERangeError(SRangeError);
  };
  t->ArraySet = [](TValue& v, size_t i, const TValue& item) {
    auto& a = std::any_cast<A&>(v.AnyData());
    if (i >= a.size()) throw ERangeError(SRangeError);
    a[i] = item.AsType<T>();
  };
  t->MakeDefault = []() { return TValue::From(A{}); };
  t->RawData = [](const TValue& v) -> const void* { return std::any_cast<A>(&v.AnyData()); };
  t->RawDataMut = [](TValue& v) -> void* { return std::any_cast<A>(&v.AnyData()); };
}
}  // namespace detail

template <class T>
struct TTypeTraits<std::vector<T>> {
  static const TTypeInfo* Make() {
    TTypeInfo* t = detail::NewDynArrayType(rtl::TypeInfo<T>());
    detail::SetArrayAccess<std::vector<T>, T>(t);
    return t;
  }
};
// Static arrays (tkArray), "array[0..N-1] of T".
template <class T, size_t N>
struct TTypeTraits<std::array<T, N>> {
  static const TTypeInfo* Make() {
    TTypeInfo* t = detail::NewStaticArrayType(rtl::TypeInfo<T>(), N);
    detail::SetArrayAccess<std::array<T, N>, T>(t);
    return t;
  }
};

// --- records -----------------------------------------------------------------

// Field list builder of RTL_RECORD.
template <class R>
class TRecordBuilder {
 public:
  explicit TRecordBuilder(TTypeInfo* t) : fType(t) {}
  template <class F>
  TRecordBuilder& field(std::string name, F R::*member) {
    TRecordField f;
    f.name = std::move(name);
    f.type = rtl::TypeInfo<F>();
    f.get = [member](const void* rec) {
      return TValue::From<F>(static_cast<const R*>(rec)->*member);
    };
    f.set = [member](void* rec, const TValue& v) { static_cast<R*>(rec)->*member = v.AsType<F>(); };
    fType->RecordFields.push_back(std::move(f));
    return *this;
  }

 private:
  TTypeInfo* fType;
};

namespace detail {
template <class R, class Fn>
const TTypeInfo* MakeRecordType(const char* name, const char* unit, Fn describe) {
  TTypeInfo* t = NewType(tkRecord, name, unit);
  TRecordBuilder<R> b(t);
  describe(b);
  t->MakeDefault = []() { return TValue::From(R{}); };
  t->RawData = [](const TValue& v) -> const void* { return std::any_cast<R>(&v.AnyData()); };
  t->RawDataMut = [](TValue& v) -> void* { return std::any_cast<R>(&v.AnyData()); };
  return t;
}
}  // namespace detail

// Declares a struct as a record type, in the struct's namespace:
//   RTL_RECORD(TPointF, "System.Types", b.field("X", &TPointF::X).field("Y", &TPointF::Y))
#define RTL_RECORD(R, Unit, ...)                                         \
  inline const ::rtl::TTypeInfo* RtlTypeInfo(R*) {                       \
    static const ::rtl::TTypeInfo* t = ::rtl::detail::MakeRecordType<R>( \
        #R, Unit, [](::rtl::TRecordBuilder<R>& b) { __VA_ARGS__; });     \
    return t;                                                            \
  }

template <class R>
struct TTypeTraits<R, std::enable_if_t<std::is_class_v<R> && HasRtlTypeInfo<R>>> {
  static const TTypeInfo* Make() { return RtlTypeInfo(static_cast<R*>(nullptr)); }
};

// Raw data of a record held in a TValue (nullptr when it holds another type).
template <class R>
const R* RecordData(const TValue& v) {
  return std::any_cast<R>(&v.AnyData());
}

}  // namespace rtl

// Type information of event types: handler values from code and data.
template <class Sig>
const rtl::TTypeInfo* rtl::TTypeTraits<rtl::TEvent<Sig>>::Make() {
  TTypeInfo* t = detail::NewMethodType(typeid(Sig));
  t->MakeMethod = [](const void* code, void* data) {
    return TValue::From(TEvent<Sig>::FromCode(code, data));
  };
  t->MethodParts = [](const TValue& v, const void** code, void** data) {
    const auto* e = std::any_cast<TEvent<Sig>>(&v.AnyData());
    *code = e ? e->Code() : nullptr;
    *data = e ? e->Data() : nullptr;
  };
  return t;
}
