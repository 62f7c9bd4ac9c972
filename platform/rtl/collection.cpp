/*
 * Keeps items and their collection linked both ways. The collection holds item pointers in FItems,
 * and each item holds FCollection. Every membership change goes through InsertItem and RemoveItem,
 * reached from SetCollection and the item destructor, so deleting an item also unlists it. IDs
 * come from a counter that only grows, so they are not reused after deletions. Assign copies items
 * through their published RTTI properties.
 */
#include "rtl/collection.h"

#include <algorithm>

#include "rtl/containers.h"
#include "rtl/exceptions.h"
#include "rtl/rttibuilder.h"

namespace rtl {

RTL_REGISTER(TCollectionItem, "System.Classes") {
  b.readonly("ID", &TCollectionItem::ID).as_public();
  b.readonly("Index", &TCollectionItem::Index).as_public();
}

RTL_REGISTER(TCollection, "System.Classes") {
  b.readonly("Count", &TCollection::Count).as_public();
}

TCollectionItem::TCollectionItem(TCollection* ACollection) { SetCollection(ACollection); }

TCollectionItem::~TCollectionItem() {
  if (FCollection) FCollection->RemoveItem(this);
}

void TCollectionItem::SetCollection(TCollection* ACollection) {
  // Passing the item's current collection is a no-op, so the item is not moved to the end.
  if (ACollection == FCollection) return;
  if (FCollection) FCollection->RemoveItem(this);
  if (ACollection) ACollection->InsertItem(this);
}

// A linear search, so the cost grows with the collection's size.
int TCollectionItem::Index() const {
  if (!FCollection) return -1;
  const auto& items = FCollection->FItems;
  auto it = std::find(items.begin(), items.end(), this);
  return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

std::string TCollectionItem::DisplayName() const { return ClassName(); }

void TCollectionItem::Assign(TPersistent* Source) {
  // Only an exact class match is copied property by property; a subclass source falls through to
  // TPersistent::Assign.
  if (Source && Source->ClassType() == ClassType()) {
    for (const TRttiProperty& p : ClassType()->GetProperties()) {
      if (!p.IsPublished() || !p.IsReadable() || !p.IsWritable()) continue;
      if (p.Kind() == tkClass) {
        // Owned parts copy their state; references are shared.
        auto* mine = As<TPersistent>(p.GetValue(this).AsObject());
        auto* theirs = As<TPersistent>(p.GetValue(Source).AsObject());
        // Components are treated as references and assigned as a pointer; the same object on both
        // sides is also just assigned.
        if (mine && theirs && mine != theirs && !mine->Is<TComponent>()) {
          mine->Assign(theirs);
          continue;
        }
      }
      p.SetValue(this, p.GetValue(Source));
    }
    return;
  }
  TPersistent::Assign(Source);
}

TCollection::TCollection(TClass AItemClass)
    : FItemClass(AItemClass ? AItemClass : TCollectionItem::StaticClass()) {}

TCollection::~TCollection() { Clear(); }

TCollectionItem* TCollection::Items(int Index) const {
  if (Index < 0 || Index >= Count()) detail::ThrowListIndex(Index);
  return FItems[static_cast<size_t>(Index)];
}

TCollectionItem* TCollection::Add() {
  // The item class is checked on each Add, not at construction.
  if (!FItemClass->InheritsFrom(TCollectionItem::StaticClass()) || !FItemClass->CanCreate())
    throw EInvalidOperation("Cannot create an item of class " + FItemClass->Name());
  auto* item = static_cast<TCollectionItem*>(FItemClass->CreateInstance());
  item->SetCollection(this);
  return item;
}

// The item's destructor removes it from FItems.
void TCollection::Delete(int Index) { delete Items(Index); }

// Each delete shrinks FItems through RemoveItem, so the loop ends; freeing from the back avoids
// shifting the rest.
void TCollection::Clear() {
  while (!FItems.empty()) delete FItems.back();
}

// Returns nullptr when no item has that ID.
TCollectionItem* TCollection::FindItemID(int ID) const {
  for (TCollectionItem* item : FItems)
    if (item->FID == ID) return item;
  return nullptr;
}

void TCollection::Assign(TPersistent* Source) {
  if (auto* src = As<TCollection>(Source)) {
    // Self-assignment is skipped because Clear would free the source's own items.
    if (src == this) return;
    Clear();
    // The copies get fresh IDs from this collection, not the source's IDs.
    for (TCollectionItem* item : src->FItems) Add()->Assign(item);
    return;
  }
  TPersistent::Assign(Source);
}

void TCollection::InsertItem(TCollectionItem* Item) {
  FItems.push_back(Item);
  Item->FCollection = this;
  // IDs run 0, 1, 2...; after deleting the item with ID 1 of three, the next item gets 3.
  Item->FID = FNextID++;
}

void TCollection::RemoveItem(TCollectionItem* Item) {
  auto it = std::find(FItems.begin(), FItems.end(), Item);
  if (it != FItems.end()) FItems.erase(it);
  Item->FCollection = nullptr;
}

}  // namespace rtl
