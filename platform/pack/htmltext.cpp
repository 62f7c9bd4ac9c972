/*
 * Keeps the control's HTML text and its font and layout options. Any change that can alter the
 * text's extents goes through Changed, which either resizes the control now or marks a resize as
 * pending during BeginUpdate/EndUpdate; EndUpdate then runs it. Changes that only affect
 * appearance just repaint. DoPaintContent draws the text through TPkGraphics::DrawHTMLText, and
 * TextSize measures it with MeasureHTMLText using the same wrapping rule.
 */
#include "pack/htmltext.h"

#include <cairo.h>

#include <cmath>

#include "rtl/rtti.h"
#include "rtl/rttibuilder.h"

namespace pack {

using ui::TAlignLayout;

TPkHTMLText::TPkHTMLText(rtl::TComponent* AOwner)
    : TPkControl(AOwner), FFont(std::make_unique<ui::TFont>()) {
  SetSize(120, 20);
  FFont->OnChanged = rtl::TNotifyEvent::Bind<&TPkHTMLText::FontChanged>(this);
}

TPkHTMLText::~TPkHTMLText() = default;

void TPkHTMLText::Changed() {
  // While updating, the resize waits for EndUpdate, but a repaint is still requested either way.
  if (IsUpdating())
    FPendingRecalc = true;
  else if (FAutoSize)
    RecalcSize();
  Repaint();
}

void TPkHTMLText::FontChanged(rtl::TObject*) { Changed(); }

void TPkHTMLText::SetText(const std::string& Value) {
  if (FText == Value) return;
  FText = Value;
  Changed();
}

void TPkHTMLText::SetFont(ui::TFont* Value) {
  // Copies the given font into the control's own font, which stays owned here; null or the
  // control's own font is ignored.
  if (Value && Value != FFont.get()) FFont->Assign(Value);
}

void TPkHTMLText::SetFontColor(rtl::TAlphaColor Value) {
  if (FFontColor == Value) return;
  FFontColor = Value;
  // Colour does not affect the text's extents, so no resize is needed.
  Repaint();
}

void TPkHTMLText::SetAutoWidth(bool Value) {
  if (FAutoWidth == Value) return;
  FAutoWidth = Value;
  Changed();
}

void TPkHTMLText::SetAutoSize(bool Value) {
  if (FAutoSize == Value) return;
  FAutoSize = Value;
  Changed();
}

void TPkHTMLText::SetWordWrap(bool Value) {
  if (FWordWrap == Value) return;
  FWordWrap = Value;
  Changed();
}

void TPkHTMLText::SetHorzTextAlign(ui::TTextAlign Value) {
  FHorzTextAlign = Value;
  Repaint();
}

void TPkHTMLText::SetVertTextAlign(ui::TTextAlign Value) {
  FVertTextAlign = Value;
  Repaint();
}

ui::TSizeF TPkHTMLText::TextSize() const {
  if (FText.empty()) return {0, 0};
  float wrap = -1;
  // Wraps only when WordWrap is on and AutoWidth off, at the width inside the padding and never
  // below 1. -1 means one unwrapped line.
  if (!FAutoWidth && FWordWrap) {
    const ui::TBounds* p = Padding();
    wrap = std::max(1.0f, Width() - p->Left() - p->Right());
  }
  return MeasureHTMLText(*FFont, FText, wrap);
}

void TPkHTMLText::RecalcSize() {
  FPendingRecalc = false;
  if (!FAutoSize) return;
  const ui::TSizeF sz = TextSize();
  const ui::TBounds* p = Padding();
  // Rounded up to whole units: a text 37.2 wide with 2 padding on each side gives a width of 42.
  const float w = std::ceil(sz.Width + p->Left() + p->Right());
  const float h = std::ceil(sz.Height + p->Top() + p->Bottom());
  // The alignment owns the sizes it stretches.
  bool ownWidth = FAutoWidth, ownHeight = true;
  // Width is owned only with AutoWidth. An alignment that stretches a dimension takes that
  // dimension away, so left or right alignment keeps the current height and Client keeps both.
  switch (Align()) {
    case TAlignLayout::Left:
    case TAlignLayout::Right:
    case TAlignLayout::MostLeft:
    case TAlignLayout::MostRight:
    case TAlignLayout::Vertical:
      ownHeight = false;
      break;
    case TAlignLayout::Top:
    case TAlignLayout::Bottom:
    case TAlignLayout::MostTop:
    case TAlignLayout::MostBottom:
    case TAlignLayout::Horizontal:
      ownWidth = false;
      break;
    case TAlignLayout::Client:
    case TAlignLayout::Contents:
      ownWidth = ownHeight = false;
      break;
    default:
      break;
  }
  SetSize(ownWidth ? w : Width(), ownHeight ? h : Height());
}

void TPkHTMLText::EndUpdate() {
  TPkControl::EndUpdate();
  // Only the outermost EndUpdate runs the deferred resize.
  if (!IsUpdating() && FPendingRecalc) RecalcSize();
}

void TPkHTMLText::DoPaintContent(TPkGraphics& G, const ui::TRectF& R) {
  if (FText.empty()) return;
  const ui::TRectF r = Padding()->PaddingRect(R);
  if (r.IsEmpty()) return;
  G.Font()->Assign(FFont.get());
  cairo_t* cr = G.Handle();
  cairo_save(cr);
  // Clips to the whole control rect, not the padded one, so text can reach into the padding but
  // not past the control. The save/restore keeps the clip from affecting later drawing.
  cairo_rectangle(cr, R.Left, R.Top, R.Width(), R.Height());
  cairo_clip(cr);
  // Wrapping uses the same condition as TextSize, so drawn and measured extents agree. A disabled
  // control draws at half opacity.
  G.DrawHTMLText(r, FText, FFontColor, FWordWrap && !FAutoWidth, FHorzTextAlign, FVertTextAlign,
                 AbsoluteEnabled() ? 1.0f : 0.5f);
  cairo_restore(cr);
}

RTL_REGISTER(TPkHTMLText, "pack.htmltext") {
  using H = TPkHTMLText;
  // Registers the properties under these names for the rtl's runtime type information.
  b.property("Text", &H::GetText, &H::SetText)
      .property("Font", &H::Font, &H::SetFont)
      .property("FontColor", &H::GetFontColor, &H::SetFontColor)
      .property("AutoWidth", &H::GetAutoWidth, &H::SetAutoWidth)
      .property("AutoSize", &H::GetAutoSize, &H::SetAutoSize)
      .property("WordWrap", &H::GetWordWrap, &H::SetWordWrap)
      .property("HorzTextAlign", &H::GetHorzTextAlign, &H::SetHorzTextAlign)
      .property("VertTextAlign", &H::GetVertTextAlign, &H::SetVertTextAlign);
}

}  // namespace pack
