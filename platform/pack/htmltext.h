// TPkHTMLText: a control showing HTML text (the subset of htmlmarkup.h).
// With AutoSize on it sizes itself to its text after RecalcSize (and after a
// change of text, font, AutoSize or AutoWidth outside BeginUpdate/EndUpdate):
// with AutoWidth too its width follows the text on one line, otherwise its
// height follows the text wrapped at its width. A size that the alignment
// decides (the height of a left-aligned control, say) is left to it.
#pragma once

#include <memory>
#include <string>

#include "pack/control.h"
#include "ui/font.h"

namespace pack {

class TPkHTMLText : public TPkControl {
  RTL_CLASS(TPkHTMLText, TPkControl)
  explicit TPkHTMLText(rtl::TComponent* AOwner = nullptr);
  ~TPkHTMLText() override;

  const std::string& GetText() const { return FText; }
  void SetText(const std::string& Value);
  ui::TFont* Font() const { return FFont.get(); }
  void SetFont(ui::TFont* Value);
  // The colour of text without a <font color>.
  rtl::TAlphaColor GetFontColor() const { return FFontColor; }
  void SetFontColor(rtl::TAlphaColor Value);
  bool GetAutoWidth() const { return FAutoWidth; }
  void SetAutoWidth(bool Value);
  bool GetAutoSize() const { return FAutoSize; }
  void SetAutoSize(bool Value);
  bool GetWordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  ui::TTextAlign GetHorzTextAlign() const { return FHorzTextAlign; }
  void SetHorzTextAlign(ui::TTextAlign Value);
  ui::TTextAlign GetVertTextAlign() const { return FVertTextAlign; }
  void SetVertTextAlign(ui::TTextAlign Value);

  // The text's extents in the control's font (without padding).
  ui::TSizeF TextSize() const;
  void RecalcSize();

  void EndUpdate() override;

 protected:
  void DoPaintContent(TPkGraphics& G, const ui::TRectF& R) override;

 private:
  void Changed();
  void FontChanged(rtl::TObject* Sender);
  std::string FText;
  std::unique_ptr<ui::TFont> FFont;
  rtl::TAlphaColor FFontColor = 0xFF000000u;
  bool FAutoWidth = false;
  bool FAutoSize = false;
  bool FWordWrap = true;
  ui::TTextAlign FHorzTextAlign = ui::TTextAlign::Leading;
  ui::TTextAlign FVertTextAlign = ui::TTextAlign::Center;
  bool FPendingRecalc = false;
};

}  // namespace pack
