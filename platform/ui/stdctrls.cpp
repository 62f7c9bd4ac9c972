/*
 * Implements the standard controls on a shared text base: label, button, check box, combo box with
 * its drop-down list, and splitter. TTextControl keeps text, font, font color and alignment,
 * repaints on change, and offers DrawText to the text-bearing controls' Paint. The combo box owns
 * its string list and remembers its pick by object and text, so edits to the list keep the
 * selection where they can. Its drop-down list is a child control made on first use and parented
 * to the form on each opening. The splitter resizes the adjacent sibling with the same alignment
 * while the left button drags it.
 */
#include "ui/stdctrls.h"

#include <algorithm>
#include <cmath>

#include "rtl/rtti.h"
#include "ui/canvas.h"
#include "ui/forms.h"
#include "rtl/rttibuilder.h"

namespace ui {

namespace {
// One palette shared by every control here, so they match in look.
constexpr rtl::TAlphaColor kFace = 0xFFE1E1E1u, kFaceHover = 0xFFE5F1FBu,
                           kFacePressed = 0xFFCCE4F7u, kBorder = 0xFFADADADu, kAccent = 0xFF0078D7u,
                           kDisabledText = 0xFF8C8C8Cu, kDisabledFace = 0xFFCCCCCCu,
                           kWhite = 0xFFFFFFFFu;
}

// --- TTextControl -----------------------------------------------------------------

RTL_REGISTER(TTextControl, "ui.StdCtrls") {
  b.property("Text", &TTextControl::Text, &TTextControl::SetText)
      .property("Font", &TTextControl::Font, &TTextControl::SetFont)
      .property("FontColor", &TTextControl::FontColor, &TTextControl::SetFontColor)
      .property("TextAlign", &TTextControl::TextAlign, &TTextControl::SetTextAlign);
}

// The font is owned for the control's life, and its change notifications repaint the control.
TTextControl::TTextControl(rtl::TComponent* AOwner)
    : TControl(AOwner), FFont(std::make_unique<TFont>()) {
  FFont->OnChanged = rtl::TNotifyEvent::Bind<&TTextControl::FontChanged>(this);
}

TTextControl::~TTextControl() = default;

void TTextControl::SetText(const std::string& Value) {
  if (Value == FText) return;
  FText = Value;
  Repaint();
}

// Null is ignored. The value is copied into the owned font, whose notification then repaints
// through FontChanged.
void TTextControl::SetFont(TFont* Value) {
  if (Value) FFont->Assign(Value);
}

void TTextControl::SetFontColor(rtl::TAlphaColor Value) {
  if (Value == FFontColor) return;
  FFontColor = Value;
  Repaint();
}

void TTextControl::SetTextAlign(TTextAlign Value) {
  if (Value == FTextAlign) return;
  FTextAlign = Value;
  Repaint();
}

void TTextControl::FontChanged(rtl::TObject*) { Repaint(); }

// Each call overwrites the canvas font. Disabled text, the control's own state or an inherited one
// per AbsoluteEnabled, uses kDisabledText instead of FontColor.
void TTextControl::DrawText(TCanvas& Canvas, const TRectF& R, float Opacity) {
  Canvas.Font()->Assign(FFont.get());
  Canvas.FillColor = AbsoluteEnabled() ? FFontColor : kDisabledText;
  Canvas.FillText(R, FText, false, Opacity, FTextAlign, TTextAlign::Center);
}

// --- TLabel -------------------------------------------------------------------------

RTL_REGISTER(TLabel, "ui.StdCtrls") {}

TLabel::TLabel(rtl::TComponent* AOwner) : TTextControl(AOwner) {
  SetSize(120, 17);
  SetHitTest(false);
}

void TLabel::Paint(TCanvas& Canvas) { DrawText(Canvas, LocalRect()); }

// --- TButton ------------------------------------------------------------------------

RTL_REGISTER(TButton, "ui.StdCtrls") {}

TButton::TButton(rtl::TComponent* AOwner) : TTextControl(AOwner) {
  SetSize(80, 22);
  SetCanFocus(true);
  SetTextAlign(TTextAlign::Center);
}

// The face color takes the first match of disabled, pressed or hovered. The border takes the
// accent only on an enabled control that is pressed, hovered or focused, and focus thickens it to
// 2. The outline is inset by half its thickness, and the text by 4.
void TButton::Paint(TCanvas& Canvas) {
  const TRectF r = LocalRect();
  const bool enabled = AbsoluteEnabled();
  Canvas.FillColor = !enabled        ? kDisabledFace
                     : IsPressed()   ? kFacePressed
                     : IsMouseOver() ? kFaceHover
                                     : kFace;
  Canvas.FillRect(r, 3, 3);
  Canvas.StrokeColor = enabled && (IsPressed() || IsMouseOver() || IsFocused()) ? kAccent : kBorder;
  Canvas.StrokeThickness = IsFocused() ? 2.0f : 1.0f;
  Canvas.DrawRect(r.Inflate(-Canvas.StrokeThickness / 2), 3, 3);
  DrawText(Canvas, r.Inflate(-4));
}

// The base handler runs first; if it clears Key, nothing is clicked. Space or Return clicks the
// button, and Key is zeroed to mark it as consumed.
void TButton::KeyDown(uint16_t& Key, char32_t& KeyChar, TShiftState Shift) {
  inherited::KeyDown(Key, KeyChar, Shift);
  if (Key == vk::Space || Key == vk::Return) {
    Key = 0;
    Click();
  }
}

// --- TCheckBox ----------------------------------------------------------------------

RTL_REGISTER(TCheckBox, "ui.StdCtrls") {
  b.property("IsChecked", &TCheckBox::IsChecked, &TCheckBox::SetIsChecked)
      .property("OnChange", &TCheckBox::OnChange);
}

TCheckBox::TCheckBox(rtl::TComponent* AOwner) : TTextControl(AOwner) {
  SetSize(120, 19);
  SetCanFocus(true);
}

// OnChange fires only on a real change, after the repaint, whether the change came from a click or
// from code.
void TCheckBox::SetIsChecked(bool Value) {
  if (Value == FIsChecked) return;
  FIsChecked = Value;
  Repaint();
  if (OnChange) OnChange(this);
}

// The state flips before the base Click runs, so it already sees the new value.
void TCheckBox::Click() {
  SetIsChecked(!FIsChecked);
  inherited::Click();
}

// Only Space toggles; Return is passed on.
void TCheckBox::KeyDown(uint16_t& Key, char32_t& KeyChar, TShiftState Shift) {
  inherited::KeyDown(Key, KeyChar, Shift);
  if (Key == vk::Space) {
    Key = 0;
    Click();
  }
}

// The box is 14 square, or the control's height if smaller, sitting 1 from the left and centered
// vertically; at height 19 its top is 2.5. The check mark's two lines scale with the box, and the
// text starts 5 to its right.
void TCheckBox::Paint(TCanvas& Canvas) {
  const float box = std::min(14.0f, Height());
  const TRectF b = TRectF::FromSize(1, (Height() - box) / 2, box, box);
  const bool enabled = AbsoluteEnabled();
  Canvas.FillColor = enabled ? (FIsChecked ? kAccent : kWhite) : kDisabledFace;
  Canvas.FillRect(b, 2, 2);
  Canvas.StrokeColor = enabled && (IsMouseOver() || IsFocused() || FIsChecked) ? kAccent : kBorder;
  Canvas.StrokeThickness = 1;
  Canvas.DrawRect(b.Inflate(-0.5f), 2, 2);
  if (FIsChecked) {
    Canvas.StrokeColor = kWhite;
    Canvas.StrokeThickness = 2;
    Canvas.DrawLine({b.Left + box * 0.22f, b.Top + box * 0.52f},
                    {b.Left + box * 0.42f, b.Top + box * 0.72f});
    Canvas.DrawLine({b.Left + box * 0.42f, b.Top + box * 0.72f},
                    {b.Left + box * 0.78f, b.Top + box * 0.30f});
  }
  DrawText(Canvas, {b.Right + 5, 0, Width(), Height()});
}

// --- TComboBox ----------------------------------------------------------------------

RTL_REGISTER(TComboBox, "ui.ListBox") {
  b.property("Items", &TComboBox::Items, &TComboBox::SetItems)
      .property("ItemIndex", &TComboBox::ItemIndex, &TComboBox::SetItemIndex)
      .property("ItemHeight", &TComboBox::ItemHeight, &TComboBox::SetItemHeight)
      .property("OnChange", &TComboBox::OnChange);
}

TComboBox::TComboBox(rtl::TComponent* AOwner)
    : TControl(AOwner),
      FItems(std::make_unique<rtl::TStringList>()),
      FFont(std::make_unique<TFont>()) {
  SetSize(100, 22);
  SetCanFocus(true);
  // Every change to the list goes through ItemsChanged, which keeps the selection on the same
  // item.
  FItems->OnChange = rtl::TNotifyEvent::Bind<&TComboBox::ItemsChanged>(this);
}

// Clearing the handler first keeps the list's own teardown from calling back into this combo box.
TComboBox::~TComboBox() {
  FItems->OnChange.Clear();
  // The popup is owned by this combo box and freed with it.
}

rtl::TStrings* TComboBox::Items() const { return FItems.get(); }

// Assigning the list to itself is skipped. Whatever change the list reports from Assign reaches
// ItemsChanged.
void TComboBox::SetItems(rtl::TStrings* Value) {
  if (Value && Value != FItems.get()) FItems->Assign(Value);
}

int TComboBox::Count() const { return FItems->Count(); }

// -1 means no selection, and anything outside -1 to Count()-1 throws: 3 items allow -1 to 2. On a
// change it stores the index, remembers the pick, repaints, then fires OnChange.
void TComboBox::SetItemIndex(int Value) {
  if (Value < -1 || Value >= Count())
    throw rtl::EArgumentOutOfRangeException("Item index " + std::to_string(Value) +
                                            " is out of range (" + std::to_string(Count()) +
                                            " items)");
  if (Value == FItemIndex) return;
  FItemIndex = Value;
  RememberPick();
  Repaint();
  if (OnChange) OnChange(this);
}

std::string TComboBox::Text() const {
  return FItemIndex >= 0 ? FItems->Strings(FItemIndex) : std::string();
}

rtl::TObject* TComboBox::Selected() const {
  return FItemIndex >= 0 ? FItems->Objects(FItemIndex) : nullptr;
}

// The remembered text and object let ItemsChanged find the same item again after the list changes.
void TComboBox::RememberPick() {
  FPickedText = FItemIndex >= 0 ? FItems->Strings(FItemIndex) : std::string();
  FPickedObject = FItemIndex >= 0 ? FItems->Objects(FItemIndex) : nullptr;
}

// Example with items A, B, C, B picked at index 1, no objects: inserting X at 0 leaves A at index
// 1, so the scan finds B at 2 and the index moves silently. Deleting B finds no match, and
// SetItemIndex(-1) fires OnChange.
void TComboBox::ItemsChanged(rtl::TObject*) {
  if (FItemIndex >= 0) {
    // The picked item is the one with the remembered object (or, without
    // one, text) at the same place; else the first with both elsewhere.
    auto isPick = [&](int i) {
      rtl::TObject* o = FItems->Objects(i);
      return o == FPickedObject && (o || FItems->Strings(i) == FPickedText);
    };
    // The index may be past the end after the list shrank, so it is checked before use.
    int at = FItemIndex < Count() && isPick(FItemIndex) ? FItemIndex : -1;
    // Away from its old place, an item must match both object and text. In place, an item with the
    // remembered object is kept even if its text changed.
    for (int i = 0; at < 0 && i < Count(); ++i)
      if (isPick(i) && FItems->Strings(i) == FPickedText) at = i;
    if (at < 0) {
      SetItemIndex(-1);
    } else {
      // The same pick, perhaps at another place: no change to report.
      FItemIndex = at;
      // Assigned directly, bypassing SetItemIndex, so no OnChange fires. RememberPick then takes
      // in a changed text.
      RememberPick();
    }
  }
  Repaint();
}

// Nothing opens without a form or with no items. The popup is made once and owned by the combo
// box. It is reparented to the form and brought to the front on each opening, so it draws above
// the form's other controls.
void TComboBox::DropDown() {
  TForm* form = Root();
  if (!form || Count() == 0) return;
  if (!FPopup) FPopup = new TComboListPopup(this);
  FPopup->SetParent(form);
  FPopup->BringToFront();
  FPopup->SetVisible(true);
  FPopup->Repaint();
}

void TComboBox::CloseDropDown() {
  if (FPopup && FPopup->Visible()) {
    FPopup->SetVisible(false);
    Repaint();
  }
}

// A popup that has never been given a parent counts as closed.
bool TComboBox::DroppedDown() const { return FPopup && FPopup->Visible() && FPopup->Parent(); }

// The base Click runs first, then each click toggles the list open or shut.
void TComboBox::Click() {
  inherited::Click();
  if (DroppedDown())
    CloseDropDown();
  else
    DropDown();
}

// The arrow keys move the selection one step without opening the list. With no selection, Down
// picks item 0 and Up does nothing. At either end the key is left unconsumed. Escape is consumed
// only when the list is open.
void TComboBox::KeyDown(uint16_t& Key, char32_t& KeyChar, TShiftState Shift) {
  inherited::KeyDown(Key, KeyChar, Shift);
  if (Key == vk::Down && FItemIndex + 1 < Count()) {
    SetItemIndex(FItemIndex + 1);
    Key = 0;
  } else if (Key == vk::Up && FItemIndex > 0) {
    SetItemIndex(FItemIndex - 1);
    Key = 0;
  } else if (Key == vk::Escape && DroppedDown()) {
    CloseDropDown();
    Key = 0;
  }
}

// Works only while focused with items. Wheel down picks the next item and wheel up the previous
// one. Handled is set even at the ends.
void TComboBox::MouseWheel(TShiftState, float WheelDelta, bool& Handled) {
  if (!IsFocused() || Count() == 0) return;
  if (WheelDelta < 0 && FItemIndex + 1 < Count()) SetItemIndex(FItemIndex + 1);
  if (WheelDelta > 0 && FItemIndex > 0) SetItemIndex(FItemIndex - 1);
  Handled = true;
}

void TComboBox::Paint(TCanvas& Canvas) {
  const TRectF r = LocalRect();
  const bool enabled = AbsoluteEnabled();
  Canvas.FillColor = enabled ? (IsMouseOver() ? kFaceHover : kWhite) : kDisabledFace;
  Canvas.FillRect(r, 2, 2);
  Canvas.StrokeColor = enabled && (IsMouseOver() || IsFocused()) ? kAccent : kBorder;
  Canvas.StrokeThickness = 1;
  Canvas.DrawRect(r.Inflate(-0.5f), 2, 2);
  Canvas.Font()->Assign(FFont.get());
  Canvas.FillColor = enabled ? rtl::TAlphaColor(0xFF000000u) : kDisabledText;
  // The right 20 pixels are kept free for the arrow. The text area's right edge never drops below
  // its left edge of 4.
  Canvas.FillText({4, 0, std::max(4.0f, Width() - 20), Height()}, Text());
  // The arrow.
  const float cx = Width() - 10, cy = Height() / 2;
  // The arrow is a V of two lines, centered 10 from the right edge.
  Canvas.StrokeColor = enabled ? rtl::TAlphaColor(0xFF404040u) : kDisabledText;
  Canvas.StrokeThickness = 1.5f;
  Canvas.DrawLine({cx - 4, cy - 2}, {cx, cy + 2});
  Canvas.DrawLine({cx, cy + 2}, {cx + 4, cy - 2});
}

// --- TComboListPopup ------------------------------------------------------------------

RTL_REGISTER(TComboListPopup, "ui.ListBox") {}

// Owned by the combo box, so it is freed with it.
TComboListPopup::TComboListPopup(TComboBox* ACombo) : TControl(ACombo), FCombo(ACombo) {
  SetAlign(TAlignLayout::Contents);
}

// Absolute coordinates: the list sits right under the combo box and is ItemHeight × Count + 2 high
// for its 1-pixel border, so 5 rows of 20 give 102. It opens upward only when it would pass the
// popup's own height and there is room above.
TRectF TComboListPopup::ListRect() const {
  const TRectF c = FCombo->AbsoluteRect();
  const float h = FCombo->ItemHeight() * static_cast<float>(FCombo->Count()) + 2;
  TRectF r = TRectF::FromSize(c.Left, c.Bottom, c.Width(), h);
  // Open upwards when there is no room below.
  if (r.Bottom > Height() && c.Top - h >= 0) r = TRectF::FromSize(c.Left, c.Top - h, c.Width(), h);
  return r;
}

// Example: list top 100, ItemHeight 20, point y 145 gives floor((145 − 100 − 1) / 20) = 2. A point
// on the top border gives a negative row and so -1.
int TComboListPopup::RowAt(TPointF P) const {
  const TRectF r = ListRect();
  if (!r.Contains(P)) return -1;
  const int row = static_cast<int>(std::floor((P.Y - r.Top - 1) / FCombo->ItemHeight()));
  return row >= 0 && row < FCombo->Count() ? row : -1;
}

// The list closes first; a row outside the items only closes it.
void TComboListPopup::PickRow(int Row) {
  FCombo->CloseDropDown();
  if (Row >= 0 && Row < FCombo->Count()) FCombo->SetItemIndex(Row);
}

// The last pointer position is kept in absolute coordinates for Click, which gets none. A repaint
// happens only when the hot row changes.
void TComboListPopup::MouseMove(TShiftState Shift, float X, float Y) {
  inherited::MouseMove(Shift, X, Y);
  FLastPoint = LocalToAbsolute({X, Y});
  const int hot = RowAt(FLastPoint);
  if (hot != FHot) {
    FHot = hot;
    Repaint();
  }
}

void TComboListPopup::Click() {
  // A click outside the list only closes it.
  PickRow(RowAt(FLastPoint));
}

// The row under the pointer is highlighted; with none, the selected row is.
void TComboListPopup::Paint(TCanvas& Canvas) {
  const TRectF r = ListRect();
  Canvas.FillColor = kWhite;
  Canvas.FillRect(r);
  Canvas.StrokeColor = kBorder;
  Canvas.StrokeThickness = 1;
  Canvas.DrawRect(r.Inflate(-0.5f));
  Canvas.Font()->Assign(FCombo->Font());
  for (int i = 0; i < FCombo->Count(); ++i) {
    const TRectF row =
        TRectF::FromSize(r.Left + 1, r.Top + 1 + FCombo->ItemHeight() * static_cast<float>(i),
                         r.Width() - 2, FCombo->ItemHeight());
    if (i == FHot || (FHot < 0 && i == FCombo->ItemIndex())) {
      Canvas.FillColor = kFacePressed;
      Canvas.FillRect(row);
    }
    Canvas.FillColor = 0xFF000000u;
    Canvas.FillText(row.Inflate(-3), FCombo->Items()->Strings(i));
  }
}

// --- TSplitter ----------------------------------------------------------------------

RTL_REGISTER(TSplitter, "ui.StdCtrls") {
  b.property("MinSize", &TSplitter::MinSize, &TSplitter::SetMinSize)
      .property("OnMoved", &TSplitter::OnMoved);
}

// A 5-wide, 100-tall bar by default.
TSplitter::TSplitter(rtl::TComponent* AOwner) : TControl(AOwner) { SetSize(5, 100); }

// Top- and bottom-aligned splitters are bars dragged vertically, working on heights; every other
// alignment uses X and widths.
bool TSplitter::Horizontal() const {
  using A = TAlignLayout;
  return Align() == A::Top || Align() == A::Bottom || Align() == A::MostTop ||
         Align() == A::MostBottom;
}

// Finds the first visible sibling with the same alignment whose facing edge, plus both margins,
// meets this splitter within half a pixel. For Left alignment, a panel whose right edge is at 200,
// with no margins, matches a splitter whose left edge is at 200. Alignments without a case never
// match.
TControl* TSplitter::Neighbour() const {
  using A = TAlignLayout;
  if (!Parent() || Align() == A::None) return nullptr;
  const TRectF me = BoundsRect();
  const TRectF mm = Margins()->Rect();
  for (TControl* s : Parent()->Controls()) {
    if (s == this || !s->Visible() || s->Align() != Align()) continue;
    const TRectF r = s->BoundsRect();
    const TRectF sm = s->Margins()->Rect();
    bool adjacent = false;
    switch (Align()) {
      case A::Right:
      case A::MostRight:
        adjacent = std::fabs(me.Right + mm.Right + sm.Left - r.Left) < 0.5f;
        break;
      case A::Left:
      case A::MostLeft:
        adjacent = std::fabs(r.Right + sm.Right + mm.Left - me.Left) < 0.5f;
        break;
      case A::Top:
      case A::MostTop:
        adjacent = std::fabs(r.Bottom + sm.Bottom + mm.Top - me.Top) < 0.5f;
        break;
      case A::Bottom:
      case A::MostBottom:
        adjacent = std::fabs(me.Bottom + mm.Bottom + sm.Top - r.Top) < 0.5f;
        break;
      default:
        break;
    }
    if (adjacent) return s;
  }
  return nullptr;
}

void TSplitter::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
  inherited::MouseDown(Button, Shift, X, Y);
  // Only the left button starts a drag, and only when there is a neighbour to resize.
  FDragTarget = Button == mbLeft ? Neighbour() : nullptr;
  if (!FDragTarget) return;
  const TPointF p = LocalToAbsolute({X, Y});
  // Positions are taken in absolute coordinates, so the splitter moving under the pointer does not
  // shift the reference.
  FStartPos = Horizontal() ? p.Y : p.X;
  FStartSize = Horizontal() ? FDragTarget->Height() : FDragTarget->Width();
  // The client-aligned sibling may shrink down to MinSize.
  float room = -1;
  // With several visible client-aligned siblings, the last one gives the room.
  for (TControl* s : Parent()->Controls())
    if (s->Visible() && s->Align() == TAlignLayout::Client)
      room = Horizontal() ? s->Height() : s->Width();
  // Without a client sibling, the room is the padded parent extent minus the target and the
  // splitter.
  if (room < 0) {
    const TRectF inner = Parent()->Padding()->PaddingRect(Parent()->LocalRect());
    room = (Horizontal() ? inner.Height() : inner.Width()) - FStartSize -
           (Horizontal() ? Height() : Width());
  }
  // Example: target 150, client 400, MinSize 30 gives a maximum of 520. The maximum is never below
  // the start size.
  FMaxSize = std::max(FStartSize, FStartSize + room - FMinSize);
}

