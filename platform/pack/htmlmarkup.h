// The HTML subset of TPkHTMLText: <b>, <i>, <u>, <s> (and <strong>, <em>,
// <strike>, <del>, <sub>, <sup>), <font color=... size=... face=...>, <br>
// and character entities. Parsed into runs of styled text and rendered as
// Pango markup. Parsing never fails: anything that is not well-formed
// markup of the subset is kept as literal text, and the markup produced is
// always valid for Pango (invalid UTF-8 becomes U+FFFD, control characters
// other than tab and line breaks are dropped).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/types.h"

namespace pack {

struct THtmlStyle {
  bool Bold = false;
  bool Italic = false;
  bool Underline = false;
  bool Strike = false;
  // 0 normal, 1 subscript, 2 superscript
  uint8_t Script = 0;
  std::optional<rtl::TAlphaColor> Color;
  // Font size in the units of the control's font; 0 keeps the control's size.
  double Size = 0;
  std::string Face;
  bool operator==(const THtmlStyle&) const = default;
};

struct THtmlRun {
  std::string Text;  // UTF-8; "\n" for <br>
  THtmlStyle Style;
};

struct THtmlDocument {
  std::vector<THtmlRun> Runs;
  // The text without markup.
  std::string PlainText() const;
  // Pango markup; a font size s becomes s * sizeScale Pango units (1024 per
  // point, so 1024 when sizes are points).
  std::string PangoMarkup(double sizeScale = 1024.0) const;
};

// baseSize resolves relative sizes such as size="+2"; 0 means 12.
THtmlDocument ParseHtmlText(std::string_view html, double baseSize = 0);

// The colour of an HTML colour value: "#RGB", "#RRGGBB", "#AARRGGBB" (also
// without "#") or one of the common colour names, compared without regard
// to ASCII case. Colours without alpha are opaque.
std::optional<rtl::TAlphaColor> ParseHtmlColor(std::string_view s);

}  // namespace pack
