// The registration builder: the templates that describe a class's members.
// Only the source files that register classes (RTL_REGISTER) include it;
// code that reads the RTTI includes rtl/rtti.h.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "rtl/rtti.h"
#include "rtl/rttibuilder.h"

// Defines StaticClass() and opens the body of DescribeClass(b). Use it inside
// the class's namespace; the class name is taken as written.
#define RTL_REGISTER(Cls, Unit)                                           \
  ::rtl::TClass Cls::StaticClass() {                                      \
    static ::rtl::TClass info = ::rtl::TClassInfo::Make<Cls>(#Cls, Unit); \
    return info;                                                          \
  }                                                                       \
  void Cls::DescribeClass([[maybe_unused]] ::rtl::TClassBuilder<Cls>& b)

namespace rtl {

namespace detail {
// Splits a pointer to member T C::* into its class and its member type; the getters and setters
// below read the value type of data members from it.
template <class T>
struct member_pointer_traits;
template <class C, class T>
struct member_pointer_traits<T C::*> {
  using class_type = C;
  using value_type = T;
};

// Builds the type-erased getter for one of three shapes: a data member pointer reads the field, a
// member function pointer is invoked on the object, and any other callable is invoked with C&. The
// result is boxed with TValue::From. The object is cast to C unchecked, since the handle belongs
// to C's class information.
template <class C, class G>
auto MakeGetter(G g) {
  if constexpr (std::is_member_object_pointer_v<G>) {
    using T = typename member_pointer_traits<G>::value_type;
    return std::function<TValue(const TObject*)>(
        [g](const TObject* o) { return TValue::From<T>(static_cast<const C*>(o)->*g); });
  } else if constexpr (std::is_member_function_pointer_v<G>) {
    using R = std::decay_t<std::invoke_result_t<G, C&>>;
    return std::function<TValue(const TObject*)>([g](const TObject* o) {
      // The const_cast lets getters that are non-const member functions serve GetValue, which
      // receives a const object.
      return TValue::From<R>(std::invoke(g, *const_cast<C*>(static_cast<const C*>(o))));
    });
  } else {
    using R = std::decay_t<std::invoke_result_t<G, C&>>;
    return std::function<TValue(const TObject*)>([g](const TObject* o) {
      return TValue::From<R>(std::invoke(g, *const_cast<C*>(static_cast<const C*>(o))));
    });
  }
}

// Extracts the decayed parameter type of a one-argument member setter, so a setter taking const
// std::string& yields std::string.
template <class F>
struct setter_arg;
template <class C, class V>
struct setter_arg<void (C::*)(V)> {
  using type = std::decay_t<V>;
};
// Covers setters that return something, such as the object itself.
template <class C, class V, class R>
struct setter_arg<R (C::*)(V)> {
  using type = std::decay_t<V>;
};

// TDefault is the value type used for callable setters, whose parameter type is not deduced here.
// The builder passes the property's type.
template <class C, class S, class TDefault>
auto MakeSetter(S s) {
  if constexpr (std::is_member_object_pointer_v<S>) {
    using T = typename member_pointer_traits<S>::value_type;
    return std::function<void(TObject*, const TValue&)>(
        [s](TObject* o, const TValue& v) { static_cast<C*>(o)->*s = v.AsType<T>(); });
  } else if constexpr (std::is_member_function_pointer_v<S>) {
    using V = typename setter_arg<S>::type;
    return std::function<void(TObject*, const TValue&)>(
        [s](TObject* o, const TValue& v) { (static_cast<C*>(o)->*s)(v.AsType<V>()); });
  } else {
    return std::function<void(TObject*, const TValue&)>(
        [s](TObject* o, const TValue& v) { s(*static_cast<C*>(o), v.AsType<TDefault>()); });
  }
}

// The decayed result of invoking the getter with C&; a nullptr getter yields void.
template <class C, class G>
struct getter_type {
  using type = std::decay_t<std::invoke_result_t<G, C&>>;
};
template <class C>
struct getter_type<C, std::nullptr_t> {
  using type = void;
};

// The value type of a callable setter taking (C&, V).
template <class F>
struct callable_setter_arg : callable_setter_arg<decltype(&F::operator())> {};
// Matches a lambda's const call operator taking (object, value).
template <class L, class R, class Obj, class V>
struct callable_setter_arg<R (L::*)(Obj, V) const> {
  using type = std::decay_t<V>;
};
// Matches a plain function pointer taking (object, value).
template <class R, class Obj, class V>
struct callable_setter_arg<R (*)(Obj, V)> {
  using type = std::decay_t<V>;
};

// Returns a std::type_identity tag, so each if constexpr branch can name a different type. A
// nullptr setter gives void.
template <class C, class S>
auto setter_value_type() {
  if constexpr (std::is_member_object_pointer_v<S>)
    return std::type_identity<typename member_pointer_traits<S>::value_type>{};
  else if constexpr (std::is_member_function_pointer_v<S>)
    return std::type_identity<typename setter_arg<S>::type>{};
  else if constexpr (std::is_null_pointer_v<S>)
    return std::type_identity<void>{};
  else
    return std::type_identity<typename callable_setter_arg<S>::type>{};
}

// The getter's result decides the type; only without a getter does the setter's parameter decide
// it. E.g. readonly with an int getter gives int, and writeonly with a setter taking const
// std::string& gives std::string.
template <class C, class G, class S>
auto property_value_type() {
  if constexpr (!std::is_null_pointer_v<G>)
    return std::type_identity<typename getter_type<C, G>::type>{};
  else
    return setter_value_type<C, S>();
}

template <class C, class G, class S>
struct property_type {
  using type = typename decltype(property_value_type<C, G, S>())::type;
};
}  // namespace detail

// Lives only while Describe runs and writes straight into the TClassInfo's data vectors. It
// remembers the last member's attributes and visibility, so that chained visibility() and
// attribute() calls apply to that member.
template <class C>
class TClassBuilder {
 public:
  explicit TClassBuilder(TClassInfo* info) : fInfo(info) {}

  // Properties say what they allow, never inferred from what is passed:
  //   property(name, getter, setter)   read and write
  //   property(name, &C::FField)       a field read and written directly
  //   readonly(name, getter)           no setter: object readers skip it
  //   writeonly(name, setter)          no getter: object writers save null
  // A getter is a data member, a member function or a callable taking C&; a
  // setter is a data member, a member function or a callable taking (C&, value).
  template <class G, class S>
  TClassBuilder& property(std::string name, G getter, S setter) {
    // Compile-time check: nullptr as getter or setter here is rejected in favour of readonly() or
    // writeonly().
    static_assert(!std::is_null_pointer_v<G> && !std::is_null_pointer_v<S>,
                  "declare a property without getter or setter with writeonly() or readonly()");
    return add_property(std::move(name), getter, setter);
  }
  template <class F>
  TClassBuilder& property(std::string name, F field) {
    static_assert(
        std::is_member_object_pointer_v<F>,
        "property(name, x) takes a field; declare a getter-only property with readonly()");
    // The same pointer serves as both getter and setter, so both fieldRead and fieldWrite become
    // true.
    return add_property(std::move(name), field, field);
  }
  template <class G>
  TClassBuilder& readonly(std::string name, G getter) {
    static_assert(!std::is_null_pointer_v<G>);
    return add_property(std::move(name), getter, nullptr);
  }
  template <class S>
  TClassBuilder& writeonly(std::string name, S setter) {
    static_assert(!std::is_null_pointer_v<S>);
    return add_property(std::move(name), nullptr, setter);
  }

  // Fields default to private visibility, and their type is the member's declared type.
  template <class M>
  TClassBuilder& field(std::string name, M member, TMemberVisibility vis = mvPrivate) {
    static_assert(std::is_member_object_pointer_v<M>);
    using T = typename detail::member_pointer_traits<M>::value_type;
    auto d = std::make_unique<detail::TFieldData>();
    d->name = std::move(name);
    d->type = rtl::TypeInfo<T>();
    d->visibility = vis;
    d->parent = fInfo;
    d->get = detail::MakeGetter<C>(member);
    d->set = detail::MakeSetter<C, M, T>(member);
    fLastAttrs = &d->attributes;
    fLastVis = &d->visibility;
    fInfo->fFieldData.push_back(std::move(d));
    return *this;
  }

  // A published method, callable through events of its signature.
  template <auto M>
  TClassBuilder& method(std::string name) {
    auto d = std::make_unique<detail::TMethodData>();
    d->name = std::move(name);
    d->parent = fInfo;
    // The address identifies the method and matches TEvent::Code(). The signature is stored so
    // that MethodByName can reject events of another signature.
    d->code = detail::MethodThunk<M>::Code();
    d->signature = typeid(typename detail::MethodThunk<M>::signature);
    fLastAttrs = &d->attributes;
    fLastVis = &d->visibility;
    fInfo->fMethodData.push_back(std::move(d));
    return *this;
  }

  // Visibility of the member added last (properties default to published).
  TClassBuilder& visibility(TMemberVisibility v) {
    // Before any member has been added, this does nothing.
    if (fLastVis) *fLastVis = v;
    return *this;
  }
  TClassBuilder& as_public() { return visibility(mvPublic); }

  // An attribute on the member added last, or on the class before any member.
  template <class A, class... Args>
  TClassBuilder& attribute(Args&&... args) {
    // Before any member, the attribute goes to the class; after one, it goes to the member added
    // last.
    auto a = std::make_shared<const A>(std::forward<Args>(args)...);
    (fLastAttrs ? *fLastAttrs : fInfo->fAttributes).push_back(std::move(a));
    return *this;
  }
  template <class A, class... Args>
  TClassBuilder& class_attribute(Args&&... args) {
    // Always goes to the class, whatever member was added last.
    fInfo->fAttributes.push_back(std::make_shared<const A>(std::forward<Args>(args)...));
    return *this;
  }

 private:
  template <class G, class S>
  TClassBuilder& add_property(std::string name, G getter, S setter) {
    using T = typename detail::property_type<C, G, S>::type;
    auto d = std::make_unique<detail::TPropertyData>();
    d->name = std::move(name);
    d->type = rtl::TypeInfo<T>();
    // Every property starts as published; visibility() may change it afterwards.
    d->visibility = mvPublished;
    d->parent = fInfo;
    if constexpr (!std::is_null_pointer_v<G>) d->get = detail::MakeGetter<C>(getter);
    if constexpr (!std::is_null_pointer_v<S>) d->set = detail::MakeSetter<C, S, T>(setter);
    // Only a data member pointer counts as direct field access; member functions, callables and
    // nullptr all leave these false.
    d->fieldRead = std::is_member_object_pointer_v<G>;
    d->fieldWrite = std::is_member_object_pointer_v<S>;
    fLastAttrs = &d->attributes;
    fLastVis = &d->visibility;
    fInfo->fPropData.push_back(std::move(d));
    return *this;
  }

  TClassInfo* fInfo;
  // These point into heap objects owned through unique_ptr, so they stay valid as the data vectors
  // grow.
  TAttributes* fLastAttrs = nullptr;
  TMemberVisibility* fLastVis = nullptr;
};

namespace detail {
TTypeInfo* NewClassTypeInfo(TClassInfo* ci, const std::string& name, const std::string& unit);
// Stored as fDescribe and run by EnsureDescribed the first time any member list of the class is
// read.
template <class C>
void Describe(TClassInfo* ci) {
  TClassBuilder<C> b(ci);
  C::DescribeClass(b);
}
}  // namespace detail

template <class C>
TClass TClassInfo::Make(std::string name, std::string unitName) {
  // Heap-allocated and never freed; TClass values stay valid for the whole process.
  auto* ci = new TClassInfo();  // lives for the process
  ci->fName = std::move(name);
  ci->fUnitName = std::move(unitName);
  // Asking for the parent's StaticClass creates the ancestors' information first, through their
  // function-local statics.
  if constexpr (!std::is_void_v<typename C::inherited>) ci->fParent = C::inherited::StaticClass();
  // Abstract classes get no factory, so CanCreate reports false for them.
  if constexpr (!std::is_abstract_v<C>) {
    // A component constructor taking its owner is preferred over default construction, and
    // fOwnerConstructor tells CreateComponent not to insert the object again.
    if constexpr (std::is_base_of_v<TComponent, C> && std::is_constructible_v<C, TComponent*>) {
      ci->fFactory = [](TComponent* AOwner) -> TObject* { return new C(AOwner); };
      ci->fOwnerConstructor = true;
    } else if constexpr (std::is_default_constructible_v<C>) {
      ci->fFactory = [](TComponent*) -> TObject* { return new C(); };
    }
  }
  // Members are not described here; describing waits until they are first asked for.
  ci->fDescribe = &detail::Describe<C>;
  ci->fType = detail::NewClassTypeInfo(ci, ci->fName, ci->fUnitName);
  return ci;
}
template <class C>
TClass TClassInfo::Make(const char* name, const char* unitName) {
  // Copies the literal names into strings and delegates to the overload above.
  return Make<C>(std::string(name), std::string(unitName));
}

}  // namespace rtl
