// Events: method pointers bound to an object. Assignable, comparable,
// testable for empty and callable. A handler bound to a member function has a
// code address that the RTTI maps back to the name of a published method.
//
//   OnClick = rtl::TNotifyEvent::Bind<&Tmf::Button1Click>(this);
//   if (OnClick) OnClick(this);
#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <typeindex>
#include <utility>

#include "rtl/typeinfo.h"

namespace rtl {

class TObject;

namespace detail {
template <auto M>
struct MethodThunk;

// The data pointer of a bound handler is the TObject subobject for TObject
// descendants (so that a handler made from a method name agrees with one made
// by Bind) and the object itself otherwise.
template <class C>
void* ToData(C* obj) {
  if constexpr (std::is_base_of_v<TObject, C>)
    return static_cast<void*>(static_cast<TObject*>(obj));
  else
    return static_cast<void*>(obj);
}
template <class C>
C* FromData(void* d) {
  if constexpr (std::is_base_of_v<TObject, C>)
    return static_cast<C*>(static_cast<TObject*>(d));
  else
    return static_cast<C*>(d);
}

template <class C, class R, class... A, R (C::*M)(A...)>
struct MethodThunk<M> {
  using signature = R(A...);
  using class_type = C;
  static R Call(void* d, A... a) { return (FromData<C>(d)->*M)(std::forward<A>(a)...); }
  static const void* Code() { return reinterpret_cast<const void*>(&Call); }
};
}  // namespace detail

template <class Sig>
class TEvent;

template <class R, class... A>
class TEvent<R(A...)> {
 public:
  using signature = R(A...);
  using code_type = R (*)(void*, A...);

  TEvent() = default;
  TEvent(std::nullptr_t) {}

  // A handler calling obj->*M.
  template <auto M, class C>
  static TEvent Bind(C* obj) {
    static_assert(std::is_same_v<typename detail::MethodThunk<M>::signature, R(A...)>,
                  "method signature differs from the event's");
    TEvent e;
    e.fCode = &detail::MethodThunk<M>::Call;
    e.fData = obj ? detail::ToData(obj) : nullptr;
    if (!obj) e.fCode = nullptr;
    return e;
  }
  // A handler from a code address (TRttiMethod::CodeAddress()) and an object.
  static TEvent FromCode(const void* code, void* data) {
    TEvent e;
    e.fCode = reinterpret_cast<code_type>(const_cast<void*>(code));
    e.fData = data;
    return e;
  }
  // A handler that calls any callable. It has no code address, so it names no
  // published method; two such handlers are equal only when copied from one.
  template <class F>
  static TEvent FromFunction(F&& f) {
    TEvent e;
    e.fFn = std::make_shared<std::function<R(A...)>>(std::forward<F>(f));
    return e;
  }

  bool Assigned() const { return fCode != nullptr || fFn != nullptr; }
  explicit operator bool() const { return Assigned(); }

  // Calling an empty handler does nothing (and returns R's default).
  R operator()(A... a) const {
    if (fCode) return fCode(fData, std::forward<A>(a)...);
    if (fFn) return (*fFn)(std::forward<A>(a)...);
    if constexpr (!std::is_void_v<R>) return R{};
  }

  bool operator==(const TEvent& o) const {
    return fCode == o.fCode && fData == o.fData && fFn == o.fFn;
  }
  bool operator==(std::nullptr_t) const { return !Assigned(); }

  const void* Code() const { return reinterpret_cast<const void*>(fCode); }
  void* Data() const { return fData; }
  void Clear() { *this = TEvent(); }

 private:
  code_type fCode = nullptr;
  void* fData = nullptr;
  std::shared_ptr<std::function<R(A...)>> fFn;
};

using TNotifyEvent = TEvent<void(TObject* Sender)>;

namespace detail {
TTypeInfo* NewMethodType(std::type_index signature);
}
// Defined in value.h, where handler values can be made.
template <class Sig>
struct TTypeTraits<TEvent<Sig>> {
  static const TTypeInfo* Make();
};

}  // namespace rtl

RTL_TYPE_NAME(rtl::TNotifyEvent, "System.Classes", "TNotifyEvent")
