/*
 * Reads a form from JSON text and checks that a bitmap container and an object inspector are
 * created with the listed items and columns. Components must be registered before reading so their
 * class names resolve. Relative image paths resolve against the folder of the source name passed
 * in.
 */
#include <gtest/gtest.h>

#include "pack/bitmapcontainer.h"
#include "pack/objectinspector.h"
#include "pack/register.h"
#include "ui/formreader.h"
#include "ui/forms.h"

namespace {

TEST(PackFormRead, BitmapContainerAndInspectorFromADescription) {
  pack::RegisterPackComponents();
  ui::TForm form;
  const std::string text = R"({
    "class": "TForm",
    "components": [
      { "name": "bc", "class": "TPkBitmapContainer",
        "properties": { "Items": [ { "Name": "Item1", "PNG": "images/Item1.png" },
                                   { "Name": "Item6", "PNG": "images/Item6.png", "SVG": "images/Item6.svg" },
                                   { "Name": "Item11" } ] } },
      { "name": "ix", "class": "TPkObjectInspector",
        "properties": { "Align": "Client",
                        "Columns": [ { "Title": "Name", "Width": 150 },
                                     { "Title": "Value", "Width": 150, "Stretch": true } ] } } ]
  })";
  // Relative file names are taken from the description's folder.
  const std::string source = std::string(QUILLON_ASSETS) + "/bench.json";
  ui::ReadFormText(&form, text, source);
  auto* bc = rtl::As<pack::TPkBitmapContainer>(form.FindComponent("bc"));
  ASSERT_NE(bc, nullptr);
  ASSERT_EQ(bc->Count(), 3);
  // Item1 is loaded from its PNG file, which is 220 pixels wide.
  EXPECT_EQ(bc->Find("Item1")->Bitmap()->Width(), 220);
  EXPECT_TRUE(bc->Find("Item6")->HasSVG());
  EXPECT_TRUE(bc->Find("Item11")->IsEmpty());
  auto* ix = rtl::As<pack::TPkObjectInspector>(form.FindComponent("ix"));
  ASSERT_NE(ix, nullptr);
  EXPECT_EQ(ix->Columns()[1].Title, "Value");
  EXPECT_TRUE(ix->Columns()[1].Stretch);
  // The description sets no object on the inspector.
  EXPECT_EQ(ix->GetObject(), nullptr);

  ui::TForm bad;
  // A PNG path that cannot be found makes the whole read fail with EFormError.
  EXPECT_THROW(ui::ReadFormText(
                   &bad, R"({"class":"TForm","components":[{"name":"b","class":"TPkBitmapContainer",
      "properties":{"Items":[{"Name":"x","PNG":"missing.png"}]}}]})",
                   source),
               ui::EFormError);
}

}  // namespace
