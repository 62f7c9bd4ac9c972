/*
 * TPkBitmapItem pairs a named KBitmap with optional SVG text, which it parses into a librsvg
 * handle. NaturalSize and Draw try the SVG first and fall back to the bitmap. TPkBitmapContainer
 * owns its items through unique_ptr in a vector, so an item pointer stays valid until Delete or
 * Clear removes that item. Items come from Add, from AddFromFolder, or from the "Items" array of a
 * form description, and each path appends to the end.
 */
#include "pack/bitmapcontainer.h"

#include <librsvg/rsvg.h>

#include <nlohmann/json.hpp>

#include "rtl/files.h"
#include "rtl/rtti.h"
#include "rtl/stream.h"
#include "rtl/sysutils.h"
#include "rtl/rttibuilder.h"

namespace pack {

// Lets the header refer to the handle without librsvg types. The GObject reference is dropped
// whenever the item's handle is reset or the item is destroyed.
struct TPkBitmapItem::TSvgHandle {
  RsvgHandle* handle = nullptr;
  ~TSvgHandle() {
    if (handle) g_object_unref(handle);
  }
};

TPkBitmapItem::TPkBitmapItem() : FBitmap(std::make_unique<KBitmap>()) {}
TPkBitmapItem::TPkBitmapItem(std::string AName)
    : FName(std::move(AName)), FBitmap(std::make_unique<KBitmap>()) {}
TPkBitmapItem::~TPkBitmapItem() = default;

void TPkBitmapItem::SetBitmap(KBitmap* Value) {
  // A nullptr value empties the bitmap rather than leaving it untouched.
  if (Value)
    FBitmap->Assign(Value);
  else
    FBitmap->SetSize(0, 0);
}

void TPkBitmapItem::SetSVG(const std::string& Value) {
  if (Value.empty()) {
    FSVG.clear();
    FSvgHandle.reset();
    return;
  }
  GError* err = nullptr;
  // The text is parsed before any member changes, so a parse failure leaves both FSVG and the
  // handle as they were. The GError is freed before the throw.
  RsvgHandle* h =
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(Value.data()), Value.size(), &err);
  if (!h) {
    std::string msg = err ? err->message : "unknown error";
    if (err) g_error_free(err);
    throw EInvalidGraphic("SVG image is not valid: " + msg);
  }
  auto handle = std::make_unique<TSvgHandle>();
  handle->handle = h;
  FSvgHandle = std::move(handle);
  FSVG = Value;
}

void TPkBitmapItem::NaturalSize(double& w, double& h) const {
  w = h = 0;
  if (FSvgHandle) {
    gdouble sw = 0, sh = 0;
    // When the document reports no positive intrinsic pixel size, the logical extent of the whole
    // document (nullptr layer) is used. If neither is positive, the bitmap size is used; an
    // unsized SVG next to a 16 × 16 bitmap therefore reports 16 × 16.
    if (rsvg_handle_get_intrinsic_size_in_pixels(FSvgHandle->handle, &sw, &sh) && sw > 0 &&
        sh > 0) {
      w = sw;
      h = sh;
      return;
    }
    RsvgRectangle ink{}, logical{};
    if (rsvg_handle_get_geometry_for_layer(FSvgHandle->handle, nullptr, nullptr, &ink, &logical,
                                           nullptr)) {
      w = logical.width;
      h = logical.height;
      if (w > 0 && h > 0) return;
    }
  }
  w = FBitmap->Width();
  h = FBitmap->Height();
}

