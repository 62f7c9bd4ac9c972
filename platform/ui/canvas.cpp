/*
 * TCanvas draws shapes, text and images through a borrowed cairo context. It keeps its own font,
 * fill and stroke colours and line width beside cairo's state, so SaveState and RestoreState move
 * both together. Shapes build a path, then fill it with FillColor or stroke it with StrokeColor.
 * Text is drawn through a fresh TPangoLayout on the painting context. Measuring goes instead
 * through the free MeasureText, which lays text out on the shared measuring context and remembers
 * results per thread. EllipsizeText builds on MeasureText with a binary search over character
 * boundaries.
 */
#include "ui/canvas.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "ui/cairo.h"

namespace ui {

TCanvas::TCanvas(cairo_t* cr, float Scale)
    : FCr(cr), FScale(Scale), FFont(std::make_unique<TFont>()) {}

TCanvas::~TCanvas() = default;

void TCanvas::SaveState() {
  // Each SaveState pushes one cairo save and one TState, and RestoreState pops both, so the two
  // stacks stay the same depth.
  cairo_save(FCr);
  FStates.push_back(
      {FFont->Family(), FFont->Size(), FFont->Style(), FillColor, StrokeColor, StrokeThickness});
}

void TCanvas::RestoreState() {
  // A restore without a matching save is ignored as a whole, including cairo_restore, which keeps
  // cairo's save stack balanced with FStates.
  if (FStates.empty()) return;
  const TState s = FStates.back();
  FStates.pop_back();
  cairo_restore(FCr);
  FFont->SetFamily(s.family);
  FFont->SetSize(s.size);
  FFont->SetStyle(s.style);
  FillColor = s.fill;
  StrokeColor = s.stroke;
  StrokeThickness = s.thickness;
}

void TCanvas::Translate(float DX, float DY) { cairo_translate(FCr, DX, DY); }

void TCanvas::IntersectClipRect(const TRectF& R) {
  cairo_rectangle(FCr, R.Left, R.Top, R.Width(), R.Height());
  cairo_clip(FCr);
}

void TCanvas::Clear(rtl::TAlphaColor Color) {
  cairo_save(FCr);
  // The SOURCE operator replaces pixels instead of blending, so a transparent colour really
  // clears. The current clip still limits the paint. Save and restore keep the operator and source
  // from leaking to later drawing.
  cairo_set_operator(FCr, CAIRO_OPERATOR_SOURCE);
  SetSourceColor(FCr, Color);
  cairo_paint(FCr);
  cairo_restore(FCr);
}

void TCanvas::RectPath(const TRectF& R, float XRadius, float YRadius) {
  const double w = R.Width(), h = R.Height();
  // Radii are clamped to between 0 and half the side: a 40 x 20 rectangle with radius 15 gets rx
  // 15 and ry 10. If either radius ends up 0, a plain rectangle is used.
  double rx = std::min<double>(std::max(0.0f, XRadius), w / 2),
         ry = std::min<double>(std::max(0.0f, YRadius), h / 2);
  cairo_new_path(FCr);
  if (rx <= 0 || ry <= 0) {
    cairo_rectangle(FCr, R.Left, R.Top, w, h);
    return;
  }
  const double x = R.Left, y = R.Top;
  cairo_save(FCr);
  cairo_move_to(FCr, x + rx, y);
  cairo_line_to(FCr, x + w - rx, y);
  // Each corner is a cubic curve whose control points sit 0.45 of the radius back from the corner,
  // which approximates a quarter ellipse.
  cairo_curve_to(FCr, x + w - rx * 0.45, y, x + w, y + ry * 0.45, x + w, y + ry);
  cairo_line_to(FCr, x + w, y + h - ry);
  cairo_curve_to(FCr, x + w, y + h - ry * 0.45, x + w - rx * 0.45, y + h, x + w - rx, y + h);
  cairo_line_to(FCr, x + rx, y + h);
  cairo_curve_to(FCr, x + rx * 0.45, y + h, x, y + h - ry * 0.45, x, y + h - ry);
  cairo_line_to(FCr, x, y + ry);
  cairo_curve_to(FCr, x, y + ry * 0.45, x + rx * 0.45, y, x + rx, y);
  cairo_close_path(FCr);
  cairo_restore(FCr);
}

void TCanvas::FillRect(const TRectF& R, float XRadius, float YRadius, float Opacity) {
  // An empty rectangle draws nothing. DrawRect, by contrast, skips only when the stroke thickness
  // is not positive.
  if (R.IsEmpty()) return;
  RectPath(R, XRadius, YRadius);
  SetSourceColor(FCr, FillColor, Opacity);
  cairo_fill(FCr);
}

void TCanvas::DrawRect(const TRectF& R, float XRadius, float YRadius, float Opacity) {
  if (StrokeThickness <= 0) return;
  RectPath(R, XRadius, YRadius);
  SetSourceColor(FCr, StrokeColor, Opacity);
  cairo_set_line_width(FCr, StrokeThickness);
  cairo_stroke(FCr);
}

static void EllipsePath(cairo_t* cr, const TRectF& R) {
  // A unit circle is traced under a translation to the centre and a scale by the half-sizes, which
  // yields the ellipse. The 0.01 floor keeps the scale from being zero, which would make cairo's
  // matrix non-invertible. The matrix is restored before stroking, so the line width is not scaled
  // with the shape.
  cairo_new_path(cr);
  cairo_save(cr);
  cairo_translate(cr, (R.Left + R.Right) / 2.0, (R.Top + R.Bottom) / 2.0);
  cairo_scale(cr, std::max(R.Width(), 0.01f) / 2.0, std::max(R.Height(), 0.01f) / 2.0);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr);
}

