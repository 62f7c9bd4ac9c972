// TCollection and TCollectionItem: an owning, ordered list of items of one
// class, each item knowing its collection and its index.
//
// A collection is made for an item class (a TCollectionItem descendant that
// is creatable by name); Add creates a new item of that class at the end.
// Items are freed with their collection, and leave it when freed first.
#pragma once

#include <string>
#include <vector>

#include "rtl/object.h"
#include "rtl/rttifwd.h"

namespace rtl {

class TCollection;

class TCollectionItem : public TPersistent {
  RTL_CLASS(TCollectionItem, TPersistent)
  // With a collection the item adds itself at its end; without one it stands
  // alone until given to a collection with SetCollection.
  explicit TCollectionItem(TCollection* ACollection = nullptr);
  // Leaves its collection.
  ~TCollectionItem() override;

  TCollection* Collection() const { return FCollection; }
  // Moves the item to the end of ACollection (nullptr: out of any collection).
  void SetCollection(TCollection* ACollection);
  // Position in the collection; -1 without one.
  int Index() const;
  // Unique within its collection, counted from 0 in order of arrival.
  int ID() const { return FID; }
  virtual std::string DisplayName() const;

  // Copies the published properties that can be read and written, when
  // Source is of the same class; other sources as TPersistent.
  void Assign(TPersistent* Source) override;

 private:
  friend class TCollection;
  TCollection* FCollection = nullptr;
  int FID = 0;
};

class TCollection : public TPersistent {
  RTL_CLASS(TCollection, TPersistent)
  // AItemClass must descend from TCollectionItem and be creatable;
  // EInvalidOperation otherwise (checked on Add). nullptr: TCollectionItem.
  explicit TCollection(TClass AItemClass = nullptr);
  ~TCollection() override;

  TClass ItemClass() const { return FItemClass; }
  int Count() const { return static_cast<int>(FItems.size()); }
  // EListError "List index out of bounds (%d)" outside 0 .. Count-1.
  TCollectionItem* Items(int Index) const;
  TCollectionItem* operator[](int Index) const { return Items(Index); }

  // A new item of the item class at the end.
  TCollectionItem* Add();
  // Frees the item at Index.
  void Delete(int Index);
  // Frees every item.
  void Clear();
  TCollectionItem* FindItemID(int ID) const;

  // Replaces the items with copies of Source's (a TCollection); other
  // sources as TPersistent.
  void Assign(TPersistent* Source) override;

  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

 private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* Item);
  void RemoveItem(TCollectionItem* Item);
  TClass FItemClass;
  std::vector<TCollectionItem*> FItems;
  int FNextID = 0;
};

}  // namespace rtl
