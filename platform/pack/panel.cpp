/*
 * Sets up a panel's look, its property setters, the layout of its children and its drawing. The
 * constructor starts it with a solid white fill and a grey stroke. Setters that change the
 * header's size or visibility call Realign and Repaint; text and fill/stroke toggles only repaint.
 * DoRealign keeps children below the header, and DoPaint draws fill, header bar, caption and
 * stroke in that order, so the stroke lies on top.
 */
#include "pack/panel.h"

#include "rtl/rtti.h"
#include "rtl/rttibuilder.h"

namespace pack {

TPkPanel::TPkPanel(rtl::TComponent* AOwner) : TPkControl(AOwner) {
  Fill()->SetKind(gfkSolid);
  Fill()->SetColor(0xFFFFFFFFu);
  Stroke()->SetKind(gskSolid);
  Stroke()->SetColor(0xFFA0A0A0u);
}

void TPkPanel::SetShowHeader(bool Value) {
  if (FShowHeader == Value) return;
  FShowHeader = Value;
  Realign();
  Repaint();
}

void TPkPanel::SetHeaderHeight(float Value) {
  if (FHeaderHeight == Value) return;
  // Negative heights clamp to 0, but the equality test sees the raw value, so a second
  // SetHeaderHeight(-5) still realigns and repaints.
  FHeaderHeight = std::max(0.0f, Value);
  Realign();
  Repaint();
}

void TPkPanel::SetHeaderText(const std::string& Value) {
  FHeaderText = Value;
  Repaint();
}

void TPkPanel::SetDisableFill(bool Value) {
  FDisableFill = Value;
  Repaint();
}

void TPkPanel::SetDisableStroke(bool Value) {
  FDisableStroke = Value;
  Repaint();
}

void TPkPanel::DoRealign() {
  ui::TRectF r = Padding()->PaddingRect(LocalRect());
  // The header is cut off the top of the padded area, capped at its bottom, so a header taller
  // than the panel leaves children an empty rectangle rather than an inverted one.
  if (FShowHeader) r.Top = std::min(r.Bottom, r.Top + FHeaderHeight);
  AlignChildren(r);
}

void TPkPanel::DoPaint(TPkGraphics& G, const ui::TRectF& R) {
  if (!FDisableFill) G.FillShape(R, Rounding(), AllCorners, *Fill());
  if (FShowHeader && FHeaderHeight > 0) {
    const ui::TRectF h(R.Left, R.Top, R.Right, std::min(R.Bottom, R.Top + FHeaderHeight));
    G.FillShape(h, Rounding(), {crTopLeft, crTopRight}, TPkGraphicsFill(gfkGradient, 0xFFD8DEE8u));
    if (!FHeaderText.empty()) {
      G.DrawHTMLText(h.Inflate(-4), FHeaderText, 0xFF202020u, false);
    }
  }
  if (!FDisableStroke) G.StrokeShape(R, Rounding(), AllCorners, *Stroke());
}

RTL_REGISTER(TPkPanel, "pack.panel") {
  using P = TPkPanel;
  b.property("ShowHeader", &P::GetShowHeader, &P::SetShowHeader)
      .property("HeaderHeight", &P::GetHeaderHeight, &P::SetHeaderHeight)
      .property("HeaderText", &P::GetHeaderText, &P::SetHeaderText)
      .property("DisableFill", &P::GetDisableFill, &P::SetDisableFill)
      .property("DisableStroke", &P::GetDisableStroke, &P::SetDisableStroke);
}

}  // namespace pack
