// Fills, strokes and the toolbar button's appearance: the look of a button
// per state (normal, hover, down, disabled), its rounding and corners.
#pragma once

#include <cstdint>

#include "rtl/event.h"
#include "rtl/object.h"
#include "rtl/typeinfo.h"
#include "rtl/types.h"

namespace pack {

class TPkDefaultToolBarButton;

enum KGraphicsFillKind : uint8_t { gfkNone, gfkSolid, gfkGradient, gfkTexture };
RTL_ENUM(KGraphicsFillKind, "pack.graphics", gfkNone, gfkSolid, gfkGradient, gfkTexture)

enum KGraphicsStrokeKind : uint8_t {
  gskNone,
  gskSolid,
  gskDash,
  gskDot,
  gskDashDot,
  gskDashDotDot
};
RTL_ENUM(KGraphicsStrokeKind, "pack.graphics", gskNone, gskSolid, gskDash, gskDot, gskDashDot,
         gskDashDotDot)

enum TPkCorner : uint8_t { crTopLeft, crTopRight, crBottomLeft, crBottomRight };
RTL_ENUM(TPkCorner, "pack.graphics", crTopLeft, crTopRight, crBottomLeft, crBottomRight)
using TPkCorners = rtl::TSet<TPkCorner>;
inline constexpr TPkCorners AllCorners{crTopLeft, crTopRight, crBottomLeft, crBottomRight};

// Both notify through OnChange when a setter or Assign changes a value.
class TPkGraphicsFill : public rtl::TPersistent {
  RTL_CLASS(TPkGraphicsFill, rtl::TPersistent)
  TPkGraphicsFill() = default;
  TPkGraphicsFill(KGraphicsFillKind AKind, rtl::TAlphaColor AColor)
      : FKind(AKind), FColor(AColor) {}

  KGraphicsFillKind GetKind() const { return FKind; }
  void SetKind(KGraphicsFillKind Value);
  rtl::TAlphaColor GetColor() const { return FColor; }
  void SetColor(rtl::TAlphaColor Value);

  void Assign(rtl::TPersistent* Source) override;

  rtl::TNotifyEvent OnChange;

 private:
  void Changed();
  KGraphicsFillKind FKind = gfkSolid;
  rtl::TAlphaColor FColor = 0xFFFFFFFFu;
};

class TPkGraphicsStroke : public rtl::TPersistent {
  RTL_CLASS(TPkGraphicsStroke, rtl::TPersistent)
  TPkGraphicsStroke() = default;
  TPkGraphicsStroke(KGraphicsStrokeKind AKind, rtl::TAlphaColor AColor, float AWidth = 1.0f)
      : FKind(AKind), FColor(AColor), FWidth(AWidth) {}

  KGraphicsStrokeKind GetKind() const { return FKind; }
  void SetKind(KGraphicsStrokeKind Value);
  rtl::TAlphaColor GetColor() const { return FColor; }
  void SetColor(rtl::TAlphaColor Value);
  float GetWidth() const { return FWidth; }
  void SetWidth(float Value);

  void Assign(rtl::TPersistent* Source) override;

  rtl::TNotifyEvent OnChange;

 private:
  void Changed();
  KGraphicsStrokeKind FKind = gskSolid;
  rtl::TAlphaColor FColor = 0xFF808080u;
  float FWidth = 1.0f;
};

class TPkToolBarButtonAppearance : public rtl::TPersistent {
  RTL_CLASS(TPkToolBarButtonAppearance, rtl::TPersistent)
  explicit TPkToolBarButtonAppearance(TPkDefaultToolBarButton* AOwner = nullptr);
  ~TPkToolBarButtonAppearance() override;

  // The button given to the constructor; nullptr once that button is freed
  // (an appearance may outlive its owner).
  TPkDefaultToolBarButton* Owner() const { return FOwner; }

  bool GetTransparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  bool GetShowInnerStroke() const { return FShowInnerStroke; }
  void SetShowInnerStroke(bool Value);
  float GetRounding() const { return FRounding; }
  void SetRounding(float Value);
  TPkCorners GetCorners() const { return FCorners; }
  void SetCorners(TPkCorners Value);
  // Stored and copied, but not a notifying change.
  bool GetFlatStyle() const { return FFlatStyle; }
  void SetFlatStyle(bool Value) { FFlatStyle = Value; }

