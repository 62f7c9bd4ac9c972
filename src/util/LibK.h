// Unit LibK: TKList, the generic list with a collection view of its items,
// and TKListString, a list of strings with its own rules for finding and
// adding items (case folding, duplicates, sorting after each addition).
#pragma once

#include <string>
#include <vector>

#include "rtl/containers.h"
#include "rtl/stringlist.h"

namespace k {

// The platform's generic list plus kItems, the items as one collection.
template <class T>
class TKList : public rtl::TList<T> {
 public:
  using inherited = rtl::TList<T>;
  static rtl::TClass StaticClass() {
    static rtl::TClass info = rtl::TClassInfo::Make<TKList<T>>(
        rtl::detail::GenericName("TKList", {rtl::TypeInfo<T>()}), "LibK");
    return info;
  }
  rtl::TClass ClassType() const override { return StaticClass(); }
  static void DescribeClass(rtl::TClassBuilder<TKList<T>>& b) {
    b.readonly("kItems", &TKList::kItems).as_public();
  }

  std::vector<T> kItems() const { return this->ToArray(); }
};

class TKListString : public TKList<std::string> {
 public:
  using inherited = TKList<std::string>;
  static rtl::TClass StaticClass();
  rtl::TClass ClassType() const override { return StaticClass(); }
  static void DescribeClass(rtl::TClassBuilder<TKListString>& b);

  TKListString() = default;

  // The comparison form of s.
  std::string cs(const std::string& s) const;
  // The first item whose comparison form equals that of s; -1 when none.
  int Indexof(const std::string& s) const;
  // Adds Value unless an equal item is present (and duplicates are not
  // accepted); the index of the first equal item afterwards, or -1.
  int Add(const std::string& Value);

  bool Sorted() const { return fsorted; }
  void SetSorted(bool v) { fsorted = v; }
  bool casesensitive() const { return fcasesensitive; }
  void Setcasesensitive(bool v) { fcasesensitive = v; }
  rtl::TDuplicates Duplicates() const { return fduplicates; }
  void SetDuplicates(rtl::TDuplicates v) { fduplicates = v; }

 private:
  bool fsorted = false;
  bool fcasesensitive = false;
  rtl::TDuplicates fduplicates = rtl::dupIgnore;
};

}  // namespace k
