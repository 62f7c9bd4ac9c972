// Run-time type information: type information deduced from C++ types, class
// information with properties, fields, published methods and attributes, the
// class registry, and the declarative registration builder.
//
// Handles (TRttiProperty, TRttiField, TRttiMethod) are cheap values over
// immutable metadata; a default handle is the null object, testable with
// `if (prop)`, so a missing member needs no null pointer checks.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "rtl/event.h"
#include "rtl/exceptions.h"
#include "rtl/object.h"
#include "rtl/types.h"
#include "rtl/value.h"

namespace rtl {

// ---------------------------------------------------------------------------
// Attributes

// Base of every attribute. Attributes are objects with class information, so
// "an attribute derived from TW" is an InheritsFrom test.
class TCustomAttribute : public TObject {
  RTL_CLASS(TCustomAttribute, TObject)
};
using TAttributes = std::vector<std::shared_ptr<const TCustomAttribute>>;

// ---------------------------------------------------------------------------
// Members

enum TMemberVisibility : uint8_t { mvPrivate = 0, mvProtected = 1, mvPublic = 2, mvPublished = 3 };

// Order of a walk over a class and its ancestors.
enum class TMemberOrder : uint8_t {
  OwnFirst,   // the class's own members, then each ancestor's (closest first)
  RootFirst,  // the root ancestor's members first, the class's own last
};

namespace detail {
struct TPropertyData {
  std::string name;
  const TTypeInfo* type = nullptr;
  TMemberVisibility visibility = mvPublished;
  TClass parent = nullptr;
  std::function<TValue(const TObject*)> get;  // empty: write-only
  std::function<void(TObject*, const TValue&)> set;  // empty: read-only
  bool fieldRead = false, fieldWrite = false;
  TAttributes attributes;
};
struct TFieldData {
  std::string name;
  const TTypeInfo* type = nullptr;
  TMemberVisibility visibility = mvPrivate;
  TClass parent = nullptr;
  std::function<TValue(const TObject*)> get;
  std::function<void(TObject*, const TValue&)> set;
  TAttributes attributes;
};
struct TMethodData {
  std::string name;
  TClass parent = nullptr;
  const void* code = nullptr;  // identity shared with TEvent::Code()
  std::type_index signature = typeid(void);
  TMemberVisibility visibility = mvPublished;
  TAttributes attributes;
};
}  // namespace detail

// Shared behaviour of attribute carriers.
template <class Data>
class TRttiMember {
 public:
  TRttiMember() = default;
  explicit TRttiMember(const Data* d) : d_(d) {}
  explicit operator bool() const { return d_ != nullptr; }
  bool operator==(const TRttiMember& o) const { return d_ == o.d_; }
  const std::string& Name() const;
  TMemberVisibility Visibility() const { return d_ ? d_->visibility : mvPrivate; }
  // The class that declares the member.
  TClass Parent() const { return d_ ? d_->parent : nullptr; }
  const TAttributes& GetAttributes() const;
  // First attribute whose class is aClass or derives from it.
  const TCustomAttribute* GetAttribute(TClass aClass) const;
  bool HasAttribute(TClass aClass) const { return GetAttribute(aClass) != nullptr; }
  template <class A>
  const A* GetAttribute() const {
    return static_cast<const A*>(GetAttribute(A::StaticClass()));
  }

 protected:
  const Data* d_ = nullptr;
};

class TRttiProperty : public TRttiMember<detail::TPropertyData> {
 public:
  using TRttiMember::TRttiMember;
  const TTypeInfo* PropertyType() const { return d_ ? d_->type : nullptr; }
  TTypeKind Kind() const;
  bool IsPublished() const { return d_ && d_->visibility == mvPublished; }
  bool IsReadable() const { return d_ && static_cast<bool>(d_->get); }
  bool IsWritable() const { return d_ && static_cast<bool>(d_->set); }
  bool IsFieldRead() const { return d_ && d_->fieldRead; }
  bool IsFieldWrite() const { return d_ && d_->fieldWrite; }
  // Raise EPropertyError when the property is missing, write-only or read-only.
  TValue GetValue(const TObject* instance) const;
  void SetValue(TObject* instance, const TValue& value) const;
};

class TRttiField : public TRttiMember<detail::TFieldData> {
 public:
  using TRttiMember::TRttiMember;
  const TTypeInfo* FieldType() const { return d_ ? d_->type : nullptr; }
  TValue GetValue(const TObject* instance) const;
  void SetValue(TObject* instance, const TValue& value) const;
};

class TRttiMethod : public TRttiMember<detail::TMethodData> {
 public:
  using TRttiMember::TRttiMember;
  const void* CodeAddress() const { return d_ ? d_->code : nullptr; }
  std::type_index Signature() const { return d_ ? d_->signature : std::type_index(typeid(void)); }
};

// ---------------------------------------------------------------------------
// Class information

class TClassInfo {
 public:
  template <class C>
  static TClass Make(const char* name, const char* unitName);
  // For classes whose name is computed (generic instantiations).
  template <class C>
  static TClass Make(std::string name, std::string unitName);

