// The pack's canvas (TPkGraphics) and control base (TPkControl).
//
// TPkGraphics is a ui::TCanvas with the pack's text measuring, HTML text and
// shapes filled and stroked by TPkGraphicsFill / TPkGraphicsStroke.
// TPkControl paints through it: its OnBeforeDraw (which hides the UI
// framework's event of the same name) receives the TPkGraphics about to draw
// the control, then the control's background (Fill, Stroke) and its own
// content follow unless the handler clears ADefaultDraw.
#pragma once

#include <memory>
#include <string>

#include "pack/appearance.h"
#include "rtl/event.h"
#include "ui/canvas.h"
#include "ui/control.h"
#include "ui/font.h"

namespace pack {

class TPkGraphics : public ui::TCanvas {
 public:
  explicit TPkGraphics(cairo_t* cr, float Scale = 1.0f);

  // Extents of one line of plain text in the canvas font.
  float CalculateTextWidth(const std::string& S);
  float CalculateTextHeight(const std::string& S);
  // Extents of HTML text (the TPkHTMLText subset) as it is drawn, wrapped at
  // MaxWidth when that is not negative.
  ui::TSizeF CalculateHTMLTextSize(const std::string& Html, float MaxWidth = -1);

  // HTML text in Color (the colour of text without a <font color>), laid out
  // inside R.
  void DrawHTMLText(const ui::TRectF& R, const std::string& Html, rtl::TAlphaColor Color,
                    bool WordWrap, ui::TTextAlign HAlign = ui::TTextAlign::Leading,
                    ui::TTextAlign VAlign = ui::TTextAlign::Center, float Opacity = 1.0f);

  // A rectangle with Rounding (a radius) on the given corners. A fill of kind
  // none or a stroke of kind none or width 0 draws nothing; a gradient fill
  // runs from a lighter tint of its colour at the top to the colour at the
  // bottom; a texture fill without a texture paints its colour.
  void FillShape(const ui::TRectF& R, float Rounding, TPkCorners Corners,
                 const TPkGraphicsFill& Fill, float Opacity = 1.0f);
  // The stroke lies inside R.
  void StrokeShape(const ui::TRectF& R, float Rounding, TPkCorners Corners,
                   const TPkGraphicsStroke& Stroke, float Opacity = 1.0f);

 private:
  void ShapePath(const ui::TRectF& R, float Rounding, TPkCorners Corners);
};

// HTML text extents in a font without a paint in progress.
ui::TSizeF MeasureHTMLText(const ui::TFont& Font, const std::string& Html, float MaxWidth = -1);

using TPkBeforeDrawEvent = rtl::TEvent<void(rtl::TObject* Sender, TPkGraphics* AGraphics,
                                            const ui::TRectF& ARect, bool& ADefaultDraw)>;

class TPkControl : public ui::TControl {
  RTL_CLASS(TPkControl, ui::TControl)
  explicit TPkControl(rtl::TComponent* AOwner = nullptr);
  ~TPkControl() override;

  // Background; both start as kind none.
  TPkGraphicsFill* Fill() const { return FFill.get(); }
  void SetFill(TPkGraphicsFill* Value);
  TPkGraphicsStroke* Stroke() const { return FStroke.get(); }
  void SetStroke(TPkGraphicsStroke* Value);
  float Rounding() const { return FRounding; }
  void SetRounding(float Value);

  // Runs before every paint of the control with the graphics about to draw it.
  TPkBeforeDrawEvent OnBeforeDraw;

 protected:
  void Paint(ui::TCanvas& Canvas) final;
  // The background (Fill, Stroke), then DoPaintContent.
  virtual void DoPaint(TPkGraphics& G, const ui::TRectF& R);
  virtual void DoPaintContent(TPkGraphics& G, const ui::TRectF& R) {}

 private:
  void PartChanged(rtl::TObject* Sender);
  std::unique_ptr<TPkGraphicsFill> FFill;
  std::unique_ptr<TPkGraphicsStroke> FStroke;
  float FRounding = 0;
};

}  // namespace pack
