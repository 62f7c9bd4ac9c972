/*
 * Registers the layout containers for streaming and places a flow layout's visible children in
 * wrapping lines. Each TFlowLayout setter stores a changed value and calls Realign. DoRealign
 * works inside the padding rect: it fills one line while the next child's margin box plus the gap
 * still fits the width, then applies that line's justification. It stacks the lines downwards,
 * each separated by the vertical gap. Children keep their own width and height; only their
 * positions are set.
 */
#include "ui/layouts.h"

#include <algorithm>

#include "rtl/rtti.h"
#include "rtl/rttibuilder.h"

namespace ui {

RTL_REGISTER(TLayout, "ui.Layouts") {}

TLayout::TLayout(rtl::TComponent* AOwner) : TControl(AOwner) { SetHitTest(false); }

RTL_REGISTER(TFlowLayout, "ui.Layouts") {
  b.property("Justify", &TFlowLayout::Justify, &TFlowLayout::SetJustify)
      .property("JustifyLastLine", &TFlowLayout::JustifyLastLine, &TFlowLayout::SetJustifyLastLine)
      .property("FlowDirection", &TFlowLayout::FlowDirection, &TFlowLayout::SetFlowDirection)
      .property("HorizontalGap", &TFlowLayout::HorizontalGap, &TFlowLayout::SetHorizontalGap)
      .property("VerticalGap", &TFlowLayout::VerticalGap, &TFlowLayout::SetVerticalGap);
}

TFlowLayout::TFlowLayout(rtl::TComponent* AOwner) : TControl(AOwner) { SetHitTest(false); }

// Each setter ignores an equal value, so assigning the current value causes no realign.
void TFlowLayout::SetJustify(TFlowJustify Value) {
  if (Value == FJustify) return;
  FJustify = Value;
  Realign();
}
void TFlowLayout::SetJustifyLastLine(TFlowJustify Value) {
  if (Value == FJustifyLastLine) return;
  FJustifyLastLine = Value;
  Realign();
}
void TFlowLayout::SetFlowDirection(TFlowDirection Value) {
  if (Value == FFlowDirection) return;
  FFlowDirection = Value;
  Realign();
}
void TFlowLayout::SetHorizontalGap(float Value) {
  if (Value == FHorizontalGap) return;
  FHorizontalGap = Value;
  Realign();
}
void TFlowLayout::SetVerticalGap(float Value) {
  if (Value == FVerticalGap) return;
  FVerticalGap = Value;
  Realign();
}

// Example: width 100, gap 10, three children 40 wide with no margins. The first line holds two (40
// + 10 + 40 = 90); a third would need 140, so it wraps. The first line has 10 free: Center shifts
// it by 5, Right by 10, and Justify widens its one gap by 10.
void TFlowLayout::DoRealign() {
  const TRectF R = Padding()->PaddingRect(LocalRect());
  std::vector<TControl*> items;
  for (TControl* c : Controls())
    if (c->Visible()) items.push_back(c);
  auto extentW = [](TControl* c) {
    return c->Margins()->Left() + c->Width() + c->Margins()->Right();
  };
  auto extentH = [](TControl* c) {
    return c->Margins()->Top() + c->Height() + c->Margins()->Bottom();
  };

  float y = R.Top;
  size_t i = 0;
  while (i < items.size()) {
    // One line: at least one item, then as many as fit.
    size_t end = i + 1;
    // The first child of a line is taken without a width check, so a child wider than the area
    // gets a line of its own and overflows the far edge.
    float lineW = extentW(items[i]);
    while (end < items.size() && lineW + FHorizontalGap + extentW(items[end]) <= R.Width()) {
      lineW += FHorizontalGap + extentW(items[end]);
      ++end;
    }
    float lineH = 0;
    for (size_t k = i; k < end; ++k) lineH = std::max(lineH, extentH(items[k]));
    const bool last = end == items.size();
    // Only the final line uses JustifyLastLine, so a layout whose children fit on one line uses it
    // for that line.
    const TFlowJustify j = last ? FJustifyLastLine : FJustify;
    const float free = std::max(0.0f, R.Width() - lineW);
    const size_t n = end - i;
    float offset = 0, extraGap = 0;
    switch (j) {
      case TFlowJustify::Left:
        break;
      case TFlowJustify::Right:
        offset = free;
        break;
      case TFlowJustify::Center:
        offset = free / 2;
        break;
      case TFlowJustify::Justify:
        // A justified line with one child has no gap to widen and stays at the start edge.
        if (n > 1) extraGap = free / static_cast<float>(n - 1);
        break;
    }
    float x = offset;
    for (size_t k = i; k < end; ++k) {
      TControl* c = items[k];
      const float w = extentW(c);
      const float left =
          FFlowDirection == TFlowDirection::LeftToRight ? R.Left + x : R.Right - x - w;
      // The child's margins are added to its margin-box position; its width and height are passed
      // back unchanged.
      c->SetBounds(left + c->Margins()->Left(), y + c->Margins()->Top(), c->Width(), c->Height());
      x += w + FHorizontalGap + extraGap;
    }
    // Nothing stops at the bottom of the padding rect; lines beyond it are still placed.
    y += lineH + FVerticalGap;
    i = end;
  }
}

}  // namespace ui
