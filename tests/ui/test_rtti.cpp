// What the RTTI shows of the controls: published properties with their
// kinds, type names and units, read and written through the RTTI.
#include <gtest/gtest.h>

#include "rtl/rtti.h"
#include "ui/forms.h"
#include "ui/layouts.h"
#include "ui/stdctrls.h"

namespace {

using namespace ui;

// One published property: the class searched, the name, and the kind and type name its RTTI must
// report.
struct PropCase {
  rtl::TClass cls;
  const char* name;
  rtl::TTypeKind kind;
  const char* typeName;
};

class PublishedTest : public testing::TestWithParam<PropCase> {};

TEST_P(PublishedTest, KindAndTypeName) {
  const PropCase& p = GetParam();
  rtl::TRttiProperty prop = p.cls->FindProperty(p.name);
  // A property that is not found tests false, so ASSERT stops before Kind() is read.
  ASSERT_TRUE(prop) << p.name;
  EXPECT_TRUE(prop.IsPublished());
  EXPECT_EQ(prop.Kind(), p.kind) << p.name;
  // These are the RTTI's own type names: floats are Single, Booleans report the enumeration kind,
  // and strings are string with tkUString.
  EXPECT_EQ(prop.PropertyType()->Name, p.typeName) << p.name;
}

INSTANTIATE_TEST_SUITE_P(
    Controls, PublishedTest,
    testing::Values(PropCase{TControl::StaticClass(), "Align", rtl::tkEnumeration, "TAlignLayout"},
                    PropCase{TControl::StaticClass(), "Position", rtl::tkClass, "TPosition"},
                    PropCase{TControl::StaticClass(), "Width", rtl::tkFloat, "Single"},
                    PropCase{TControl::StaticClass(), "Height", rtl::tkFloat, "Single"},
                    PropCase{TControl::StaticClass(), "Margins", rtl::tkClass, "TBounds"},
                    PropCase{TControl::StaticClass(), "Padding", rtl::tkClass, "TBounds"},
                    PropCase{TControl::StaticClass(), "Visible", rtl::tkEnumeration, "Boolean"},
                    PropCase{TControl::StaticClass(), "HitTest", rtl::tkEnumeration, "Boolean"},
                    PropCase{TControl::StaticClass(), "OnClick", rtl::tkMethod, "TNotifyEvent"},
                    PropCase{TButton::StaticClass(), "Text", rtl::tkUString, "string"},
                    PropCase{TButton::StaticClass(), "Font", rtl::tkClass, "TFont"},
                    PropCase{TFont::StaticClass(), "Size", rtl::tkFloat, "Single"},
                    PropCase{TFont::StaticClass(), "Style", rtl::tkSet, "TFontStyles"},
                    PropCase{TCheckBox::StaticClass(), "IsChecked", rtl::tkEnumeration, "Boolean"},
                    PropCase{TComboBox::StaticClass(), "ItemIndex", rtl::tkInteger, "Integer"},
                    PropCase{TFlowLayout::StaticClass(), "HorizontalGap", rtl::tkFloat, "Single"},
                    PropCase{TSplitter::StaticClass(), "MinSize", rtl::tkFloat, "Single"},
                    PropCase{TForm::StaticClass(), "OnCreate", rtl::tkMethod, "TNotifyEvent"}),
    [](const testing::TestParamInfo<PropCase>& i) {
      // Names like TControl_Align; class plus property keeps all 18 cases distinct.
      return i.param.cls->Name() + "_" + i.param.name;
    });

TEST(Published, UnitsAndValuesThroughTheRtti) {
  // Each class reports the dotted unit name its RTTI declares.
  EXPECT_EQ(TControl::StaticClass()->UnitName(), "ui.Controls");
  EXPECT_EQ(TLayout::StaticClass()->UnitName(), "ui.Layouts");
  EXPECT_EQ(TButton::StaticClass()->UnitName(), "ui.StdCtrls");
  EXPECT_EQ(TForm::StaticClass()->UnitName(), "ui.Forms");
  EXPECT_EQ(TFont::StaticClass()->UnitName(), "ui.Graphics");

  TButton b;
  rtl::TClass c = b.ClassType();
  // Height is Single, so the value is built from a float, and it sets the button's real height.
  c->FindProperty("Height").SetValue(&b, rtl::TValue::From(44.0f));
  EXPECT_EQ(b.Height(), 44);
  // An enumeration reads back as its name, here the default None.
  EXPECT_EQ(c->FindProperty("Align").GetValue(&b).ToString(), "None");
  // The Font property gives the button's own font, so the style set next is the button's.
  auto* font = c->FindProperty("Font").GetValue(&b).AsType<TFont*>();
  ASSERT_EQ(font, b.Font());
  font->SetStyle({fsBold});
  // A set reads back as its bracketed member names.
  EXPECT_EQ(TFont::StaticClass()->FindProperty("Style").GetValue(font).ToString(), "[fsBold]");
  auto* margins = c->FindProperty("Margins").GetValue(&b).AsType<TBounds*>();
  // Margins likewise gives the button's own TBounds, so Left written through the RTTI shows in
  // b.Margins().
  TBounds::StaticClass()->FindProperty("Left").SetValue(margins, rtl::TValue::From(6.0f));
  EXPECT_EQ(b.Margins()->Left(), 6);
}

}  // namespace
