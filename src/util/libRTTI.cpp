/*
 * Lists an object's property names through the RTTI and reads one property's value as text.
 * GetProps returns the full property list of the object's class. GetPropsR starts with DoObj on
 * the object's own class, then uses DoType to descend into published, readable class-typed
 * properties and build dotted paths. DoType carries a stack of the types currently being walked so
 * that a type is never re-entered within one branch. GetPropVal finds a single property by name
 * and converts its value with ToString. libRTTIInitialization registers the class and creates the
 * shared lister once.
 */
#include "util/libRTTI.h"

#include <algorithm>

#include "rtl/rtti.h"
#include "rtl/rttibuilder.h"

namespace k {

RTL_REGISTER(TaRTTI, "libRTTI") {}

namespace {
bool IsCallable(rtl::TTypeKind k) { return k == rtl::tkMethod || k == rtl::tkProcedure; }
bool Listed(const rtl::TRttiProperty& p) { return p.IsPublished() && p.IsReadable(); }
}  // namespace

std::unique_ptr<rtl::TStringList> TaRTTI::GetProps(const rtl::TObject* CheckObject) const {
  if (!CheckObject || CheckObject == this) return nullptr;
  auto list = std::make_unique<rtl::TStringList>();
  for (const rtl::TRttiProperty& p : CheckObject->ClassType()->GetProperties()) list->Add(p.Name());
  return list;
}

std::unique_ptr<rtl::TStringList> TaRTTI::GetPropsR(const rtl::TObject* CheckObject) const {
  auto list = std::make_unique<rtl::TStringList>();
  if (CheckObject && CheckObject != this) DoObj(CheckObject, *list);
  return list;
}

void TaRTTI::DoObj(const rtl::TObject* obj, rtl::TStringList& list) const {
  // The root class starts the path, so a property whose type is the object's own class is listed
  // but not expanded.
  std::vector<rtl::TClass> path{obj->ClassType()};
  for (const rtl::TRttiProperty& p : obj->ClassType()->GetProperties()) {
    if (!Listed(p)) continue;
    // Method and procedure properties are left out of the list. Class-typed ones are listed and
    // then also expanded.
    if (!IsCallable(p.Kind())) list.Add(p.Name());
    if (p.Kind() == rtl::tkClass) DoType(p.PropertyType()->ClassType, p.Name(), list, path);
  }
}

// Walks declared types, never instances. A type already on the current path
// is not entered again, so a class that holds its own type ends the walk.
void TaRTTI::DoType(rtl::TClass type, const std::string& prefix, rtl::TStringList& list,
                    std::vector<rtl::TClass>& path) const {
  if (!type || std::find(path.begin(), path.end(), type) != path.end()) return;
  wisp().Send("DoType " + prefix, type->QualifiedName(), kNormal);
  path.push_back(type);
  // Only properties declared on the nested type itself are walked, not those it inherits; DoObj
  // uses the full property list instead.
  for (const rtl::TRttiProperty& p : type->DeclaredProperties()) {
    if (!Listed(p)) continue;
    const std::string name = prefix + "." + p.Name();
    if (!IsCallable(p.Kind())) list.Add(name);
    if (p.Kind() == rtl::tkClass) DoType(p.PropertyType()->ClassType, name, list, path);
  }
  // Popping the type lets it appear again on a sibling branch, so only repeats along one path are
  // cut.
  path.pop_back();
}

std::string TaRTTI::GetPropVal(const rtl::TObject* aobject, const std::string& aPropname) const {
  if (!aobject || aobject == this) return {};
  rtl::TRttiProperty p = aobject->ClassType()->FindProperty(aPropname);
  if (!p || !p.IsReadable()) return {};
  return p.GetValue(aobject).ToString();
}

void libRTTIInitialization() {
  rtl::RegisterClass<TaRTTI>();
  if (!aRTTI) aRTTI = new TaRTTI();  // lives until the process ends
}

}  // namespace k
