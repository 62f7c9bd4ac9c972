// Run-time type information, the reading side: class information with
// properties, fields, published methods and attributes, the class registry,
// interfaces and their identities. Classes describe their members with the
// builder of rtl/rttibuilder.h; code that only holds references includes
// rtl/rttifwd.h.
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
#include "rtl/guid.h"
#include "rtl/object.h"
#include "rtl/rttifwd.h"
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

namespace detail {
struct TPropertyData {
  std::string name;
  const TTypeInfo* type = nullptr;
  TMemberVisibility visibility = mvPublished;
  TClass parent = nullptr;
  std::function<TValue(const TObject*)> get;         // empty: write-only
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
  // As declared in the registration block (readonly, writeonly or both).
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

  // The one factory of creation by name: parameterless construction, or a
  // component's construction with its owner (which then owns the result).
  bool CanCreate() const { return fFactory != nullptr; }
  // EInvalidOperation when the class cannot be created.
  TObject* CreateInstance() const;
  // EInvalidOperation when the class is no component or cannot be created.
  TComponent* CreateComponent(TComponent* AOwner) const;

  // Members declared by this class itself, in declaration order.
  const std::vector<TRttiProperty>& DeclaredProperties() const;
  const std::vector<TRttiField>& DeclaredFields() const;
  const std::vector<TRttiMethod>& DeclaredMethods() const;
  const TAttributes& GetAttributes() const;

  // Members of the whole ancestry, declaration order within each class.
  // Computed once per class and order, then shared: safe to read from any
  // thread, valid for the life of the process.
  const std::vector<TRttiProperty>& GetProperties(
      TMemberOrder order = TMemberOrder::OwnFirst) const;
  const std::vector<TRttiField>& GetFields(TMemberOrder order = TMemberOrder::OwnFirst) const;
  const std::vector<TRttiMethod>& GetMethods(TMemberOrder order = TMemberOrder::OwnFirst) const;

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
  void EnsureFlattened() const;

  std::string fName, fUnitName;
  TClass fParent = nullptr;
  TTypeInfo* fType = nullptr;
  // Components get their owner; other classes ignore it.
  TObject* (*fFactory)(TComponent* AOwner) = nullptr;
  bool fOwnerConstructor = false;  // the factory passes the owner to the constructor
  void (*fDescribe)(TClassInfo*) = nullptr;
  mutable std::once_flag fOnce, fFlatOnce;
  // Filled once by fDescribe; stable afterwards.
  mutable std::vector<std::unique_ptr<detail::TPropertyData>> fPropData;
  mutable std::vector<std::unique_ptr<detail::TFieldData>> fFieldData;
  mutable std::vector<std::unique_ptr<detail::TMethodData>> fMethodData;
  mutable std::vector<TRttiProperty> fProps;
  mutable std::vector<TRttiField> fFields;
  mutable std::vector<TRttiMethod> fMethods;
  mutable TAttributes fAttributes;
  // The ancestry's members, [0] own first, [1] root first.
  mutable std::vector<TRttiProperty> fAllProps[2];
  mutable std::vector<TRttiField> fAllFields[2];
  mutable std::vector<TRttiMethod> fAllMethods[2];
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
// Interfaces
//
// An interface is an abstract class deriving from IInterface that names its
// identity with RTL_INTERFACE; an object supports it when it derives from it,
// so "supports" is a cast:
//
//   class IKBaseListIO : public rtl::IInterface {
//     RTL_INTERFACE(IKBaseListIO, "k.Persistence", "{1ED2F62A-1F64-41E6-B3AA-CAD3E054EB2B}")
//     virtual rtl::TClass GetItemClass() = 0;
//   };
//   if (auto* io = rtl::Supports<IKBaseListIO>(obj)) ...

class IInterface {
 public:
  virtual ~IInterface() = default;
};

struct TInterfaceInfo {
  TGUID Guid;
  std::string Name, UnitName;
  const TTypeInfo* Type = nullptr;  // tkInterface
  bool (*Test)(const TObject*) = nullptr;
};

namespace detail {
const TInterfaceInfo* NewInterfaceInfo(const char* guid, const char* name, const char* unit,
                                       bool (*test)(const TObject*));
}

#define RTL_INTERFACE(I, Unit, Text)                                                   \
 public:                                                                               \
  static const ::rtl::TInterfaceInfo* InterfaceInfo() {                                \
    static const ::rtl::TInterfaceInfo* info = ::rtl::detail::NewInterfaceInfo(        \
        Text, #I, Unit,                                                                \
        [](const ::rtl::TObject* o) { return dynamic_cast<const I*>(o) != nullptr; }); \
    return info;                                                                       \
  }                                                                                    \
  static const ::rtl::TGUID& IID() { return InterfaceInfo()->Guid; }                   \
                                                                                       \
 public:

template <class I>
I* Supports(TObject* obj) {
  return dynamic_cast<I*>(obj);
}
template <class I>
const I* Supports(const TObject* obj) {
  return dynamic_cast<const I*>(obj);
}
// By identity: the interface must be known (its InterfaceInfo() asked once).
bool Supports(const TObject* obj, const TGUID& iid);
// The interface of that identity; nullptr when none is known.
const TInterfaceInfo* FindInterface(const TGUID& iid);

// Type information of class pointers: tkClass with the class's information.
template <class T>
struct TTypeTraits<T*, std::enable_if_t<std::is_base_of_v<TObject, T>>> {
  static const TTypeInfo* Make() { return T::StaticClass()->TypeInfo(); }
};
// Interface pointers: tkInterface, named after the interface.
template <class T>
struct TTypeTraits<
    T*, std::enable_if_t<std::is_base_of_v<IInterface, T> && !std::is_base_of_v<TObject, T>>> {
  static const TTypeInfo* Make() { return T::InterfaceInfo()->Type; }
};

}  // namespace rtl
