// Generic containers with the platform's instantiation names, so that the RTTI
// (and the persistence layer's name tests) see "TList<System.string>",
// "TObjectList<unit.TItem>", "TDictionary<System.string,unit.TItem>".
//
// Code that does not know the item type walks them through IGenericList and
// IGenericDictionary (found with dynamic_cast on the object).
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "rtl/exceptions.h"
#include "rtl/rttibuilder.h"

namespace rtl {

// Item access for code that knows only the object.
class IGenericList {
 public:
  virtual ~IGenericList() = default;
  // The RTTI type of the items, for callers that must box or unbox values without knowing T.
  virtual const TTypeInfo* ItemType() const = 0;
  virtual int GetCount() const = 0;
  virtual TValue GetItemValue(int i) const = 0;
  // In TList the value is unboxed with AsType<T> and appended.
  virtual void AddValue(const TValue& v) = 0;
  virtual void ClearItems() = 0;
};

// The dictionary counterpart, exchanging keys and values as TValue.
class IGenericDictionary {
 public:
  virtual ~IGenericDictionary() = default;
  virtual const TTypeInfo* KeyType() const = 0;
  virtual const TTypeInfo* ValueType() const = 0;
  virtual int GetCount() const = 0;
  // Pairs in the dictionary's enumeration order.
  virtual std::vector<std::pair<TValue, TValue>> GetPairs() const = 0;
  // Raises EListError "Duplicates not allowed" for a key already present.
  virtual void AddValue(const TValue& key, const TValue& value) = 0;
  virtual void ClearItems() = 0;
};

namespace detail {
// Marked noreturn so checking code needs no value after calling it.
[[noreturn]] void ThrowListIndex(int64_t i);
std::string GenericName(const char* base, std::initializer_list<const TTypeInfo*> args);
}  // namespace detail

// A list stored in a std::vector; indexed reads and writes go through Check, which raises
// EListError outside 0 .. Count-1. The class info, with its generic name, is built once on the
// first StaticClass call.
template <class T>
class TList : public TObject, public IGenericList {
 public:
  using inherited = TObject;
  using value_type = T;
  static TClass StaticClass() {
    static TClass info = TClassInfo::Make<TList<T>>(
        detail::GenericName("TList", {rtl::TypeInfo<T>()}), "System.Generics.Collections");
    return info;
  }
  TClass ClassType() const override { return StaticClass(); }
  static void DescribeClass(TClassBuilder<TList<T>>& b) {
    b.readonly("Count", &TList::Count).as_public();
    b.property("Capacity", &TList::Capacity, &TList::SetCapacity).as_public();
    // "List" exposes a copy of the items made by ToArray.
    b.readonly("List", &TList::ToArray).as_public();
  }

  TList() = default;
  ~TList() override = default;

  int Count() const { return static_cast<int>(fItems.size()); }
  int Capacity() const { return static_cast<int>(fItems.capacity()); }
  void SetCapacity(int n) {
    // Values of zero or below are ignored, and reserve never shrinks the storage.
    if (n > 0) fItems.reserve(static_cast<size_t>(n));
  }
  const T& operator[](int i) const { return fItems[Check(i)]; }
  T& operator[](int i) { return fItems[Check(i)]; }
  const T& Items(int i) const { return fItems[Check(i)]; }
  virtual void SetItem(int i, const T& v) { fItems[Check(i)] = v; }
  const T& First() const { return fItems[Check(0)]; }
  // On an empty list Check(-1) raises.
  const T& Last() const { return fItems[Check(Count() - 1)]; }

  int Add(const T& v) {
    fItems.push_back(v);
    // Returns the index of the new item, Count-1 after the push.
    return Count() - 1;
  }
  void Insert(int i, const T& v) {
    // i equal to Count is allowed and appends.
    if (i < 0 || i > Count()) detail::ThrowListIndex(i);
    fItems.insert(fItems.begin() + i, v);
  }
  // Virtual so TObjectList can free the removed item; Remove also goes through Delete.
  virtual void Delete(int i) { fItems.erase(fItems.begin() + Check(i)); }
  int IndexOf(const T& v) const {
    auto it = std::find(fItems.begin(), fItems.end(), v);
    return it == fItems.end() ? -1 : static_cast<int>(it - fItems.begin());
  }
  bool Contains(const T& v) const { return IndexOf(v) >= 0; }
  // Removes the first equal item; returns its index or -1.
  int Remove(const T& v) {
    int i = IndexOf(v);
    if (i >= 0) Delete(i);
    return i;
  }
  virtual void Clear() { fItems.clear(); }
  // A stable sort keeps equal items in their order; it needs operator< on T.
  void Sort() { std::stable_sort(fItems.begin(), fItems.end()); }
  template <class Less>
  void Sort(Less less) {
    std::stable_sort(fItems.begin(), fItems.end(), less);
  }
  std::vector<T> ToArray() const { return fItems; }

