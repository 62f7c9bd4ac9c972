// TPkImage: shows a bitmap container's item by name. Bitmaps holds one entry
// per display scale; the entry closest to the canvas scale is shown. An empty
// name, or one the container does not hold, shows nothing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pack/bitmapcontainer.h"
#include "pack/control.h"

namespace pack {

class TPkImage;

class TPkScaledBitmap : public rtl::TPersistent {
  RTL_CLASS(TPkScaledBitmap, rtl::TPersistent)
  TPkScaledBitmap() = default;
  TPkScaledBitmap(TPkImage* AImage, float AScale) : FImage(AImage), FScale(AScale) {}

  float GetScale() const { return FScale; }
  void SetScale(float Value);
  const std::string& GetBitmapName() const { return FBitmapName; }
  void SetBitmapName(const std::string& Value);

 private:
  void Changed();
  TPkImage* FImage = nullptr;
  float FScale = 1.0f;
  std::string FBitmapName;
};

class TPkScaledBitmaps {
 public:
  explicit TPkScaledBitmaps(TPkImage* AImage) : FImage(AImage) {}
  int Count() const { return static_cast<int>(FItems.size()); }
  // ERangeError outside 0 .. Count-1.
  TPkScaledBitmap* Items(int Index) const;
  TPkScaledBitmap* operator[](int Index) const { return Items(Index); }
  TPkScaledBitmap* Add(float AScale);
  void Delete(int Index);
  void Clear();
  // The entry for a display scale: the smallest scale at least as large,
  // else the largest; nullptr without entries.
  TPkScaledBitmap* ForScale(float AScale) const;

 private:
  TPkImage* FImage;
  std::vector<std::unique_ptr<TPkScaledBitmap>> FItems;
};

class TPkImage : public TPkControl {
  RTL_CLASS(TPkImage, TPkControl)
  explicit TPkImage(rtl::TComponent* AOwner = nullptr);
  ~TPkImage() override;

  // Stretch: the image is scaled to fit the control (keeping its aspect
  // ratio). Otherwise it keeps its own size, shrunk to fit when larger.
  bool GetStretch() const { return FStretch; }
  void SetStretch(bool Value);
  // Centre the image in the control (else top-left).
  bool GetCenter() const { return FCenter; }
  void SetCenter(bool Value);
  TPkBitmapContainer* GetBitmapContainer() const { return FBitmapContainer; }
  void SetBitmapContainer(TPkBitmapContainer* Value);
  TPkScaledBitmaps& Bitmaps() { return FBitmaps; }

  // The item shown at this display scale, or nullptr (nothing is shown).
  const TPkBitmapItem* ShownItem(float AScale = 1.0f) const;
  // Where the image goes inside R; empty when nothing is shown.
  ui::TRectF ImageRect(const ui::TRectF& R, float AScale = 1.0f) const;

 protected:
  void DoPaintContent(TPkGraphics& G, const ui::TRectF& R) override;
  void Notification(rtl::TComponent* AComponent, rtl::TOperation Operation) override;

 private:
  bool FStretch = true;
  bool FCenter = true;
  TPkBitmapContainer* FBitmapContainer = nullptr;
  TPkScaledBitmaps FBitmaps;
};

}  // namespace pack
