// Standard controls: TButton, TLabel, TCheckBox, TComboBox, TSplitter.
#pragma once

#include <memory>
#include <string>

#include "rtl/stringlist.h"
#include "rtl/types.h"
#include "ui/control.h"
#include "ui/font.h"

namespace ui {

// A control showing a text in a font and colour.
class TTextControl : public TControl {
  RTL_CLASS(TTextControl, TControl)
  explicit TTextControl(rtl::TComponent* AOwner = nullptr);
  ~TTextControl() override;

  const std::string& Text() const { return FText; }
  virtual void SetText(const std::string& Value);
  TFont* Font() const { return FFont.get(); }
  void SetFont(TFont* Value);
  rtl::TAlphaColor FontColor() const { return FFontColor; }
  void SetFontColor(rtl::TAlphaColor Value);
  TTextAlign TextAlign() const { return FTextAlign; }
  void SetTextAlign(TTextAlign Value);

 protected:
  void DrawText(TCanvas& Canvas, const TRectF& R, float Opacity = 1.0f);

 private:
  void FontChanged(rtl::TObject* Sender);
  std::string FText;
  std::unique_ptr<TFont> FFont;
  rtl::TAlphaColor FFontColor = 0xFF000000u;
  TTextAlign FTextAlign = TTextAlign::Leading;
};

class TLabel : public TTextControl {
  RTL_CLASS(TLabel, TTextControl)
  explicit TLabel(rtl::TComponent* AOwner = nullptr);

 protected:
  void Paint(TCanvas& Canvas) override;
};

// Default size 80 x 22. Space or Return clicks it when focused.
class TButton : public TTextControl {
  RTL_CLASS(TButton, TTextControl)
  explicit TButton(rtl::TComponent* AOwner = nullptr);
  void KeyDown(uint16_t& Key, char32_t& KeyChar, TShiftState Shift) override;

 protected:
  void Paint(TCanvas& Canvas) override;
};

// A click toggles IsChecked; OnChange fires whenever IsChecked changes.
class TCheckBox : public TTextControl {
  RTL_CLASS(TCheckBox, TTextControl)
  explicit TCheckBox(rtl::TComponent* AOwner = nullptr);

  bool IsChecked() const { return FIsChecked; }
  void SetIsChecked(bool Value);
  void Click() override;
  void KeyDown(uint16_t& Key, char32_t& KeyChar, TShiftState Shift) override;

  rtl::TNotifyEvent OnChange;

 protected:
  void Paint(TCanvas& Canvas) override;

 private:
  bool FIsChecked = false;
};

class TComboListPopup;

// Items are (text, object) pairs; the combo box owns neither the objects nor
// anything they point to. ItemIndex is -1 while nothing is picked; OnChange
// fires whenever it changes. The pick stays with its item while other items
// are added, removed or moved; removing the picked item resets it to -1.
class TComboBox : public TControl {
  RTL_CLASS(TComboBox, TControl)
  explicit TComboBox(rtl::TComponent* AOwner = nullptr);
  ~TComboBox() override;

  rtl::TStrings* Items() const;
  void SetItems(rtl::TStrings* Value);
  int Count() const;
  int ItemIndex() const { return FItemIndex; }
  // Raises EArgumentOutOfRangeException outside -1 .. Count - 1.
  void SetItemIndex(int Value);
  // The picked item's text, empty without a pick.
  std::string Text() const;
  // The picked item's object, nullptr without a pick.
  rtl::TObject* Selected() const;
  float ItemHeight() const { return FItemHeight; }
  void SetItemHeight(float Value) { FItemHeight = Value > 1 ? Value : 1; }
  TFont* Font() const { return FFont.get(); }

  // Opens the list under the combo box (a click does this too).
  void DropDown();
  void CloseDropDown();
  bool DroppedDown() const;
  // The open list, for tests and for input scripts.
  TComboListPopup* ListPopup() const { return FPopup; }

  void Click() override;
  void KeyDown(uint16_t& Key, char32_t& KeyChar, TShiftState Shift) override;
  void MouseWheel(TShiftState Shift, float WheelDelta, bool& Handled) override;

  rtl::TNotifyEvent OnChange;

 protected:
  void Paint(TCanvas& Canvas) override;

 private:
  void ItemsChanged(rtl::TObject* Sender);
  void RememberPick();
  std::unique_ptr<rtl::TStringList> FItems;
  std::string FPickedText;
  rtl::TObject* FPickedObject = nullptr;
  std::unique_ptr<TFont> FFont;
  int FItemIndex = -1;
  float FItemHeight = 22;
  TComboListPopup* FPopup = nullptr;
};

// The drop-down list of a combo box: covers the whole form while open, so
// that a press outside the list closes it.
class TComboListPopup : public TControl {
  RTL_CLASS(TComboListPopup, TControl)
  explicit TComboListPopup(TComboBox* ACombo);
  // The list's rectangle in form coordinates.
  TRectF ListRect() const;
  // The row under a point in form coordinates, -1 for none.
  int RowAt(TPointF P) const;
  // Picks a row as if clicked, and closes.
  void PickRow(int Row);

  void MouseMove(TShiftState Shift, float X, float Y) override;
  void Click() override;

 protected:
  void Paint(TCanvas& Canvas) override;

 private:
  TComboBox* FCombo;
  int FHot = -1;
  TPointF FLastPoint;
};

// Drags to resize the control next to it on the side of its alignment (the
// one laid out just before it there); neither that control nor the client
// area on the other side gets smaller than MinSize.
class TSplitter : public TControl {
  RTL_CLASS(TSplitter, TControl)
  explicit TSplitter(rtl::TComponent* AOwner = nullptr);

  float MinSize() const { return FMinSize; }
  void SetMinSize(float Value) { FMinSize = Value < 0 ? 0 : Value; }
  // The control this splitter resizes now, or nullptr.
  TControl* Neighbour() const;

  void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
  void MouseMove(TShiftState Shift, float X, float Y) override;
  void HandleMouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;

  rtl::TNotifyEvent OnMoved;

 protected:
  void Paint(TCanvas& Canvas) override;

 private:
  bool Horizontal() const;
  float FMinSize = 20;
  TControl* FDragTarget = nullptr;
  float FStartPos = 0, FStartSize = 0, FMaxSize = 0;
};

}  // namespace ui
