// Forms from their descriptions: properties through the RTTI, components by
// class name, fields and handlers bound by name, and clear errors.
#include <gtest/gtest.h>

#include <filesystem>

#include "rtl/files.h"
#include "rtl/rtti.h"
#include "ui/formreader.h"
#include "ui/forms.h"
#include "ui/layouts.h"
#include "ui/stdctrls.h"
#include "ui_test_util.h"
#include "rtl/rttibuilder.h"

namespace ui_test {

using namespace ui;

// The reader fills fields whose names match components in the description and binds handlers to
// methods by name. The counters and lastSender let tests observe those calls. WrongShape takes an
// int, so it cannot fit a notify event.
class TTestForm : public TForm {
  RTL_CLASS(TTestForm, TForm)
  using TForm::TForm;
  TLayout* Layout1 = nullptr;
  TButton* Button1 = nullptr;
  TCheckBox* cbSet = nullptr;
  TComboBox* cb = nullptr;
  int clicks = 0, creates = 0;
  rtl::TObject* lastSender = nullptr;
  void Button1Click(rtl::TObject* Sender) {
    ++clicks;
    lastSender = Sender;
  }
  void FormCreate(rtl::TObject*) { ++creates; }
  void WrongShape(int) {}
};

// Publishes the four component fields and three methods under their names; only what is registered
// here can be found by the reader, which the unknown_method and wrong_signature cases rely on.
RTL_REGISTER(TTestForm, "ui_test") {
  b.field("Layout1", &TTestForm::Layout1, rtl::mvPublished)
      .field("Button1", &TTestForm::Button1, rtl::mvPublished)
      .field("cbSet", &TTestForm::cbSet, rtl::mvPublished)
      .field("cb", &TTestForm::cb, rtl::mvPublished)
      .method<&TTestForm::Button1Click>("Button1Click")
      .method<&TTestForm::FormCreate>("FormCreate")
      .method<&TTestForm::WrongShape>("WrongShape");
}

namespace {

// kGood writes properties in each accepted shape: nested objects (Font, Margins), dotted paths
// (Margins.Top, Position.X), sets as arrays of names, colours as hex strings or names, enums bare
// or qualified by type, string lists as arrays. Right and Rect have no form field and are
// reachable only through FindComponent.
const char* kGood = R"({
  "class": "TTestForm",
  "properties": { "Caption": "Form5", "ClientWidth": 800, "ClientHeight": 480, "OnCreate": "FormCreate" },
  "components": [
    { "name": "Layout1", "class": "TLayout", "properties": { "Align": "Top", "Height": 50 },
      "components": [
        { "name": "Button1", "class": "TButton",
          "properties": { "Position": { "X": 16, "Y": 8 }, "Text": "Button1", "OnClick": "Button1Click",
                          "Font": { "Size": 14, "Style": ["fsBold", "fsItalic"] }, "FontColor": "#FF800080",
                          "Margins": { "Left": 10 }, "Margins.Top": 3, "TextAlign": "TTextAlign.Trailing" } },
        { "name": "cbSet", "class": "TCheckBox", "properties": { "Position.X": 560, "Position.Y": 23, "Text": "cbSet", "IsChecked": true } }
      ] },
    { "name": "Right", "class": "TLayout", "properties": { "Align": "Right", "Width": 240, "Margins": { "Right": 6 } },
      "components": [
        { "name": "cb", "class": "TComboBox", "properties": { "Align": "Top", "Height": 22, "Items": ["one", "two"], "ItemIndex": 1 } }
      ] },
    { "name": "Rect", "class": "TRectangle", "properties": { "Fill": { "Color": "Purple" }, "Stroke.Kind": "None" } }
  ]
})";

