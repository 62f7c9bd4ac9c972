/*
 * TControl is the node of a control tree. Each control holds raw pointers to its parent and its
 * ordered children. The topmost ancestor, when it is a TForm, is told when a control leaves it and
 * when anything needs repainting. Position, padding and margins live in owned TPosition and
 * TBounds objects whose OnChange events route back to the control. A move repaints the parent, a
 * padding change realigns the children, and a margin or align change asks the parent to realign.
 * Layout, painting and hit testing each walk the children vector, whose order is the stacking
 * order: first is bottom, last is top.
 */
#include "ui/control.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>

#include "rtl/rtti.h"
#include "ui/canvas.h"
#include "ui/forms.h"
#include "rtl/rttibuilder.h"

namespace ui {

// --- TBounds, TPosition -----------------------------------------------------

RTL_REGISTER(TBounds, "ui.Types") {
  // Each side setter rebuilds the whole rectangle and goes through SetRect, so OnChange fires
  // once, and only when something really changes.
  b.property("Left", &TBounds::Left, &TBounds::SetLeft)
      .property("Top", &TBounds::Top, &TBounds::SetTop)
      .property("Right", &TBounds::Right, &TBounds::SetRight)
      .property("Bottom", &TBounds::Bottom, &TBounds::SetBottom);
}

void TBounds::SetLeft(float Value) { SetRect({Value, FRect.Top, FRect.Right, FRect.Bottom}); }
void TBounds::SetTop(float Value) { SetRect({FRect.Left, Value, FRect.Right, FRect.Bottom}); }
void TBounds::SetRight(float Value) { SetRect({FRect.Left, FRect.Top, Value, FRect.Bottom}); }
void TBounds::SetBottom(float Value) { SetRect({FRect.Left, FRect.Top, FRect.Right, Value}); }

void TBounds::SetRect(const TRectF& Value) {
  if (Value == FRect) return;
  FRect = Value;
  if (OnChange) OnChange(this);
}

TRectF TBounds::PaddingRect(const TRectF& R) const {
  // Each side shrinks R, and a side crossing its opposite collapses to zero size. For R 0..100
  // wide with Left 60 and Right 60, Right becomes 40, then is lifted to 60, giving width 0.
  TRectF r{R.Left + FRect.Left, R.Top + FRect.Top, R.Right - FRect.Right, R.Bottom - FRect.Bottom};
  if (r.Right < r.Left) r.Right = r.Left;
  if (r.Bottom < r.Top) r.Bottom = r.Top;
  return r;
}

void TBounds::Assign(rtl::TPersistent* Source) {
  // Another TBounds is copied through SetRect, so OnChange fires; other sources go to the base
  // Assign.
  if (auto* b = rtl::As<TBounds>(Source)) {
    SetRect(b->Rect());
    return;
  }
  inherited::Assign(Source);
}

RTL_REGISTER(TPosition, "ui.Controls") {
  b.property("X", &TPosition::X, &TPosition::SetX).property("Y", &TPosition::Y, &TPosition::SetY);
}

void TPosition::SetPoint(TPointF Value) {
  if (Value == FPoint) return;
  FPoint = Value;
  if (OnChange) OnChange(this);
}

void TPosition::Assign(rtl::TPersistent* Source) {
  if (auto* p = rtl::As<TPosition>(Source)) {
    SetPoint(p->Point());
    return;
  }
  inherited::Assign(Source);
}

// --- TControl ---------------------------------------------------------------

RTL_REGISTER(TControl, "ui.Controls") {
  b.property("Align", &TControl::Align, &TControl::SetAlign)
      .property("Position", &TControl::Position, &TControl::SetPosition)
      .property("Width", &TControl::Width, &TControl::SetWidth)
      .property("Height", &TControl::Height, &TControl::SetHeight)
      .property("Margins", &TControl::Margins, &TControl::SetMargins)
      .property("Padding", &TControl::Padding, &TControl::SetPadding)
      .property("Visible", &TControl::Visible, &TControl::SetVisible)
      .property("HitTest", &TControl::HitTest, &TControl::SetHitTest)
      .property("Enabled", &TControl::Enabled, &TControl::SetEnabled)
      .property("ClipChildren", &TControl::ClipChildren, &TControl::SetClipChildren)
      .property("CanFocus", &TControl::CanFocus, &TControl::SetCanFocus)
      .property("OnResize", &TControl::OnResize)
      .property("OnClick", &TControl::OnClick)
      .property("OnMouseEnter", &TControl::OnMouseEnter)
      .property("OnMouseLeave", &TControl::OnMouseLeave)
      .property("OnEnter", &TControl::OnEnter)
      .property("OnExit", &TControl::OnExit)
      .property("OnMouseDown", &TControl::OnMouseDown)
      .property("OnMouseUp", &TControl::OnMouseUp)
      .property("OnMouseMove", &TControl::OnMouseMove)
      .property("OnKeyDown", &TControl::OnKeyDown)
      .property("OnKeyUp", &TControl::OnKeyUp)
      .property("OnBeforeDraw", &TControl::OnBeforeDraw)
      .property("OnAfterDraw", &TControl::OnAfterDraw);
}

TControl::TControl(rtl::TComponent* AOwner)
    : rtl::TComponent(AOwner),
      FPosition(std::make_unique<TPosition>()),
      FPadding(std::make_unique<TBounds>()),
      FMargins(std::make_unique<TBounds>()) {
  // The handlers are bound to this. The three objects are owned by the control, so they never
  // outlive it.
  FPosition->OnChange = rtl::TNotifyEvent::Bind<&TControl::PositionChanged>(this);
  FPadding->OnChange = rtl::TNotifyEvent::Bind<&TControl::BoundsChanged>(this);
  FMargins->OnChange = rtl::TNotifyEvent::Bind<&TControl::MarginsChanged>(this);
}

TControl::~TControl() {
  // FInDestructor is set first, so children removed during teardown skip their realign and
  // repaint, and NotifyParent from them does nothing.
  FInDestructor = true;
  DestroyComponents();
  TForm* root = Root();
  // Children left after DestroyComponents are only detached: the form hears that each is leaving,
  // and FParent is cleared, but the child is not destroyed.
  for (TControl* c : FChildren) {
    if (root) root->ControlLeaving(c);
    c->FParent = nullptr;
  }
  FChildren.clear();
  if (root) root->ControlLeaving(this);
  if (FParent) {
    // FParent is cleared before RemoveChild, so nothing reached from the parent's handling sees
    // this half-destroyed control still linked.
    TControl* p = FParent;
    FParent = nullptr;
    p->RemoveChild(this);
  }
}

TControl* TControl::Children(int Index) const {
  return Index >= 0 && Index < ChildrenCount() ? FChildren[static_cast<size_t>(Index)] : nullptr;
}

int TControl::Index() const {
  // The position among the siblings, which is also the paint order; -1 when there is no parent.
  if (!FParent) return -1;
  auto& v = FParent->FChildren;
  return static_cast<int>(std::find(v.begin(), v.end(), this) - v.begin());
}

bool TControl::IsChildOf(const TControl* Ancestor) const {
  for (const TControl* p = FParent; p; p = p->FParent)
    if (p == Ancestor) return true;
  return false;
}

TForm* TControl::Root() const {
  const TControl* top = this;
  while (top->FParent) top = top->FParent;
  // Null when the top of the chain is not a TForm, for example a tree not yet placed on a form.
  return rtl::As<TForm>(const_cast<TControl*>(top));
}

void TControl::SetParent(TControl* Value) {
  if (Value == FParent) return;
  // Rejects this control itself or any of its descendants as the new parent, since either would
  // close a loop.
  if (Value == this || (Value && Value->IsChildOf(this)))
    throw rtl::EInvalidOperation("A control cannot be its own parent");
  TForm* oldRoot = Root();
  // The old form is told before unlinking, while Root still resolves to it.
  if (oldRoot) oldRoot->ControlLeaving(this);
  if (FParent) {
    TControl* p = FParent;
    FParent = nullptr;
    p->RemoveChild(this);
  }
  if (Value) Value->AddChild(this);
  ParentChanged();
  // RootChanged runs only when the form differs, so a move within the same form does not trigger
  // it. The final Repaint reaches the new form.
  if (Root() != oldRoot) {
    RootChanged();
  }
  Repaint();
}

void TControl::AddChild(TControl* Child) {
  // New children go last, so they paint on top and are hit-tested first; the parent realigns
  // through ChildrenChanged.
  Child->FParent = this;
  FChildren.push_back(Child);
  ChildrenChanged();
}

void TControl::RemoveChild(TControl* Child) {
  // A child not in the list is ignored.
  auto it = std::find(FChildren.begin(), FChildren.end(), Child);
  if (it == FChildren.end()) return;
  FChildren.erase(it);
  if (!FInDestructor) {
    ChildrenChanged();
    Repaint();
  }
}

void TControl::BringToFront() {
  if (!FParent) return;
  // The end of the list paints last and is hit-tested first, so moving there makes the control
  // topmost.
  auto& v = FParent->FChildren;
  v.erase(std::find(v.begin(), v.end(), this));
  v.push_back(this);
  FParent->ChildrenChanged();
  Repaint();
}

void TControl::SendToBack() {
  if (!FParent) return;
  auto& v = FParent->FChildren;
  v.erase(std::find(v.begin(), v.end(), this));
  v.insert(v.begin(), this);
  FParent->ChildrenChanged();
  Repaint();
}

// --- geometry ---------------------------------------------------------------

void TControl::SetPosition(TPosition* Value) {
  if (Value) FPosition->Assign(Value);
}
void TControl::SetPadding(TBounds* Value) {
  if (Value) FPadding->Assign(Value);
}
void TControl::SetMargins(TBounds* Value) {
  if (Value) FMargins->Assign(Value);
}

// NaN, infinities, zero and negatives all become 0.
static float CleanSize(float v) { return std::isfinite(v) && v > 0 ? v : 0.0f; }

void TControl::SetSize(float AWidth, float AHeight) {
  AWidth = CleanSize(AWidth);
  AHeight = CleanSize(AHeight);
  // The early return ends layout feedback: PlaceChild reaches SetSize through SetBounds, which
  // does nothing when the size is unchanged.
  if (AWidth == FWidth && AHeight == FHeight) return;
  FWidth = AWidth;
  FHeight = AHeight;
  // Order: OnResize first, then this control's own children are laid out in the new size, then the
  // parent realigns (and may place this control again), then a repaint.
  Resize();
  Realign();
  NotifyParent();
  Repaint();
}

void TControl::SetBounds(float X, float Y, float AWidth, float AHeight) {
  // Non-finite coordinates become 0. The position changes before the size, so the parent repaints
  // before any resize work.
  FPosition->SetPoint({std::isfinite(X) ? X : 0.0f, std::isfinite(Y) ? Y : 0.0f});
  SetSize(AWidth, AHeight);
}

TPointF TControl::LocalToAbsolute(TPointF P) const {
  // The root's own position is not added, so absolute coordinates are relative to the root. For a
  // child at (10,5) in a panel at (20,30) on a form, the local point (1,1) becomes (31,36).
  for (const TControl* c = this; c && c->FParent; c = c->FParent) P = P + c->FPosition->Point();
  return P;
}

TPointF TControl::AbsoluteToLocal(TPointF P) const {
  for (const TControl* c = this; c && c->FParent; c = c->FParent) P = P - c->FPosition->Point();
  return P;
}

TRectF TControl::AbsoluteRect() const {
  TPointF p = LocalToAbsolute({0, 0});
  return TRectF::FromSize(p.X, p.Y, FWidth, FHeight);
}

void TControl::SetAlign(TAlignLayout Value) {
  if (Value == FAlign) return;
  FAlign = Value;
  NotifyParent();
}

void TControl::PositionChanged(rtl::TObject*) {
  // Only the parent's paint positions a child, so a move repaints the parent.
  if (FParent) FParent->Repaint();
}
void TControl::BoundsChanged(rtl::TObject*) { Realign(); }
void TControl::MarginsChanged(rtl::TObject*) { NotifyParent(); }

void TControl::NotifyParent() {
  // Skipped while the parent is being destroyed, so no layout runs on a tree being torn down.
  if (FParent && !FParent->FInDestructor) FParent->ChildrenChanged();
}

// --- state ------------------------------------------------------------------

void TControl::SetVisible(bool Value) {
  if (Value == FVisible) return;
  FVisible = Value;
  // Hiding tells the form the control is leaving. The parent then realigns, because hidden
  // children take no space in layout.
  if (!Value)
    if (TForm* f = Root()) f->ControlLeaving(this);
  NotifyParent();
  if (FParent) FParent->Repaint();
}

bool TControl::IsShown() const {
  // True only when this control and every ancestor are visible.
  for (const TControl* c = this; c; c = c->FParent)
    if (!c->FVisible) return false;
  return true;
}

void TControl::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  // Disabling also drops the pressed state.
  if (!Value) FPressed = false;
  Repaint();
}

