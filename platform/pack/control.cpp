/*
 * TPkGraphics adds rounded-shape fills and strokes to the canvas, plus HTML captions rendered
 * through Pango markup. TPkControl::Paint wraps the canvas in a TPkGraphics and copies its font
 * and colours into it. It then lets OnBeforeDraw take over or skip the default drawing; otherwise
 * DoPaint fills, strokes and calls DoPaintContent. The control owns its fill and stroke objects,
 * and their OnChange events lead to Repaint.
 */
#include "pack/control.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

#include "pack/htmlmarkup.h"
#include "rtl/rtti.h"
#include "ui/cairo.h"
#include "rtl/rttibuilder.h"

namespace pack {

using ui::TRectF;
using ui::TSizeF;

namespace {

// Pango units per font-size unit: markup sizes are in points, our font sizes
// in user units, which the layout's resolution relates.
double MarkupSizeScale(const ui::TPangoLayout& layout) {
  // A non-positive resolution falls back to 96. At 96 dpi the scale is 1024 · 72 / 96 = 768 Pango
  // units per font-size unit.
  double dpi = pango_cairo_context_get_resolution(pango_layout_get_context(layout.handle()));
  if (dpi <= 0) dpi = 96;
  return PANGO_SCALE * 72.0 / dpi;
}

void SetHtml(ui::TPangoLayout& layout, const ui::TFont& font, const std::string& html) {
  layout.SetFont(font);
  THtmlDocument doc = ParseHtmlText(html, font.Size());
  // If Pango rejects the generated markup, the plain text is shown instead, so the caption is
  // never lost.
  if (!layout.SetMarkup(doc.PangoMarkup(MarkupSizeScale(layout)))) layout.SetText(doc.PlainText());
}

// Laid-out HTML texts by font, text, width and alignment. Captions are painted
// again and again unchanged; parsing the markup and shaping the text once is
// what makes a paint of many buttons cheap. Starts afresh past its bound.
class THtmlLayoutCache {
 public:
  ui::TPangoLayout& Get(cairo_t* cr, const ui::TFont& Font, const std::string& Html, float Width,
                        PangoAlignment Align) {
    // The key is rebuilt in a reused member string. A NUL ends the family name, fixed-size raw
    // bytes follow for the size, style bits, width and alignment, and the HTML comes last.
    fKey.clear();
    fKey.append(Font.Family());
    fKey.push_back('\0');
    const float size = Font.Size();
    const uint64_t style = Font.Style().Bits();
    const int align = static_cast<int>(Align);
    fKey.append(reinterpret_cast<const char*>(&size), sizeof size);
    fKey.append(reinterpret_cast<const char*>(&style), sizeof style);
    fKey.append(reinterpret_cast<const char*>(&Width), sizeof Width);
    fKey.append(reinterpret_cast<const char*>(&align), sizeof align);
    fKey.append(Html);
    if (auto it = fLayouts.find(fKey); it != fLayouts.end()) {
      // A cached layout was created for an earlier cairo context, so it is rebound to the current
      // one before use.
      it->second.Rebind(cr);
      return it->second;
    }
    // At 1024 entries the whole map is cleared instead of evicting single entries.
    if (fLayouts.size() >= kMaxEntries) fLayouts.clear();
    ui::TPangoLayout layout(cr);
    SetHtml(layout, Font, Html);
    // A negative width means no wrapping. Alignment is set only when wrapping, because Pango
    // aligns lines within the layout width.
    if (Width >= 0) {
      layout.SetWidth(Width, true);
      layout.SetAlignment(Align);
    } else {
      layout.SetWidth(-1);
    }
    // The returned reference stays valid until a later Get clears the map, so callers must finish
    // with it before calling Get again.
    return fLayouts.emplace(fKey, std::move(layout)).first->second;
  }

