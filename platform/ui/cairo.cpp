/*
 * Wraps cairo image surfaces, drawing contexts, Pango font descriptions and Pango layouts in
 * owning handles, and turns a failed cairo status into an rtl exception. A TPangoLayout is created
 * on a cairo context with metric hinting turned off. It is then given a font from a TFont, text or
 * markup, and a width, and is either measured with Size or drawn with Show. Pixel and WritePng
 * flush the surface first, so drawing still pending reaches the memory they read. MeasureContext
 * supplies one shared 1 x 1 context on which layouts can be measured with nothing to paint.
 */
#include "ui/cairo.h"

#include <cmath>

#include "rtl/exceptions.h"
#include "rtl/files.h"
#include "ui/font.h"

namespace ui {

TCairoSurface TCairoSurface::CreateImage(int Width, int Height) {
  // Sizes below 1 are clamped, so a 0 x 5 request yields a 1 x 5 image rather than reaching cairo.
  if (Width < 1) Width = 1;
  if (Height < 1) Height = 1;
  // cairo reports failure through an error surface rather than a null pointer, so the status is
  // checked and that surface released before throwing.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Width, Height);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    throw rtl::EInvalidOperation("Cannot create an image of " + std::to_string(Width) + " x " +
                                 std::to_string(Height) + " pixels");
  }
  return TCairoSurface(s);
}

TCairoSurface TCairoSurface::LoadPng(const std::string& Path) {
  // A missing or malformed file also comes back as an error surface, handled the same way.
  cairo_surface_t* s = cairo_image_surface_create_from_png(Path.c_str());
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    throw rtl::EInOutError("Cannot read the PNG image " + Path);
  }
  return TCairoSurface(s);
}

// Each accessor gives 0 or null on an empty wrapper (default-constructed or moved-from), so
// callers need not test it first.
int TCairoSurface::Width() const { return h_ ? cairo_image_surface_get_width(h_) : 0; }
int TCairoSurface::Height() const { return h_ ? cairo_image_surface_get_height(h_) : 0; }
int TCairoSurface::Stride() const { return h_ ? cairo_image_surface_get_stride(h_) : 0; }
unsigned char* TCairoSurface::Data() const {
  return h_ ? cairo_image_surface_get_data(h_) : nullptr;
}
void TCairoSurface::Flush() const {
  if (h_) cairo_surface_flush(h_);
}
void TCairoSurface::MarkDirty() const {
  if (h_) cairo_surface_mark_dirty(h_);
}

// cairo stores ARGB32 premultiplied, one native-endian 32-bit word per pixel. Each colour channel
// is divided back by alpha with rounding: a stored 0x80400000 (alpha 128, red 64) gives red
// (64*255+64)/128 = 128. The cap at 255 guards channels larger than alpha. Fully transparent
// pixels give 0, because their colour cannot be recovered.
rtl::TAlphaColor TCairoSurface::Pixel(int X, int Y) const {
  if (!h_ || X < 0 || Y < 0 || X >= Width() || Y >= Height()) return 0u;
  Flush();
  // Rows can be wider than Width*4 bytes, so the row offset uses Stride, widened to size_t before
  // multiplying.
  const auto* row = reinterpret_cast<const uint32_t*>(Data() + static_cast<size_t>(Y) * Stride());
  const uint32_t p = row[X];
  const uint32_t a = p >> 24;
  if (a == 0) return 0u;
  auto un = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
  return (a << 24) | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) | un(p & 0xFF);
}

// The whole PNG is encoded into memory first, so a failed encode throws before anything is written
// to Path.
void TCairoSurface::WritePng(const std::string& Path) const {
  if (!h_) throw rtl::EInOutError("No image to write to " + Path);
  Flush();
  std::string png;
  // Appends each chunk cairo hands over to the string passed as closure, and reports success every
  // time.
  auto append = [](void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
  };
  if (cairo_surface_write_to_png_stream(h_, append, &png) != CAIRO_STATUS_SUCCESS)
    throw rtl::EInOutError("Cannot write the PNG image " + Path);
  rtl::WriteFileAtomically(Path, png);
}

TCairoContext::TCairoContext(const TCairoSurface& Target) : h_(cairo_create(Target.handle())) {
  // cairo_create also returns an error-state context instead of null; that context is released
  // here before throwing.
  if (cairo_status(h_) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(h_);
    h_ = nullptr;
    throw rtl::EInvalidOperation("Cannot draw on the image");
  }
}