  auto begin() const { return fItems.begin(); }
  auto end() const { return fItems.end(); }
  auto begin() { return fItems.begin(); }
  auto end() { return fItems.end(); }

  // IGenericList
  const TTypeInfo* ItemType() const override { return rtl::TypeInfo<T>(); }
  int GetCount() const override { return Count(); }
  // Range-checked like the indexers.
  TValue GetItemValue(int i) const override { return TValue::From<T>(fItems[Check(i)]); }
  void AddValue(const TValue& v) override { Add(v.AsType<T>()); }
  void ClearItems() override { Clear(); }

 protected:
  size_t Check(int i) const {
    // Items(5) on three items raises "List index out of bounds (5)".
    if (i < 0 || i >= Count()) detail::ThrowListIndex(i);
    return static_cast<size_t>(i);
  }
  std::vector<T> fItems;
};

// A list of objects; owning by default (frees items when they leave the list).
template <class T>
class TObjectList : public TList<T*> {
 public:
  using inherited = TList<T*>;
  static TClass StaticClass() {
    // The name uses T's class info, so T must be an RTTI class.
    static TClass info = TClassInfo::Make<TObjectList<T>>(
        detail::GenericName("TObjectList", {T::StaticClass()->TypeInfo()}),
        "System.Generics.Collections");
    return info;
  }
  TClass ClassType() const override { return StaticClass(); }
  static void DescribeClass(TClassBuilder<TObjectList<T>>& b) {
    b.property("OwnsObjects", &TObjectList::OwnsObjects, &TObjectList::SetOwnsObjects).as_public();
  }

  explicit TObjectList(bool AOwnsObjects = true) : fOwns(AOwnsObjects) {}
  // Clear runs here, while this class's Clear override is still in effect.
  ~TObjectList() override { Clear(); }

  bool OwnsObjects() const { return fOwns; }
  void SetOwnsObjects(bool v) { fOwns = v; }

  void Delete(int i) override {
    // The item is erased before it is freed, so its destructor runs with the list no longer
    // holding it.
    T* item = this->fItems[this->Check(i)];
    this->fItems.erase(this->fItems.begin() + i);
    if (fOwns) delete item;
  }
  void Clear() override {
    std::vector<T*> items;
    // Swapping first leaves the list empty while items are freed; they are freed from last to
    // first.
    items.swap(this->fItems);
    if (fOwns)
      for (auto it = items.rbegin(); it != items.rend(); ++it) delete *it;
  }
  // Takes the item out without freeing it.
  // An owned item that is replaced by another is freed.
  void SetItem(int i, T* const& v) override {
    T* old = this->fItems[this->Check(i)];
    this->fItems[static_cast<size_t>(i)] = v;
    // The old != v test keeps the item being stored again from being freed.
    if (fOwns && old != v) delete old;
  }
  // Takes out the first occurrence without freeing it and returns it, or nullptr when absent.
  T* Extract(T* item) {
    int i = this->IndexOf(item);
    if (i < 0) return nullptr;
    this->fItems.erase(this->fItems.begin() + i);
    return item;
  }

 private:
  bool fOwns;
};

// A dictionary that keeps insertion order as its enumeration order, so walks
// are repeatable. Keys are compared exactly.
template <class K, class V, class Hash = std::hash<K>>
class TDictionary : public TObject, public IGenericDictionary {
 public:
  using inherited = TObject;
  // fItems holds key and value pairs in insertion order, and fIndex maps each key to its pair's
  // position in fItems; every change keeps the two in step.
  static TClass StaticClass() {
    static TClass info = TClassInfo::Make<TDictionary<K, V, Hash>>(
        detail::GenericName("TDictionary", {rtl::TypeInfo<K>(), rtl::TypeInfo<V>()}),
        "System.Generics.Collections");
    return info;
  }
  TClass ClassType() const override { return StaticClass(); }
  static void DescribeClass(TClassBuilder<TDictionary<K, V, Hash>>& b) {
    b.readonly("Count", &TDictionary::Count).as_public();
  }

  TDictionary() = default;
  ~TDictionary() override = default;

