// The JSON document model and the regular-expression wrapper.
#include <gtest/gtest.h>

#include "rtl/jsondoc.h"
#include "rtl/regex.h"
#include "rtl/rtti.h"

namespace {

using namespace rtl;

// ToJSON reproduces the compact text exactly. Members keep source order, duplicate names are both
// kept, and numbers keep their spelling (1.0, -0, 1e400, a 20-digit integer). Clone must keep all
// of this, and whitespace between tokens is dropped.
TEST(JsonDoc, CompactTextRoundTripsKeepingOrderAndNumberText) {
  const char* docs[] = {
      R"({"z":1,"a":[true,false,null],"m":{"x":"y"}})",
      R"([1.0,-0,1e400,12345678901234567890,0.1,-2.5E-3])",
      R"("plain")",
      R"({"dup":1,"dup":2})",
      R"({})",
      R"([[],{},""])",
  };
  for (const char* d : docs) {
    auto v = TJSONValue::ParseJSONValue(d);
    ASSERT_TRUE(v) << d;
    EXPECT_EQ(v->ToJSON(), d);
    EXPECT_EQ(v->Clone()->ToJSON(), d);
  }
  // Whitespace of every kind between tokens disappears from the compact output.
  auto ws = TJSONValue::ParseJSONValue(" \r\n\t{ \"a\" : [ 1 , 2 ] }\n");
  ASSERT_TRUE(ws);
  EXPECT_EQ(ws->ToJSON(), R"({"a":[1,2]})");
}

// Each text gives nullptr from ParseJSONValue. Parse instead raises EJSONParseError whose message
// holds the row's reason and the word "offset". "01" reads 0 and then finds trailing text.
TEST(JsonDoc, TextThatIsNotJsonGivesNoneOrAReason) {
  struct Row {
    const char* text;
    const char* reason;
  };
  const Row rows[] = {
      {"", "a value is missing"},
      {"{", "a member name is missing"},
      {"[1,]", "unexpected character"},
      {R"({"a" 1})", "':' is missing"},
      {R"({"a":1 "b":2})", "',' or '}' is missing"},
      {"01", "text after the JSON value"},
      {"1.", "digits after '.'"},
      {"-", "a number needs digits"},
      {"1e", "exponent"},
      {R"("\x")", "an unknown escape"},
      {R"("abc)", "not closed"},
      {"\"a\nb\"", "control character"},
      {R"("\u12zz")", "four hex digits"},
      {R"("\u12)", "cut short"},
      {"tru", "unexpected character"},
      {"[1] 2", "text after the JSON value"},
      {"{\"a\":1}}", "text after the JSON value"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(TJSONValue::ParseJSONValue(r.text), nullptr);
    try {
      TJSONValue::Parse(r.text);
      ADD_FAILURE() << "no error";
    } catch (const EJSONParseError& e) {
      EXPECT_NE(std::string(e.what()).find(r.reason), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("offset"), std::string::npos);
    }
  }
}

// Depth of exactly kMaxDepth parses and one more is refused. Unclosed braces a million deep and
// 100000 nested arrays must also be refused by the bound rather than crash.
TEST(JsonDoc, NestingHasABoundInsteadOfAStackOverflow) {
  auto nested = [](int n) {
    return std::string(static_cast<size_t>(n), '[') + std::string(static_cast<size_t>(n), ']');
  };
  EXPECT_TRUE(TJSONValue::ParseJSONValue(nested(TJSONValue::kMaxDepth)));
  EXPECT_FALSE(TJSONValue::ParseJSONValue(nested(TJSONValue::kMaxDepth + 1)));
  EXPECT_FALSE(TJSONValue::ParseJSONValue(std::string(1000000, '{')));
  EXPECT_THROW(TJSONValue::Parse(nested(100000)), EJSONParseError);
}

TEST(JsonDoc, StringsDecodeEscapesAndEncodeOnRequest) {
  struct Row {
    const char* json;     // input literal
    const char* text;     // decoded UTF-8
    const char* plain;    // output without escaping non-ASCII
    const char* escaped;  // output with escaping
  };
  const Row rows[] = {
      {R"("caf\u00e9")", "caf\xC3\xA9", "\"caf\xC3\xA9\"", R"("caf\u00E9")"},
      {"\"caf\xC3\xA9\"", "caf\xC3\xA9", "\"caf\xC3\xA9\"", R"("caf\u00E9")"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\"", R"("\uD83D\uDE00")"},
      {R"("\ud83d!")", "\xEF\xBF\xBD!", "\"\xEF\xBF\xBD!\"", R"("\uFFFD!")"},
      {R"("a\"b\\c\/d")", "a\"b\\c/d", R"("a\"b\\c/d")", R"("a\"b\\c/d")"},
      {R"("\b\f\n\r\t\u0001")", "\b\f\n\r\t\x01", R"("\b\f\n\r\t\u0001")", R"("\b\f\n\r\t\u0001")"},
      {"\"\xE9t\xE9\"", "\xE9t\xE9", "\"\xE9t\xE9\"",
       R"("\u00E9t\u00E9")"},  // stray bytes read as Latin-1
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.json);
    auto v = TJSONValue::Parse(r.json);
    ASSERT_TRUE(v->IsString());
    EXPECT_EQ(v->Value(), r.text);
    EXPECT_EQ(v->ToJSON(false), r.plain);
    EXPECT_EQ(v->ToJSON(true), r.escaped);
  }
}