  const std::string& Name() const { return fName; }
  const std::string& UnitName() const { return fUnitName; }
  std::string QualifiedName() const;  // "unit.Name"
  TClass Parent() const { return fParent; }
  const TTypeInfo* TypeInfo() const { return fType; }

  bool InheritsFrom(TClass aClass) const;
  // Some class of the ancestry, this one first, has exactly this name.
  bool InheritsFrom(std::string_view className) const;

  bool CanCreate() const { return fFactory != nullptr; }
  // Parameterless construction; EInvalidOperation when the class has none.
  TObject* CreateInstance() const;

  // Members declared by this class itself, in declaration order.
  const std::vector<TRttiProperty>& DeclaredProperties() const;
  const std::vector<TRttiField>& DeclaredFields() const;
  const std::vector<TRttiMethod>& DeclaredMethods() const;
  const TAttributes& GetAttributes() const;

  // Members of the whole ancestry, declaration order within each class.
  std::vector<TRttiProperty> GetProperties(TMemberOrder order = TMemberOrder::OwnFirst) const;
  std::vector<TRttiField> GetFields(TMemberOrder order = TMemberOrder::OwnFirst) const;
  std::vector<TRttiMethod> GetMethods(TMemberOrder order = TMemberOrder::OwnFirst) const;

  // Searched from this class towards the root; names compared without regard
  // to ASCII case unless exact is set.
  TRttiProperty FindProperty(std::string_view name, bool exact = false) const;
  TRttiField FindField(std::string_view name, bool exact = false) const;
  TRttiMethod FindMethod(std::string_view name, bool exact = false) const;
  // The published method whose code is this address (TEvent::Code()).
  TRttiMethod FindMethodByCode(const void* code) const;

  const TCustomAttribute* GetAttribute(TClass aClass) const;
  bool HasAttribute(TClass aClass) const { return GetAttribute(aClass) != nullptr; }

 private:
  template <class C>
  friend class TClassBuilder;
  TClassInfo() = default;
  void EnsureDescribed() const;

  std::string fName, fUnitName;
  TClass fParent = nullptr;
  TTypeInfo* fType = nullptr;
  TObject* (*fFactory)() = nullptr;
  void (*fDescribe)(TClassInfo*) = nullptr;
  mutable std::once_flag fOnce;
  // Filled once by fDescribe; stable afterwards.
  mutable std::vector<std::unique_ptr<detail::TPropertyData>> fPropData;
  mutable std::vector<std::unique_ptr<detail::TFieldData>> fFieldData;
  mutable std::vector<std::unique_ptr<detail::TMethodData>> fMethodData;
  mutable std::vector<TRttiProperty> fProps;
  mutable std::vector<TRttiField> fFields;
  mutable std::vector<TRttiMethod> fMethods;
  mutable TAttributes fAttributes;
};

// ---------------------------------------------------------------------------
// Class registry (classes registered by name, as the platform's RegisterClass)

void RegisterClass(TClass aClass);
template <class C>
void RegisterClass() {
  RegisterClass(C::StaticClass());
}
// Exact name first, then without regard to ASCII case; nullptr when unknown.
TClass FindClass(std::string_view name);
// As FindClass, but raises EClassNotFound ("Class X not found").
TClass GetClass(std::string_view name);
std::vector<TClass> RegisteredClasses();

// ---------------------------------------------------------------------------
// Events and published methods

// The name of the published method of instance's class that the handler points
// to; empty when the handler is empty, bound elsewhere or unknown.
std::string MethodName(const TObject* instance, const void* code);
template <class Sig>
std::string MethodName(const TObject* instance, const TEvent<Sig>& handler) {
  return handler.Data() == instance ? MethodName(instance, handler.Code()) : std::string();
}
// A handler bound to instance's published method of that name (any ASCII
// case); empty when there is none or its signature differs.
template <class Sig>
TEvent<Sig> MethodByName(TObject* instance, std::string_view name) {
  if (!instance) return {};
  TRttiMethod m = instance->ClassType()->FindMethod(name);
  if (!m || m.Signature() != std::type_index(typeid(Sig))) return {};
  return TEvent<Sig>::FromCode(m.CodeAddress(), instance);
}

// ---------------------------------------------------------------------------
// Registration builder

namespace detail {
template <class T>
struct member_pointer_traits;
template <class C, class T>
struct member_pointer_traits<T C::*> {
  using class_type = C;
  using value_type = T;
};

template <class C, class G>
auto MakeGetter(G g) {
  if constexpr (std::is_member_object_pointer_v<G>) {
    using T = typename member_pointer_traits<G>::value_type;
    return std::function<TValue(const TObject*)>(
        [g](const TObject* o) { return TValue::From<T>(static_cast<const C*>(o)->*g); });
  } else if constexpr (std::is_member_function_pointer_v<G>) {
    using R = std::decay_t<std::invoke_result_t<G, C&>>;
    return std::function<TValue(const TObject*)>([g](const TObject* o) {
      return TValue::From<R>(std::invoke(g, *const_cast<C*>(static_cast<const C*>(o))));
    });
  } else {
    using R = std::decay_t<std::invoke_result_t<G, C&>>;
    return std::function<TValue(const TObject*)>([g](const TObject* o) {
      return TValue::From<R>(std::invoke(g, *const_cast<C*>(static_cast<const C*>(o))));
    });
  }
}

template <class F>
struct setter_arg;
template <class C, class V>
struct setter_arg<void (C::*)(V)> {
  using type = std::decay_t<V>;
};
template <class C, class V, class R>
struct setter_arg<R (C::*)(V)> {
  using type = std::decay_t<V>;
};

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
template <class L, class R, class Obj, class V>
struct callable_setter_arg<R (L::*)(Obj, V) const> {
  using type = std::decay_t<V>;
};
template <class R, class Obj, class V>
struct callable_setter_arg<R (*)(Obj, V)> {
  using type = std::decay_t<V>;
};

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

template <class C>
class TClassBuilder {
 public:
  explicit TClassBuilder(TClassInfo* info) : fInfo(info) {}

