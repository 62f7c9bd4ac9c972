// TPkDefaultToolBarButton: a button that paints its background from its own
// appearance by state (disabled, down while pressed or down, hover, normal),
// then an optional bitmap from a bitmap container and an HTML caption.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pack/appearance.h"
#include "pack/bitmapcontainer.h"
#include "pack/control.h"
#include "ui/font.h"

namespace pack {

enum class TPkButtonState : uint8_t { Normal, Hover, Down, Disabled };

class TPkDefaultToolBarButton : public TPkControl {
  RTL_CLASS(TPkDefaultToolBarButton, TPkControl)
  explicit TPkDefaultToolBarButton(rtl::TComponent* AOwner = nullptr);
  ~TPkDefaultToolBarButton() override;

  // The button's own appearance (its owner is the button).
  TPkToolBarButtonAppearance* Appearance() const { return FAppearance.get(); }
  // Copies Value into the button's own appearance (Assign).
  void SetAppearance(TPkToolBarButtonAppearance* Value);
  // Repaints for a changed appearance.
  virtual void AppearanceChanged();

  bool GetDownState() const { return FDown; }
  // Repaints.
  void SetDownState(bool Value);
  // The state the background is painted in now.
  TPkButtonState State() const;

  TPkBitmapContainer* GetBitmapContainer() const { return FBitmapContainer; }
  void SetBitmapContainer(TPkBitmapContainer* Value);
  // The container's item shown left of the caption.
  const std::string& GetBitmapName() const { return FBitmapName; }
  void SetBitmapName(const std::string& Value);
  float GetBitmapSize() const { return FBitmapSize; }
  void SetBitmapSize(float Value);

  // HTML caption.
  const std::string& GetText() const { return FText; }
  void SetText(const std::string& Value);
  ui::TFont* Font() const { return FFont.get(); }
  void SetFont(ui::TFont* Value);
  rtl::TAlphaColor GetFontColor() const { return FFontColor; }
  void SetFontColor(rtl::TAlphaColor Value);

  bool GetTextVisible() const { return FTextVisible; }
  void SetTextVisible(bool Value);
  bool GetBitmapVisible() const { return FBitmapVisible; }
  void SetBitmapVisible(bool Value);

  void HandleMouseUp(ui::TMouseButton Button, ui::TShiftState Shift, float X, float Y) override;
  void DoMouseEnter() override;
  void DoMouseLeave() override;

 protected:
  void DoPaint(TPkGraphics& G, const ui::TRectF& R) override;
  void Notification(rtl::TComponent* AComponent, rtl::TOperation Operation) override;

 private:
  void FontChanged(rtl::TObject* Sender);
  friend void AttachAppearanceOwner(TPkDefaultToolBarButton*, TPkToolBarButtonAppearance*, bool);
  // The appearances whose owner this button is (its own among them); they
  // forget it when it is freed. Declared before FAppearance, which joins it.
  std::vector<TPkToolBarButtonAppearance*> FOwnerOf;
  std::unique_ptr<TPkToolBarButtonAppearance> FAppearance;
  std::unique_ptr<ui::TFont> FFont;
  TPkBitmapContainer* FBitmapContainer = nullptr;
  std::string FBitmapName;
  float FBitmapSize = 24;
  std::string FText;
  rtl::TAlphaColor FFontColor = 0xFF000000u;
  bool FDown = false;
  bool FTextVisible = true;
  bool FBitmapVisible = true;
};

}  // namespace pack
