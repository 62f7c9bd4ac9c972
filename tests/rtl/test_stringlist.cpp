// TStrings and TStringList: delimited text, sorting, duplicates, case rules,
// name=value pairs, text with line breaks, objects, events and errors.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "rtl/files.h"
#include "rtl/rtti.h"
#include "rtl/stream.h"
#include "rtl/stringlist.h"

using namespace rtl;

namespace {

using Strings = std::vector<std::string>;

// Clears the list first so one list can be refilled across table rows. It returns a pointer so a
// call can be chained.
TStringList* Fill(TStringList& l, const Strings& items) {
  l.Clear();
  for (const auto& s : items) l.Add(s);
  return &l;
}

// Puts items between brackets with '|' between them, so empty items and their places show up in
// failure messages.
std::string Join(const Strings& v) {
  std::string r = "[";
  for (size_t i = 0; i < v.size(); ++i) r += (i ? "|" : "") + v[i];
  return r + "]";
}

// Returns the message of an EStringListError, or a marker if none was thrown. Other exception
// types pass through to the test.
template <class F>
std::string ListErrorOf(F f) {
  try {
    f();
  } catch (const EStringListError& e) {
    return e.Message();
  }
  return "(no EStringListError)";
}

// Counts destructions, to see which objects a list frees.
class TTracked : public TObject {
 public:
  // The counter is shared by all instances made with it and goes up once per destruction.
  explicit TTracked(int* counter) : fCounter(counter) {}
  ~TTracked() override { ++*fCounter; }

 private:
  int* fCounter;
};

}  // namespace

// ---------------------------------------------------------------------------
// Delimited text

