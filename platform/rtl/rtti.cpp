/*
 * Implements the reading side of run-time type information. Each class's members are described
 * lazily on first request, flattened over the ancestry on demand, and searched by name or by code
 * address. Member handles wrap pointers to data owned by TClassInfo; a null handle answers with an
 * empty name, no attributes, and exceptions on get or set. A class's describe function runs once
 * under std::call_once before its declared lists are read, and flattening reads the declared lists
 * of every ancestor, so describing always comes before flattening. The class and interface
 * registries are heap objects that are never freed, guarded by shared mutexes: registering takes a
 * unique lock, lookups take a shared one.
 */
#include "rtl/rtti.h"

#include "rtl/rttibuilder.h"

#include <algorithm>
#include <map>
#include <shared_mutex>

namespace rtl {

// Gives the attribute base its class information in unit "System", with no members.
RTL_REGISTER(TCustomAttribute, "System") {}

namespace {
// Static objects let null handles return references rather than copies.
const std::string kEmpty;
const TAttributes kNoAttributes;

// ASCII only: 'A'..'Z' become 'a'..'z', and every other byte, including UTF-8 bytes, compares as
// it is.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
// With exact set, the comparison is byte for byte. Otherwise "Caption" and "caption" match, while
// names of different lengths never match.
bool SameName(std::string_view a, std::string_view b, bool exact) {
  if (exact) return a == b;
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

// Returns the first attribute in declaration order whose class is aClass or a descendant of it, or
// nullptr if there is none.
const TCustomAttribute* FindAttr(const TAttributes& attrs, TClass aClass) {
  for (const auto& a : attrs)
    if (a->InheritsFrom(aClass)) return a.get();
  return nullptr;
}

// The ancestry from this class to the root (or reversed).
std::vector<const TClassInfo*> Chain(const TClassInfo* c, TMemberOrder order) {
  std::vector<const TClassInfo*> v;
  // For C deriving from B deriving from A, this yields [C, B, A]; RootFirst reverses it to [A, B,
  // C].
  for (; c; c = c->Parent()) v.push_back(c);
  if (order == TMemberOrder::RootFirst) std::reverse(v.begin(), v.end());
  return v;
}
}  // namespace

// --- members ------------------------------------------------------------------

template <class Data>
const std::string& TRttiMember<Data>::Name() const {
  return d_ ? d_->name : kEmpty;
}
template <class Data>
const TAttributes& TRttiMember<Data>::GetAttributes() const {
  return d_ ? d_->attributes : kNoAttributes;
}
template <class Data>
const TCustomAttribute* TRttiMember<Data>::GetAttribute(TClass aClass) const {
  return d_ ? FindAttr(d_->attributes, aClass) : nullptr;
}
// Explicit instantiations, because the member templates are defined only in this file.
template class TRttiMember<detail::TPropertyData>;
template class TRttiMember<detail::TFieldData>;
template class TRttiMember<detail::TMethodData>;

TTypeKind TRttiProperty::Kind() const { return d_ && d_->type ? d_->type->Kind : tkUnknown; }

// Checks run in a fixed order: missing property, then missing getter, then missing instance, so
// each error names the first thing that is wrong.
TValue TRttiProperty::GetValue(const TObject* instance) const {
  if (!d_) throw EPropertyError("Property not found");
  if (!d_->get) throw EPropertyError("Property " + d_->name + " is write-only");
  if (!instance) throw EPropertyError("Property " + d_->name + " read without an instance");
  return d_->get(instance);
}

void TRttiProperty::SetValue(TObject* instance, const TValue& value) const {
  if (!d_) throw EPropertyError("Property not found");
  if (!d_->set) throw EPropertyError("Property " + d_->name + " is read-only");
  if (!instance) throw EPropertyError("Property " + d_->name + " written without an instance");
  d_->set(instance, value);
}

TValue TRttiField::GetValue(const TObject* instance) const {
  if (!d_) throw EPropertyError("Field not found");
  if (!instance) throw EPropertyError("Field " + d_->name + " read without an instance");
  return d_->get(instance);
}

void TRttiField::SetValue(TObject* instance, const TValue& value) const {
  if (!d_) throw EPropertyError("Field not found");
  if (!instance) throw EPropertyError("Field " + d_->name + " written without an instance");
  d_->set(instance, value);
}

// --- class information ----------------------------------------------------------

std::string TClassInfo::QualifiedName() const {
  // E.g. unit "System" and name "TCustomAttribute" give "System.TCustomAttribute". An empty unit
  // gives the bare name.
  return fUnitName.empty() ? fName : fUnitName + "." + fName;
}

// Compares pointers along the parent chain, starting with this class itself.
bool TClassInfo::InheritsFrom(TClass aClass) const {
  for (const TClassInfo* c = this; c; c = c->fParent)
    if (c == aClass) return true;
  return false;
}

// Compares only the bare name, case-sensitively, never the qualified one.
bool TClassInfo::InheritsFrom(std::string_view className) const {
  for (const TClassInfo* c = this; c; c = c->fParent)
    if (c->fName == className) return true;
  return false;
}

// A component factory receives null here, so the created object has no owner.
TObject* TClassInfo::CreateInstance() const {
  if (!fFactory) throw EInvalidOperation("Class " + fName + " has no parameterless constructor");
  return fFactory(nullptr);
}

TComponent* TClassInfo::CreateComponent(TComponent* AOwner) const {
  if (!InheritsFrom(TComponent::StaticClass()))
    throw EInvalidOperation("Class " + fName + " is not a component");
  if (!fFactory)
    throw EInvalidOperation("Class " + fName + " has no constructor to create it by name");
  auto* c = static_cast<TComponent*>(fFactory(AOwner));
  // A factory that only default-constructs cannot hand the owner over, so the owner is attached
  // afterwards. An owner constructor receives it directly, and nothing is inserted here.
  if (!fOwnerConstructor && AOwner) AOwner->InsertComponent(c);
  return c;
}

void TClassInfo::EnsureDescribed() const {
  // The const_cast lets the builder write into this class's data vectors. Handles are created only
  // after fDescribe has finished. The data sits behind unique_ptrs, so handle pointers stay valid
  // even though the vectors grew during describing.
  std::call_once(fOnce, [this] {
    auto* self = const_cast<TClassInfo*>(this);
    if (fDescribe) fDescribe(self);
    for (auto& p : fPropData) fProps.emplace_back(p.get());
    for (auto& f : fFieldData) fFields.emplace_back(f.get());
    for (auto& m : fMethodData) fMethods.emplace_back(m.get());
  });
}

const std::vector<TRttiProperty>& TClassInfo::DeclaredProperties() const {
  EnsureDescribed();
  return fProps;
}
const std::vector<TRttiField>& TClassInfo::DeclaredFields() const {
  EnsureDescribed();
  return fFields;
}
const std::vector<TRttiMethod>& TClassInfo::DeclaredMethods() const {
  EnsureDescribed();
  return fMethods;
}
const TAttributes& TClassInfo::GetAttributes() const {
  EnsureDescribed();
  return fAttributes;
}

void TClassInfo::EnsureFlattened() const {
  // Both orders are filled in one pass, [0] own-first and [1] root-first, so each ordering is
  // built only once.
  std::call_once(fFlatOnce, [this] {
    for (TMemberOrder order : {TMemberOrder::OwnFirst, TMemberOrder::RootFirst}) {
      const int k = order == TMemberOrder::OwnFirst ? 0 : 1;
      // Each ancestor's DeclaredX call runs that ancestor's own describe first if needed.
      for (const TClassInfo* c : Chain(this, order)) {
        const auto& p = c->DeclaredProperties();
        fAllProps[k].insert(fAllProps[k].end(), p.begin(), p.end());
        const auto& f = c->DeclaredFields();
        fAllFields[k].insert(fAllFields[k].end(), f.begin(), f.end());
        const auto& m = c->DeclaredMethods();
        fAllMethods[k].insert(fAllMethods[k].end(), m.begin(), m.end());
      }
    }
  });
}

const std::vector<TRttiProperty>& TClassInfo::GetProperties(TMemberOrder order) const {
  EnsureFlattened();
  return fAllProps[order == TMemberOrder::OwnFirst ? 0 : 1];
}
const std::vector<TRttiField>& TClassInfo::GetFields(TMemberOrder order) const {
  EnsureFlattened();
  return fAllFields[order == TMemberOrder::OwnFirst ? 0 : 1];
}
const std::vector<TRttiMethod>& TClassInfo::GetMethods(TMemberOrder order) const {
  EnsureFlattened();
  return fAllMethods[order == TMemberOrder::OwnFirst ? 0 : 1];
}

// The first match wins, walking from this class towards the root, so a descendant's member hides
// an ancestor's member of the same name. No match gives the null handle.
TRttiProperty TClassInfo::FindProperty(std::string_view name, bool exact) const {
  for (const TClassInfo* c = this; c; c = c->fParent)
    for (const auto& p : c->DeclaredProperties())
      if (SameName(p.Name(), name, exact)) return p;
  return {};
}
TRttiField TClassInfo::FindField(std::string_view name, bool exact) const {
  for (const TClassInfo* c = this; c; c = c->fParent)
    for (const auto& f : c->DeclaredFields())
      if (SameName(f.Name(), name, exact)) return f;
  return {};
}
TRttiMethod TClassInfo::FindMethod(std::string_view name, bool exact) const {
  for (const TClassInfo* c = this; c; c = c->fParent)
    for (const auto& m : c->DeclaredMethods())
      if (SameName(m.Name(), name, exact)) return m;
  return {};
}
TRttiMethod TClassInfo::FindMethodByCode(const void* code) const {
  // A null address returns the null handle without searching.
  if (!code) return {};
  for (const TClassInfo* c = this; c; c = c->fParent)
    for (const auto& m : c->DeclaredMethods())
      if (m.CodeAddress() == code) return m;
  return {};
}

const TCustomAttribute* TClassInfo::GetAttribute(TClass aClass) const {
  return FindAttr(GetAttributes(), aClass);
}

// --- registry ---------------------------------------------------------------------

namespace {
struct TRegistry {
  std::shared_mutex lock;
  std::vector<TClass> classes;  // registration order
};
TRegistry& Registry() {
  // Created on first use and never destroyed, so registrations from static initializers and
  // lookups during shutdown always find it.
  static auto* r = new TRegistry();  // never freed
  return *r;
}
}  // namespace

// Null is ignored and a class already present is not added again, so the list keeps the order of
// first registration.
void RegisterClass(TClass aClass) {
  if (!aClass) return;
  TRegistry& r = Registry();
  std::unique_lock l(r.lock);
  if (std::find(r.classes.begin(), r.classes.end(), aClass) == r.classes.end())
    r.classes.push_back(aClass);
}

// Two passes: the exact bare or qualified name first, then the bare name in any ASCII case. E.g.
// TFoo in unit App matches "TFoo" and "App.TFoo" in the first pass and "tfoo" in the second;
// "app.tfoo" matches neither.
TClass FindClass(std::string_view name) {
  TRegistry& r = Registry();
  std::shared_lock l(r.lock);
  for (TClass c : r.classes)
    if (c->Name() == name || c->QualifiedName() == name) return c;
  for (TClass c : r.classes)
    if (SameName(c->Name(), name, false)) return c;
  return nullptr;
}

TClass GetClass(std::string_view name) {
  if (TClass c = FindClass(name)) return c;
  throw EClassNotFound("Class " + std::string(name) + " not found");
}

// Returns a copy taken under the lock, so callers can iterate it without holding the lock.
std::vector<TClass> RegisteredClasses() {
  TRegistry& r = Registry();
  std::shared_lock l(r.lock);
  return r.classes;
}

// --- interfaces -------------------------------------------------------------------

namespace {
struct TInterfaceRegistry {
  std::shared_mutex lock;
  std::vector<const TInterfaceInfo*> items;
};
TInterfaceRegistry& Interfaces() {
  static auto* r = new TInterfaceRegistry();  // never freed
  return *r;
}
}  // namespace

namespace detail {
// RTL_INTERFACE calls this once per interface through a function-local static. It links the
// interface and its tkInterface type information to each other, then registers the interface.
const TInterfaceInfo* NewInterfaceInfo(const char* guid, const char* name, const char* unit,
                                       bool (*test)(const TObject*)) {
  auto* info = new TInterfaceInfo();  // lives for the process
  info->Guid = TGUID::FromString(guid);
  info->Name = name;
  info->UnitName = unit;
  info->Test = test;
  TTypeInfo* t = NewType(tkInterface, name, unit);
  t->Interface = info;
  info->Type = t;
  TInterfaceRegistry& r = Interfaces();
  std::unique_lock l(r.lock);
  r.items.push_back(info);
  return info;
}
}  // namespace detail

const TInterfaceInfo* FindInterface(const TGUID& iid) {
  TInterfaceRegistry& r = Interfaces();
  std::shared_lock l(r.lock);
  // Linear search in registration order; if two interfaces share an identity, the first registered
  // wins.
  for (const TInterfaceInfo* i : r.items)
    if (i->Guid == iid) return i;
  return nullptr;
}

bool Supports(const TObject* obj, const TGUID& iid) {
  // Test is the interface's dynamic_cast check, and it is reached only for a non-null object whose
  // identity is registered.
  const TInterfaceInfo* i = obj ? FindInterface(iid) : nullptr;
  return i && i->Test(obj);
}

std::string MethodName(const TObject* instance, const void* code) {
  if (!instance || !code) return {};
  // Searches the instance's actual class and its ancestors, and returns an empty name when no
  // published method has that address.
  return instance->ClassType()->FindMethodByCode(code).Name();
}

}  // namespace rtl