// Each of the seven elements passes exactly one kind test, and IsScalar is true for all but the
// containers. Value gives a scalar's text as written ("1.50" keeps its zero) and empty text for
// containers. An index past the end raises ERangeError.
TEST(JsonDoc, KindsAndValues) {
  auto v = TJSONValue::Parse(R"(["s",1.50,true,false,null,{},[]])");
  auto* a = As<TJSONArray>(v.get());
  ASSERT_TRUE(a);
  ASSERT_EQ(a->Count(), 7);
  struct Row {
    bool str, num, t, f, n, obj, arr;
    const char* value;
  };
  const Row rows[] = {{1, 0, 0, 0, 0, 0, 0, "s"},    {0, 1, 0, 0, 0, 0, 0, "1.50"},
                      {0, 0, 1, 0, 0, 0, 0, "true"}, {0, 0, 0, 1, 0, 0, 0, "false"},
                      {0, 0, 0, 0, 1, 0, 0, "null"}, {0, 0, 0, 0, 0, 1, 0, ""},
                      {0, 0, 0, 0, 0, 0, 1, ""}};
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    const TJSONValue* e = a->Items(i);
    const Row& r = rows[i];
    EXPECT_EQ(e->IsString(), r.str);
    EXPECT_EQ(e->IsNumber(), r.num);
    EXPECT_EQ(e->IsTrue(), r.t);
    EXPECT_EQ(e->IsFalse(), r.f);
    EXPECT_EQ(e->IsNull(), r.n);
    EXPECT_EQ(e->IsObject(), r.obj);
    EXPECT_EQ(e->IsArray(), r.arr);
    EXPECT_EQ(e->IsScalar(), !r.obj && !r.arr);
    EXPECT_EQ(e->Value(), r.value);
  }
  EXPECT_THROW(a->Items(7), ERangeError);
  EXPECT_DOUBLE_EQ(As<TJSONNumber>(a->Items(1))->AsDouble(), 1.5);
  // 1.50 is not a whole number, so AsInt64 refuses it with EConvertError.
  EXPECT_THROW(As<TJSONNumber>(a->Items(1))->AsInt64(), EConvertError);
  EXPECT_EQ(TJSONNumber(int64_t(-42)).ToJSON(), "-42");
  EXPECT_EQ(TJSONNumber(0.1).ToJSON(), "0.1");
  // 1e300 * 1e300 overflows to infinity, which has no JSON form and is written as null.
  EXPECT_EQ(TJSONNumber(1e300 * 1e300).ToJSON(), "null");
  EXPECT_EQ(v->ClassType()->Name(), "TJSONArray");
  EXPECT_EQ(a->Items(2)->ClassType()->Name(), "TJSONTrue");
}