 private:
  static constexpr size_t kMaxEntries = 1024;
  std::string fKey;
  std::unordered_map<std::string, ui::TPangoLayout> fLayouts;
};

}  // namespace

// --- TPkGraphics -------------------------------------------------------------

TPkGraphics::TPkGraphics(cairo_t* cr, float Scale) : ui::TCanvas(cr, Scale) {}

float TPkGraphics::CalculateTextWidth(const std::string& S) { return TextWidth(S); }
float TPkGraphics::CalculateTextHeight(const std::string& S) { return TextHeight(S); }

// Unlike DrawHTMLText, measuring is not cached; it builds a fresh layout on the graphics' own
// context.
TSizeF TPkGraphics::CalculateHTMLTextSize(const std::string& Html, float MaxWidth) {
  ui::TPangoLayout layout(Handle());
  SetHtml(layout, *Font(), Html);
  layout.SetWidth(MaxWidth, true);
  return layout.Size();
}

TSizeF MeasureHTMLText(const ui::TFont& Font, const std::string& Html, float MaxWidth) {
  // Uses the shared measuring context, so measuring needs no canvas.
  ui::TPangoLayout layout(ui::MeasureContext());
  SetHtml(layout, Font, Html);
  layout.SetWidth(MaxWidth, true);
  return layout.Size();
}

void TPkGraphics::DrawHTMLText(const TRectF& R, const std::string& Html, rtl::TAlphaColor Color,
                               bool WordWrap, ui::TTextAlign HAlign, ui::TTextAlign VAlign,
                               float Opacity) {
  if (Html.empty()) return;
  cairo_t* cr = Handle();
  // One cache per thread, so no locking is needed.
  thread_local THtmlLayoutCache cache;
  // Wrapped text is aligned by Pango within the width. Unwrapped text is always laid out
  // left-aligned and positioned by shifting x below.
  const PangoAlignment align = !WordWrap                            ? PANGO_ALIGN_LEFT
                               : HAlign == ui::TTextAlign::Center   ? PANGO_ALIGN_CENTER
                               : HAlign == ui::TTextAlign::Trailing ? PANGO_ALIGN_RIGHT
                                                                    : PANGO_ALIGN_LEFT;
  ui::TPangoLayout& layout =
      cache.Get(cr, *Font(), Html, WordWrap ? std::max(1.0f, R.Width()) : -1.0f, align);
  TSizeF sz = layout.Size();
  float x = R.Left, y = R.Top;
  if (!WordWrap) {
    // For example, a 60-wide text in a 100-wide rectangle starts 20 in from the left.
    if (HAlign == ui::TTextAlign::Center) x += (R.Width() - sz.Width) / 2;
    if (HAlign == ui::TTextAlign::Trailing) x += R.Width() - sz.Width;
  }
  if (VAlign == ui::TTextAlign::Center) y += (R.Height() - sz.Height) / 2;
  if (VAlign == ui::TTextAlign::Trailing) y += R.Height() - sz.Height;
  cairo_save(cr);
  ui::SetSourceColor(cr, Color, Opacity);
  layout.Show(x, y);
  cairo_restore(cr);
}

void TPkGraphics::ShapePath(const TRectF& R, float Rounding, TPkCorners Corners) {
  cairo_t* cr = Handle();
  double x = R.Left, y = R.Top, w = R.Width(), h = R.Height();
  // The radius is clamped to half the shorter side; a 40 × 10 rectangle with Rounding 8 gets
  // radius 5. Zero or negative rounding draws a plain rectangle.
  double r = std::clamp<double>(Rounding, 0.0, std::min(w, h) / 2);
  if (!(r > 0)) {
    cairo_rectangle(cr, x, y, w, h);
    return;
  }
  auto rad = [&](TPkCorner c) { return Corners.Contains(c) ? r : 0.0; };
  const double tl = rad(crTopLeft), tr = rad(crTopRight), br = rad(crBottomRight),
               bl = rad(crBottomLeft);
  // The outline runs clockwise from the top-right corner. A new sub-path keeps the first arc from
  // joining the current point, and each square corner becomes a straight line.
  cairo_new_sub_path(cr);
  if (tr > 0)
    cairo_arc(cr, x + w - tr, y + tr, tr, -M_PI / 2, 0);
  else
    cairo_move_to(cr, x + w, y);
  if (br > 0)
    cairo_arc(cr, x + w - br, y + h - br, br, 0, M_PI / 2);
  else
    cairo_line_to(cr, x + w, y + h);
  if (bl > 0)
    cairo_arc(cr, x + bl, y + h - bl, bl, M_PI / 2, M_PI);
  else
    cairo_line_to(cr, x, y + h);
  if (tl > 0)
    cairo_arc(cr, x + tl, y + tl, tl, M_PI, 3 * M_PI / 2);
  else
    cairo_line_to(cr, x, y);
  cairo_close_path(cr);
}

void TPkGraphics::FillShape(const TRectF& R, float Rounding, TPkCorners Corners,
                            const TPkGraphicsFill& Fill, float Opacity) {
  // A fill of kind gfkNone, or an empty rectangle, paints nothing. Every kind other than gradient,
  // gfkTexture included, fills with the solid colour.
  if (Fill.GetKind() == gfkNone || R.IsEmpty()) return;
  cairo_t* cr = Handle();
  cairo_save(cr);
  ShapePath(R, Rounding, Corners);
  const uint32_t c = Fill.GetColor();
  if (Fill.GetKind() == gfkGradient) {
    // The gradient runs from the colour tinted halfway to white at the top to the colour itself at
    // the bottom. For example, a green channel of 0 starts at 0.5.
    const double a = (c >> 24) / 255.0 * Opacity, r = ((c >> 16) & 0xFF) / 255.0,
                 g = ((c >> 8) & 0xFF) / 255.0, b = (c & 0xFF) / 255.0;
    auto tint = [](double v) { return v + (1 - v) * 0.5; };
    cairo_pattern_t* p = cairo_pattern_create_linear(0, R.Top, 0, R.Bottom);
    cairo_pattern_add_color_stop_rgba(p, 0, tint(r), tint(g), tint(b), a);
    cairo_pattern_add_color_stop_rgba(p, 1, r, g, b, a);
    cairo_set_source(cr, p);
    // The pattern can be released here because the context keeps its own reference while it is the
    // source.
    cairo_pattern_destroy(p);
  } else {
    ui::SetSourceColor(cr, c, Opacity);
  }
  cairo_fill(cr);
  cairo_restore(cr);
}

void TPkGraphics::StrokeShape(const TRectF& R, float Rounding, TPkCorners Corners,
                              const TPkGraphicsStroke& Stroke, float Opacity) {
  const float w = Stroke.GetWidth();
  if (Stroke.GetKind() == gskNone || !(w > 0) || R.IsEmpty()) return;
  cairo_t* cr = Handle();
  cairo_save(cr);
  const float half = w / 2;
  // The path is inset by half the width so the stroke lies inside R. For example, width 2 on 0..20
  // strokes along 1..19, and the rounding shrinks by 1 to stay concentric.
  TRectF inner(R.Left + half, R.Top + half, R.Right - half, R.Bottom - half);
  // Keeps the inset rectangle from inverting when the stroke is wider than R.
  if (inner.Right < inner.Left) inner.Right = inner.Left;
  if (inner.Bottom < inner.Top) inner.Bottom = inner.Top;
  ShapePath(inner, std::max(0.0f, Rounding - half), Corners);
  cairo_set_line_width(cr, w);
  // The dash unit is at least 1, so thin strokes still show gaps; width 2 with gskDash gives {6,
  // 2}. Solid and other kinds keep no dash, and save/restore keeps the dash from leaking out of
  // this call.
  const double u = std::max(1.0f, w);
  switch (Stroke.GetKind()) {
    case gskDash: {
      const double d[] = {3 * u, u};
      cairo_set_dash(cr, d, 2, 0);
      break;
    }
    case gskDot: {
      const double d[] = {u, u};
      cairo_set_dash(cr, d, 2, 0);
      break;
    }
    case gskDashDot: {
      const double d[] = {3 * u, u, u, u};
      cairo_set_dash(cr, d, 4, 0);
      break;
    }
    case gskDashDotDot: {
      const double d[] = {3 * u, u, u, u, u, u};
      cairo_set_dash(cr, d, 6, 0);
      break;
    }
    default:
      break;
  }
  ui::SetSourceColor(cr, Stroke.GetColor(), Opacity);
  cairo_stroke(cr);
  cairo_restore(cr);
}

// --- TPkControl --------------------------------------------------------------

TPkControl::TPkControl(rtl::TComponent* AOwner)
    : ui::TControl(AOwner),
      FFill(std::make_unique<TPkGraphicsFill>(gfkNone, 0xFFFFFFFFu)),
      FStroke(std::make_unique<TPkGraphicsStroke>(gskNone, 0xFF808080u)) {
  // One handler serves both parts: a change to either one repaints the control.
  auto h = rtl::TNotifyEvent::Bind<&TPkControl::PartChanged>(this);
  FFill->OnChange = h;
  FStroke->OnChange = h;
}

TPkControl::~TPkControl() = default;

void TPkControl::PartChanged(rtl::TObject*) { Repaint(); }

// The value is copied into the owned object and its pointer is never adopted. nullptr is ignored.
void TPkControl::SetFill(TPkGraphicsFill* Value) {
  if (Value && Value != FFill.get()) FFill->Assign(Value);
}
void TPkControl::SetStroke(TPkGraphicsStroke* Value) {
  if (Value && Value != FStroke.get()) FStroke->Assign(Value);
}
void TPkControl::SetRounding(float Value) {
  if (FRounding == Value) return;
  FRounding = Value;
  Repaint();
}

void TPkControl::Paint(ui::TCanvas& Canvas) {
  TPkGraphics g(Canvas.Handle(), Canvas.Scale());
  // The graphics starts with the canvas's font and colours, so handlers and DoPaint see the same
  // defaults.
  g.Font()->Assign(Canvas.Font());
  g.FillColor = Canvas.FillColor;
  g.StrokeColor = Canvas.StrokeColor;
  bool defaultDraw = true;
  // A handler can draw through g and clear defaultDraw to skip the default painting.
  if (OnBeforeDraw) OnBeforeDraw(this, &g, LocalRect(), defaultDraw);
  if (!defaultDraw) return;
  // Save and restore keep DoPaint's changes to the cairo state from reaching the caller's canvas.
  cairo_save(g.Handle());
  DoPaint(g, LocalRect());
  cairo_restore(g.Handle());
}

void TPkControl::DoPaint(TPkGraphics& G, const TRectF& R) {
  // A plain control always rounds all four corners.
  G.FillShape(R, FRounding, AllCorners, *FFill);
  G.StrokeShape(R, FRounding, AllCorners, *FStroke);
  DoPaintContent(G, R);
}

RTL_REGISTER(TPkControl, "pack.control") {
  b.property("Fill", &TPkControl::Fill, &TPkControl::SetFill)
      .property("Stroke", &TPkControl::Stroke, &TPkControl::SetStroke)
      .property("Rounding", &TPkControl::Rounding, &TPkControl::SetRounding);
}

}  // namespace pack