void TSplitter::MouseMove(TShiftState Shift, float X, float Y) {
  inherited::MouseMove(Shift, X, Y);
  if (!IsPressed() || !FDragTarget || !Parent()) return;
  const auto& sib = Parent()->Controls();
  // The drag ends if the target has left the parent's children since the press.
  if (std::find(sib.begin(), sib.end(), FDragTarget) == sib.end()) {
    FDragTarget = nullptr;
    return;
  }
  const TPointF p = LocalToAbsolute({X, Y});
  const float delta = (Horizontal() ? p.Y : p.X) - FStartPos;
  using A = TAlignLayout;
  const bool grows = Align() == A::Right || Align() == A::MostRight || Align() == A::Bottom ||
                     Align() == A::MostBottom;
  // For Right and Bottom alignment, dragging toward the target shrinks it: a 20-pixel move right
  // on a 150-wide right-aligned target gives 130.
  float size = grows ? FStartSize - delta : FStartSize + delta;
  // The lower bound is MinSize, or the start size if that is smaller, so a target already under
  // MinSize cannot shrink further.
  size = std::clamp(size, std::min(FMinSize, FStartSize), FMaxSize);
  const float old = Horizontal() ? FDragTarget->Height() : FDragTarget->Width();
  // Only a real size change sets the size and fires OnMoved.
  if (size == old) return;
  if (Horizontal())
    FDragTarget->SetHeight(size);
  else
    FDragTarget->SetWidth(size);
  if (OnMoved) OnMoved(this);
}

void TSplitter::HandleMouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
  inherited::HandleMouseUp(Button, Shift, X, Y);
  FDragTarget = nullptr;
}

// Three grip dots, 5 apart along the bar's length and 3 across, are drawn around the center.
void TSplitter::Paint(TCanvas& Canvas) {
  Canvas.FillColor = IsPressed() || IsMouseOver() ? 0xFFD0D0D0u : 0xFFE8E8E8u;
  Canvas.FillRect(LocalRect());
  Canvas.FillColor = 0xFF9A9A9Au;
  const TPointF c = LocalRect().CenterPoint();
  for (int i = -1; i <= 1; ++i) {
    const float o = static_cast<float>(i) * 5;
    const TPointF d = Horizontal() ? TPointF{c.X + o, c.Y} : TPointF{c.X, c.Y + o};
    Canvas.FillEllipse({d.X - 1.5f, d.Y - 1.5f, d.X + 1.5f, d.Y + 1.5f});
  }
}

}  // namespace ui