bool TControl::AbsoluteEnabled() const {
  for (const TControl* c = this; c; c = c->FParent)
    if (!c->FEnabled) return false;
  return true;
}

void TControl::SetClipChildren(bool Value) {
  if (Value == FClipChildren) return;
  FClipChildren = Value;
  Repaint();
}

void TControl::SetIsMouseOver(bool Value) {
  if (Value == FIsMouseOver) return;
  FIsMouseOver = Value;
  Repaint();
}

void TControl::SetPressed(bool Value) {
  if (Value == FPressed) return;
  FPressed = Value;
  Repaint();
}

bool TControl::IsFocused() const {
  TForm* f = Root();
  return f && f->Focused() == this;
}

void TControl::SetFocus() {
  if (TForm* f = Root()) f->SetFocused(this);
}

void TControl::ResetFocus() {
  if (TForm* f = Root(); f && f->Focused() == this) f->SetFocused(nullptr);
}

// --- layout -----------------------------------------------------------------

void TControl::BeginUpdate() { ++FUpdateCount; }

void TControl::EndUpdate() {
  // An unmatched EndUpdate is ignored. The last one runs a realign that was deferred meanwhile.
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0 && FNeedRealign) Realign();
}

void TControl::Realign() {
  // While updating, being destroyed or already realigning, the request is only recorded. A child
  // handler that asks during a pass sets FNeedRealign and so earns another pass in the loop below.
  if (FUpdateCount > 0 || FInDestructor || FRealigning) {
    FNeedRealign = true;
    return;
  }
  struct Guard {
    bool& flag;
    // Resets FRealigning even when DoRealign throws, so later realigns are not deferred for ever.
    ~Guard() { flag = false; }
  } guard{FRealigning};
  FRealigning = true;
  // A pass may resize children whose handlers resize them again; a few more
  // passes settle that, and the bound stops two handlers that fight.
  for (int pass = 0; pass < 4; ++pass) {
    FNeedRealign = false;
    DoRealign();
    if (!FNeedRealign) break;
  }
  // Cleared after the last pass too, so handlers still fighting after four passes leave no pending
  // request behind.
  FNeedRealign = false;
  Repaint();
}