bool TPkBitmapItem::Draw(cairo_t* cr, double x, double y, double w, double h) const {
  if (w <= 0 || h <= 0) return false;
  if (FSvgHandle) {
    RsvgRectangle viewport{x, y, w, h};
    double nw = 0, nh = 0;
    NaturalSize(nw, nh);
    cairo_save(cr);
    GError* err = nullptr;
    bool ok;
    // With a known natural size, the document is rendered at that size into a scaled context, so
    // it stretches independently in x and y. For example, a 24 × 24 SVG drawn into 48 × 32 is
    // scaled by 2 and 1.333. Without one, librsvg lays the document out in the rectangle itself.
    if (nw > 0 && nh > 0) {
      // Stretch like the bitmap does: render at natural size, scaled.
      cairo_translate(cr, x, y);
      cairo_scale(cr, w / nw, h / nh);
      RsvgRectangle natural{0, 0, nw, nh};
      ok = rsvg_handle_render_document(FSvgHandle->handle, cr, &natural, &err);
    } else {
      ok = rsvg_handle_render_document(FSvgHandle->handle, cr, &viewport, &err);
    }
    if (err) g_error_free(err);
    cairo_restore(cr);
    // A failed SVG render falls through to the bitmap, so an item with both images still draws
    // something.
    if (ok) return true;
  }
  if (FBitmap->IsEmpty()) return false;
  cairo_save(cr);
  cairo_translate(cr, x, y);
  // For example, a 16 × 16 bitmap drawn into 32 × 24 is scaled by 2 horizontally and 1.5
  // vertically.
  cairo_scale(cr, w / FBitmap->Width(), h / FBitmap->Height());
  cairo_set_source_surface(cr, FBitmap->Surface(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  // PAD repeats the edge pixels, so filtered sampling at the border does not blend with
  // transparency outside the image.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  // The rectangle is in bitmap pixels, so after scaling it covers exactly the target rectangle.
  cairo_rectangle(cr, 0, 0, FBitmap->Width(), FBitmap->Height());
  cairo_fill(cr);
  cairo_restore(cr);
  return true;
}

void TPkBitmapItem::Assign(rtl::TPersistent* Source) {
  if (auto* src = rtl::As<TPkBitmapItem>(Source)) {
    if (src == this) return;
    FName = src->FName;
    FBitmap->Assign(src->FBitmap.get());
    // The SVG is parsed again from its text, so each item keeps a handle of its own.
    SetSVG(src->FSVG);
    return;
  }
  rtl::TPersistent::Assign(Source);
}

RTL_REGISTER(TPkBitmapItem, "pack.bitmapcontainer") {
  b.property("Name", &TPkBitmapItem::GetName, &TPkBitmapItem::SetName)
      .property("Bitmap", &TPkBitmapItem::Bitmap, &TPkBitmapItem::SetBitmap)
      .property("SVG", &TPkBitmapItem::GetSVG, &TPkBitmapItem::SetSVG);
}

// --- TPkBitmapContainer ------------------------------------------------------

TPkBitmapContainer::TPkBitmapContainer(rtl::TComponent* AOwner) : rtl::TComponent(AOwner) {}
TPkBitmapContainer::~TPkBitmapContainer() = default;

TPkBitmapItem* TPkBitmapContainer::Items(int Index) const {
  if (Index < 0 || Index >= Count()) throw rtl::ERangeError(rtl::SRangeError);
  return FItems[static_cast<size_t>(Index)].get();
}

TPkBitmapItem* TPkBitmapContainer::Add(const std::string& AName) {
  FItems.push_back(std::make_unique<TPkBitmapItem>(AName));
  return FItems.back().get();
}

int TPkBitmapContainer::IndexOf(std::string_view AName) const {
  // An empty name never matches, not even an item whose name is empty. With duplicate names, the
  // first match in list order wins.
  if (AName.empty()) return -1;
  for (size_t i = 0; i < FItems.size(); ++i)
    if (rtl::SameText(FItems[i]->GetName(), AName)) return static_cast<int>(i);
  return -1;
}

TPkBitmapItem* TPkBitmapContainer::Find(std::string_view AName) const {
  int i = IndexOf(AName);
  return i < 0 ? nullptr : FItems[static_cast<size_t>(i)].get();
}

TPkBitmapItem* TPkBitmapContainer::AddFromFolder(const std::string& AName,
                                                 const std::string& AFolder) {
  auto item = std::make_unique<TPkBitmapItem>(AName);
  // Joins with a slash unless the folder is empty or already ends in one. For example, "img" and
  // "Save" give "img/Save", while "" and "Save" give "Save".
  std::string base =
      AFolder.empty() || AFolder.back() == '/' ? AFolder + AName : AFolder + "/" + AName;
  // The item is built outside the list, so if a load throws, the container is left unchanged.
  if (rtl::FileExists(base + ".png")) item->Bitmap()->LoadFromFile(base + ".png");
  if (rtl::FileExists(base + ".svg")) {
    rtl::TMemoryStream svg;
    svg.LoadFromFile(base + ".svg");
    item->SetSVG(svg.ReadRest());
  }
  FItems.push_back(std::move(item));
  return FItems.back().get();
}

void TPkBitmapContainer::Delete(int Index) {
  if (Index < 0 || Index >= Count()) throw rtl::ERangeError(rtl::SRangeError);
  FItems.erase(FItems.begin() + Index);
}

void TPkBitmapContainer::Clear() { FItems.clear(); }

bool TPkBitmapContainer::ReadFormProperty(const std::string& Name,
                                          const nlohmann::ordered_json& Value,
                                          const ui::TFormReadContext& Context) {
  if (!rtl::SameText(Name, "Items")) return false;
  if (!Value.is_array()) throw rtl::EConvertError("Items must be an array of objects");
  auto path = [&](const std::string& f) {
    // Relative file names are resolved against Context.Dir. Empty names, absolute names, and any
    // name read without a directory are used as given.
    return f.empty() || f[0] == '/' || Context.Dir.empty() ? f : Context.Dir + "/" + f;
  };
  // Every entry is fully loaded before any item is appended, so one bad entry leaves the container
  // as it was. Existing items are kept, because reading appends rather than replaces.
  std::vector<std::unique_ptr<TPkBitmapItem>> items;
  for (const auto& v : Value) {
    if (!v.is_object() || !v.contains("Name") || !v["Name"].is_string())
      throw rtl::EConvertError("each item needs a \"Name\"");
    auto item = std::make_unique<TPkBitmapItem>(v["Name"].get<std::string>());
    if (v.contains("PNG")) item->Bitmap()->LoadFromFile(path(v["PNG"].get<std::string>()));
    if (v.contains("SVG")) {
      rtl::TMemoryStream svg;
      svg.LoadFromFile(path(v["SVG"].get<std::string>()));
      item->SetSVG(svg.ReadRest());
    }
    items.push_back(std::move(item));
  }
  for (auto& i : items) FItems.push_back(std::move(i));
  return true;
}

RTL_REGISTER(TPkBitmapContainer, "pack.bitmapcontainer") {}

}  // namespace pack
