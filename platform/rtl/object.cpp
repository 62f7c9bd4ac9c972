/*
 * Implements class information for TObject, the Assign fallback for TPersistent and the ownership
 * tree of TComponent. An owner keeps raw pointers to its children, appends them on insert and
 * deletes them last first when it is destroyed. Free-notification links are symmetric: each
 * component records the other, so whichever is freed first tells the other and removes itself from
 * that component's list. Notification carries both insert and remove events to the owner and to
 * those linked components.
 */
#include "rtl/object.h"

#include <algorithm>

#include "rtl/exceptions.h"
#include "rtl/rtti.h"
#include "rtl/rttibuilder.h"

namespace rtl {

// --- TObject ------------------------------------------------------------------

TClass TObject::StaticClass() {
  static TClass info = TClassInfo::Make<TObject>("TObject", "System");
  return info;
}
void TObject::DescribeClass(TClassBuilder<TObject>&) {}

const std::string& TObject::ClassName() const { return ClassType()->Name(); }

bool TObject::InheritsFrom(TClass aClass) const { return ClassType()->InheritsFrom(aClass); }

// --- TPersistent --------------------------------------------------------------

RTL_REGISTER(TPersistent, "System.Classes") {}

void TPersistent::Assign(TPersistent* Source) {
  if (Source) {
    // The request is handed to Source; unless a class overrides Assign or AssignTo, the base
    // AssignTo raises. A null Source makes this object raise "Cannot assign a nil to a X".
    Source->AssignTo(this);
    return;
  }
  AssignTo(nullptr);
}

void TPersistent::AssignTo(TPersistent* Dest) {
  // A TFoo source asked to copy into a TBar raises "Cannot assign a TFoo to a TBar".
  const std::string from = Dest == nullptr ? std::string("nil") : ClassName();
  const std::string to = Dest == nullptr ? ClassName() : Dest->ClassName();
  throw EConvertError("Cannot assign a " + from + " to a " + to);
}

// --- TComponent ---------------------------------------------------------------

RTL_REGISTER(TComponent, "System.Classes") {
  b.property("Name", &TComponent::Name, &TComponent::SetName)
      .property("Tag", &TComponent::Tag, &TComponent::SetTag);
}

TComponent::TComponent(TComponent* AOwner) {
  // The owner's Notification(opInsert) runs before the constructor of a derived component has
  // finished.
  if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  // Set first, so Destroying() already reports true inside every notification below.
  FDestroying = true;
  // Tell those who asked, then free what we own, last first.
  std::vector<TComponent*> notifies;
  // Swapping empties the own list before the loop, so notifications that erase from it cannot
  // disturb the iteration.
  notifies.swap(FFreeNotifies);
  for (TComponent* c : notifies) {
    auto& back = c->FFreeNotifies;
    // The back-link is dropped before the call, so the peer never tries to notify this object
    // again.
    back.erase(std::remove(back.begin(), back.end(), this), back.end());
    c->Notification(this, TOperation::opRemove);
  }
  DestroyComponents();
  if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::DestroyComponents() {
  while (!FComponents.empty()) {
    TComponent* c = FComponents.back();
    FComponents.pop_back();
    // Clearing the owner makes the child's destructor skip RemoveComponent on this owner, whose
    // list has already been shortened.
    c->FOwner = nullptr;
    delete c;
  }
}

void TComponent::SetName(const std::string& Value) { FName = Value; }

TComponent* TComponent::Components(int i) const {
  if (i < 0 || i >= ComponentCount())
    throw EListError("List index out of bounds (" + std::to_string(i) + ")");
  return FComponents[static_cast<size_t>(i)];
}

static bool SameAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    // Only A-Z are folded; every other byte, including UTF-8, must match exactly. "Ab" equals
    // "aB".
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

TComponent* TComponent::FindComponent(std::string_view AName) const {
  // An empty name matches nothing, not even unnamed components.
  if (AName.empty()) return nullptr;
  for (TComponent* c : FComponents)
    if (SameAscii(c->FName, AName)) return c;
  return nullptr;
}

int TComponent::ComponentIndex() const {
  if (!FOwner) return -1;
  auto& v = FOwner->FComponents;
  auto it = std::find(v.begin(), v.end(), this);
  return it == v.end() ? -1 : static_cast<int>(it - v.begin());
}

void TComponent::InsertComponent(TComponent* AComponent) {
  // Inserting into the current owner does nothing and keeps the component's position.
  if (!AComponent || AComponent->FOwner == this) return;
  // The old owner gets opRemove first; then the component is appended here and this owner gets
  // opInsert.
  if (AComponent->FOwner) AComponent->FOwner->RemoveComponent(AComponent);
  FComponents.push_back(AComponent);
  AComponent->FOwner = this;
  Notification(AComponent, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  if (!AComponent || AComponent->FOwner != this) return;
  auto it = std::find(FComponents.begin(), FComponents.end(), AComponent);
  if (it != FComponents.end()) FComponents.erase(it);
  AComponent->FOwner = nullptr;
  Notification(AComponent, TOperation::opRemove);
}

void TComponent::FreeNotification(TComponent* AComponent) {
  // Linking a component to itself is refused; existing links are not added twice.
  if (!AComponent || AComponent == this) return;
  auto add = [](std::vector<TComponent*>& v, TComponent* c) {
    if (std::find(v.begin(), v.end(), c) == v.end()) v.push_back(c);
  };
  add(FFreeNotifies, AComponent);
  add(AComponent->FFreeNotifies, this);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (!AComponent) return;
  auto del = [](std::vector<TComponent*>& v, TComponent* c) {
    v.erase(std::remove(v.begin(), v.end(), c), v.end());
  };
  del(FFreeNotifies, AComponent);
  del(AComponent->FFreeNotifies, this);
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  // The base drops the freed component from the own link list, so an override that skips the
  // inherited call keeps a dangling pointer.
  if (Operation == TOperation::opRemove && AComponent) {
    auto& v = FFreeNotifies;
    v.erase(std::remove(v.begin(), v.end(), AComponent), v.end());
  }
}

}  // namespace rtl
