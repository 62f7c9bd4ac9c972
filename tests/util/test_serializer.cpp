// The JSON object serializer on the fixture objects.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "rtl/datetime.h"
#include "rtl/jsondoc.h"
#include "util/libSerializer.h"

namespace {

using k::TJsonSerializer;

// The parsed value's ownership moves from v to the returned pointer of the derived type, so the
// object is deleted only once. When the text is not an object, a failure is recorded and the
// returned pointer is null.
std::unique_ptr<rtl::TJSONObject> Parse(const std::string& text) {
  auto v = rtl::TJSONValue::Parse(text);
  auto* o = dynamic_cast<rtl::TJSONObject*>(v.get());
  EXPECT_TRUE(o) << text;
  v.release();
  return std::unique_ptr<rtl::TJSONObject>(o);
}

// Gives every member kind the serializer handles a value that is not the default. Other points at
// the same font object as Font, so the writer's rule for an object met twice shows in the output.
struct Filled : fx::TFix {
  Filled() {
    Enabled = true;
    Title = "caf\xC3\xA9 \"q\"";
    Size = 7;
    Ratio = 0.25;
    // A leap day with milliseconds: the writer must turn it into "2024-02-29T13:45:10.123Z", with
    // no time-zone shift.
    When = rtl::EncodeDateTime(2024, 2, 29, 13, 45, 10, 123);
    Shade = fx::shDark;
    Shades = {fx::shLight, fx::shDark};
    Spot = {3, 9, "spot"};
    Id = rtl::TGUID::FromString("{C8E75362-6F14-4D0A-A09F-93AA554153EA}");
    Numbers = {1, 2, 3};
    Wrapped.fArray = {4, 5};
    GetFont()->Size = 12;
    Other = GetFont();  // the same child twice
    auto* a = new fx::TItem();
    a->Name = "a";
    a->Qty = 1;
    GetItems()->Add(a);
    SetTags(new k::TKListString());
    GetTags()->Add("x");
    GetTags()->Add("y");
  }
};

TEST(Serializer, WritesEveryKindByItsRule) {
  Filled fix;
  TJsonSerializer sz;
  const std::string text = sz.ObjectToJsonString(&fix);
  auto o = Parse(text);
  struct Row {
    const char* member;
    const char* json;  // compact JSON of the member's value; nullptr: absent
  };
  // The rows hold these rules. A set is written as one string, "[shLight,shDark]". A record leaves
  // out its excluded field. Wrapped is written as its bare array. Renamed appears only under
  // "renamed_member". A comment member "#Comment#->Commented" carries the note.
  const Row rows[] = {
      {"Enabled", "true"},
      {"Title", "\"caf\xC3\xA9 \\\"q\\\"\""},
      {"Size", "7"},
      {"Ratio", "0.25"},
      {"When", "\"2024-02-29T13:45:10.123Z\""},
      {"Shade", "\"shDark\""},
      {"Shades", "\"[shLight,shDark]\""},
      {"Font", R"({"Family":"Sans","Size":12})"},
      {"Other", nullptr},  // already written under Font
      {"Items", R"([{"Name":"a","Qty":1}])"},
      {"Tags", R"(["x","y"])"},
      {"Spot", R"({"X":3,"Label":"spot"})"},  // "m" is an excluded field
      {"Id", "\"{C8E75362-6F14-4D0A-A09F-93AA554153EA}\""},
      {"Numbers", "[1,2,3]"},
      {"Wrapped", "[4,5]"},
      {"OnChange", nullptr},
      {"Secret", nullptr},
      {"Renamed", nullptr},
      {"renamed_member", "\"r\""},
      {"#Comment#->Commented", "\"a note\""},
      {"Commented", "\"c\""},
      {"Hidden", nullptr},  // public, not published
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.member);
    rtl::TJSONValue* v = o->GetValue(r.member);
    if (!r.json) {
      EXPECT_EQ(v, nullptr);
    } else {
      ASSERT_TRUE(v);
      EXPECT_EQ(v->ToJSON(), r.json);
    }
  }
  // The comment member comes right before its property.
  for (int i = 1; i < o->Count(); ++i) {
    // The scan starts at pair 1, so that Pairs(i - 1) always exists when "Commented" is found.
    if (o->Pairs(i)->JsonString()->Value() == "Commented") {
      EXPECT_EQ(o->Pairs(i - 1)->JsonString()->Value(), "#Comment#->Commented");
    }
  }
}