TEST(FormReader, SetsPropertiesCreatesComponentsAndBindsByName) {
  TTestForm form;
  ReadFormText(&form, kGood, "good.json");
  EXPECT_EQ(form.Caption(), "Form5");
  EXPECT_EQ(form.ClientWidth(), 800);
  EXPECT_EQ(form.ClientHeight(), 480);
  ASSERT_NE(form.Layout1, nullptr);
  ASSERT_NE(form.Button1, nullptr);
  ASSERT_NE(form.cbSet, nullptr);
  ASSERT_NE(form.cb, nullptr);

  // Owner is the form, parents follow the nesting.
  EXPECT_EQ(form.Button1->Owner(), &form);
  EXPECT_EQ(form.Button1->Parent(), form.Layout1);
  EXPECT_EQ(form.Layout1->Parent(), &form);
  EXPECT_EQ(form.FindComponent("Right")->ClassName(), "TLayout");

  EXPECT_EQ(form.Layout1->Align(), TAlignLayout::Top);
  // Top alignment spans the whole client width of 800, at the declared height of 50.
  EXPECT_EQ(form.Layout1->BoundsRect(), TRectF(0, 0, 800, 50));
  EXPECT_EQ(form.Button1->Position()->Point(), TPointF(16, 8));
  EXPECT_EQ(form.Button1->Width(), 80);  // the default size
  EXPECT_EQ(form.Button1->Height(), 22);
  EXPECT_EQ(form.Button1->Text(), "Button1");
  EXPECT_EQ(form.Button1->Font()->Size(), 14);
  EXPECT_EQ(form.Button1->Font()->Style(), (TFontStyles{fsBold, fsItalic}));
  EXPECT_EQ(form.Button1->FontColor(), 0xFF800080u);
  // The Margins object sets Left to 10 and the later dotted Margins.Top adds 3 without resetting
  // Left, giving (10, 3, 0, 0).
  EXPECT_EQ(form.Button1->Margins()->Rect(), TRectF(10, 3, 0, 0));
  EXPECT_EQ(form.Button1->TextAlign(), TTextAlign::Trailing);
  EXPECT_TRUE(form.cbSet->IsChecked());
  EXPECT_EQ(form.cbSet->Position()->Point(), TPointF(560, 23));
  EXPECT_EQ(form.cb->Count(), 2);
  EXPECT_EQ(form.cb->ItemIndex(), 1);
  // Worked: Right is 240 wide with right margin 6, so it spans 800-6-240=554 to 794. It starts
  // below Layout1's top 50 pixels, so cb, top-aligned in it with height 22, covers 50 to 72.
  EXPECT_EQ(form.cb->AbsoluteRect(), TRectF(554, 50, 794, 72));

  // The handler named in the file is the form's method.
  EXPECT_EQ(rtl::MethodName(&form, form.Button1->OnClick), "Button1Click");
  form.ClickControl(form.Button1);
  EXPECT_EQ(form.clicks, 1);
  EXPECT_EQ(form.lastSender, form.Button1);
  EXPECT_EQ(rtl::MethodName(&form, form.OnCreate), "FormCreate");
}

// Writes kGood as TTestForm.json in a per-process temp directory and adds that directory as a form
// path, so CreateForm finds the file for TTestForm. creates being 1 shows OnCreate ran exactly
// once after reading.
TEST(FormReader, CreateFormFindsTheFileAndRunsOnCreateOnce) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("quillon-ui-forms-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  rtl::TFile::WriteAllText(dir / "TTestForm.json", kGood);
  Application()->AddFormPath(dir.string());
  TTestForm* f = nullptr;
  Application()->CreateForm(f);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->creates, 1);
  EXPECT_EQ(f->Owner(), Application());
  EXPECT_EQ(f->Button1->Text(), "Button1");
  delete f;

  // A broken description: the reference is reset, nothing leaks.
  rtl::TFile::WriteAllText(dir / "TTestForm.json",
                           R"({"components": [{"name": "X", "class": "TNope"}]})");
  // g starts as a non-null sentinel, so the check after the throw proves CreateForm writes nullptr
  // on failure instead of leaving the reference alone.
  TTestForm* g = reinterpret_cast<TTestForm*>(1);
  EXPECT_THROW(Application()->CreateForm(g), EFormError);
  EXPECT_EQ(g, nullptr);
  std::filesystem::remove_all(dir);
}

// One failing description: the test suffix, the text, and a substring the error message must
// contain.
struct BadCase {
  const char* name;
  const char* text;
  const char* message;  // part of the error
};

class FormReaderErrors : public testing::TestWithParam<BadCase> {};

// Whatever the failure, the message starts with the file name and a colon and then contains the
// case's substring.
TEST_P(FormReaderErrors, NameFileComponentAndProblem) {
  TTestForm form;
  try {
    ReadFormText(&form, GetParam().text, "bad.json");
    FAIL() << "no error";
  } catch (const EFormError& e) {
    const std::string m = e.Message();
    EXPECT_EQ(m.rfind("bad.json: ", 0), 0u) << m;
    EXPECT_NE(m.find(GetParam().message), std::string::npos) << m;
  }
}

// COMP wraps a properties object in a single Button1 component of class TButton, which matches the
// form's field, so only the property can cause the error.
#define COMP(props) \
  R"({"components": [{"name": "Button1", "class": "TButton", "properties": )" props "}]}"
