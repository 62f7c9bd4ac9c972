// TControl: the retained tree of visual controls. A control has an owner (who
// frees it) and, separately, a parent (where it is shown). Children are laid
// out by alignment inside the parent's padding on every resize; painting runs
// parent first, children in order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rtl/event.h"
#include "rtl/object.h"
#include "rtl/typeinfo.h"
#include "ui/types.h"

namespace ui {

class TCanvas;
class TControl;
class TForm;

// Four distances (padding, margins).
class TBounds : public rtl::TPersistent {
  RTL_CLASS(TBounds, rtl::TPersistent)
  TBounds() = default;
  explicit TBounds(TRectF Default) : FRect(Default) {}

  float Left() const { return FRect.Left; }
  float Top() const { return FRect.Top; }
  float Right() const { return FRect.Right; }
  float Bottom() const { return FRect.Bottom; }
  void SetLeft(float Value);
  void SetTop(float Value);
  void SetRight(float Value);
  void SetBottom(float Value);
  TRectF Rect() const { return FRect; }
  void SetRect(const TRectF& Value);
  // All four sides at once.
  void SetAll(float Value) { SetRect({Value, Value, Value, Value}); }
  bool IsEmpty() const { return FRect == TRectF(); }
  // The rectangle R with these distances taken off each side.
  TRectF PaddingRect(const TRectF& R) const;

  void Assign(rtl::TPersistent* Source) override;
  rtl::TNotifyEvent OnChange;

 private:
  TRectF FRect;
};

class TPosition : public rtl::TPersistent {
  RTL_CLASS(TPosition, rtl::TPersistent)
  TPosition() = default;

  float X() const { return FPoint.X; }
  float Y() const { return FPoint.Y; }
  void SetX(float Value) { SetPoint({Value, FPoint.Y}); }
  void SetY(float Value) { SetPoint({FPoint.X, Value}); }
  TPointF Point() const { return FPoint; }
  void SetPoint(TPointF Value);

  void Assign(rtl::TPersistent* Source) override;
  rtl::TNotifyEvent OnChange;

 private:
  TPointF FPoint;
};

using TMouseEvent = rtl::TEvent<void(rtl::TObject* Sender, TMouseButton Button, TShiftState Shift,
                                     float X, float Y)>;
using TMouseMoveEvent =
    rtl::TEvent<void(rtl::TObject* Sender, TShiftState Shift, float X, float Y)>;
using TKeyEvent =
    rtl::TEvent<void(rtl::TObject* Sender, uint16_t& Key, char32_t& KeyChar, TShiftState Shift)>;
// Before a control paints itself: Canvas is translated to the control, ARect
// is its local rectangle. Setting ADefaultDraw to false skips its own Paint
// (its children are painted either way).
using TBeforeDrawEvent = rtl::TEvent<void(rtl::TObject* Sender, TCanvas* Canvas,
                                          const TRectF& ARect, bool& ADefaultDraw)>;
using TAfterDrawEvent =
    rtl::TEvent<void(rtl::TObject* Sender, TCanvas* Canvas, const TRectF& ARect)>;

class TControl : public rtl::TComponent {
  RTL_CLASS(TControl, rtl::TComponent)
  explicit TControl(rtl::TComponent* AOwner = nullptr);
  // Frees the owned components, then leaves the parent; children owned
  // elsewhere are left without a parent.
  ~TControl() override;

  // --- tree ---------------------------------------------------------------
  TControl* Parent() const { return FParent; }
  rtl::TComponent* GetParentComponent() const override { return FParent; }
  // Appends the control as the last child of Value (nullptr: no parent).
  virtual void SetParent(TControl* Value);
  int ChildrenCount() const { return static_cast<int>(FChildren.size()); }
  TControl* Children(int Index) const;
  const std::vector<TControl*>& Controls() const { return FChildren; }
  // Position among the parent's children, -1 without a parent.
  int Index() const;
  void BringToFront();
  void SendToBack();
  // The form at the top of the tree, or nullptr.
  TForm* Root() const;
  bool IsChildOf(const TControl* Ancestor) const;

  // --- geometry -----------------------------------------------------------
  TPosition* Position() const { return FPosition.get(); }
  void SetPosition(TPosition* Value);
  float Width() const { return FWidth; }
  float Height() const { return FHeight; }
  void SetWidth(float Value) { SetSize(Value, FHeight); }
  void SetHeight(float Value) { SetSize(FWidth, Value); }
  // Negative or NaN sizes become 0.
  void SetSize(float AWidth, float AHeight);
  void SetBounds(float X, float Y, float AWidth, float AHeight);
  // In the parent's coordinates.
  TRectF BoundsRect() const {
    return TRectF::FromSize(Position()->X(), Position()->Y(), FWidth, FHeight);
  }
  TRectF LocalRect() const { return {0, 0, FWidth, FHeight}; }
  // In the root's (form's client) coordinates.
  TRectF AbsoluteRect() const;
  TPointF LocalToAbsolute(TPointF P) const;
  TPointF AbsoluteToLocal(TPointF P) const;
  TBounds* Padding() const { return FPadding.get(); }
  void SetPadding(TBounds* Value);
  TBounds* Margins() const { return FMargins.get(); }
  void SetMargins(TBounds* Value);
  TAlignLayout Align() const { return FAlign; }
  void SetAlign(TAlignLayout Value);

