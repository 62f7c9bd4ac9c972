/*
 * Implements brushes that report changes through OnChanged, and a rectangle shape that owns one
 * fill and one stroke brush. The rectangle binds both brushes' OnChanged to BrushChanged, so any
 * change to a brush's kind, color or thickness repaints it. SetFill and SetStroke copy the given
 * brush into the owned one rather than taking it. Paint fills the local rect, then draws the
 * stroke inset by half its thickness.
 */
#include "ui/objects.h"

#include "rtl/rtti.h"
#include "ui/canvas.h"
#include "rtl/rttibuilder.h"

namespace ui {

RTL_REGISTER(TBrush, "ui.Graphics") {
  b.property("Kind", &TBrush::Kind, &TBrush::SetKind)
      .property("Color", &TBrush::Color, &TBrush::SetColor);
}

void TBrush::SetKind(TBrushKind Value) {
  if (Value == FKind) return;
  FKind = Value;
  Changed();
}

void TBrush::SetColor(rtl::TAlphaColor Value) {
  if (Value == FColor) return;
  FColor = Value;
  Changed();
}

// Copies both fields and fires Changed once. A source that is not a brush goes to the base class
// Assign.
void TBrush::Assign(rtl::TPersistent* Source) {
  if (auto* b = rtl::As<TBrush>(Source)) {
    FKind = b->FKind;
    FColor = b->FColor;
    Changed();
    return;
  }
  inherited::Assign(Source);
}

void TBrush::Changed() {
  if (OnChanged) OnChanged(this);
}

RTL_REGISTER(TStrokeBrush, "ui.Graphics") {
  b.property("Thickness", &TStrokeBrush::Thickness, &TStrokeBrush::SetThickness);
}

void TStrokeBrush::SetThickness(float Value) {
  // The negated comparison also catches NaN, which becomes 0 just as negative values do.
  if (!(Value >= 0)) Value = 0;
  if (Value == FThickness) return;
  FThickness = Value;
  Changed();
}

// The thickness is copied without a notification; the base Assign that follows copies kind and
// color and fires Changed, which covers both. From a plain TBrush source the thickness stays as it
// was.
void TStrokeBrush::Assign(rtl::TPersistent* Source) {
  if (auto* s = rtl::As<TStrokeBrush>(Source)) FThickness = s->FThickness;
  inherited::Assign(Source);
}

RTL_REGISTER(TRectangle, "ui.Objects") {
  b.property("Fill", &TRectangle::Fill, &TRectangle::SetFill)
      .property("Stroke", &TRectangle::Stroke, &TRectangle::SetStroke)
      .property("XRadius", &TRectangle::XRadius, &TRectangle::SetXRadius)
      .property("YRadius", &TRectangle::YRadius, &TRectangle::SetYRadius);
}

TRectangle::TRectangle(rtl::TComponent* AOwner)
    : TControl(AOwner),
      FFill(std::make_unique<TBrush>()),
      FStroke(std::make_unique<TStrokeBrush>()) {
  SetSize(50, 50);
  FFill->OnChanged = rtl::TNotifyEvent::Bind<&TRectangle::BrushChanged>(this);
  FStroke->OnChanged = rtl::TNotifyEvent::Bind<&TRectangle::BrushChanged>(this);
}

TRectangle::~TRectangle() = default;

// Null is ignored. The owned brush object itself never changes, so pointers returned by Fill and
// Stroke stay valid.
void TRectangle::SetFill(TBrush* Value) {
  if (Value) FFill->Assign(Value);
}
void TRectangle::SetStroke(TStrokeBrush* Value) {
  if (Value) FStroke->Assign(Value);
}
// Unlike the brush setters, these repaint even when the value is unchanged.
void TRectangle::SetXRadius(float Value) {
  FXRadius = Value;
  Repaint();
}
void TRectangle::SetYRadius(float Value) {
  FYRadius = Value;
  Repaint();
}
void TRectangle::BrushChanged(rtl::TObject*) { Repaint(); }

void TRectangle::Paint(TCanvas& Canvas) {
  const TRectF r = LocalRect();
  if (FFill->Kind() == TBrushKind::Solid) {
    Canvas.FillColor = FFill->Color();
    Canvas.FillRect(r, FXRadius, FYRadius);
  }
  if (FStroke->Kind() == TBrushKind::Solid && FStroke->Thickness() > 0) {
    Canvas.StrokeColor = FStroke->Color();
    Canvas.StrokeThickness = FStroke->Thickness();
    // The half-thickness inset keeps the whole line inside the bounds: a 4-thick stroke on a
    // 50-wide rect runs along a path from 2 to 48, and its ink covers 0 to 50.
    Canvas.DrawRect(r.Inflate(-FStroke->Thickness() / 2), FXRadius, FYRadius);
  }
}

}  // namespace ui
