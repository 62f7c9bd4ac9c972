// Thin owners of cairo and Pango objects: move-only, handle() for the C API,
// real failures thrown as rtl::Exception.
#pragma once

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdint>
#include <string>
#include <utility>

#include "rtl/types.h"
#include "ui/types.h"

namespace ui {

class TFont;

class TCairoSurface {
 public:
  TCairoSurface() = default;
  // Takes over a reference.
  explicit TCairoSurface(cairo_surface_t* s) : h_(s) {}
  TCairoSurface(TCairoSurface&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  TCairoSurface& operator=(TCairoSurface&& o) noexcept {
    std::swap(h_, o.h_);
    return *this;
  }
  ~TCairoSurface() {
    if (h_) cairo_surface_destroy(h_);
  }

  // An ARGB32 image, cleared to transparent.
  static TCairoSurface CreateImage(int Width, int Height);
  // Raises EInOutError when the file is missing or not a PNG.
  static TCairoSurface LoadPng(const std::string& Path);

  cairo_surface_t* handle() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  int Width() const;
  int Height() const;
  int Stride() const;
  unsigned char* Data() const;
  void Flush() const;
  void MarkDirty() const;
  // Un-premultiplied ARGB of one pixel; 0 outside the image.
  rtl::TAlphaColor Pixel(int X, int Y) const;
  // Raises EInOutError when the file cannot be written.
  void WritePng(const std::string& Path) const;

 private:
  cairo_surface_t* h_ = nullptr;
};

class TCairoContext {
 public:
  explicit TCairoContext(const TCairoSurface& Target);
  TCairoContext(TCairoContext&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  TCairoContext& operator=(TCairoContext&& o) noexcept {
    std::swap(h_, o.h_);
    return *this;
  }
  ~TCairoContext() {
    if (h_) cairo_destroy(h_);
  }
  cairo_t* handle() const { return h_; }

 private:
  cairo_t* h_ = nullptr;
};

// A Pango font description of a TFont (absolute size in user units).
class TPangoFontDescription {
 public:
  explicit TPangoFontDescription(const TFont& Font);
  TPangoFontDescription(TPangoFontDescription&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
  ~TPangoFontDescription() {
    if (h_) pango_font_description_free(h_);
  }
  PangoFontDescription* handle() const { return h_; }

 private:
  PangoFontDescription* h_ = nullptr;
};

// A text layout bound to a cairo context. Metrics do not depend on the
// context's scale (hinting of metrics is off), so measuring off screen gives
// the widths a paint uses.
class TPangoLayout {
 public:
  explicit TPangoLayout(cairo_t* cr);
  TPangoLayout(TPangoLayout&& o) noexcept : h_(std::exchange(o.h_, nullptr)), cr_(o.cr_) {}
  ~TPangoLayout() {
    if (h_) g_object_unref(h_);
  }
  PangoLayout* handle() const { return h_; }
  // Paints on cr from now on; laid out again only when cr's transformation or
  // font options differ from those it was laid out for.
  void Rebind(cairo_t* cr) {
    cr_ = cr;
    pango_cairo_update_layout(cr, h_);
  }

  void SetFont(const TFont& Font);
  void SetText(const std::string& Text);
  // Pango markup; false (and the text shown plain) when the markup is invalid.
  bool SetMarkup(const std::string& Markup);
  // Wrap at this width in user units; negative: no wrapping.
  void SetWidth(float Width, bool WordWrap = true);
  void SetAlignment(PangoAlignment A) { pango_layout_set_alignment(h_, A); }
  // The logical extents in user units.
  TSizeF Size() const;
  // Draws with its top-left corner at (X, Y) in the current source.
  void Show(float X, float Y) const;

 private:
  PangoLayout* h_ = nullptr;
  cairo_t* cr_ = nullptr;
};

// A cairo context on a 1 x 1 image for measuring text off screen. Main thread.
cairo_t* MeasureContext();

void SetSourceColor(cairo_t* cr, rtl::TAlphaColor Color, float Opacity = 1.0f);

}  // namespace ui