  int Count() const { return static_cast<int>(fIndex.size()); }
  bool ContainsKey(const K& k) const { return fIndex.count(k) != 0; }
  // Raises EListError "Duplicates not allowed" when the key is present.
  void Add(const K& k, const V& v) {
    if (ContainsKey(k)) throw EListError(SDuplicateItem);
    // The size before the push is the new pair's position.
    fIndex.emplace(k, fItems.size());
    fItems.emplace_back(k, v);
  }
  void AddOrSetValue(const K& k, const V& v) {
    auto it = fIndex.find(k);
    if (it == fIndex.end())
      Add(k, v);
    else
      SetValue(k, v);
  }
  bool TryGetValue(const K& k, V& out) const {
    auto it = fIndex.find(k);
    // On a miss, out is left unchanged.
    if (it == fIndex.end()) return false;
    out = fItems[it->second].second;
    return true;
  }
  // Raises EListError "Item not found" for a missing key.
  const V& operator[](const K& k) const {
    auto it = fIndex.find(k);
    if (it == fIndex.end()) throw EListError("Item not found");
    return fItems[it->second].second;
  }
  virtual void SetValue(const K& k, const V& v) { fItems[IndexOrThrow(k)].second = v; }
  virtual void Remove(const K& k) {
    auto it = fIndex.find(k);
    // A missing key is ignored.
    if (it == fIndex.end()) return;
    EraseAt(it->second);
  }
  virtual void Clear() {
    fItems.clear();
    fIndex.clear();
  }
  std::vector<K> Keys() const {
    std::vector<K> r;
    for (auto& p : fItems) r.push_back(p.first);
    return r;
  }
  std::vector<V> Values() const {
    std::vector<V> r;
    for (auto& p : fItems) r.push_back(p.second);
    return r;
  }
  auto begin() const { return fItems.begin(); }
  auto end() const { return fItems.end(); }

  // IGenericDictionary
  const TTypeInfo* KeyType() const override { return rtl::TypeInfo<K>(); }
  const TTypeInfo* ValueType() const override { return rtl::TypeInfo<V>(); }
  int GetCount() const override { return Count(); }
  std::vector<std::pair<TValue, TValue>> GetPairs() const override {
    std::vector<std::pair<TValue, TValue>> r;
    for (auto& p : fItems) r.emplace_back(TValue::From<K>(p.first), TValue::From<V>(p.second));
    return r;
  }
  void AddValue(const TValue& key, const TValue& value) override {
    Add(key.AsType<K>(), value.AsType<V>());
  }
  void ClearItems() override { Clear(); }

 protected:
  size_t IndexOrThrow(const K& k) const {
    auto it = fIndex.find(k);
    if (it == fIndex.end()) throw EListError("Item not found");
    return it->second;
  }
  // Removes the pair and moves every later position down by one: with a, b, c at 0, 1, 2, removing
  // b moves c to 1. Each removal walks the whole index.
  void EraseAt(size_t pos) {
    // The index entry goes first, while fItems[pos] still holds the key.
    fIndex.erase(fItems[pos].first);
    fItems.erase(fItems.begin() + static_cast<std::ptrdiff_t>(pos));
    for (auto& [key, idx] : fIndex)
      if (idx > pos) --idx;
  }
  std::vector<std::pair<K, V>> fItems;
  std::unordered_map<K, size_t, Hash> fIndex;
};

// A dictionary whose values are objects it owns (freed when replaced or removed).
template <class K, class V, class Hash = std::hash<K>>
class TObjectDictionary : public TDictionary<K, V*, Hash> {
 public:
  using inherited = TDictionary<K, V*, Hash>;
  // The name uses V's class info, so V must be an RTTI class.
  static TClass StaticClass() {
    static TClass info = TClassInfo::Make<TObjectDictionary<K, V, Hash>>(
        detail::GenericName("TObjectDictionary",
                            {rtl::TypeInfo<K>(), V::StaticClass()->TypeInfo()}),
        "System.Generics.Collections");
    return info;
  }
  TClass ClassType() const override { return StaticClass(); }
  static void DescribeClass(TClassBuilder<TObjectDictionary<K, V, Hash>>&) {}

  // Owns its values unless told otherwise.
  explicit TObjectDictionary(bool AOwnsValues = true) : fOwns(AOwnsValues) {}
  ~TObjectDictionary() override { Clear(); }

  void SetValue(const K& k, V* const& v) override {
    size_t i = this->IndexOrThrow(k);
    // Frees the old value unless it is the pointer being stored.
    if (fOwns && this->fItems[i].second != v) delete this->fItems[i].second;
    this->fItems[i].second = v;
  }
  void Remove(const K& k) override {
    auto it = this->fIndex.find(k);
    if (it == this->fIndex.end()) return;
    // The value is read before EraseAt drops the pair, and freed once it is out of the dictionary.
    V* v = this->fItems[it->second].second;
    this->EraseAt(it->second);
    if (fOwns) delete v;
  }
  void Clear() override {
    std::vector<std::pair<K, V*>> items;
    // The pairs and index are emptied before any value is freed.
    items.swap(this->fItems);
    this->fIndex.clear();
    if (fOwns)
      for (auto& p : items) delete p.second;
  }

 private:
  bool fOwns;
};

}  // namespace rtl
