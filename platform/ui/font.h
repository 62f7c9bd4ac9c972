// TFont: family, size and style of text.
#pragma once

#include <string>

#include "rtl/event.h"
#include "rtl/object.h"
#include "rtl/typeinfo.h"

namespace ui {

enum TFontStyle : uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };
RTL_ENUM(TFontStyle, "System.UITypes", fsBold, fsItalic, fsUnderline, fsStrikeOut)
using TFontStyles = rtl::TSet<TFontStyle>;

class TFont : public rtl::TPersistent {
  RTL_CLASS(TFont, rtl::TPersistent)
  static constexpr float MinSize = 1.0f;
  static constexpr float MaxSize = 1000.0f;
  static constexpr float DefaultSize = 12.0f;
  static const char* DefaultFamily();

  TFont();

  const std::string& Family() const { return FFamily; }
  void SetFamily(const std::string& Value);
  // Sizes are in logical pixels; values below MinSize (or not a number) become
  // MinSize, values above MaxSize become MaxSize.
  float Size() const { return FSize; }
  void SetSize(float Value);
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles Value);

  bool operator==(const TFont& o) const {
    return FFamily == o.FFamily && FSize == o.FSize && FStyle == o.FStyle;
  }

  void Assign(rtl::TPersistent* Source) override;

  // Fired after any change.
  rtl::TNotifyEvent OnChanged;

 private:
  void Changed();
  std::string FFamily;
  float FSize = DefaultSize;
  TFontStyles FStyle;
};

}  // namespace ui

RTL_TYPE_NAME(ui::TFontStyles, "System.UITypes", "TFontStyles")
