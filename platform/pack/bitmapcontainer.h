// TPkBitmapContainer: a non-visual component holding named images. An item
// holds a PNG bitmap and optionally an SVG version, which is preferred when
// drawing (it scales without loss).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <cairo.h>

#include "pack/bitmap.h"
#include "rtl/object.h"
#include "ui/formreader.h"

namespace pack {

class TPkBitmapItem : public rtl::TPersistent {
  RTL_CLASS(TPkBitmapItem, rtl::TPersistent)
  TPkBitmapItem();
  explicit TPkBitmapItem(std::string AName);
  ~TPkBitmapItem() override;

  const std::string& GetName() const { return FName; }
  void SetName(const std::string& Value) { FName = Value; }
  KBitmap* Bitmap() const { return FBitmap.get(); }
  void SetBitmap(KBitmap* Value);
  // SVG document text; empty when the item has none. EInvalidGraphic when
  // librsvg cannot read it (the item keeps its previous SVG then).
  const std::string& GetSVG() const { return FSVG; }
  void SetSVG(const std::string& Value);
  bool HasSVG() const { return !FSVG.empty(); }
  bool IsEmpty() const { return FBitmap->IsEmpty() && FSVG.empty(); }

  // The image's own size in pixels: the SVG's when it has one, else the
  // bitmap's; 0 × 0 for an empty item.
  void NaturalSize(double& w, double& h) const;
  // Scales the image into the rectangle (no aspect correction); false when
  // the item has no image.
  bool Draw(cairo_t* cr, double x, double y, double w, double h) const;

  void Assign(rtl::TPersistent* Source) override;

 private:
  struct TSvgHandle;
  std::string FName;
  std::unique_ptr<KBitmap> FBitmap;
  std::string FSVG;
  std::unique_ptr<TSvgHandle> FSvgHandle;
};

// In a form description: "Items": [{"Name": "Item1", "PNG": "images/Item1.png",
// "SVG": "images/Item1.svg"}, ...], file names relative to the description;
// PNG and SVG are optional.
class TPkBitmapContainer : public rtl::TComponent, public ui::IFormReadable {
  RTL_CLASS(TPkBitmapContainer, rtl::TComponent)
  explicit TPkBitmapContainer(rtl::TComponent* AOwner = nullptr);
  ~TPkBitmapContainer() override;

  int Count() const { return static_cast<int>(FItems.size()); }
  // ERangeError outside 0 .. Count-1.
  TPkBitmapItem* Items(int Index) const;
  // A new empty item at the end.
  TPkBitmapItem* Add(const std::string& AName);
  // The first item of that name, compared without regard to ASCII case;
  // nullptr for an empty or unknown name.
  TPkBitmapItem* Find(std::string_view AName) const;
  int IndexOf(std::string_view AName) const;
  // A new item named AName with the images AFolder/AName.png and
  // AFolder/AName.svg, each when the file exists.
  TPkBitmapItem* AddFromFolder(const std::string& AName, const std::string& AFolder);
  void Delete(int Index);
  void Clear();

  bool ReadFormProperty(const std::string& Name, const nlohmann::ordered_json& Value,
                        const ui::TFormReadContext& Context) override;

 private:
  std::vector<std::unique_ptr<TPkBitmapItem>> FItems;
};

}  // namespace pack