  TPkGraphicsStroke* InnerStroke() const { return FInnerStroke.get(); }
  TPkGraphicsFill* NormalFill() const { return FNormalFill.get(); }
  TPkGraphicsStroke* NormalStroke() const { return FNormalStroke.get(); }
  TPkGraphicsFill* HoverFill() const { return FHoverFill.get(); }
  TPkGraphicsStroke* HoverStroke() const { return FHoverStroke.get(); }
  TPkGraphicsFill* DownFill() const { return FDownFill.get(); }
  TPkGraphicsStroke* DownStroke() const { return FDownStroke.get(); }
  TPkGraphicsFill* DisabledFill() const { return FDisabledFill.get(); }
  TPkGraphicsStroke* DisabledStroke() const { return FDisabledStroke.get(); }
  // Object properties copy the value given (the appearance keeps its own).
  void SetInnerStroke(TPkGraphicsStroke* Value) { AssignPart(FInnerStroke.get(), Value); }
  void SetNormalFill(TPkGraphicsFill* Value) { AssignPart(FNormalFill.get(), Value); }
  void SetNormalStroke(TPkGraphicsStroke* Value) { AssignPart(FNormalStroke.get(), Value); }
  void SetHoverFill(TPkGraphicsFill* Value) { AssignPart(FHoverFill.get(), Value); }
  void SetHoverStroke(TPkGraphicsStroke* Value) { AssignPart(FHoverStroke.get(), Value); }
  void SetDownFill(TPkGraphicsFill* Value) { AssignPart(FDownFill.get(), Value); }
  void SetDownStroke(TPkGraphicsStroke* Value) { AssignPart(FDownStroke.get(), Value); }
  void SetDisabledFill(TPkGraphicsFill* Value) { AssignPart(FDisabledFill.get(), Value); }
  void SetDisabledStroke(TPkGraphicsStroke* Value) { AssignPart(FDisabledStroke.get(), Value); }

  // Copies the four fills, the four state strokes (not InnerStroke), Rounding,
  // Corners, ShowInnerStroke, Transparent and FlatStyle. Changed runs once at
  // the end when any of them changed.
  void Assign(rtl::TPersistent* Source) override;

  // Called whenever a fill or stroke, Rounding, Corners, ShowInnerStroke or
  // Transparent change a value. The base repaints the owner, or else fires
  // OnChange.
  virtual void Changed();

  rtl::TNotifyEvent OnChange;

 private:
  void PartChanged(rtl::TObject* Sender);
  void Notify();
  template <class P>
  void AssignPart(P* part, P* Value) {
    if (Value && Value != part) part->Assign(Value);
  }

  TPkDefaultToolBarButton* FOwner = nullptr;
  bool FTransparent = false;
  bool FShowInnerStroke = true;
  float FRounding = 3.0f;
  TPkCorners FCorners = AllCorners;
  bool FFlatStyle = false;
  std::unique_ptr<TPkGraphicsStroke> FInnerStroke;
  std::unique_ptr<TPkGraphicsFill> FNormalFill;
  std::unique_ptr<TPkGraphicsStroke> FNormalStroke;
  std::unique_ptr<TPkGraphicsFill> FHoverFill;
  std::unique_ptr<TPkGraphicsStroke> FHoverStroke;
  std::unique_ptr<TPkGraphicsFill> FDownFill;
  std::unique_ptr<TPkGraphicsStroke> FDownStroke;
  std::unique_ptr<TPkGraphicsFill> FDisabledFill;
  std::unique_ptr<TPkGraphicsStroke> FDisabledStroke;
  int FUpdating = 0;
  bool FPending = false;

  friend class TPkDefaultToolBarButton;
};

// Defined with the toolbar button: repaints the owner of an appearance; tells
// the owner that an appearance names it (Attach true) or no longer does.
void RepaintAppearanceOwner(TPkDefaultToolBarButton* AOwner);
void AttachAppearanceOwner(TPkDefaultToolBarButton* AOwner, TPkToolBarButtonAppearance* A,
                           bool Attach);

}  // namespace pack