// GetValue and GetPairByName match case exactly, so "A" finds nothing. FindPairIgnoreCase returns
// the first match in member order.
TEST(JsonDoc, ObjectMembersByPositionAndName) {
  auto v = TJSONValue::Parse(R"({"b":1,"a":2,"B":3})");
  auto* o = As<TJSONObject>(v.get());
  ASSERT_TRUE(o);
  EXPECT_EQ(o->Pairs(2)->JsonString()->Value(), "B");
  EXPECT_EQ(o->GetValue("B")->Value(), "3");
  EXPECT_EQ(o->GetPairByName("A"), nullptr);
  EXPECT_EQ(o->FindPairIgnoreCase("A")->JsonValue()->Value(), "2");
  EXPECT_EQ(o->FindPairIgnoreCase("b"), o->Pairs(0));  // the first match wins
  EXPECT_THROW(o->Pairs(3), ERangeError);

  // RemovePair hands the pair back to the caller, and a second removal finds nothing. AddPair's
  // result chains a further AddPair onto the same object, so "d" follows "c" in o, and the
  // moved-out pair goes last.
  TJSONPairPtr a = o->RemovePair("a");
  ASSERT_TRUE(a);
  EXPECT_EQ(o->RemovePair("a"), nullptr);
  o->AddPair("c", std::make_unique<TJSONArray>())->AddPair("d", "text");
  o->AddPair(std::move(a));
  EXPECT_EQ(o->ToJSON(), R"({"b":1,"B":3,"c":[],"d":"text","a":2})");
  o->Pairs(0)->SetJsonValue(std::make_unique<TJSONNull>());

  // TakePairs moves every pair out and leaves the object empty. SetPairs installs the vector in
  // its order, so swapping first and last shows in the output, with "b" already holding null.
  std::vector<TJSONPairPtr> pairs = o->TakePairs();
  EXPECT_EQ(o->Count(), 0);
  std::swap(pairs.front(), pairs.back());
  o->SetPairs(std::move(pairs));
  EXPECT_EQ(o->ToJSON(), R"({"a":2,"B":3,"c":[],"d":"text","b":null})");
}

// Format(n) puts each member and element on its own line, indented n spaces per level, with ": "
// after names, while empty containers stay {} and []. Format(0, true) indents nothing and escapes
// non-ASCII. Parsing the formatted text again gives the same compact form.
TEST(JsonDoc, FormatIndentsMembersAndElements) {
  auto v = TJSONValue::Parse(R"({"a":[1,{"b":"\u00e9"}],"e":{},"f":[]})");
  EXPECT_EQ(v->Format(2),
            "{\n"
            "  \"a\": [\n"
            "    1,\n"
            "    {\n"
            "      \"b\": \"\xC3\xA9\"\n"
            "    }\n"
            "  ],\n"
            "  \"e\": {},\n"
            "  \"f\": []\n"
            "}");
  EXPECT_EQ(v->Format(0, true),
            "{\n\"a\": [\n1,\n{\n\"b\": \"\\u00E9\"\n}\n],\n\"e\": {},\n\"f\": []\n}");
  EXPECT_EQ(TJSONValue::Parse(v->Format(4))->ToJSON(), v->ToJSON());
}

TEST(RegEx, ReplaceKeepsGroupsAndDropsTheRest) {
  // Alternation tries a whole quoted string first, escapes included, as group 1; otherwise it
  // matches a whitespace run with no group. Replacing with "$1" therefore keeps every string and
  // deletes whitespace outside them.
  const TRegEx strip(R"(("(?:[^"\\]|\\.)*")|\s+)");
  struct Row {
    const char* in;
    const char* out;
  };
  const Row rows[] = {
      {"{ \"a b\" : 1 ,\n\t\"c\" : [ 1 , 2 ] }", R"({"a b":1,"c":[1,2]})"},
      {R"({ "q": "say \"hi there\"" })", R"({"q":"say \"hi there\""})"},
      {R"({ "back\\" : " x " })", R"({"back\\":" x "})"},
      {"", ""},
      {"   ", ""},
      {"no-space", "no-space"},
  };
  for (const Row& r : rows) EXPECT_EQ(strip.Replace(r.in, "$1"), r.out) << r.in;
  // A long literal survives byte for byte, whatever its bytes.
  std::string big = "\"" + std::string(300000, 'x') + " \xE9\xFF \" \n ";
  // Only the last three characters, a space, a newline and a space after the closing quote, lie
  // outside the literal and are removed.
  EXPECT_EQ(strip.Replace(big, "$1"), big.substr(0, big.size() - 3));
  EXPECT_TRUE(TRegEx("^ab+$").IsMatch("abbb"));
  EXPECT_FALSE(TRegEx("^ab+$").IsMatch("abc"));
  EXPECT_TRUE(TRegEx("^AB$", TRegExOptions::IgnoreCase).IsMatch("ab"));
  // In the static form, "$0" stands for the whole match.
  EXPECT_EQ(TRegEx::Replace("a1b22", "[0-9]+", "<$0>"), "a<1>b<22>");
}

TEST(RegEx, ABadPatternSaysWhere) {
  try {
    TRegEx bad("(ab");
    ADD_FAILURE() << "no error";
  } catch (const ERegularExpressionError& e) {
    // The offset is where the pattern stopped parsing, here 3, just past the three characters of
    // the unclosed group.
    EXPECT_NE(std::string(e.what()).find("offset 3"), std::string::npos) << e.what();
  }
}

}  // namespace