void TCanvas::FillEllipse(const TRectF& R, float Opacity) {
  if (R.IsEmpty()) return;
  EllipsePath(FCr, R);
  SetSourceColor(FCr, FillColor, Opacity);
  cairo_fill(FCr);
}

void TCanvas::DrawEllipse(const TRectF& R, float Opacity) {
  if (R.IsEmpty() || StrokeThickness <= 0) return;
  EllipsePath(FCr, R);
  SetSourceColor(FCr, StrokeColor, Opacity);
  cairo_set_line_width(FCr, StrokeThickness);
  cairo_stroke(FCr);
}

void TCanvas::DrawLine(TPointF A, TPointF B, float Opacity) {
  cairo_new_path(FCr);
  cairo_move_to(FCr, A.X, A.Y);
  cairo_line_to(FCr, B.X, B.Y);
  SetSourceColor(FCr, StrokeColor, Opacity);
  cairo_set_line_width(FCr, StrokeThickness);
  cairo_stroke(FCr);
}

void TCanvas::FillText(const TRectF& R, const std::string& Text, bool WordWrap, float Opacity,
                       TTextAlign HAlign, TTextAlign VAlign) {
  // The layout is made on the painting context with hinting off, so its line breaks agree with
  // MeasureText. The width limit wraps the text, or ellipsizes it when WordWrap is false.
  if (Text.empty()) return;
  TPangoLayout layout(FCr);
  layout.SetFont(*FFont);
  layout.SetText(Text);
  layout.SetWidth(R.Width(), WordWrap);
  layout.SetAlignment(HAlign == TTextAlign::Center     ? PANGO_ALIGN_CENTER
                      : HAlign == TTextAlign::Trailing ? PANGO_ALIGN_RIGHT
                                                       : PANGO_ALIGN_LEFT);
  const TSizeF sz = layout.Size();
  float y = R.Top;
  // Vertical placement uses the measured height: for R from 10 to 50 and a text 16 high, Center
  // gives y = 10 + (40-16)/2 = 22 and Trailing gives 34. Text taller than R starts above R.Top and
  // is clipped below.
  if (VAlign == TTextAlign::Center) y = R.Top + (R.Height() - sz.Height) / 2;
  if (VAlign == TTextAlign::Trailing) y = R.Bottom - sz.Height;
  cairo_save(FCr);
  cairo_rectangle(FCr, R.Left, R.Top, R.Width(), R.Height());
  cairo_clip(FCr);
  SetSourceColor(FCr, FillColor, Opacity);
  layout.Show(R.Left, y);
  cairo_restore(FCr);
}

float TCanvas::TextWidth(const std::string& Text) { return MeasureText(Text).Width; }
float TCanvas::TextHeight(const std::string& Text) { return MeasureText(Text).Height; }

// Delegates to the free MeasureText with the canvas font, so the painting context's scale never
// affects the result.
TSizeF TCanvas::MeasureText(const std::string& Text, float MaxWidth) {
  return ui::MeasureText(*FFont, Text, MaxWidth);
}

void TCanvas::DrawImage(cairo_surface_t* Image, const TRectF& Src, const TRectF& Dest,
                        float Opacity) {
  // Src (10,10)-(30,30) drawn into Dest (0,0)-(40,40) gives a scale of 2 and a source offset of
  // (-10,-10), so source pixel 10 lands at 0 and pixel 30 at 40. The clip keeps neighbouring image
  // pixels outside Dest. The GOOD filter smooths scaled sampling.
  if (!Image || Src.IsEmpty() || Dest.IsEmpty()) return;
  cairo_save(FCr);
  cairo_rectangle(FCr, Dest.Left, Dest.Top, Dest.Width(), Dest.Height());
  cairo_clip(FCr);
  cairo_translate(FCr, Dest.Left, Dest.Top);
  cairo_scale(FCr, Dest.Width() / Src.Width(), Dest.Height() / Src.Height());
  cairo_set_source_surface(FCr, Image, -Src.Left, -Src.Top);
  cairo_pattern_set_filter(cairo_get_source(FCr), CAIRO_FILTER_GOOD);
  cairo_paint_with_alpha(FCr, Opacity);
  cairo_restore(FCr);
}

