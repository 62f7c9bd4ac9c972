// TCanvas: what a control paints with. It draws on a cairo context whose
// origin is the painting control's top-left corner, in logical pixels.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "rtl/types.h"
#include "ui/font.h"
#include "ui/types.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace ui {

class TCanvas {
 public:
  // Does not own cr. Scale is device pixels per logical pixel (already applied
  // to cr's matrix).
  TCanvas(cairo_t* cr, float Scale = 1.0f);
  ~TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  cairo_t* Handle() const { return FCr; }
  float Scale() const { return FScale; }

  // Text drawing and measuring use this font.
  TFont* Font() { return FFont.get(); }
  rtl::TAlphaColor FillColor = 0xFF000000u;
  rtl::TAlphaColor StrokeColor = 0xFF000000u;
  float StrokeThickness = 1.0f;

  // Saves the cairo state, the font and the colours; RestoreState undoes the
  // matching SaveState.
  void SaveState();
  void RestoreState();
  void Translate(float DX, float DY);
  void IntersectClipRect(const TRectF& R);

  void Clear(rtl::TAlphaColor Color);
  void FillRect(const TRectF& R, float XRadius = 0, float YRadius = 0, float Opacity = 1.0f);
  // The stroke is centred on the rectangle's edge.
  void DrawRect(const TRectF& R, float XRadius = 0, float YRadius = 0, float Opacity = 1.0f);
  void FillEllipse(const TRectF& R, float Opacity = 1.0f);
  void DrawEllipse(const TRectF& R, float Opacity = 1.0f);
  void DrawLine(TPointF A, TPointF B, float Opacity = 1.0f);
  // Plain text in FillColor and Font, aligned inside R.
  void FillText(const TRectF& R, const std::string& Text, bool WordWrap = false,
                float Opacity = 1.0f, TTextAlign HAlign = TTextAlign::Leading,
                TTextAlign VAlign = TTextAlign::Center);
  // Extents of one line of text in the canvas font.
  float TextWidth(const std::string& Text);
  float TextHeight(const std::string& Text);
  // Extents of text wrapped at MaxWidth (no wrapping when negative).
  TSizeF MeasureText(const std::string& Text, float MaxWidth = -1);
  // Draws Src (a part of Image) scaled into Dest.
  void DrawImage(cairo_surface_t* Image, const TRectF& Src, const TRectF& Dest,
                 float Opacity = 1.0f);

 private:
  struct TState {
    std::string family;
    float size;
    TFontStyles style;
    rtl::TAlphaColor fill, stroke;
    float thickness;
  };
  void RectPath(const TRectF& R, float XRadius, float YRadius);
  cairo_t* FCr;
  float FScale;
  std::unique_ptr<TFont> FFont;
  std::vector<TState> FStates;
};

// Text extents in a font without a paint in progress (main thread).
TSizeF MeasureText(const TFont& Font, const std::string& Text, float MaxWidth = -1);
// Text as one line no wider than MaxWidth: whole when it fits, else its longest
// start (cut between characters) followed by "…"; "…" alone when not even one
// character fits beside it.
std::string EllipsizeText(const TFont& Font, const std::string& Text, float MaxWidth);

}  // namespace ui