TEST(StringListCommaText, Joining) {
  // A lone empty item is quoted, but empty items among others are left empty. Items with a space,
  // comma, quote, tab or control byte are quoted, with inner quotes doubled. Semicolons and
  // non-ASCII bytes stay unquoted.
  const struct {
    Strings items;
    const char* want;
  } rows[] = {
      {{}, ""},
      {{""}, "\"\""},
      {{"", ""}, ","},
      {{"a"}, "a"},
      {{"a", "b", "c"}, "a,b,c"},
      {{"a b", "c"}, "\"a b\",c"},
      {{"a,b"}, "\"a,b\""},
      {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
      {{"\""}, "\"\"\"\""},
      {{"tab\there"}, "\"tab\there\""},
      {{std::string("x\x01y")}, "\"x\x01y\""},
      {{"a", "", "b"}, "a,,b"},
      {{"", "a"}, ",a"},
      {{"a;b"}, "a;b"},
      {{"\xC3\xA9t\xC3\xA9"}, "\xC3\xA9t\xC3\xA9"},
  };
  for (const auto& r : rows) {
    TStringList l;
    EXPECT_EQ(Fill(l, r.items)->CommaText(), r.want) << Join(r.items);
  }
}

// Unquoted blanks split like commas, and surrounding blanks are trimmed. "a," keeps a trailing
// empty item, but "a, " does not. An unclosed quote takes the rest of the text, still undoubling
// quotes. Text right after a closing quote starts a new item.
TEST(StringListCommaText, Splitting) {
  const struct {
    const char* text;
    Strings want;
  } rows[] = {
      {"", {}},
      {"\"\"", {""}},
      {",", {"", ""}},
      {"a,b,c", {"a", "b", "c"}},
      {"a,", {"a", ""}},
      {"a, ", {"a"}},
      {",a", {"", "a"}},
      {"a,,b", {"a", "", "b"}},
      {"a b", {"a", "b"}},
      {"  a  ,  b  ", {"a", "b"}},
      {"\"a b\",c", {"a b", "c"}},
      {"\"a,b\"", {"a,b"}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"\"a\"b", {"a", "b"}},
      {"\"unclosed, rest", {"unclosed, rest"}},
      {"\"unclosed \"\"q", {"unclosed \"q"}},
      {"a\tb\nc", {"a", "b", "c"}},
  };
  for (const auto& r : rows) {
    TStringList l;
    l.SetCommaText(r.text);
    EXPECT_EQ(Join(l.ToStringArray()), Join(r.want)) << r.text;
  }
}

// Each list must survive join-then-split both in default mode and with StrictDelimiter set on both
// lists.
TEST(StringListCommaText, RoundTrip) {
  const Strings lists[] = {{""},
                           {"", ""},
                           {"a b", "", "\"q\"", ",", " lead", "trail ", "x\x01"},
                           {"root", "Font", "Size"}};
  for (const auto& items : lists) {
    TStringList a, b;
    Fill(a, items);
    b.SetCommaText(a.CommaText());
    EXPECT_EQ(Join(b.ToStringArray()), Join(items));
    a.SetStrictDelimiter(true);
    b.SetStrictDelimiter(true);
    b.SetCommaText(a.CommaText());
    EXPECT_EQ(Join(b.ToStringArray()), Join(items)) << "strict";
  }
}

// Each row checks joining and then splitting back. The quote character is doubled inside items
// ("it''s"). In strict mode blanks and tabs stay unquoted, but the delimiter, the quote and a lone
// empty item are still quoted. A trailing empty item leaves only a trailing delimiter.
TEST(StringListDelimitedText, DelimiterQuoteAndStrict) {
  struct Row {
    char delimiter;
    char quote;
    bool strict;
    Strings items;
    const char* joined;
  };
  const Row rows[] = {
      {'.', '"', false, {"root", "a", "b"}, "root.a.b"},
      {'.', '"', false, {"a.b", "c"}, "\"a.b\".c"},
      {';', '\'', false, {"it's", "x y"}, "'it''s';'x y'"},
      {',', '"', true, {"a b", " c "}, "a b, c "},
      {',', '"', true, {"a,b", "q\""}, "\"a,b\",\"q\"\"\""},
      {',', '"', true, {""}, "\"\""},
      {'|', '"', true, {"tab\there", ""}, "tab\there|"},
  };
  for (const auto& r : rows) {
    TStringList l;
    l.SetDelimiter(r.delimiter);
    l.SetQuoteChar(r.quote);
    l.SetStrictDelimiter(r.strict);
    Fill(l, r.items);
    EXPECT_EQ(l.DelimitedText(), r.joined) << Join(r.items);
    TStringList back;
    back.SetDelimiter(r.delimiter);
    back.SetQuoteChar(r.quote);
    back.SetStrictDelimiter(r.strict);
    back.SetDelimitedText(r.joined);
    EXPECT_EQ(Join(back.ToStringArray()), Join(r.items)) << r.joined;
  }
}

// Strict splitting keeps leading and trailing spaces and an inner tab, because only the delimiter
// separates.
TEST(StringListDelimitedText, StrictSplitsOnlyAtTheDelimiter) {
  TStringList l;
  l.SetDelimiter(',');
  l.SetStrictDelimiter(true);
  l.SetDelimitedText(" a b ,c\td");
  EXPECT_EQ(Join(l.ToStringArray()), Join({" a b ", "c\td"}));
}

// CommaText always uses a comma and a double quote, so "a;b" is left bare there while
// DelimitedText quotes it with the list's settings.
TEST(StringListDelimitedText, CommaTextIgnoresDelimiterQuoteCharAndStrict) {
  TStringList l;
  l.SetDelimiter(';');
  l.SetQuoteChar('\'');
  Fill(l, {"a;b", "c d"});
  EXPECT_EQ(l.CommaText(), "a;b,\"c d\"");
  EXPECT_EQ(l.DelimitedText(), "'a;b';'c d'");
  l.SetCommaText("x;y,\"p q\"");
  EXPECT_EQ(Join(l.ToStringArray()), Join({"x;y", "p q"}));

  // Comma text quotes blanks and splits at them whatever StrictDelimiter says.
  l.SetStrictDelimiter(true);
  Fill(l, {"a b", "tab\there", "c"});
  EXPECT_EQ(l.CommaText(), "\"a b\",\"tab\there\",c");
  l.SetCommaText(" p q ,r");
  EXPECT_EQ(Join(l.ToStringArray()), Join({"p", "q", "r"}));
  EXPECT_TRUE(l.StrictDelimiter());
}

// ---------------------------------------------------------------------------
// Sorted, duplicates, case

TEST(StringListSorted, InsertsInPlaceAndFinds) {
  // Sorting is case-insensitive by default, so "Apple" comes before "banana". On a miss, Find sets
  // the index to the insertion point: "cherry" falls between banana (1) and fig (2), giving 2.
  TStringList l;
  l.SetSorted(true);
  for (const char* s : {"pear", "Apple", "fig", "banana"}) l.Add(s);
  EXPECT_EQ(Join(l.ToStringArray()), Join({"Apple", "banana", "fig", "pear"}));
  int i = -1;
  EXPECT_TRUE(l.Find("FIG", i));
  EXPECT_EQ(i, 2);
  EXPECT_FALSE(l.Find("cherry", i));
  EXPECT_EQ(i, 2);  // insertion point
  EXPECT_EQ(l.IndexOf("PEAR"), 3);
  EXPECT_EQ(l.IndexOf("kiwi"), -1);
}

// Turning Sorted on sorts the existing items. Afterwards each positional edit raises the same
// message and leaves the order as it was.
TEST(StringListSorted, SwitchingOnSortsAndForbidsPlacement) {
  TStringList l;
  Fill(l, {"c", "a", "b"});
  l.SetSorted(true);
  EXPECT_EQ(Join(l.ToStringArray()), Join({"a", "b", "c"}));
  const char* msg = "Operation not allowed on sorted list";
  EXPECT_EQ(ListErrorOf([&] { l.Insert(0, "z"); }), msg);
  EXPECT_EQ(ListErrorOf([&] { l.Put(0, "z"); }), msg);
  EXPECT_EQ(ListErrorOf([&] { l.Move(0, 2); }), msg);
  EXPECT_EQ(Join(l.ToStringArray()), Join({"a", "b", "c"}));
}

// When case is ignored, "A" matches "a", so it is dropped or raises. When case counts, "A" is a
// new item and sorts first by byte value. dupAccept puts an equal item after the one already there
// ("b" then "B").
TEST(StringListSorted, Duplicates) {
  const struct {
    TDuplicates dup;
    bool caseSensitive;
    Strings adds;
    Strings want;
    bool raises;
  } rows[] = {
      {dupIgnore, false, {"a", "b", "A"}, {"a", "b"}, false},
      {dupIgnore, true, {"a", "b", "A"}, {"A", "a", "b"}, false},
      {dupAccept, false, {"b", "a", "B"}, {"a", "b", "B"}, false},
      {dupError, false, {"a", "b", "A"}, {"a", "b"}, true},
      {dupError, true, {"a", "b", "A"}, {"A", "a", "b"}, false},
  };
  for (const auto& r : rows) {
    TStringList l(r.dup, true, r.caseSensitive);
    std::string err;
    for (const auto& s : r.adds) {
      try {
        l.Add(s);
      } catch (const EStringListError& e) {
        err = e.Message();
      }
    }
    EXPECT_EQ(Join(l.ToStringArray()), Join(r.want)) << Join(r.adds) << " dup " << int(r.dup);
    EXPECT_EQ(err, r.raises ? "String list does not allow duplicates" : "");
  }
}

// "a" sorts ahead of "b", so the ignored "B" returns b's index, 1.
TEST(StringListSorted, IgnoredDuplicateReturnsExistingIndex) {
  TStringList l(dupIgnore, true, false);
  l.Add("b");
  l.Add("a");
  EXPECT_EQ(l.Add("B"), 1);
  EXPECT_EQ(l.Count(), 2);
}

// Duplicates is checked only when sorted, so an unsorted list keeps both "a" entries even with
// dupError.
TEST(StringListSorted, DuplicatesOnlyApplyToSortedLists) {
  TStringList l;
  l.SetDuplicates(dupError);
  l.Add("a");
  l.Add("a");
  EXPECT_EQ(l.Count(), 2);
}

// IndexOfName follows CaseSensitive just as IndexOf does.
TEST(StringListCase, CaseRulesForLookups) {
  TStringList l;
  Fill(l, {"Alpha", "beta=1"});
  EXPECT_EQ(l.IndexOf("ALPHA"), 0);
  EXPECT_EQ(l.IndexOfName("BETA"), 1);
  l.SetCaseSensitive(true);
  EXPECT_EQ(l.IndexOf("ALPHA"), -1);
  EXPECT_EQ(l.IndexOf("Alpha"), 0);
  EXPECT_EQ(l.IndexOfName("BETA"), -1);
  // ASCII folding only: other letters keep their case.
  l.SetCaseSensitive(false);
  l.Add("\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(l.IndexOf("\xC3\x89T\xC3\x89"), -1);
  EXPECT_EQ(l.IndexOf("\xC3\xA9T\xC3\xA9"), 2);
}

// Sorted case-insensitively, the list holds b,B,a,A in some order. Switching to case-sensitive
// sorts it again by byte value, so the upper-case letters come first.
TEST(StringListCase, ChangingTheRuleResorts) {
  TStringList l;
  l.SetSorted(true);
  l.SetDuplicates(dupAccept);
  Fill(l, {"b", "B", "a", "A"});
  l.SetCaseSensitive(true);
  EXPECT_EQ(Join(l.ToStringArray()), Join({"A", "B", "a", "b"}));
}

// Sort is case-insensitive and keeps input order among equals ("A" before "a", "b" before "B").
// The custom comparer puts longer strings first, then byte order; all items have length 1, so the
// result is plain byte order.
TEST(StringListSort, SortCustomSortAndStability) {
  TStringList l;
  Fill(l, {"b", "A", "a", "B", "c"});
  l.Sort();
  EXPECT_EQ(Join(l.ToStringArray()), Join({"A", "a", "b", "B", "c"}));  // stable among equals
  l.CustomSort([](TStringList* list, int i, int j) {
    return static_cast<int>(list->Strings(j).size()) - static_cast<int>(list->Strings(i).size()) +
           (list->Strings(i) < list->Strings(j) ? -1 : list->Strings(i) > list->Strings(j));
  });
  EXPECT_EQ(Join(l.ToStringArray()), Join({"A", "B", "a", "b", "c"}));
}

// A comparer that always answers -1 contradicts itself. The sort must still finish with all 200
// items. Because 7919 and 200 share no factor, i*7919%200 takes each value 0..199 once.
TEST(StringListSort, InconsistentComparerStaysInBounds) {
  TStringList l;
  for (int i = 0; i < 200; ++i) l.Add(std::to_string(i * 7919 % 200));
  l.CustomSort([](TStringList*, int, int) { return -1; });
  EXPECT_EQ(l.Count(), 200);
}

// ---------------------------------------------------------------------------
// name=value

TEST(StringListValues, NamesValuesAndIndexOfName) {
  // The name is the text before the first '=' and the value is everything after it, so "eq=a=b"
  // has the value "a=b". An item without '=' has an empty name, so IndexOfName cannot find "flag".
  // Values lookups ignore case here.
  TStringList l;
  Fill(l, {"host=example.org", "port=7337", "flag", "empty=", "eq=a=b"});
  EXPECT_EQ(l.Names(0), "host");
  EXPECT_EQ(l.Names(2), "");
  EXPECT_EQ(l.ValueFromIndex(1), "7337");
  EXPECT_EQ(l.ValueFromIndex(2), "");
  EXPECT_EQ(l.ValueFromIndex(4), "a=b");
  EXPECT_EQ(l.Values("PORT"), "7337");
  EXPECT_EQ(l.Values("flag"), "");
  EXPECT_EQ(l.IndexOfName("flag"), -1);
  EXPECT_EQ(l.IndexOfName("empty"), 3);
  EXPECT_EQ(l.Values("missing"), "");
}

// Setting an existing name ignoring case replaces the whole item, so "a" becomes "A=3". An empty
// value deletes the item, or adds nothing if the name is absent. After the separator changes to
// ':', AddPair, Values and SetValueFromIndex all use it.
TEST(StringListValues, SettingValues) {
  TStringList l;
  l.SetValues("a", "1");
  l.SetValues("b", "2");
  l.SetValues("A", "3");
  EXPECT_EQ(Join(l.ToStringArray()), Join({"A=3", "b=2"}));
  l.SetValues("b", "");
  EXPECT_EQ(Join(l.ToStringArray()), Join({"A=3"}));
  l.SetValues("none", "");
  EXPECT_EQ(l.Count(), 1);
  l.SetNameValueSeparator(':');
  l.AddPair("k", "v");
  EXPECT_EQ(l.Strings(1), "k:v");
  EXPECT_EQ(l.Values("k"), "v");
  l.SetValueFromIndex(1, "w");
  EXPECT_EQ(l.Strings(1), "k:w");
}

// In a sorted list that owns its objects, SetValues rewrites the string in place. The attached
// object stays and is not freed.
TEST(StringListValues, SortedListKeepsOrderAndObject) {
  int freed = 0;
  TStringList l(true);
  l.SetSorted(true);
  l.AddObject("b=1", new TTracked(&freed));
  l.Add("c=1");
  l.SetValues("b", "zz");
  EXPECT_EQ(Join(l.ToStringArray()), Join({"b=zz", "c=1"}));
  EXPECT_NE(l.Objects(0), nullptr);
  EXPECT_EQ(freed, 0);
}

// ---------------------------------------------------------------------------
// Text

TEST(StringListText, Splitting) {
  // CR, LF and CRLF each count as one break. A final break adds no empty item, so "a\n\n" ends
  // with exactly one. "\n\r\n" and "\r\r\n" are two breaks each, giving one empty item between a
  // and b.
  const struct {
    const char* text;
    Strings want;
  } rows[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"\n", {""}},
      {"a\nb", {"a", "b"}},
      {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\n\r\nb", {"a", "", "b"}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"a\n\n", {"a", ""}},
      {" keep  spaces ", {" keep  spaces "}},
  };
  for (const auto& r : rows) {
    TStringList l;
    l.SetText(r.text);
    EXPECT_EQ(Join(l.ToStringArray()), Join(r.want)) << r.text;
  }
}

// Text puts LineBreak after every item, including the last, unless TrailingLineBreak is false.
// With "<br>" as the break, SetText splits only there: "\n" stays inside an item, and the final
// "<br>" adds no empty item.
TEST(StringListText, JoiningWithLineBreaks) {
  TStringList l;
  EXPECT_EQ(l.Text(), "");
  Fill(l, {"a", "", "b"});
  EXPECT_EQ(l.Text(), "a\n\nb\n");
  l.SetLineBreak("\r\n");
  EXPECT_EQ(l.Text(), "a\r\n\r\nb\r\n");
  l.SetTrailingLineBreak(false);
  EXPECT_EQ(l.Text(), "a\r\n\r\nb");
  l.SetLineBreak("<br>");
  l.SetText("x<br>y\nz<br>");
  EXPECT_EQ(Join(l.ToStringArray()), Join({"x", "y\nz"}));
}

// ---------------------------------------------------------------------------
// Entries, objects, errors

TEST(StringListEntries, IndexErrorsCarryTheIndex) {
  // Every indexed operation raises the same message naming the bad index; for Exchange that is the
  // second argument, 2. None of them changes the list. On an empty list, Count()-1 is -1.
  TStringList l;
  Fill(l, {"a", "b"});
  const struct {
    std::function<void()> op;
    const char* want;
  } rows[] = {
      {[&] { l.Get(2); }, "List index out of bounds (2)"},
      {[&] { l.Strings(-1); }, "List index out of bounds (-1)"},
      {[&] { (void)l[5]; }, "List index out of bounds (5)"},
      {[&] { l.Objects(2); }, "List index out of bounds (2)"},
      {[&] { l.Put(3, "x"); }, "List index out of bounds (3)"},
      {[&] { l.Delete(-1); }, "List index out of bounds (-1)"},
      {[&] { l.Insert(3, "x"); }, "List index out of bounds (3)"},
      {[&] { l.Exchange(0, 2); }, "List index out of bounds (2)"},
      {[&] { l.Move(7, 0); }, "List index out of bounds (7)"},
      {[&] { l.PutObject(2, nullptr); }, "List index out of bounds (2)"},
  };
  for (const auto& r : rows) EXPECT_EQ(ListErrorOf(r.op), r.want);
  EXPECT_EQ(Join(l.ToStringArray()), Join({"a", "b"}));
  TStringList empty;
  EXPECT_EQ(ListErrorOf([&] { empty.Delete(empty.Count() - 1); }), "List index out of bounds (-1)");
}

// After the inserts the list is z,a,b,c,d,end, since inserting at Count (5) appends; Delete(2)
// then removes b. Move(0,3) takes out "end" and puts it back at index 3 of the shortened list.
TEST(StringListEntries, InsertDeleteExchangeMove) {
  TStringList l;
  Fill(l, {"a", "b", "c", "d"});
  l.Insert(0, "z");
  l.Insert(5, "end");
  l.Delete(2);
  EXPECT_EQ(Join(l.ToStringArray()), Join({"z", "a", "c", "d", "end"}));
  l.Exchange(0, 4);
  EXPECT_EQ(Join(l.ToStringArray()), Join({"end", "a", "c", "d", "z"}));
  l.Move(0, 3);
  EXPECT_EQ(Join(l.ToStringArray()), Join({"a", "c", "d", "end", "z"}));
  l.Move(4, 0);
  EXPECT_EQ(Join(l.ToStringArray()), Join({"z", "a", "c", "d", "end"}));
  l.Put(1, "A");
  EXPECT_EQ(l[1], "A");
}

// Objects move with Exchange, Move and sorting. IndexOfObject(nullptr) finds the one entry without
// an object, "none".
TEST(StringListEntries, ObjectsTravelWithTheirStrings) {
  TObject o1, o2;
  TStringList l;
  l.AddObject("one", &o1);
  l.Add("none");
  l.AddObject("two", &o2);
  EXPECT_EQ(l.IndexOfObject(&o2), 2);
  l.Exchange(0, 2);
  EXPECT_EQ(l.Objects(0), &o2);
  EXPECT_EQ(l.Objects(2), &o1);
  l.Move(2, 0);
  EXPECT_EQ(l.Strings(0), "one");
  EXPECT_EQ(l.Objects(0), &o1);
  l.SetSorted(true);
  EXPECT_EQ(l.Objects(l.IndexOf("two")), &o2);
  EXPECT_EQ(l.IndexOfObject(nullptr), l.IndexOf("none"));
}

// Trace: a,b,c,d → Move gives b,c,d,a → Exchange gives c,b,d,a. Delete frees c (1). PutObject(0)
// frees b (2). Index 2 already holds a, so putting a there frees nothing. Clear frees three (5),
// and the destructor frees e (6).
TEST(StringListEntries, OwnsObjectsFreesWhatLeavesTheList) {
  int freed = 0;
  {
    TStringList l(true);
    auto* a = new TTracked(&freed);
    l.AddObject("a", a);
    l.AddObject("b", new TTracked(&freed));
    l.AddObject("c", new TTracked(&freed));
    l.AddObject("d", new TTracked(&freed));
    l.Move(0, 3);  // moving frees nothing
    l.Exchange(0, 1);
    EXPECT_EQ(freed, 0);
    l.Delete(0);
    EXPECT_EQ(freed, 1);
    l.PutObject(0, new TTracked(&freed));  // replaced object freed
    EXPECT_EQ(freed, 2);
    l.PutObject(2, a);  // same object again: kept
    EXPECT_EQ(freed, 2);
    l.Clear();
    EXPECT_EQ(freed, 5);
    l.AddObject("e", new TTracked(&freed));
  }
  EXPECT_EQ(freed, 6);
  // A list made without the owning flag leaves objects alone on Clear. Here the object lives on
  // the stack.
  TStringList notOwning;
  TTracked kept(&freed);
  notOwning.AddObject("k", &kept);
  notOwning.Clear();
  EXPECT_EQ(freed, 6);
}

// Range-for works on the list by const reference and on the TStrings base by value, and the base's
// iterators give a distance of 3.
TEST(StringListEntries, IterationAndArrays) {
  TStringList l;
  Fill(l, {"x", "y", "z"});
  std::string all;
  for (const std::string& s : l) all += s;
  EXPECT_EQ(all, "xyz");
  const TStrings& base = l;
  all.clear();
  for (std::string s : base) all += s;
  EXPECT_EQ(all, "xyz");
  EXPECT_EQ(std::distance(base.begin(), base.end()), 3);
  EXPECT_EQ(Join(l.ToStringArray()), "[x|y|z]");
}

// Adding a list to itself appends each original item once (2 → 4). Assign copies items and
// Delimiter, and from a sorted case-sensitive list it also copies Sorted and CaseSensitive. There
// dupIgnore keeps B, a and b as distinct. Assigning a list to itself keeps its 3 items.
TEST(StringListEntries, AddStringsAssignAndEquals) {
  TStringList a, b;
  Fill(a, {"b", "a"});
  a.SetDelimiter(';');
  a.AddStrings(&a);
  EXPECT_EQ(Join(a.ToStringArray()), Join({"b", "a", "b", "a"}));
  b.Add("old");
  b.Assign(&a);
  EXPECT_TRUE(b.Equals(&a));
  EXPECT_EQ(b.Delimiter(), ';');
  TStringList sorted(dupIgnore, true, true);
  Fill(sorted, {"b", "B", "a"});
  b.Assign(&sorted);
  EXPECT_TRUE(b.Sorted());
  EXPECT_TRUE(b.CaseSensitive());
  EXPECT_EQ(Join(b.ToStringArray()), Join({"B", "a", "b"}));
  b.Assign(&b);
  EXPECT_EQ(b.Count(), 3);
  b.AddStrings(Strings{"c"});
  EXPECT_EQ(b.IndexOf("c"), 3);
}

// Assign from a TPersistent that is not a string list raises EConvertError.
TEST(StringListEntries, AssignFromAnotherClassRaises) {
  TStringList l;
  TPersistent p;
  EXPECT_THROW(l.Assign(&p), EConvertError);
}

// ---------------------------------------------------------------------------
// Events

class StringListEvents : public ::testing::Test {
 protected:
  // Both handlers check that the sender is the list, and log '<' before and '>' after each change.
  void SetUp() override {
    list.OnChanging = TNotifyEvent::FromFunction([this](TObject* s) {
      EXPECT_EQ(s, &list);
      log += "<";
    });
    list.OnChange = TNotifyEvent::FromFunction([this](TObject* s) {
      EXPECT_EQ(s, &list);
      log += ">";
    });
  }
  TStringList list;
  std::string log;
};

// Each of the five changes logs one "<>" pair. The second Clear finds nothing to remove and logs
// nothing.
TEST_F(StringListEvents, EveryChangeIsBracketed) {
  list.Add("a");
  list.Insert(0, "b");
  list.Delete(0);
  list.Put(0, "c");
  list.Clear();
  list.Clear();  // nothing to clear: no events
  EXPECT_EQ(log, "<><><><><>");
}

// With nested updates, '<' is logged at the first change and '>' only when the outer EndUpdate
// brings the count to 0. SetText and SetCommaText each log a single pair however many items they
// add.
TEST_F(StringListEvents, UpdatesFoldIntoOneChange) {
  list.BeginUpdate();
  list.BeginUpdate();
  list.Add("a");
  list.Add("b");
  list.EndUpdate();
  EXPECT_EQ(log, "<");
  list.EndUpdate();
  EXPECT_EQ(log, "<>");
  log.clear();
  list.SetText("x\ny\nz");
  list.SetCommaText("p,q");
  EXPECT_EQ(log, "<><>");
  EXPECT_EQ(list.UpdateCount(), 0);
}

// The duplicate raises partway through SetCommaText. The update count still returns to 0, and the
// '>' is still logged.
TEST_F(StringListEvents, UpdateEndsWhenAChangeRaises) {
  list.SetSorted(true);
  list.SetDuplicates(dupError);
  EXPECT_THROW(list.SetCommaText("a,a"), EStringListError);
  EXPECT_EQ(list.UpdateCount(), 0);
  EXPECT_EQ(log, "<>");
}

// ---------------------------------------------------------------------------
// Streams and files

TEST(StringListIO, StreamRoundTripAndPosition) {
  // SaveToStream writes at the current position, after "skip": two bytes for the accented letter,
  // LF, "b", LF, which is 5 bytes. LoadFromStream reads from position 4 onward.
  TStringList l;
  Fill(l, {"\xC3\xA9", "b"});
  TMemoryStream m;
  m.WriteBuffer("skip", 4);
  l.SaveToStream(&m);
  EXPECT_EQ(m.Size(), 4 + 5);
  m.SetPosition(4);
  TStringList back;
  back.LoadFromStream(&m);
  EXPECT_TRUE(back.Equals(&l));
}

// SaveToFile writes UTF-8 with LF breaks and no byte order mark. The written bytes start with FF
// FE, so they load as UTF-16 little-endian: 'x', a CRLF break, then code unit 0x20AC, whose UTF-8
// form is the three expected bytes.
TEST(StringListIO, FilesWithoutAndWithByteOrderMarks) {
  std::string dir = TPath::CreateTempDirectory("stringlist");
  std::string fn = PathCombine(dir, "list.txt");
  TStringList l;
  Fill(l, {"a", "\xE2\x82\xAC"});
  l.SaveToFile(fn);
  TBytes raw = TFile::ReadAllBytes(fn);
  EXPECT_EQ(std::string(raw.begin(), raw.end()), "a\n\xE2\x82\xAC\n");
  TFile::WriteAllBytes(fn, {0xFF, 0xFE, 'x', 0, '\r', 0, '\n', 0, 0xAC, 0x20});
  l.LoadFromFile(fn);
  EXPECT_EQ(Join(l.ToStringArray()), Join({"x", "\xE2\x82\xAC"}));
  TDirectory::Delete(dir, true);
}

// ---------------------------------------------------------------------------
// Type information

TEST(StringListRtti, PublishedAndPublicProperties) {
  // TStrings is abstract, so it cannot be created. Sorted is published and can be set through
  // RTTI. Duplicates reports its enum type and names. CommaText is public but not published; the
  // list is already sorted, so "b,a" is stored as a,b. Count can be read but not written.
  TClass c = TStringList::StaticClass();
  EXPECT_EQ(c->QualifiedName(), "System.Classes.TStringList");
  EXPECT_TRUE(c->InheritsFrom(TStrings::StaticClass()));
  EXPECT_TRUE(c->InheritsFrom(TPersistent::StaticClass()));
  EXPECT_TRUE(c->CanCreate());
  EXPECT_FALSE(TStrings::StaticClass()->CanCreate());

  TStringList l;
  TRttiProperty sorted = c->FindProperty("Sorted");
  ASSERT_TRUE(sorted);
  EXPECT_TRUE(sorted.IsPublished());
  sorted.SetValue(&l, TValue::From(true));
  EXPECT_TRUE(l.Sorted());
  TRttiProperty dup = c->FindProperty("Duplicates");
  ASSERT_TRUE(dup);
  EXPECT_EQ(dup.PropertyType()->Name, "TDuplicates");
  EXPECT_EQ(dup.PropertyType()->GetEnumName(2), "dupError");
  EXPECT_TRUE(c->FindProperty("CaseSensitive").IsPublished());

  TRttiProperty comma = c->FindProperty("CommaText");
  ASSERT_TRUE(comma);
  EXPECT_FALSE(comma.IsPublished());
  comma.SetValue(&l, TValue::From(std::string("b,a")));
  EXPECT_EQ(l.Text(), "a\nb\n");
  EXPECT_EQ(c->FindProperty("Count").GetValue(&l).AsType<int32_t>(), 2);
  EXPECT_FALSE(c->FindProperty("Count").IsWritable());
}