namespace {

TSizeF LayoutText(const TFont& Font, const std::string& Text, float MaxWidth) {
  TPangoLayout layout(MeasureContext());
  layout.SetFont(Font);
  // Empty text is measured as one space, so it keeps a line's height while reporting zero width.
  if (Text.empty()) {
    layout.SetText(" ");
    return {0, layout.Size().Height};
  }
  layout.SetText(Text);
  layout.SetWidth(MaxWidth, true);
  return layout.Size();
}

// Text extents depend only on the font, the text and the width limit, and the
// same few are asked for again on every paint (a caption fitted to its button
// is measured at each candidate size): they are laid out once per thread and
// remembered. The cache starts afresh when it grows past its bound.
class TMeasureCache {
 public:
  TSizeF Get(const TFont& Font, const std::string& Text, float MaxWidth) {
    // The key is the family, a NUL separator, the raw bytes of size, style bits and width, then
    // the text. The separator marks where the variable-length family ends. fKey is a reused
    // member, so building a key usually allocates nothing new.
    fKey.clear();
    fKey.append(Font.Family());
    fKey.push_back('\0');
    const float size = Font.Size();
    const uint64_t style = Font.Style().Bits();
    fKey.append(reinterpret_cast<const char*>(&size), sizeof size);
    fKey.append(reinterpret_cast<const char*>(&style), sizeof style);
    fKey.append(reinterpret_cast<const char*>(&MaxWidth), sizeof MaxWidth);
    fKey.append(Text);
    if (auto it = fSizes.find(fKey); it != fSizes.end()) return it->second;
    const TSizeF r = LayoutText(Font, Text, MaxWidth);
    // At 4096 entries the whole map is dropped before the new entry is added.
    if (fSizes.size() >= kMaxEntries) fSizes.clear();
    fSizes.emplace(fKey, r);
    return r;
  }

 private:
  static constexpr size_t kMaxEntries = 4096;
  std::string fKey;
  std::unordered_map<std::string, TSizeF> fSizes;
};

}  // namespace

// Measured on a context of its own, so that the widths do not depend on the
// painting context's scale.
TSizeF MeasureText(const TFont& Font, const std::string& Text, float MaxWidth) {
  // Texts longer than this are rare and not worth keeping.
  constexpr size_t kMaxCachedText = 256;
  // Texts over 256 bytes are laid out every time. The cache is thread_local, so each thread fills
  // its own map without locking.
  if (Text.size() > kMaxCachedText) return LayoutText(Font, Text, MaxWidth);
  thread_local TMeasureCache cache;
  return cache.Get(Font, Text, MaxWidth);
}

std::string EllipsizeText(const TFont& Font, const std::string& Text, float MaxWidth) {
  // The first test measures the whole text on one line with no width limit.
  if (MeasureText(Font, Text).Width <= MaxWidth) return Text;
  static const std::string kEllipsis = "\u2026";
  // Character starts, then the longest start that fits, found by halving.
  std::vector<size_t> cuts;
  // cuts holds the byte offset of each UTF-8 character start after the first, that is, each byte
  // not of the form 10xxxxxx. A cut therefore never splits a character.
  for (size_t i = 1; i < Text.size(); ++i)
    if ((static_cast<unsigned char>(Text[i]) & 0xC0) != 0x80) cuts.push_back(i);
  size_t lo = 0, hi = cuts.size();  // cuts[0 .. lo) fit
  // The search assumes a longer start is never narrower. For "abcd", cuts is {1,2,3}: it tries
  // "ab…" first, then "abc…" if that fits, and keeps the longest that fits.
  while (lo < hi) {
    const size_t mid = (lo + hi + 1) / 2;
    if (MeasureText(Font, Text.substr(0, cuts[mid - 1]) + kEllipsis).Width <= MaxWidth)
      lo = mid;
    else
      hi = mid - 1;
  }
  // When even one character does not fit beside it, "…" is returned alone, even if it is wider
  // than MaxWidth.
  return lo == 0 ? kEllipsis : Text.substr(0, cuts[lo - 1]) + kEllipsis;
}

}  // namespace ui