TPangoFontDescription::TPangoFontDescription(const TFont& Font) : h_(pango_font_description_new()) {
  pango_font_description_set_family(h_, Font.Family().c_str());
  // The size is absolute, in user units rather than points, converted to Pango units: 12 becomes
  // 12*1024. Only bold/normal and italic/normal are mapped.
  pango_font_description_set_absolute_size(h_, static_cast<double>(Font.Size()) * PANGO_SCALE);
  pango_font_description_set_weight(
      h_, Font.Style().Contains(fsBold) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(
      h_, Font.Style().Contains(fsItalic) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
}

TPangoLayout::TPangoLayout(cairo_t* cr) : cr_(cr) {
  h_ = pango_cairo_create_layout(cr);
  // With hinting off, glyph advances do not snap to device pixels. Text measured on MeasureContext
  // therefore matches the widths painted on a scaled context. pango_layout_context_changed makes
  // the layout drop state computed under the old options.
  cairo_font_options_t* fo = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(pango_layout_get_context(h_), fo);
  cairo_font_options_destroy(fo);
  pango_layout_context_changed(h_);
}

void TPangoLayout::SetFont(const TFont& Font) {
  TPangoFontDescription d(Font);
  pango_layout_set_font_description(h_, d.handle());
  // Underline and strike-out are not part of a font description, so they become attributes over
  // the whole text. The new list replaces any earlier one, and the layout keeps its own reference,
  // so the local one is released.
  PangoAttrList* attrs = pango_attr_list_new();
  if (Font.Style().Contains(fsUnderline))
    pango_attr_list_insert(attrs, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  if (Font.Style().Contains(fsStrikeOut))
    pango_attr_list_insert(attrs, pango_attr_strikethrough_new(TRUE));
  pango_layout_set_attributes(h_, attrs);
  pango_attr_list_unref(attrs);
}

void TPangoLayout::SetText(const std::string& Text) {
  pango_layout_set_text(h_, Text.data(), static_cast<int>(Text.size()));
}

bool TPangoLayout::SetMarkup(const std::string& Markup) {
  // The markup is parsed once only to validate it; invalid markup is shown as literal text
  // instead.
  if (!pango_parse_markup(Markup.data(), static_cast<int>(Markup.size()), 0, nullptr, nullptr,
                          nullptr, nullptr)) {
    SetText(Markup);
    return false;
  }
  pango_layout_set_markup(h_, Markup.data(), static_cast<int>(Markup.size()));
  return true;
}

void TPangoLayout::SetWidth(float Width, bool WordWrap) {
  // A negative width becomes Pango's -1, meaning no limit. Otherwise the width is converted with
  // rounding (100.5 becomes 102912 Pango units). Word wrap breaks at words, or inside a word too
  // long for a line. Without it the text is kept to one paragraph and cut at the end with an
  // ellipsis.
  if (Width < 0) {
    pango_layout_set_width(h_, -1);
    return;
  }
  pango_layout_set_width(h_, static_cast<int>(std::lround(Width * PANGO_SCALE)));
  if (WordWrap) {
    pango_layout_set_wrap(h_, PANGO_WRAP_WORD_CHAR);
  } else {
    pango_layout_set_ellipsize(h_, PANGO_ELLIPSIZE_END);
    pango_layout_set_single_paragraph_mode(h_, TRUE);
  }
}

TSizeF TPangoLayout::Size() const {
  int w = 0, h = 0;
  pango_layout_get_size(h_, &w, &h);
  // The logical extents come in Pango units and are divided back, so 12288 becomes 12.0.
  return {static_cast<float>(w) / PANGO_SCALE, static_cast<float>(h) / PANGO_SCALE};
}

void TPangoLayout::Show(float X, float Y) const {
  // Draws on the context last given by the constructor or Rebind, with that context's current
  // source.
  cairo_move_to(cr_, X, Y);
  pango_cairo_show_layout(cr_, h_);
}

cairo_t* MeasureContext() {
  // Built on first use and kept for the process; the context holds its own reference to the 1 x 1
  // surface, so the local one is dropped at once.
  static cairo_t* cr = [] {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* c = cairo_create(s);
    cairo_surface_destroy(s);
    return c;
  }();
  return cr;
}

void SetSourceColor(cairo_t* cr, rtl::TAlphaColor Color, float Opacity) {
  // Color is 0xAARRGGBB and each byte is scaled to 0..1. Opacity multiplies only the alpha:
  // 0x80FF0000 at 0.5 gives red 1.0 with alpha 128/255*0.5, about 0.25.
  const uint32_t c = Color;
  cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                        (c & 0xFF) / 255.0, ((c >> 24) & 0xFF) / 255.0 * Opacity);
}

}  // namespace ui