  // --- state --------------------------------------------------------------
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  // Visible, and so are all ancestors.
  bool IsShown() const;
  bool HitTest() const { return FHitTest; }
  void SetHitTest(bool Value) { FHitTest = Value; }
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  // Enabled, and so are all ancestors.
  bool AbsoluteEnabled() const;
  bool ClipChildren() const { return FClipChildren; }
  void SetClipChildren(bool Value);
  bool IsMouseOver() const { return FIsMouseOver; }
  bool IsPressed() const { return FPressed; }
  bool CanFocus() const { return FCanFocus; }
  void SetCanFocus(bool Value) { FCanFocus = Value; }
  bool IsFocused() const;
  // Gives this control the keyboard focus of its form (when it can take it).
  void SetFocus();
  void ResetFocus();

  // --- layout and painting ------------------------------------------------
  // Lays the children out now.
  void Realign();
  // While updating, realigning waits until the last EndUpdate.
  virtual void BeginUpdate();
  virtual void EndUpdate();
  bool IsUpdating() const { return FUpdateCount > 0; }
  // Asks for the form to be painted again.
  virtual void Repaint();
  // Paints this control and its children on Canvas, whose origin is this
  // control's top-left corner.
  void PaintTo(TCanvas& Canvas);
  // Number of Repaint calls (for tests of repaint requests).
  uint64_t RepaintRequests() const { return FRepaintRequests; }

  // Deepest shown, hit-testable control at P (root coordinates), this one
  // included; nullptr when none.
  TControl* ObjectAtPoint(TPointF P);
  // P in local coordinates falls inside the control.
  virtual bool PointInObjectLocal(float X, float Y) const;

  // --- input (coordinates local to the control) ----------------------------
  virtual void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y);
  virtual void MouseMove(TShiftState Shift, float X, float Y);
  // Runs HandleMouseUp, then Click when the left button was pressed on the
  // control and is released over it.
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y);
  // The release itself: ends the pressed look, repaints, fires OnMouseUp.
  virtual void HandleMouseUp(TMouseButton Button, TShiftState Shift, float X, float Y);
  virtual void MouseWheel(TShiftState Shift, float WheelDelta, bool& Handled);
  // Fires OnClick.
  virtual void Click();
  virtual void DoMouseEnter();
  virtual void DoMouseLeave();
  virtual void KeyDown(uint16_t& Key, char32_t& KeyChar, TShiftState Shift);
  virtual void KeyUp(uint16_t& Key, char32_t& KeyChar, TShiftState Shift);
  virtual void DoEnter();
  virtual void DoExit();

  // --- events -------------------------------------------------------------
  rtl::TNotifyEvent OnResize;
  rtl::TNotifyEvent OnClick;
  rtl::TNotifyEvent OnMouseEnter;
  rtl::TNotifyEvent OnMouseLeave;
  rtl::TNotifyEvent OnEnter;
  rtl::TNotifyEvent OnExit;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TBeforeDrawEvent OnBeforeDraw;
  TAfterDrawEvent OnAfterDraw;

  // Used by the form's input routing.
  void SetIsMouseOver(bool Value);
  void SetPressed(bool Value);

 protected:
  // The control's own look, in local coordinates.
  virtual void Paint(TCanvas& Canvas);
  // Called after the size changed; the base fires OnResize.
  virtual void Resize();
  // Places the children; the base aligns them inside the padding.
  virtual void DoRealign();
  // A child was added, removed, shown, hidden, resized or re-aligned.
  virtual void ChildrenChanged();
  // The form at the top of the tree has changed (also to or from none).
  virtual void RootChanged() {}
  // The parent has changed (also to or from none).
  virtual void ParentChanged() {}

  // Alignment of children inside R (used by DoRealign).
  void AlignChildren(TRectF R);
  // Places a child without telling the parent again.
  void PlaceChild(TControl* Child, float X, float Y, float W, float H);

 private:
  void AddChild(TControl* Child);
  void RemoveChild(TControl* Child);
  void NotifyParent();
  void BoundsChanged(rtl::TObject* Sender);
  void PositionChanged(rtl::TObject* Sender);
  void MarginsChanged(rtl::TObject* Sender);
  void DetachFromRoot(TForm* OldRoot);

  TControl* FParent = nullptr;
  std::vector<TControl*> FChildren;
  std::unique_ptr<TPosition> FPosition;
  std::unique_ptr<TBounds> FPadding;
  std::unique_ptr<TBounds> FMargins;
  float FWidth = 100, FHeight = 100;
  TAlignLayout FAlign = TAlignLayout::None;
  bool FVisible = true;
  bool FHitTest = true;
  bool FEnabled = true;
  bool FClipChildren = false;
  bool FIsMouseOver = false;
  bool FPressed = false;
  bool FCanFocus = false;
  bool FRealigning = false;
  bool FNeedRealign = false;
  bool FInDestructor = false;
  int FUpdateCount = 0;
  uint64_t FRepaintRequests = 0;

  friend class TForm;
};

}  // namespace ui