void TControl::DoRealign() { AlignChildren(FPadding->PaddingRect(LocalRect())); }

void TControl::ChildrenChanged() { Realign(); }

void TControl::Resize() {
  if (OnResize) OnResize(this);
}

void TControl::PlaceChild(TControl* Child, float X, float Y, float W, float H) {
  // Layout moves and sizes children only through this call, which ends in SetBounds.
  Child->SetBounds(X, Y, W, H);
}

namespace {
bool IsEdge(TAlignLayout a, bool most) {
  using A = TAlignLayout;
  if (most) return a == A::MostTop || a == A::MostBottom || a == A::MostLeft || a == A::MostRight;
  return a == A::Top || a == A::Bottom || a == A::Left || a == A::Right;
}
}  // namespace

void TControl::AlignChildren(TRectF R) {
  using A = TAlignLayout;
  const TRectF whole = LocalRect();
  // Works on a copy, so handlers that add or remove children during placement do not upset the
  // iteration.
  const std::vector<TControl*> kids = FChildren;
  auto w0 = [](float v) { return v < 0 ? 0.0f : v; };
  // Round 0 places the Most* edge kinds and round 1 the plain ones, each in child order. A MostTop
  // child therefore takes space before any Top child. Example: in R 0,0,200,100, a Top child 20
  // high with margins of 2 is placed at (2,2) with size 196 x 20, and R.Top moves to 24.
  for (int round = 0; round < 2; ++round) {
    for (TControl* c : kids) {
      if (!c->FVisible || !IsEdge(c->FAlign, round == 0)) continue;
      const TRectF m = c->FMargins->Rect();
      switch (c->FAlign) {
        case A::Top:
        case A::MostTop:
          PlaceChild(c, R.Left + m.Left, R.Top + m.Top, w0(R.Width() - m.Left - m.Right),
                     c->FHeight);
          // min and max keep R from inverting when edge children need more room than is left.
          R.Top = std::min(R.Bottom, R.Top + c->FHeight + m.Top + m.Bottom);
          break;
        case A::Bottom:
        case A::MostBottom:
          PlaceChild(c, R.Left + m.Left, R.Bottom - m.Bottom - c->FHeight,
                     w0(R.Width() - m.Left - m.Right), c->FHeight);
          R.Bottom = std::max(R.Top, R.Bottom - c->FHeight - m.Top - m.Bottom);
          break;
        case A::Left:
        case A::MostLeft:
          PlaceChild(c, R.Left + m.Left, R.Top + m.Top, c->FWidth,
                     w0(R.Height() - m.Top - m.Bottom));
          R.Left = std::min(R.Right, R.Left + c->FWidth + m.Left + m.Right);
          break;
        case A::Right:
        case A::MostRight:
          PlaceChild(c, R.Right - m.Right - c->FWidth, R.Top + m.Top, c->FWidth,
                     w0(R.Height() - m.Top - m.Bottom));
          R.Right = std::max(R.Left, R.Right - c->FWidth - m.Left - m.Right);
          break;
        default:
          break;
      }
    }
  }
  // The remaining kinds share what the edges left, each less its own margins. Contents uses the
  // whole local rectangle, ignoring padding and edges. Horizontal keeps the child's own Y, and
  // Vertical its own X.
  for (TControl* c : kids) {
    if (!c->FVisible) continue;
    const TRectF in = c->FMargins->PaddingRect(R);
    switch (c->FAlign) {
      case A::Client:
        PlaceChild(c, in.Left, in.Top, in.Width(), in.Height());
        break;
      case A::Contents: {
        TRectF all = c->FMargins->PaddingRect(whole);
        PlaceChild(c, all.Left, all.Top, all.Width(), all.Height());
        break;
      }
      case A::Center:
        PlaceChild(c, in.Left + (in.Width() - c->FWidth) / 2,
                   in.Top + (in.Height() - c->FHeight) / 2, c->FWidth, c->FHeight);
        break;
      case A::VertCenter:
        PlaceChild(c, in.Left, in.Top + (in.Height() - c->FHeight) / 2, in.Width(), c->FHeight);
        break;
      case A::HorzCenter:
        PlaceChild(c, in.Left + (in.Width() - c->FWidth) / 2, in.Top, c->FWidth, in.Height());
        break;
      case A::Horizontal:
        PlaceChild(c, in.Left, c->FPosition->Y(), in.Width(), c->FHeight);
        break;
      case A::Vertical:
        PlaceChild(c, c->FPosition->X(), in.Top, c->FWidth, in.Height());
        break;
      default:
        break;
    }
  }
}

