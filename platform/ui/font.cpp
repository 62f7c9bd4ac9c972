/*
 * Registers TFont's three published properties and implements its setters, each firing OnChanged
 * only when the stored value really changes.
 */
#include "ui/font.h"

#include <cmath>

#include "rtl/rtti.h"
#include "rtl/rttibuilder.h"

namespace ui {

RTL_REGISTER(TFont, "ui.Graphics") {
  b.property("Family", &TFont::Family, &TFont::SetFamily)
      .property("Size", &TFont::Size, &TFont::SetSize)
      .property("Style", &TFont::Style, &TFont::SetStyle);
}

const char* TFont::DefaultFamily() { return "DejaVu Sans"; }

TFont::TFont() : FFamily(DefaultFamily()) {}

void TFont::SetFamily(const std::string& Value) {
  if (Value == FFamily) return;
  FFamily = Value;
  Changed();
}

void TFont::SetSize(float Value) {
  // Clamping happens before the equality test, so setting 0.5 on a font already at size 1 fires no
  // change.
  if (!(Value >= MinSize)) Value = MinSize;  // also NaN
  if (Value > MaxSize) Value = MaxSize;
  if (Value == FSize) return;
  FSize = Value;
  Changed();
}

void TFont::SetStyle(TFontStyles Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  Changed();
}

void TFont::Assign(rtl::TPersistent* Source) {
  if (auto* f = rtl::As<TFont>(Source)) {
    // Assigning an equal font returns early without firing OnChanged, and a source that is not a
    // TFont is passed to the inherited Assign.
    if (*f == *this) return;
    FFamily = f->FFamily;
    FSize = f->FSize;
    FStyle = f->FStyle;
    Changed();
    return;
  }
  inherited::Assign(Source);
}

void TFont::Changed() {
  if (OnChanged) OnChanged(this);
}

}  // namespace ui