TEST(Serializer, EscapedTextIndentingAndThePublicLevel) {
  Filled fix;
  TJsonSerializer sz;
  const std::string escaped = sz.ObjectToJson(&fix);
  EXPECT_NE(escaped.find(R"(caf\u00E9)"), std::string::npos);
  EXPECT_EQ(sz.GetO()->JS(), escaped);
  EXPECT_NE(sz.ObjectToJson(&fix, true).find("\n    \"Enabled\": true"), std::string::npos);

  TJsonSerializer pub(k::slPublic);
  // A serializer built with slPublic also writes public properties such as Hidden. It remembers
  // the objects it has written across ObjectToJsonString calls, but ObjectToJson still writes the
  // object again.
  auto o = Parse(pub.ObjectToJsonString(&fix));
  EXPECT_TRUE(o->GetValue("Hidden"));
  // Objects written stay written across ObjectToJsonString calls of one
  // serializer: the second call leaves the whole object out.
  EXPECT_EQ(pub.ObjectToJsonString(&fix), "null");
  EXPECT_NE(pub.ObjectToJson(&fix), "null");
}

TEST(Serializer, ExclusionsByOptions) {
  Filled fix;
  fix.When = rtl::TDateTime(0);
  TJsonSerializer sz;
  k::tSerializeroptions opts;
  // An excluded class drops both Font and Other entirely. An excluded record type leaves Spot as
  // null. The property name "title" removes Title despite the different case. A zero date is
  // written as null.
  opts.ExClasses()->Add("TFont");
  opts.ExRecs()->Add("TSpot");
  opts.ExProps()->Add("title");
  opts.SetUnique(false);
  sz.SetO(&opts);
  auto o = Parse(sz.ObjectToJsonString(&fix));
  EXPECT_EQ(o->GetValue("Font"), nullptr);
  EXPECT_EQ(o->GetValue("Other"), nullptr);
  EXPECT_TRUE(o->GetValue("Spot")->IsNull());
  EXPECT_EQ(o->GetValue("Title"), nullptr);
  EXPECT_TRUE(o->GetValue("When")->IsNull());

  // ExAll, then IncP: only the chosen property is written.
  k::tSerializeroptions only;
  // The options are bound to fix before ExAll. ExAll then excludes every property and IncP lets
  // Size back in, so the whole output is {"Size":7}.
  only.SetaObject(&fix);
  only.ExAll();
  only.IncP("Size");
  TJsonSerializer sz2;
  sz2.SetO(&only);
  EXPECT_EQ(sz2.ObjectToJsonString(&fix), R"({"Size":7})");
}

TEST(Serializer, DiagnosticsOnRequest) {
  Filled fix;
  TJsonSerializer sz;
  // With SetLogInfo on, the writer records its steps in the options' Log. The steps include object
  // and record headers, each property checked, its path from "root", and excluded record fields.
  // The log also holds a run of 40 'A' characters.
  sz.GetO()->SetLogInfo(true);
  sz.ObjectToJsonString(&fix);
  const std::string log = sz.GetO()->Log()->Text();
  const std::string lines[] = {"***** Object **** TFix",
                               "Writing: Size",
                               "**** Checking: Size",
                               "**** CurTail: root.Size",
                               "**** CurTail: root.Font.Size",
                               "Record TSpot",
                               "record field X",
                               "ExcludedRecordField m",
                               std::string(40, 'A')};
  for (const std::string& line : lines) EXPECT_NE(log.find(line), std::string::npos) << line;
  TJsonSerializer quiet;
  quiet.ObjectToJsonString(&fix);
  // A serializer that was never asked for diagnostics logs nothing at all.
  EXPECT_EQ(quiet.GetO()->Log()->Count(), 0);
}

TEST(Serializer, ReadsBackWhatItWrote) {
  Filled src;
  // Other is cleared so that src and dst agree on it, because the writer leaves a repeated object
  // out of the text.
  src.Other = nullptr;
  TJsonSerializer sz;
  const std::string text = sz.ObjectToJsonString(&src);
  fx::TFix dst;
  // Items starts out null, so the reader must create the list before it fills it. The rewritten
  // text must then match the first text exactly.
  dst.SetItems(nullptr);  // created by the reader
  TJsonSerializer().JsonToObject(&dst, text);
  EXPECT_EQ(TJsonSerializer().ObjectToJsonString(&dst), text);
  EXPECT_EQ(dst.Spot.m, 0);  // never written, never read
  // Secret is never written, so dst keeps its default value.
  EXPECT_EQ(dst.Secret, "hidden");
}

