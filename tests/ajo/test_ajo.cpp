// The annotated JSON parser: annotations applied, recorded and removed; the
// information objects with their shorthands, rendering and unescaping; the
// converter registry; array-to-list.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ajo/k.ajo.h"
#include "rtl/rtti.h"
#include "rtl/rttibuilder.h"

namespace {

using k::EAJOError;
using k::tAJC;
using k::TAJInfo;
using k::tAJO;

// Wraps a scalar's text as "<text>" in a string.
class tMoney : public tAJC {
  RTL_CLASS(tMoney, tAJC)
  explicit tMoney(const std::string& n) { setName(n); }
  // Replaces the value with a string, so text "12" becomes "<12>". The name given in the
  // constructor is what a "$field-dtype" annotation value must match.
  rtl::TJSONValuePtr Convert(const rtl::TJSONValue* v) override {
    return std::make_unique<rtl::TJSONString>("<" + v->Value() + ">");
  }
};
RTL_REGISTER(tMoney, "test_ajo") {}

// Renders the recorded annotations as "key=value;" pairs in the order Props iterates, so a test
// can compare them as one string.
std::string PropsText(const TAJInfo& info) {
  std::string s;
  for (const auto& [key, value] : *info.Props()) s += key + "=" + value + ";";
  return s;
}

TEST(AjoKeys, AnnotationKindAndField) {
  struct Case {
    const char* key;
    const char* kind;
    const char* field;
  };
  // In the plain cases the kind is everything after the first '-' of a key that starts with '$',
  // and the field is what lies between '$' and that dash. So "$a-b-c" gives kind "b-c" and field
  // "a". A key with no leading '$' or no dash gives empty strings for both.
  const Case cases[] = {
      {"$price-dtype", "dtype", "price"},
      {"$a-b-c", "b-c", "a"},
      // The first "dtype" lies in the field; then "$" and the first "-" go.
      {"$dtypes-dtype", "dtype", "sdtype"},
      {"\"$name-order\"", "", "name"},  // quotes count for isProp, not for propField
      {"$nodash", "", ""},
      {"price-dtype", "", ""},
      {"", "", ""},
      {"$-hl", "hl", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tAJO::isProp(c.key), c.kind) << c.key;
    EXPECT_EQ(tAJO::propField(c.key), c.field) << c.key;
  }
}

// A converter is found by name only while it exists, so these three live through every case.
TEST(AjoParse, AnnotationsAreAppliedRecordedAndRemoved) {
  tMoney money("money");
  k::tAJCUpper upper;
  k::tAJCNumber number;
  struct Case {
    const char* in;
    bool noinfo;
    const char* out;
    const char* props;
  };
  // Each case gives the input, whether to skip recording for the top object, the expected JSON
  // after parsing, and the recorded annotations. "$c-order":"0" moves c to the front. In the last
  // object case a, b and $a-order are all present when a moves to position 2, giving b, $a-order,
  // a, and removing the annotation leaves b, a. An unknown converter name is recorded but leaves
  // the value alone. The number converter trims " 12.5 " to 12.5 but keeps "x1" as a string.
  const Case cases[] = {
      {R"({"price":"12","$price-dtype":"money"})", false, R"({"price":"<12>"})",
       "$price-dtype=money;"},
      {R"({"a":1,"b":2,"c":3,"$c-order":"0"})", false, R"({"c":3,"a":1,"b":2})", "$c-order=0;"},
      // For a missing field: recorded, removed, nothing else changes.
      {R"({"a":1,"$zz-order":"0","$q-dtype":"money"})", false, R"({"a":1})",
       "$zz-order=0;$q-dtype=money;"},
      {R"({"$nodash":1,"a":2})", false, R"({"$nodash":1,"a":2})", ""},
      // noinfo covers the top object only.
      {R"({"$a-hl":"1","a":1,"n":{"$b-hl":"2","b":2}})", true, R"({"a":1,"n":{"b":2}})",
       "$b-hl=2;"},
      // A field written with capitals never matches the lower-cased keys.
      {R"({"Price":"12","$Price-dtype":"money"})", false, R"({"Price":"12"})",
       "$Price-dtype=money;"},
      {R"({"price":"12","$price-dtype":"nosuch"})", false, R"({"price":"12"})",
       "$price-dtype=nosuch;"},
      {R"([{"x":"ab","$x-dtype":"upper"},[{"$y-order":"0","z":1,"y":2}],3])", false,
       R"([{"x":"AB"},[{"y":2,"z":1}],3])", "$x-dtype=upper;$y-order=0;"},
      {R"({"n":" 12.5 ","m":"x1","$n-dtype":"number","$m-dtype":"number"})", false,
       R"({"n":12.5,"m":"x1"})", "$n-dtype=number;$m-dtype=number;"},
      // Annotation members holding objects or arrays are removed, not recorded.
      {R"({"$a-x":{"k":1},"$a-y":[1],"a":1})", false, R"({"a":1})", ""},
      // Positions count the annotation members still present.
      {R"({"a":1,"b":2,"$a-order":"2"})", false, R"({"b":2,"a":1})", "$a-order=2;"},
      {R"("text")", false, R"("text")", ""},
  };
  // A fresh parser per case. joInfo parses the text into the returned information object, whose
  // document parse then changes in place.
  for (const Case& c : cases) {
    tAJO ajo;
    TAJInfo* info = ajo.joInfo(std::string(c.in));
    ASSERT_NE(info, nullptr);
    ASSERT_NE(info->jv(), nullptr) << c.in;
    ajo.parse(info->jv(), c.noinfo);
    EXPECT_EQ(info->jv()->ToJSON(), c.out) << c.in;
    EXPECT_EQ(PropsText(*info), c.props) << c.in;
  }
}

TEST(AjoParse, BadOrderPositionsNameTheFieldAndText) {
  struct Case {
    const char* in;
    const char* message;
  };
  // An order value must be an integer from 0 to the member count minus one. With members a and
  // $a-order the range is 0 to 1, so "2" and "-1" fail. Each message quotes the field, the
  // annotation key and the text.
  const Case cases[] = {
      {R"({"a":1,"$a-order":"x"})", R"(Order of "a" ($a-order): 'x' is not an integer position)"},
      {R"({"a":1,"$a-order":"2"})", R"(Order of "a" ($a-order): position 2 lies outside 0 to 1)"},
      {R"({"a":1,"$a-order":"-1"})", R"(Order of "a" ($a-order): position -1 lies outside 0 to 1)"},
  };
  for (const Case& c : cases) {
    tAJO ajo;
    TAJInfo* info = ajo.joInfo(std::string(c.in));
    try {
      ajo.parse(info->jv(), false);
      ADD_FAILURE() << c.in;
    } catch (const EAJOError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(AjoParse, DocumentsAreOwnedByTheirInformationObjects) {
  tAJO ajo;
  TAJInfo* a = ajo.joInfo(std::string(R"({"x":1})"));
  TAJInfo* b = ajo.joInfo(std::string(R"({"x":1})"));
  // Equal text still gives separate information objects, while joInfo of a document already handed
  // over finds its owner.
  EXPECT_NE(a, b);
  EXPECT_EQ(ajo.joInfo(a->jv()), a);
  // Text that is not JSON: the one information object of no value.
  TAJInfo* none = ajo.joInfo(std::string("{nope"));
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->jv(), nullptr);
  // Empty text fails to parse too and gives that same object.
  EXPECT_EQ(ajo.joInfo(std::string("")), none);
  EXPECT_EQ(none->jvString(), "");
  // A document nobody handed over cannot get annotations recorded.
  rtl::TJSONObject loose;
  loose.AddPair("$a-hl", "1");
  EXPECT_THROW(ajo.parse(&loose, false), EAJOError);
  EXPECT_THROW(ajo.joInfo(&loose), EAJOError);
  // Handed over, then parsed again: same information object, nothing left to do.
  auto doc = rtl::TJSONValue::Parse(R"({"a":1,"$a-hl":"3"})");
  TAJInfo* c = ajo.parse(std::move(doc), false);
  ajo.parse(c->jv(), false);
  // The hl text "3" is recorded and read back by getHL as the number 3.
  EXPECT_EQ(c->getHL("a"), 3);
  EXPECT_EQ(c->jv()->ToJSON(), R"({"a":1})");
  // Four objects: a, b, the one of no value, and c. The calls on loose raised before adding any.
  EXPECT_EQ(ajo.infoList()->Count(), 4);
}

TEST(AjoParse, NestingBeyondTheBoundIsAnErrorNotAnOverflow) {
  auto root = std::make_unique<rtl::TJSONArray>();
  rtl::TJSONArray* at = root.get();
  // The nesting is built directly rather than parsed, so parse must refuse it with EAJOError
  // itself.
  for (int i = 0; i < tAJO::kMaxDepth + 10; ++i) {
    auto next = std::make_unique<rtl::TJSONArray>();
    rtl::TJSONArray* n = next.get();
    at->Add(std::move(next));
    at = n;
  }
  tAJO ajo;
  EXPECT_THROW(ajo.parse(std::move(root), false), EAJOError);
  // Text nested too deep does not parse at all.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  TAJInfo* info = ajo.joInfo(deep);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->jv(), nullptr);
}

TEST(AjoInfo, UnescapeCases) {
  struct Case {
    const char* in;
    const char* out;  // nullptr: the error below
    const char* error;
  };
  const Case cases[] = {
      {"a\\u00e9b",
       "a\xC3\xA9"
       "b",
       nullptr},
      {"a\\nb", "a\r\nb", nullptr},
      {"a\\rb\\tc\\/d\\\\e", "ab\tc/d\\e", nullptr},
      {"\"a\\\"b\"", "\"a\"b\"", nullptr},  // quotes stay
      {"\\ud83d\\ude00", "\xF0\x9F\x98\x80", nullptr},
      {"\\ud83dx", "\xEF\xBF\xBDx", nullptr},
      {"", "", nullptr},
      {"abc\\", nullptr, "Invalid escape at position 4"},
      {"\"ab\\\"", nullptr, "Invalid escape at position 4"},
      {"a\\bc", nullptr, "Invalid escape at position 2"},
      {"a\\fc", nullptr, "Invalid escape at position 2"},
      {"ab\\u12", nullptr, "Invalid escape at position 3"},
      {"ab\\u12345",
       "ab\xE1\x88\xB4"
       "5",
       nullptr},
      {"ab\\u1234", "ab\xE1\x88\xB4", nullptr},
      {"\"ab\\u123\"", nullptr, "Invalid escape at position 4"},
      {"\\uzzzz.", nullptr, "Invalid escape at position 1"},
      {"\xC3\xA9\\x", nullptr, "Invalid escape at position 2"},  // counted in characters
  };
  for (const Case& c : cases) {
    if (c.out) {
      EXPECT_EQ(TAJInfo::JSONUnescape(c.in, "\r\n"), c.out) << c.in;
      continue;
    }
    try {
      TAJInfo::JSONUnescape(c.in, "\r\n");
      ADD_FAILURE() << c.in;
    } catch (const EAJOError& e) {
      EXPECT_STREQ(e.what(), c.error) << c.in;
    }
  }
}

TEST(AjoInfo, ShorthandsRecordUnderTheAnnotationKey) {
  TAJInfo info;
  // getHL gives -1 while nothing is recorded.
  EXPECT_EQ(info.getHL("a"), -1);
  EXPECT_FALSE(info.isHL("a"));
  info.hl2("a");
  EXPECT_EQ(info.getHL("a"), 2);
  EXPECT_TRUE(info.isHL("a"));
  info.hltop("b", 4);
  info.dtype("c", "money");
  info.AddProp("d", "hl", "high");
  // hl3 overwrites the 2 from hl2. hltop recorded hl 1 together with the given order.
  info.hl3("a");
  EXPECT_EQ(PropsText(info), "$a-hl=3;$b-hl=1;$b-order=4;$c-dtype=money;$d-hl=high;");
  // "high" is not an integer, so getHL gives -1 although an hl is recorded.
  EXPECT_EQ(info.getHL("d"), -1);
  EXPECT_EQ(info.getHL(""), -1);
  EXPECT_EQ(info.Prop("c", "dtype"), "money");
  EXPECT_EQ(info.Prop("c", "order"), "");
}

TEST(AjoInfo, PrepareWritesTheAnnotationsBackAndJvStringRendersWithoutEscapes) {
  tAJO ajo;
  TAJInfo* info = ajo.joInfo(
      std::string(R"({"$a-hl":"1","a":"x\ny","l":[{"b":1},2],"o":{"c":1},"$b-order":"0"})"));
  ajo.parse(info->jv(), false);
  // prepare writes the annotations back as string members at the end of the top object and of the
  // object inside array l, while o stays unchanged.
  info->prepare();
  EXPECT_TRUE(info->prepared());
  EXPECT_EQ(info->jv()->ToJSON(),
            R"({"a":"x\ny","l":[{"b":1,"$a-hl":"1","$b-order":"0"},2],"o":{"c":1},)"
            R"("$a-hl":"1","$b-order":"0"})");
  TAJInfo* small = ajo.joInfo(std::string(R"({"k":"a\"b\u00e9\n"})"));
  small->StringOptions()->Findent = 3;
  EXPECT_EQ(small->jvString(), "{\n   \"k\": \"a\"b\xC3\xA9\r\n\"\n}");
  small->StringOptions()->fRemoveEsc = false;
  EXPECT_EQ(small->jvString(), small->jv()->Format(3));
  // An escape jvString cannot undo: logged, empty result.
  TAJInfo* bad = ajo.joInfo(std::string(R"({"k":"\b"})"));
  EXPECT_EQ(bad->jvString(), "");
}

TEST(AjoConverters, RegistryByNameWithReplacementAndRemoval) {
  ASSERT_NE(k::ajcList, nullptr);
  ASSERT_NE(k::aJ, nullptr);
  {
    tMoney first("cash");
    EXPECT_EQ(tAJO::GetAJC("cash"), &first);
    {
      tMoney second("cash");
      // The newer converter takes over the name's entry, and first is not found under it again.
      EXPECT_EQ(tAJO::GetAJC("cash"), &second);
      second.setName("coins");
      EXPECT_EQ(tAJO::GetAJC("coins"), &second);
      // Renaming leaves its old name, which still points at it.
      EXPECT_EQ(tAJO::GetAJC("cash"), nullptr);
    }
    EXPECT_EQ(tAJO::GetAJC("coins"), nullptr);
  }
  EXPECT_EQ(tAJO::GetAJC("cash"), nullptr);
  EXPECT_EQ(tAJO::GetAJC("CASH"), nullptr);
}

TEST(AjoList, ArrayOfNamedObjectsBecomesAnObject) {
  tAJO ajo;
  // Each element's "id" value becomes the key of an object holding the element's other members,
  // and each key gets hl 1 and order 0 recorded.
  TAJInfo* info = ajo.ArraytoList(R"([{"id":"a","x":1},{"id":"b","x":2}])", "id");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->jv()->ToJSON(), R"({"a":{"x":1},"b":{"x":2}})");
  EXPECT_EQ(PropsText(*info), "$a-hl=1;$a-order=0;$b-hl=1;$b-order=0;");
  EXPECT_EQ(ajo.joInfo(info->jv()), info);

  struct Case {
    const char* in;
    const char* message;
  };
  // Elements are named by their 0-based index in the array.
  const Case cases[] = {
      {"[{", "ArraytoList: the text is not JSON"},
      {R"({"id":"a"})", "ArraytoList: an array expected"},
      {R"([{"id":"a"},3])", "ArraytoList: element 1 is not an object"},
      {R"([{"id":"a"},{"x":1}])", "ArraytoList: element 1 has no member \"id\""},
      {R"([{"id":["a"]}])", "ArraytoList: member \"id\" of element 0 is not a scalar"},
  };
  for (const Case& c : cases) {
    try {
      ajo.ArraytoList(c.in, "id");
      ADD_FAILURE() << c.in;
    } catch (const rtl::Exception& e) {
      EXPECT_STREQ(e.what(), c.message) << c.in;
    }
  }
  EXPECT_THROW(ajo.ArraytoList("[1]", "id"), EAJOError);
  // A top-level number raises a cast error rather than EAJOError.
  EXPECT_THROW(ajo.ArraytoList("7", "id"), rtl::EInvalidCast);
}

TEST(AjoRtti, PublishedPropertiesInOrder) {
  struct Case {
    rtl::TClass cls;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {k::TAJStringOptions::StaticClass(), {"RemoveEsc", "RemoveQuotes", "RemoveCommas", "indent"}},
      {TAJInfo::StaticClass(), {"jv", "Props", "prepared", "StringOptions"}},
      {tAJO::StaticClass(), {"AutoDates", "fmtDates", "timeAgoDates", "infoList"}},
      {tAJC::StaticClass(), {"name"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names;
    // GetProperties lists the published names in the order the cases expect.
    for (const auto& p : c.cls->GetProperties()) names.push_back(p.Name());
    EXPECT_EQ(names, c.names) << c.cls->Name();
  }
  EXPECT_NE(rtl::FindClass("tAJO"), nullptr);
}

}  // namespace
