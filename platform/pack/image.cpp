/*
 * Chooses and draws one bitmap for a control from a set of entries, each pairing a display scale
 * with a bitmap name. At paint time ForScale picks the entry for the canvas scale. ShownItem then
 * looks that name up in the attached bitmap container, and ImageRect fits the item's natural size
 * into the padded area. The image watches the container through free notifications, so its pointer
 * is cleared when the container goes away. Every change to entries, options or container repaints
 * the image.
 */
#include "pack/image.h"

#include <algorithm>

#include "rtl/rtti.h"
#include "rtl/rttibuilder.h"

namespace pack {

void TPkScaledBitmap::Changed() {
  // An entry without an owning image just stores its value.
  if (FImage) FImage->Repaint();
}
void TPkScaledBitmap::SetScale(float Value) {
  if (FScale == Value) return;
  FScale = Value;
  Changed();
}
void TPkScaledBitmap::SetBitmapName(const std::string& Value) {
  if (FBitmapName == Value) return;
  FBitmapName = Value;
  Changed();
}

RTL_REGISTER(TPkScaledBitmap, "pack.image") {
  b.property("Scale", &TPkScaledBitmap::GetScale, &TPkScaledBitmap::SetScale)
      .property("BitmapName", &TPkScaledBitmap::GetBitmapName, &TPkScaledBitmap::SetBitmapName);
}

TPkScaledBitmap* TPkScaledBitmaps::Items(int Index) const {
  // Throws for an index outside 0..Count()-1.
  if (Index < 0 || Index >= Count()) throw rtl::ERangeError(rtl::SRangeError);
  return FItems[static_cast<size_t>(Index)].get();
}

TPkScaledBitmap* TPkScaledBitmaps::Add(float AScale) {
  FItems.push_back(std::make_unique<TPkScaledBitmap>(FImage, AScale));
  FImage->Repaint();
  return FItems.back().get();
}

void TPkScaledBitmaps::Delete(int Index) {
  // Called for its range check only, so an invalid index throws before the erase.
  Items(Index);
  FItems.erase(FItems.begin() + Index);
  FImage->Repaint();
}

void TPkScaledBitmaps::Clear() {
  FItems.clear();
  FImage->Repaint();
}

// Picks the smallest scale at or above AScale, else the largest one. With entries 1, 2 and 3, a
// request for 1.5 gives 2 and a request for 4 gives 3. An empty list gives null, and among equal
// scales the first one wins.
TPkScaledBitmap* TPkScaledBitmaps::ForScale(float AScale) const {
  TPkScaledBitmap *above = nullptr, *largest = nullptr;
  for (const auto& b : FItems) {
    if (b->GetScale() >= AScale && (!above || b->GetScale() < above->GetScale())) above = b.get();
    if (!largest || b->GetScale() > largest->GetScale()) largest = b.get();
  }
  return above ? above : largest;
}

TPkImage::TPkImage(rtl::TComponent* AOwner) : TPkControl(AOwner), FBitmaps(this) {}

TPkImage::~TPkImage() {
  // Stops the container from notifying an image that no longer exists.
  if (FBitmapContainer) FBitmapContainer->RemoveFreeNotification(this);
}

void TPkImage::SetStretch(bool Value) {
  if (FStretch == Value) return;
  FStretch = Value;
  Repaint();
}

void TPkImage::SetCenter(bool Value) {
  if (FCenter == Value) return;
  FCenter = Value;
  Repaint();
}

void TPkImage::SetBitmapContainer(TPkBitmapContainer* Value) {
  if (FBitmapContainer == Value) return;
  if (FBitmapContainer) FBitmapContainer->RemoveFreeNotification(this);
  FBitmapContainer = Value;
  if (Value) Value->FreeNotification(this);
  Repaint();
}

void TPkImage::Notification(rtl::TComponent* AComponent, rtl::TOperation Operation) {
  TPkControl::Notification(AComponent, Operation);
  // Drops the pointer to a container being removed so it is never used after it is gone.
  if (Operation == rtl::TOperation::opRemove && AComponent == FBitmapContainer) {
    FBitmapContainer = nullptr;
    Repaint();
  }
}

const TPkBitmapItem* TPkImage::ShownItem(float AScale) const {
  if (!FBitmapContainer) return nullptr;
  const TPkScaledBitmap* entry = FBitmaps.ForScale(AScale);
  // Null when there is no container, no entry, an empty name, no item of that name or an empty
  // item.
  if (!entry || entry->GetBitmapName().empty()) return nullptr;
  const TPkBitmapItem* item = FBitmapContainer->Find(entry->GetBitmapName());
  return item && !item->IsEmpty() ? item : nullptr;
}

ui::TRectF TPkImage::ImageRect(const ui::TRectF& R, float AScale) const {
  const TPkBitmapItem* item = ShownItem(AScale);
  if (!item) return {};
  const ui::TRectF area = Padding()->PaddingRect(R);
  double nw = 0, nh = 0;
  item->NaturalSize(nw, nh);
  if (!(nw > 0 && nh > 0) || area.IsEmpty()) return {};
  // One factor for both sides keeps the aspect ratio. Without Stretch the factor is capped at 1,
  // so images shrink to fit but never grow. For example, natural 100x50 in a 60x60 area gives 0.6
  // and a 60x30 image.
  double f = std::min(area.Width() / nw, area.Height() / nh);
  if (!FStretch) f = std::min(f, 1.0);
  const float w = static_cast<float>(nw * f), h = static_cast<float>(nh * f);
  float x = area.Left, y = area.Top;
  // Stretch always centres. Otherwise the image sits at the top left of the padded area unless
  // Center is set; in the example above, centring moves it down by 15.
  if (FCenter || FStretch) {
    x += (area.Width() - w) / 2;
    y += (area.Height() - h) / 2;
  }
  return ui::TRectF::FromSize(x, y, w, h);
}

void TPkImage::DoPaintContent(TPkGraphics& G, const ui::TRectF& R) {
  const ui::TRectF r = ImageRect(R, G.Scale());
  if (r.IsEmpty()) return;
  // A non-empty rect means ImageRect found an item for this same scale, so ShownItem is not null
  // here.
  ShownItem(G.Scale())->Draw(G.Handle(), r.Left, r.Top, r.Width(), r.Height());
}

RTL_REGISTER(TPkImage, "pack.image") {
  b.property("Stretch", &TPkImage::GetStretch, &TPkImage::SetStretch)
      .property("Center", &TPkImage::GetCenter, &TPkImage::SetCenter)
      .property("BitmapContainer", &TPkImage::GetBitmapContainer, &TPkImage::SetBitmapContainer);
}

}  // namespace pack