TEST(Serializer, ReadingRules) {
  fx::TFix fix;
  fix.SetFont(nullptr);
  TJsonSerializer sz;
  // Names are matched ignoring case, and the first match wins, so "SIZE" sets 3 and "size" is
  // skipped. Unknown members are ignored, a null Font is created, and Tags are added through the
  // list's own Add, so the second "b" is refused. The number 2 reads as shDark, and "null" is
  // accepted for a date.
  sz.JsonToObject(&fix, R"({"enabled":true,"SIZE":3,"size":4,"Unknown":1,"Font":{"size":20},)"
                        R"("Tags":["b","a","b"],"Shade":2,"Shades":"[shMedium]","When":"null",)"
                        R"("Ratio":1.5,"Numbers":[7,8],"Wrapped":[9]})");
  EXPECT_TRUE(fix.Enabled);
  EXPECT_EQ(fix.Size, 3);      // the first match wins
  ASSERT_TRUE(fix.GetFont());  // created
  EXPECT_EQ(fix.GetFont()->Size, 20);
  ASSERT_TRUE(fix.GetTags());
  EXPECT_EQ(fix.GetTags()->kItems(), (std::vector<std::string>{"b", "a"}));  // through its Add
  EXPECT_EQ(fix.Shade, fx::shDark);
  EXPECT_EQ(fix.Shades, rtl::TSet<fx::TShade>({fx::shMedium}));
  EXPECT_DOUBLE_EQ(fix.Ratio, 1.5);
  EXPECT_EQ(fix.Numbers, (std::vector<int32_t>{7, 8}));
  EXPECT_EQ(fix.Wrapped.fArray, (std::vector<int32_t>{9}));

  // A list is found only under its exact name; null and {} change nothing.
  sz.JsonToObject(&fix, R"({"tags":["z"]})");
  // "tags" does not reach the Tags list, because a list is matched only by its exact name. The
  // count stays 2, and null or {} leave Size at 3.
  EXPECT_EQ(fix.GetTags()->Count(), 2);
  sz.JsonToObject(&fix, "null");
  sz.JsonToObject(&fix, "{}");
  EXPECT_EQ(fix.Size, 3);
}

TEST(Serializer, ReadingErrorsSayWhatAndWhere) {
  struct Row {
    const char* json;
    const char* message;
  };
  // Each message must appear inside the thrown text, which nests the object and the type path as
  // it goes deeper. 99999999999 lies outside the 32-bit integer range, so it fails as
  // TFix.Integer.
  const Row rows[] = {
      {"{not json", "Not a valid Json"},
      {R"({"Size":"abc"})",
       R"(Deserialize error for object "TFix" : Deserialize error type "TFix.Integer" : )"},
      {R"({"Shade":"shPurple"})", R"(Deserialize error type "TFix.TShade")"},
      {R"({"Items":{"a":1}})", R"(Not valid value for "Items" List)"},
      {R"({"Font":{"Size":"x"}})",
       R"(Deserialize error class "TFont" : Deserialize error for object "TFont")"},
      {R"({"Size":99999999999})", R"(Deserialize error type "TFix.Integer")"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.json);
    fx::TFix fix;
    try {
      TJsonSerializer().JsonToObject(&fix, r.json);
      ADD_FAILURE() << "no error";
    } catch (const rtl::Exception& e) {
      EXPECT_NE(std::string(e.what()).find(r.message), std::string::npos) << e.what();
    }
  }
  // A null target throws before any reading starts, with this exact message.
  EXPECT_THROW(TJsonSerializer().JsonToObject(nullptr, "{}"), k::EDeserializeError);
  try {
    TJsonSerializer().JsonToObject(nullptr, "{}");
  } catch (const k::EDeserializeError& e) {
    EXPECT_STREQ(e.what(), "Object param cannot be null!");
  }
  // The caller's object stays, partly filled.
  fx::TFix fix;
  // Members read before the failing one keep their new values: Enabled is already true when Size
  // fails.
  EXPECT_THROW(TJsonSerializer().JsonToObject(&fix, R"({"Enabled":true,"Size":"x"})"),
               k::EDeserializeError);
  EXPECT_TRUE(fix.Enabled);
}

TEST(Serializer, UnsupportedKindsAreNamed) {
  rtl::TGUID g;
  // Field 3 of a TGUID is a static byte array. The walker is given options directly and must
  // refuse the value with ESerializeError, naming the type as RTTI prints it.
  rtl::TValue d4 = rtl::TValue::From(g).GetRecordField(3);  // a static array
  k::TJsonRttiWalker w(k::slPublished, true);
  k::tSerializeroptions o;
  w.fO = &o;
  try {
    w.SerializeValue(d4, "root");
    ADD_FAILURE();
  } catch (const k::ESerializeError& e) {
    EXPECT_STREQ(e.what(), "Not supported data type \"array[0..7] of Byte\"");
  }
}

}  // namespace