// The duplicate case names "A" then "a" and is rejected, so component names compare without regard
// to case. The naming lambda uses each case name unchanged, since they are already letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormReaderErrors,
    testing::Values(
        BadCase{"syntax", "{\"properties\": ", "not a valid form description"},
        BadCase{"not_object", "[1]", "a form description is a JSON object"},
        BadCase{"wrong_form", R"({"class": "TOther"})", "not TTestForm"},
        BadCase{"unknown_member", R"({"colour": 1})", "unknown member \"colour\""},
        BadCase{"unknown_property", COMP(R"({"Foo": 1})"),
                "Button1 (TButton): unknown property 'Foo' of TButton"},
        BadCase{"unknown_nested", COMP(R"({"Margins.Middle": 1})"),
                "unknown property 'Middle' of TBounds"},
        BadCase{"unknown_nested_object", COMP(R"({"Font": {"Weight": 3}})"),
                "unknown property 'Weight' of TFont"},
        BadCase{"not_an_object", COMP(R"({"Width.X": 1})"), "property 'Width' is not an object"},
        BadCase{"unknown_class", R"({"components": [{"name": "X", "class": "TNope"}]})",
                "X (TNope): unknown component class 'TNope'"},
        BadCase{"no_name", R"({"components": [{"class": "TButton"}]})",
                "a component without a name"},
        BadCase{"bad_name", R"({"components": [{"name": "a b", "class": "TButton"}]})",
                "not a valid component name"},
        BadCase{
            "duplicate",
            R"({"components": [{"name": "A", "class": "TButton"}, {"name": "a", "class": "TButton"}]})",
            "a second component named 'a'"},
        BadCase{"bad_enum", COMP(R"({"Align": "Sideways"})"),
                "'Sideways' is not a value of TAlignLayout"},
        BadCase{"bad_number", COMP(R"({"Width": "wide"})"), "property 'Width': needs a number"},
        BadCase{"bad_bool", COMP(R"({"Visible": 1})"), "property 'Visible': needs true or false"},
        BadCase{"bad_string", COMP(R"({"Text": 5})"), "property 'Text': needs a string"},
        BadCase{"bad_set", COMP(R"({"Font.Style": ["fsHeavy"]})"), "property 'Style'"},
        BadCase{"bad_colour", COMP(R"({"FontColor": "#12345"})"), "is not a valid colour"},
        BadCase{"colour_range", COMP(R"({"FontColor": 4294967296})"), "out of range"},
        BadCase{"unknown_method", COMP(R"({"OnClick": "Nope"})"),
                "the form has no published method 'Nope'"},
        BadCase{"wrong_signature", COMP(R"({"OnClick": "WrongShape"})"),
                "does not fit the event TNotifyEvent"},
        BadCase{"field_type", R"({"components": [{"name": "Button1", "class": "TCheckBox"}]})",
                "the form's field 'Button1' is of type TButton, not TCheckBox"},
        BadCase{
            "too_deep",
            R"({"components": [{"name": "A", "class": "TLayout", "components": [{"name": "B", "class": "TLayout", "components": 3}]}]})",
            "\"components\" is not an array"},
        BadCase{
            "bad_item_index",
            R"({"components": [{"name": "cb", "class": "TComboBox", "properties": {"ItemIndex": 3}}]})",
            "cb (TComboBox): property 'ItemIndex': Item index 3 is out of range"},
        BadCase{
            "string_list_items",
            R"({"components": [{"name": "cb", "class": "TComboBox", "properties": {"Items": [1]}}]})",
            "items of a string list are strings"}),
    [](const testing::TestParamInfo<BadCase>& i) { return std::string(i.param.name); });

// Builds 100 layouts each nested in the previous one; the reader must refuse this with an
// EFormError instead of crashing.
TEST(FormReader, DeepNestingIsAnErrorNotAStackOverflow) {
  std::string text = R"({"components": [)";
  const int depth = 100;
  for (int i = 0; i < depth; ++i)
    text += R"({"name": "L)" + std::to_string(i) + R"(", "class": "TLayout", "components": [)";
  for (int i = 0; i < depth; ++i) text += "]}";
  text += "]}";
  TTestForm form;
  EXPECT_THROW(ReadFormText(&form, text, "deep.json"), EFormError);
}

// A file that cannot be read still raises EFormError, and the message carries the full path.
TEST(FormReader, MissingFileNamesThePath) {
  TTestForm form;
  try {
    ReadFormFile(&form, "/nonexistent/TTestForm.json");
    FAIL();
  } catch (const EFormError& e) {
    EXPECT_NE(e.Message().find("/nonexistent/TTestForm.json"), std::string::npos);
  }
}

// Accepted forms: #AARRGGBB, #RRGGBB with alpha FF added (so #800080 equals #FF800080), 0x and $
// prefixes, plain names and cla-prefixed names. The bad ones are empty, bare #, non-hex digits,
// nine hex digits and an unknown name, each raising EConvertError.
TEST(FormReader, ColourForms) {
  struct Row {
    const char* text;
    uint32_t value;
  } rows[] = {{"#FF800080", 0xFF800080u}, {"#800080", 0xFF800080u}, {"0x80FFFFFF", 0x80FFFFFFu},
              {"$FFDCDCDC", 0xFFDCDCDCu}, {"white", 0xFFFFFFFFu},   {"claCadetBlue", 0xFF5F9EA0u}};
  for (const Row& r : rows)
    EXPECT_EQ(static_cast<uint32_t>(StringToAlphaColor(r.text)), r.value) << r.text;
  for (const char* bad : {"", "#", "#GG0000", "0x123456789", "NoSuchColour"})
    EXPECT_THROW(StringToAlphaColor(bad), rtl::EConvertError) << bad;
}

}  // namespace
}  // namespace ui_test
