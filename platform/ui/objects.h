// Shapes: TRectangle with a fill and a stroke.
#pragma once

#include <memory>

#include "rtl/types.h"
#include "ui/control.h"

namespace ui {

// TRectangle::Paint draws a brush only when its kind is Solid; None skips that part.
enum class TBrushKind : uint8_t { None, Solid };
RTL_ENUM(TBrushKind, "ui.Graphics", None, Solid)

class TBrush : public rtl::TPersistent {
  RTL_CLASS(TBrush, rtl::TPersistent)
  TBrush() = default;
  TBrush(TBrushKind AKind, rtl::TAlphaColor AColor) : FKind(AKind), FColor(AColor) {}
  TBrushKind Kind() const { return FKind; }
  void SetKind(TBrushKind Value);
  rtl::TAlphaColor Color() const { return FColor; }
  void SetColor(rtl::TAlphaColor Value);
  void Assign(rtl::TPersistent* Source) override;
  // Fired by Changed after each real kind, color or thickness change and after Assign from a
  // brush; TRectangle binds it to repaint.
  rtl::TNotifyEvent OnChanged;

 protected:
  void Changed();

 private:
  TBrushKind FKind = TBrushKind::Solid;
  rtl::TAlphaColor FColor = 0xFFFFFFFFu;
};

class TStrokeBrush : public TBrush {
  RTL_CLASS(TStrokeBrush, TBrush)
  TStrokeBrush() : TBrush(TBrushKind::Solid, 0xFF000000u) {}
  float Thickness() const { return FThickness; }
  void SetThickness(float Value);
  void Assign(rtl::TPersistent* Source) override;

 private:
  float FThickness = 1.0f;
};

class TRectangle : public TControl {
  RTL_CLASS(TRectangle, TControl)
  explicit TRectangle(rtl::TComponent* AOwner = nullptr);
  ~TRectangle() override;

  TBrush* Fill() const { return FFill.get(); }
  void SetFill(TBrush* Value);
  TStrokeBrush* Stroke() const { return FStroke.get(); }
  void SetStroke(TStrokeBrush* Value);
  float XRadius() const { return FXRadius; }
  void SetXRadius(float Value);
  float YRadius() const { return FYRadius; }
  void SetYRadius(float Value);

 protected:
  void Paint(TCanvas& Canvas) override;

 private:
  void BrushChanged(rtl::TObject* Sender);
  // Both brushes are created in the constructor and live as long as the rectangle, so Fill() and
  // Stroke() never return null.
  std::unique_ptr<TBrush> FFill;
  std::unique_ptr<TStrokeBrush> FStroke;
  // The corner radii are passed to both the fill and the outline.
  float FXRadius = 0, FYRadius = 0;
};

}  // namespace ui
