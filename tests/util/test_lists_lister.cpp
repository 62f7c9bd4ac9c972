// The lookup string list and the RTTI property lister.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "util/LibK.h"
#include "util/libRTTI.h"

namespace {

using k::TKListString;

// Each row sets the three options on a fresh list, adds its strings in order, and checks both the
// index each Add returns and the items left; -1 means the add was refused and the item was not
// stored.
TEST(LookupList, AddFollowsItsOwnRules) {
  struct Row {
    const char* what;
    bool casesensitive, sorted;
    rtl::TDuplicates dup;
    std::vector<std::string> adds;
    std::vector<int> results;
    std::vector<std::string> items;
  };
  // The sorted rows show where Add puts an item under ordinal order: for "b", "B", "a", "b" lands
  // at 0, "B" sorts before "b" and also returns 0, and "a" falls between "B" and "b" and returns
  // 1. In the casesensitive rows, "Abc" is refused after "abc", and accented capitals fold as
  // well.
  const Row rows[] = {
      {"fresh list ignores an equal item",
       false,
       false,
       rtl::dupIgnore,
       {"a", "b", "a"},
       {0, 1, -1},
       {"a", "b"}},
      {"dupError also refuses silently", false, false, rtl::dupError, {"a", "a"}, {0, -1}, {"a"}},
      {"casesensitive folds case", true, false, rtl::dupIgnore, {"abc", "Abc"}, {0, -1}, {"abc"}},
      {"clear casesensitive compares exactly",
       false,
       false,
       rtl::dupIgnore,
       {"abc", "Abc"},
       {0, 1},
       {"abc", "Abc"}},
      {"dupAccept keeps both, both at 0",
       false,
       false,
       rtl::dupAccept,
       {"a", "a"},
       {0, 0},
       {"a", "a"}},
      {"sorted re-sorts after each add",
       false,
       true,
       rtl::dupIgnore,
       {"b", "a"},
       {0, 0},
       {"a", "b"}},
      {"sorted is ordinal: upper case first",
       false,
       true,
       rtl::dupIgnore,
       {"b", "B", "a"},
       {0, 0, 1},
       {"B", "a", "b"}},
      {"folding is Unicode",
       true,
       false,
       rtl::dupIgnore,
       {"\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
       {0, -1},
       {"\xC3\x89t\xC3\xA9"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TKListString l;
    l.Setcasesensitive(r.casesensitive);
    l.SetSorted(r.sorted);
    l.SetDuplicates(r.dup);
    std::vector<int> got;
    // Add's return values are collected in call order so they can be compared with the row's
    // results as one vector.
    for (const auto& s : r.adds) got.push_back(l.Add(s));
    EXPECT_EQ(got, r.results);
    EXPECT_EQ(l.kItems(), r.items);
  }
  // A list that has never been filled answers -1 from Indexof. The class must also report its own
  // name through StaticClass, and it must expose the three options as published properties.
  TKListString empty;
  EXPECT_EQ(empty.Indexof("x"), -1);
  EXPECT_EQ(TKListString::StaticClass()->Name(), "TKListString");
  for (const char* p : {"Sorted", "casesensitive", "Duplicates"})
    EXPECT_TRUE(TKListString::StaticClass()->FindProperty(p, true).IsPublished()) << p;
}

TEST(Lister, FlatAndNestedListings) {
  fx::TFix fix;
  // GetProps gives a flat listing, which holds events and public properties as well as published
  // ones.
  auto flat = k::aRTTI->GetProps(&fix);
  ASSERT_TRUE(flat);
  EXPECT_GE(flat->IndexOf("OnChange"), 0);  // events are listed flat
  EXPECT_GE(flat->IndexOf("Hidden"), 0);    // public ones too

  // GetPropsR lists published properties only. Each object-typed property is followed at once by
  // its members as dotted paths, and it adds no pseudo-members such as ClassName.
  auto nested = k::aRTTI->GetPropsR(&fix);
  EXPECT_EQ(nested->IndexOf("OnChange"), -1);
  EXPECT_EQ(nested->IndexOf("Hidden"), -1);
  const int font = nested->IndexOf("Font");
  ASSERT_GE(font, 0);
  EXPECT_EQ(nested->Strings(font + 1), "Font.Family");  // paths follow the property at once
  EXPECT_EQ(nested->Strings(font + 2), "Font.Size");
  EXPECT_GE(nested->IndexOf("Items"), 0);
  EXPECT_EQ(nested->IndexOf("Font.ClassName"), -1);

  // Independent lists on every call.
  auto again = k::aRTTI->GetPropsR(&fix);
  // Dropping the first nested list must leave the second one usable, because each call returns a
  // list of its own.
  nested.reset();
  EXPECT_GE(again->IndexOf("Font.Size"), 0);
}

TEST(Lister, ACycleInTheTypesEndsTheWalk) {
  fx::TNode a, b;
  // a and b point at each other. Next's type is the type already being walked, so it is not
  // expanded, and the listing holds only the two top names.
  a.Next = &b;
  b.Next = &a;
  auto nested = k::aRTTI->GetPropsR(&a);
  EXPECT_EQ(nested->CommaText(), "Next,Tag");
}

TEST(Lister, AbsentObjectsAndTheListerItself) {
  // A null object, or the lister itself, gives no list from GetProps but an empty list from
  // GetPropsR.
  EXPECT_EQ(k::aRTTI->GetProps(nullptr), nullptr);
  EXPECT_EQ(k::aRTTI->GetProps(k::aRTTI), nullptr);
  EXPECT_EQ(k::aRTTI->GetPropsR(nullptr)->Count(), 0);
  EXPECT_EQ(k::aRTTI->GetPropsR(k::aRTTI)->Count(), 0);
  fx::TFix fix;
  fix.Size = 42;
  fix.Shade = fx::shDark;
  struct Row {
    const char* prop;
    const char* text;
  };
  // GetPropVal writes an integer in decimal, an enum by its name and a bool as "False". An empty
  // string and an unknown property both give an empty text.
  for (Row r : {Row{"Size", "42"}, Row{"Shade", "shDark"}, Row{"Enabled", "False"},
                Row{"Title", ""}, Row{"NoSuchProperty", ""}})
    EXPECT_EQ(k::aRTTI->GetPropVal(&fix, r.prop), r.text) << r.prop;
  EXPECT_EQ(k::aRTTI->GetPropVal(nullptr, "Size"), "");
}

}  // namespace