// --- painting ---------------------------------------------------------------

void TControl::Repaint() {
  // Each request is counted and invalidates the form; a control not on a form only counts.
  ++FRepaintRequests;
  if (TForm* f = Root()) f->Invalidate();
}

void TControl::Paint(TCanvas&) {}

void TControl::PaintTo(TCanvas& Canvas) {
  if (!FVisible) return;
  // One save covers this control's painting and its children. The ClipChildren clip applies to
  // this control's own Paint as well as to its children.
  Canvas.SaveState();
  if (FClipChildren) Canvas.IntersectClipRect(LocalRect());
  bool defaultDraw = true;
  // OnBeforeDraw can clear defaultDraw to replace Paint. OnAfterDraw still runs in that case.
  if (OnBeforeDraw) OnBeforeDraw(this, &Canvas, LocalRect(), defaultDraw);
  if (defaultDraw) Paint(Canvas);
  if (OnAfterDraw) OnAfterDraw(this, &Canvas, LocalRect());
  double cx1, cy1, cx2, cy2;
  // The clip extents are in this control's local coordinates. They are used to skip children whose
  // bounds lie wholly outside what can be seen.
  cairo_clip_extents(Canvas.Handle(), &cx1, &cy1, &cx2, &cy2);
  const TRectF clip(static_cast<float>(cx1), static_cast<float>(cy1), static_cast<float>(cx2),
                    static_cast<float>(cy2));
  const std::vector<TControl*> kids = FChildren;
  for (TControl* c : kids) {
    if (!c->FVisible) continue;
    const TRectF r = c->BoundsRect();
    // Children drawing outside their bounds are still clipped by their own
    // painting only; skip those entirely outside the visible area.
    if (r.Right < clip.Left || r.Left > clip.Right || r.Bottom < clip.Top || r.Top > clip.Bottom)
      continue;
    Canvas.SaveState();
    // Each child paints under its own saved state, translated so that its top-left corner is the
    // origin.
    Canvas.Translate(r.Left, r.Top);
    c->PaintTo(Canvas);
    Canvas.RestoreState();
  }
  Canvas.RestoreState();
}