  // property(name, getter, setter): getter is a data member, a member function
  // or a callable taking C&; setter is a data member, a member function, a
  // callable taking (C&, value), or nullptr for a read-only property.
  template <class G, class S>
  TClassBuilder& property(std::string name, G getter, S setter) {
    using T = typename detail::property_type<C, G, S>::type;
    auto d = std::make_unique<detail::TPropertyData>();
    d->name = std::move(name);
    d->type = rtl::TypeInfo<T>();
    d->visibility = mvPublished;
    d->parent = fInfo;
    if constexpr (!std::is_null_pointer_v<G>) d->get = detail::MakeGetter<C>(getter);
    if constexpr (!std::is_null_pointer_v<S>) d->set = detail::MakeSetter<C, S, T>(setter);
    d->fieldRead = std::is_member_object_pointer_v<G>;
    d->fieldWrite = std::is_member_object_pointer_v<S>;
    fLastAttrs = &d->attributes;
    fLastVis = &d->visibility;
    fInfo->fPropData.push_back(std::move(d));
    return *this;
  }
  // property(name, member): a field gives a read-write property, a member
  // function (or callable) a read-only one.
  template <class G>
  TClassBuilder& property(std::string name, G getter) {
    if constexpr (std::is_member_object_pointer_v<G>)
      return property(std::move(name), getter, getter);
    else
      return property(std::move(name), getter, nullptr);
  }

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
    d->code = detail::MethodThunk<M>::Code();
    d->signature = typeid(typename detail::MethodThunk<M>::signature);
    fLastAttrs = &d->attributes;
    fLastVis = &d->visibility;
    fInfo->fMethodData.push_back(std::move(d));
    return *this;
  }

  // Visibility of the member added last (properties default to published).
  TClassBuilder& visibility(TMemberVisibility v) {
    if (fLastVis) *fLastVis = v;
    return *this;
  }
  TClassBuilder& as_public() { return visibility(mvPublic); }

  // An attribute on the member added last, or on the class before any member.
  template <class A, class... Args>
  TClassBuilder& attribute(Args&&... args) {
    auto a = std::make_shared<const A>(std::forward<Args>(args)...);
    (fLastAttrs ? *fLastAttrs : fInfo->fAttributes).push_back(std::move(a));
    return *this;
  }
  template <class A, class... Args>
  TClassBuilder& class_attribute(Args&&... args) {
    fInfo->fAttributes.push_back(std::make_shared<const A>(std::forward<Args>(args)...));
    return *this;
  }

 private:
  TClassInfo* fInfo;
  TAttributes* fLastAttrs = nullptr;
  TMemberVisibility* fLastVis = nullptr;
};

namespace detail {
TTypeInfo* NewClassTypeInfo(TClassInfo* ci, const std::string& name, const std::string& unit);
template <class C>
void Describe(TClassInfo* ci) {
  TClassBuilder<C> b(ci);
  C::DescribeClass(b);
}
}  // namespace detail

template <class C>
TClass TClassInfo::Make(std::string name, std::string unitName) {
  auto* ci = new TClassInfo();  // lives for the process
  ci->fName = std::move(name);
  ci->fUnitName = std::move(unitName);
  if constexpr (!std::is_void_v<typename C::inherited>) ci->fParent = C::inherited::StaticClass();
  if constexpr (std::is_default_constructible_v<C> && !std::is_abstract_v<C>)
    ci->fFactory = []() -> TObject* { return new C(); };
  ci->fDescribe = &detail::Describe<C>;
  ci->fType = detail::NewClassTypeInfo(ci, ci->fName, ci->fUnitName);
  return ci;
}
template <class C>
TClass TClassInfo::Make(const char* name, const char* unitName) {
  return Make<C>(std::string(name), std::string(unitName));
}

// Type information of class pointers: tkClass with the class's information.
template <class T>
struct TTypeTraits<T*, std::enable_if_t<std::is_base_of_v<TObject, T>>> {
  static const TTypeInfo* Make() { return T::StaticClass()->TypeInfo(); }
};

}  // namespace rtl
