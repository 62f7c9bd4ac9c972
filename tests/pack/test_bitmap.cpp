/*
 * Checks the bitmap's PNG stream round trip, the hex text of a stream, rejection of bad input and
 * deep copying by Assign. It then tests the bitmap container's name lookup and how its items draw.
 * Drawing goes into a 20 × 20 target bitmap whose centre pixel is read back; this shows which
 * source an item uses when it has both a PNG and an SVG.
 */
#include <gtest/gtest.h>

#include "pack/bitmap.h"
#include "pack/bitmapcontainer.h"
#include "pack/utils.h"
#include "rtl/stream.h"

namespace {

using pack::KBitmap;

TEST(KBitmap, PngStreamRoundTripKeepsPixels) {
  KBitmap bmp(7, 5);
  bmp.Clear(0xFF102030u);
  bmp.SetPixel(0, 0, 0xFFFF0000u);
  bmp.SetPixel(6, 4, 0x00000000u);
  bmp.SetPixel(3, 2, 0x80FFFFFFu);

  rtl::TMemoryStream s;
  bmp.SaveToStream(&s);
  // A PNG starts with an 8-byte signature, so a valid stream must be longer than that.
  ASSERT_GT(s.Size(), 8);
  s.SetPosition(0);
  std::string head = s.ReadRest().substr(0, 4);
  EXPECT_EQ(head, "\x89PNG");

  KBitmap back;
  s.SetPosition(0);
  back.LoadFromStream(&s);
  ASSERT_EQ(back.Width(), 7);
  ASSERT_EQ(back.Height(), 5);
  EXPECT_EQ(uint32_t(back.GetPixel(0, 0)), 0xFFFF0000u);
  EXPECT_EQ(uint32_t(back.GetPixel(1, 1)), 0xFF102030u);
  // Only the alpha byte is compared for the transparent and half-transparent pixels.
  EXPECT_EQ(uint32_t(back.GetPixel(6, 4)) >> 24, 0u);
  EXPECT_EQ(uint32_t(back.GetPixel(3, 2)) >> 24, 0x80u);
}

TEST(KBitmap, EmptyBitmapWritesNothingAndLoadsFromNothing) {
  KBitmap empty;
  EXPECT_TRUE(empty.IsEmpty());
  rtl::TMemoryStream s;
  empty.SaveToStream(&s);
  // An empty bitmap writes zero bytes, and loading from zero bytes empties the 2 × 2 bitmap.
  EXPECT_EQ(s.Size(), 0);
  KBitmap b(2, 2);
  s.SetPosition(0);
  b.LoadFromStream(&s);
  EXPECT_TRUE(b.IsEmpty());
}

TEST(KBitmap, HexTextOfTheStreamLoadsBack) {
  KBitmap bmp(3, 3);
  bmp.Clear(0xFF00FF00u);
  rtl::TMemoryStream s;
  bmp.SaveToStream(&s);
  std::string hex = pack::StreamToHex(&s);
  rtl::TMemoryStream t;
  pack::HexToStream(hex, &t);
  t.SetPosition(0);
  KBitmap back;
  back.LoadFromStream(&t);
  EXPECT_EQ(uint32_t(back.GetPixel(2, 2)), 0xFF00FF00u);
}

TEST(KBitmap, RejectsBytesThatAreNotPng) {
  KBitmap b(1, 1);
  for (std::string bad :
       {std::string("not a png"), std::string("\x89PNG\r\n\x1A\n truncated", 18)}) {
    EXPECT_THROW(b.LoadFromPng(bad), pack::EInvalidGraphic);
    // A failed load leaves the 1 × 1 bitmap as it was.
    EXPECT_EQ(b.Width(), 1);  // unchanged
  }
  EXPECT_THROW(b.SetSize(-1, 3), pack::EInvalidGraphic);
  // x = 1 is past the last column of a 1 × 1 bitmap.
  EXPECT_THROW(b.GetPixel(1, 0), rtl::ERangeError);
}

TEST(KBitmap, AssignCopiesPixels) {
  KBitmap a(2, 1);
  a.Clear(0xFF0000FFu);
  KBitmap b;
  b.Assign(&a);
  // Changing the source after Assign leaves the copy alone, so the pixels are copied, not shared.
  a.Clear(0xFFFF0000u);
  EXPECT_EQ(uint32_t(b.GetPixel(1, 0)), 0xFF0000FFu);
}

// Renders an item into a 20 × 20 surface and reads the centre pixel.
uint32_t DrawCentre(const pack::TPkBitmapItem& item) {
  KBitmap target(20, 20);
  target.Clear(0);
  cairo_t* cr = cairo_create(target.Surface());
  item.Draw(cr, 0, 0, 20, 20);
  cairo_destroy(cr);
  cairo_surface_mark_dirty(target.Surface());
  return target.GetPixel(10, 10);
}

TEST(BitmapContainer, LookupByNameIgnoresCaseAndUnknownFindsNothing) {
  pack::TPkBitmapContainer bc;
  for (int i = 1; i <= 3; ++i) bc.Add("Item" + std::to_string(i));
  // Lookup ignores case, and Items(1) is the second item added.
  EXPECT_EQ(bc.Find("item2"), bc.Items(1));
  EXPECT_EQ(bc.Find("Item3")->GetName(), "Item3");
  EXPECT_EQ(bc.Find("Item4"), nullptr);
  EXPECT_EQ(bc.Find(""), nullptr);
  EXPECT_THROW(bc.Items(3), rtl::ERangeError);
  bc.Delete(0);
  // Deleting index 0 shifts the remaining items down by one.
  EXPECT_EQ(bc.IndexOf("Item2"), 0);
}

TEST(BitmapContainer, ItemsDrawPngOrSvg) {
  pack::TPkBitmapContainer bc;
  auto* png = bc.Add("png");
  KBitmap red(4, 4);
  red.Clear(0xFFFF0000u);
  png->SetBitmap(&red);
  EXPECT_EQ(DrawCentre(*png), 0xFFFF0000u);

  auto* svg = bc.Add("svg");
  svg->SetBitmap(&red);
  svg->SetSVG(
      "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
      "<rect width='10' height='10' fill='#0000FF'/></svg>");
  double w, h;
  svg->NaturalSize(w, h);
  // The natural size comes from the SVG's width and height attributes.
  EXPECT_EQ(w, 10);
  EXPECT_EQ(h, 10);
  EXPECT_EQ(DrawCentre(*svg), 0xFF0000FFu);  // the SVG wins over the PNG

  auto* none = bc.Add("none");
  EXPECT_TRUE(none->IsEmpty());
  // An item with neither image leaves the cleared target at 0.
  EXPECT_EQ(DrawCentre(*none), 0u);
  EXPECT_THROW(none->SetSVG("<svg"), pack::EInvalidGraphic);
  // A failed SetSVG leaves the item without an SVG.
  EXPECT_FALSE(none->HasSVG());
}

}  // namespace