// --- hit testing and input ---------------------------------------------------

bool TControl::PointInObjectLocal(float X, float Y) const { return LocalRect().Contains({X, Y}); }

TControl* TControl::ObjectAtPoint(TPointF P) {
  if (!FVisible) return nullptr;
  // P stays absolute through the recursion; each level converts it for itself.
  const TPointF local = AbsoluteToLocal(P);
  const bool inside = PointInObjectLocal(local.X, local.Y);
  // With ClipChildren, a point outside this control rules out its children as well. Otherwise a
  // child lying outside the parent's bounds can still be hit.
  if (FClipChildren && !inside) return nullptr;
  // Children are tested from last to first, so the topmost one wins.
  for (auto it = FChildren.rbegin(); it != FChildren.rend(); ++it)
    if (TControl* hit = (*it)->ObjectAtPoint(P)) return hit;
  // With HitTest off the control returns null, so the search moves on to its earlier siblings and
  // then its parent.
  return inside && FHitTest ? this : nullptr;
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  if (Button == mbLeft) SetPressed(true);
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, float X, float Y) {
  if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  // Decided before HandleMouseUp clears the pressed state. A click needs a left press on this
  // control, a release inside it, and every ancestor enabled.
  const bool click = Button == mbLeft && FPressed && PointInObjectLocal(X, Y) && AbsoluteEnabled();
  HandleMouseUp(Button, Shift, X, Y);
  if (click) Click();
}

void TControl::HandleMouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  if (Button == mbLeft) SetPressed(false);
  if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}

void TControl::MouseWheel(TShiftState, float, bool&) {}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::DoMouseEnter() {
  if (OnMouseEnter) OnMouseEnter(this);
}

void TControl::DoMouseLeave() {
  if (OnMouseLeave) OnMouseLeave(this);
}

void TControl::KeyDown(uint16_t& Key, char32_t& KeyChar, TShiftState Shift) {
  if (OnKeyDown) OnKeyDown(this, Key, KeyChar, Shift);
}

void TControl::KeyUp(uint16_t& Key, char32_t& KeyChar, TShiftState Shift) {
  if (OnKeyUp) OnKeyUp(this, Key, KeyChar, Shift);
}

void TControl::DoEnter() {
  // The repaint lets the focused appearance change before OnEnter runs; DoExit does the same on
  // leaving.
  Repaint();
  if (OnEnter) OnEnter(this);
}

void TControl::DoExit() {
  Repaint();
  if (OnExit) OnExit(this);
}

}  // namespace ui
