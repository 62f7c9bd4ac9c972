/*
 * Implements TKListString's RTTI description and its rules for finding and adding items. Indexof
 * compares the cs forms of items. Add checks for an equal item through Indexof, appends, re-sorts
 * when Sorted is set, and finds the new position with a second search.
 */
#include "util/LibK.h"

#include <algorithm>

#include "rtl/rttibuilder.h"
#include "rtl/sysutils.h"

namespace k {

rtl::TClass TKListString::StaticClass() {
  static rtl::TClass info = rtl::TClassInfo::Make<TKListString>("TKListString", "LibK");
  return info;
}

void TKListString::DescribeClass(rtl::TClassBuilder<TKListString>& b) {
  b.property("Sorted", &TKListString::Sorted, &TKListString::SetSorted)
      .property("casesensitive", &TKListString::casesensitive, &TKListString::Setcasesensitive)
      .property("Duplicates", &TKListString::Duplicates, &TKListString::SetDuplicates);
}

// Callers rely on this inverted rule: "casesensitive" set means comparisons fold case.
std::string TKListString::cs(const std::string& s) const {
  return fcasesensitive ? rtl::LowerCase(s) : s;
}

int TKListString::Indexof(const std::string& s) const {
  const std::string want = cs(s);
  for (int i = 0; i < Count(); ++i)
    if (cs(Items(i)) == want) return i;
  return -1;
}

int TKListString::Add(const std::string& Value) {
  // Value is folded here and folded again inside Indexof. Under any setting other than dupAccept,
  // an existing equal item makes Add return -1 without adding anything.
  if (fduplicates != rtl::dupAccept && Indexof(cs(Value)) >= 0) return -1;
  inherited::Add(Value);
  // The list's comparer: ordinal, case-sensitive, by UTF-16 code units.
  if (fsorted)
    Sort([](const std::string& a, const std::string& b) { return rtl::CompareStr(a, b) < 0; });
  // Sorting may have moved the new item. When an equal item was already present, the result is the
  // index of the first equal one.
  return Indexof(Value);
}

}  // namespace k
