/*
 * Tests for the tkStr helpers, which work on delimited paths. sep splits a string into a list that
 * keeps the delimiter. chop removes one segment, from a string or in place from a list, and
 * returns the rest joined again. Spider lists every ancestor of each path in a list.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/k.strUtils.h"
#include "rtl/exceptions.h"
#include "test_util.h"

using k::tkStr;

namespace {

std::vector<std::string> Entries(const rtl::TStrings& sl) { return sl.ToStringArray(); }

std::unique_ptr<rtl::TStringList> DotList(const std::vector<std::string>& entries) {
  auto sl = std::make_unique<rtl::TStringList>();
  sl->SetDelimiter('.');
  sl->AddStrings(entries);
  return sl;
}

}  // namespace

// Empty text gives an empty list, not one empty entry. Empty parts between two delimiters are
// kept.
TEST(StrUtils, SepSplitsAtTheDelimiter) {
  struct Row {
    const char* name;
    std::string s;
    char delim;
    std::vector<std::string> expected;
  } rows[] = {
      {"three", "a.b.c", '.', {"a", "b", "c"}},
      {"other delimiter", "root/x", '/', {"root", "x"}},
      {"empty parts kept", "a..b", '.', {"a", "", "b"}},
      {"no delimiter", "abc", '.', {"abc"}},
      {"empty text", "", '.', {}},
  };
  for (const auto& r : rows) {
    auto sl = tkStr::sep(r.s, r.delim);
    EXPECT_EQ(sl->Delimiter(), r.delim) << r.name;
    EXPECT_EQ(Entries(*sl), r.expected) << r.name;
  }
}

// Index -1 removes the last segment and 0 the first. Taking the only segment of "abc" leaves "".
TEST(StrUtils, ChopTextDropsOneSegment) {
  struct Row {
    std::string s;
    int index;
    std::string expected;
  } rows[] = {
      {"root.a.b", -1, "root.a"},
      {"root.a.b", 0, "a.b"},
      {"root.a.b", 1, "root.b"},
      {"abc", -1, ""},
      {"a.b", 1, "a"},
      {"root.Font.Size", -1, "root.Font"},
  };
  for (const auto& r : rows) EXPECT_EQ(tkStr::chop(r.s, '.', r.index), r.expected) << r.s;
}

// An index outside the segments raises EStringListError. Empty text has no segments at all, and -2
// is not read as counting from the end.
TEST(StrUtils, ChopOutsideTheListRaisesTheListError) {
  struct Row {
    std::string s;
    int index;
  } rows[] = {{"", -1}, {"", 0}, {"a.b", 2}, {"a.b", -2}};
  for (const auto& r : rows)
    EXPECT_THROW(tkStr::chop(r.s, '.', r.index), rtl::EStringListError) << r.s << " " << r.index;
}

// The list form removes the entry from the list itself, so each call works on what the last one
// left. Once the list is empty, another chop raises.
TEST(StrUtils, ChopListChangesTheList) {
  auto sl = DotList({"root", "Font", "Size"});
  EXPECT_EQ(tkStr::chop(*sl, -1), "root.Font");
  EXPECT_EQ(Entries(*sl), (std::vector<std::string>{"root", "Font"}));
  EXPECT_EQ(tkStr::chop(*sl, 0), "Font");
  EXPECT_EQ(tkStr::chop(*sl, -1), "");
  EXPECT_EQ(sl->Count(), 0);
  EXPECT_THROW(tkStr::chop(*sl, -1), rtl::EStringListError);
}

// For each path, the ancestors come from the nearest up to the top, with no merging. Both paths
// add "root", so it appears twice, and paths without a delimiter add nothing.
TEST(StrUtils, SpiderListsEveryAncestorInOrder) {
  struct Row {
    const char* name;
    std::vector<std::string> in;
    std::vector<std::string> expected;
  } rows[] = {
      {"two paths", {"root.a.b", "root.c"}, {"root.a", "root", "root"}},
      {"no delimiter adds nothing", {"root", "x"}, {}},
      {"deep", {"root.Font.Style.Bold"}, {"root.Font.Style", "root.Font", "root"}},
      {"empty list", {}, {}},
  };
  for (const auto& r : rows) {
    auto in = DotList(r.in);
    auto out = tkStr::Spider(*in);
    EXPECT_EQ(Entries(*out), r.expected) << r.name;
    EXPECT_EQ(Entries(*in), r.in) << r.name << ": the input is left as it was";
  }
}

// Only the list's own delimiter '/' splits, so "a.b" stays one segment.
TEST(StrUtils, SpiderUsesTheListsDelimiter) {
  auto in = std::make_unique<rtl::TStringList>();
  in->SetDelimiter('/');
  in->Add("root/a.b/c");
  EXPECT_EQ(Entries(*tkStr::Spider(*in)), (std::vector<std::string>{"root/a.b", "root"}));
}
