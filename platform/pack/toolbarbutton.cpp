/*
 * Implements a toolbar button that owns its appearance and font and holds a reference to a bitmap
 * container. Each setter stores a changed value and repaints. The container is watched through
 * free notifications, so a freed container is dropped. DoPaint picks fill and stroke by State,
 * paints the background, then a bitmap sized into the padded content area, then an HTML caption
 * clipped to the space left. FOwnerOf links appearances to the button: AttachAppearanceOwner adds
 * or removes entries, and the destructor clears each one's FOwner.
 */
#include "pack/toolbarbutton.h"

#include <cairo.h>

#include <algorithm>

#include "rtl/rtti.h"
#include "rtl/rttibuilder.h"

namespace pack {

// Forwards an appearance change to its owning button, which repaints; AOwner is dereferenced as
// given.
void RepaintAppearanceOwner(TPkDefaultToolBarButton* AOwner) { AOwner->AppearanceChanged(); }

// Attach appends A even when it is already listed; detach removes every copy of A with
// erase-remove.
void AttachAppearanceOwner(TPkDefaultToolBarButton* AOwner, TPkToolBarButtonAppearance* A,
                           bool Attach) {
  auto& v = AOwner->FOwnerOf;
  if (Attach)
    v.push_back(A);
  else
    v.erase(std::remove(v.begin(), v.end(), A), v.end());
}

TPkDefaultToolBarButton::TPkDefaultToolBarButton(rtl::TComponent* AOwner)
    : TPkControl(AOwner),
      FAppearance(std::make_unique<TPkToolBarButtonAppearance>(this)),
      FFont(std::make_unique<ui::TFont>()) {
  SetSize(80, 28);
  // Edits made in place through Font() reach FontChanged, which repaints.
  FFont->OnChanged = rtl::TNotifyEvent::Bind<&TPkDefaultToolBarButton::FontChanged>(this);
}

TPkDefaultToolBarButton::~TPkDefaultToolBarButton() {
  // Unregisters so the container stops notifying this button once it is gone.
  if (FBitmapContainer) FBitmapContainer->RemoveFreeNotification(this);
  // Runs before the members are destroyed, so FAppearance itself also gets a null owner before it
  // is freed.
  for (TPkToolBarButtonAppearance* a : FOwnerOf) a->FOwner = nullptr;
  FOwnerOf.clear();
}

void TPkDefaultToolBarButton::FontChanged(rtl::TObject*) { Repaint(); }

void TPkDefaultToolBarButton::SetAppearance(TPkToolBarButtonAppearance* Value) {
  // Null or the button's own appearance is ignored; otherwise Value is copied, not adopted, so the
  // caller keeps ownership of it.
  if (Value && Value != FAppearance.get()) FAppearance->Assign(Value);
}

void TPkDefaultToolBarButton::AppearanceChanged() { Repaint(); }

void TPkDefaultToolBarButton::SetDownState(bool Value) {
  if (FDown == Value) return;
  FDown = Value;
  Repaint();
}

// Priority runs top to bottom: a disabled button paints Disabled even while FDown is set, and a
// pressed or down button paints Down even under the mouse.
TPkButtonState TPkDefaultToolBarButton::State() const {
  if (!AbsoluteEnabled()) return TPkButtonState::Disabled;
  if (IsPressed() || FDown) return TPkButtonState::Down;
  if (IsMouseOver()) return TPkButtonState::Hover;
  return TPkButtonState::Normal;
}

void TPkDefaultToolBarButton::SetBitmapContainer(TPkBitmapContainer* Value) {
  // Unregisters from the old container before replacing the pointer, then registers with the new
  // one, so notifications only ever cover the container held.
  if (FBitmapContainer == Value) return;
  if (FBitmapContainer) FBitmapContainer->RemoveFreeNotification(this);
  FBitmapContainer = Value;
  if (Value) Value->FreeNotification(this);
  Repaint();
}

void TPkDefaultToolBarButton::Notification(rtl::TComponent* AComponent, rtl::TOperation Operation) {
  TPkControl::Notification(AComponent, Operation);
  // Clearing the pointer when the held container is freed keeps DoPaint from reaching a freed
  // object.
  if (Operation == rtl::TOperation::opRemove && AComponent == FBitmapContainer) {
    FBitmapContainer = nullptr;
    Repaint();
  }
}

void TPkDefaultToolBarButton::SetBitmapName(const std::string& Value) {
  if (FBitmapName == Value) return;
  FBitmapName = Value;
  Repaint();
}

void TPkDefaultToolBarButton::SetBitmapSize(float Value) {
  if (FBitmapSize == Value) return;
  FBitmapSize = Value;
  Repaint();
}

void TPkDefaultToolBarButton::SetText(const std::string& Value) {
  if (FText == Value) return;
  FText = Value;
  Repaint();
}

void TPkDefaultToolBarButton::SetFont(ui::TFont* Value) {
  if (Value && Value != FFont.get()) FFont->Assign(Value);
}

void TPkDefaultToolBarButton::SetFontColor(rtl::TAlphaColor Value) {
  if (FFontColor == Value) return;
  FFontColor = Value;
  Repaint();
}

void TPkDefaultToolBarButton::SetTextVisible(bool Value) {
  if (FTextVisible == Value) return;
  FTextVisible = Value;
  Repaint();
}

void TPkDefaultToolBarButton::SetBitmapVisible(bool Value) {
  if (FBitmapVisible == Value) return;
  FBitmapVisible = Value;
  Repaint();
}

void TPkDefaultToolBarButton::HandleMouseUp(ui::TMouseButton Button, ui::TShiftState Shift, float X,
                                            float Y) {
  // Repaints after the base handling because State reads IsPressed and IsMouseOver.
  TPkControl::HandleMouseUp(Button, Shift, X, Y);
  Repaint();
}

void TPkDefaultToolBarButton::DoMouseEnter() {
  TPkControl::DoMouseEnter();
  Repaint();
}

void TPkDefaultToolBarButton::DoMouseLeave() {
  TPkControl::DoMouseLeave();
  Repaint();
}

void TPkDefaultToolBarButton::DoPaint(TPkGraphics& G, const ui::TRectF& R) {
  const TPkToolBarButtonAppearance& a = *FAppearance;
  const TPkGraphicsFill* fill;
  const TPkGraphicsStroke* stroke;
  const TPkButtonState state = State();
  switch (state) {
    case TPkButtonState::Disabled:
      fill = a.DisabledFill(), stroke = a.DisabledStroke();
      break;
    case TPkButtonState::Down:
      fill = a.DownFill(), stroke = a.DownStroke();
      break;
    case TPkButtonState::Hover:
      fill = a.HoverFill(), stroke = a.HoverStroke();
      break;
    default:
      fill = a.NormalFill(), stroke = a.NormalStroke();
      break;
  }
  // A transparent button shows a background only while hovered or down.
  const bool background = !(a.GetTransparent() && (state == TPkButtonState::Normal));
  if (background) {
    G.FillShape(R, a.GetRounding(), a.GetCorners(), *fill);
    G.StrokeShape(R, a.GetRounding(), a.GetCorners(), *stroke);
    // The inner stroke sits inside the outer stroke. With rounding 4 and stroke width 1, the inner
    // rect is inset by 1 with rounding 3; a width of 6 clamps the rounding to 0. Kind gskNone
    // counts as width 0.
    if (a.GetShowInnerStroke() && !a.GetFlatStyle()) {
      const float w = stroke->GetKind() == gskNone ? 0 : stroke->GetWidth();
      ui::TRectF inner = R.Inflate(-w);
      G.StrokeShape(inner, std::max(0.0f, a.GetRounding() - w), a.GetCorners(), *a.InnerStroke());
    }
  }

  // The content area is the padding rect shrunk by a further 2 on every side.
  ui::TRectF content = Padding()->PaddingRect(R).Inflate(-2);
  const float opacity = state == TPkButtonState::Disabled ? 0.5f : 1.0f;
  if (FBitmapVisible && FBitmapContainer && !FBitmapName.empty()) {
    if (const TPkBitmapItem* item = FBitmapContainer->Find(FBitmapName)) {
      // The side is the smallest of FBitmapSize and the content's width and height: size 24 in 60
      // by 20 content gives 20.
      const float s = std::min({FBitmapSize, content.Width(), content.Height()});
      if (s > 0) {
        // With no caption the bitmap is centred horizontally; with one it sits at the left, and
        // the caption area then starts s + 4 further right.
        const bool alone = !FTextVisible || FText.empty();
        const float x = alone ? content.Left + (content.Width() - s) / 2 : content.Left;
        const float y = content.Top + (content.Height() - s) / 2;
        cairo_save(G.Handle());
        // Drawing into a group and painting it with alpha fades the whole bitmap by one factor;
        // save and restore keep the context's state unchanged.
        if (opacity < 1) cairo_push_group(G.Handle());
        item->Draw(G.Handle(), x, y, s, s);
        if (opacity < 1) {
          cairo_pop_group_to_source(G.Handle());
          cairo_paint_with_alpha(G.Handle(), opacity);
        }
        cairo_restore(G.Handle());
        if (!alone) content.Left += s + 4;
      }
    }
  }
  // The bitmap shift can leave the content rect empty, in which case no caption is drawn.
  if (FTextVisible && !FText.empty() && !content.IsEmpty()) {
    // The button's font is copied into the graphics font on every paint.
    G.Font()->Assign(FFont.get());
    cairo_save(G.Handle());
    // Clips to the content rect so a long centred caption cannot spill over the bitmap or the
    // border.
    cairo_rectangle(G.Handle(), content.Left, content.Top, content.Width(), content.Height());
    cairo_clip(G.Handle());
    G.DrawHTMLText(content, FText, FFontColor, false, ui::TTextAlign::Center,
                   ui::TTextAlign::Center, opacity);
    cairo_restore(G.Handle());
  }
}

// Publishes the properties under these names for the form reader; Appearance and Font go through
// setters that copy into the owned objects.
RTL_REGISTER(TPkDefaultToolBarButton, "pack.toolbarbutton") {
  using B = TPkDefaultToolBarButton;
  b.property("Appearance", &B::Appearance, &B::SetAppearance)
      .property("BitmapContainer", &B::GetBitmapContainer, &B::SetBitmapContainer)
      .property("BitmapName", &B::GetBitmapName, &B::SetBitmapName)
      .property("BitmapSize", &B::GetBitmapSize, &B::SetBitmapSize)
      .property("Text", &B::GetText, &B::SetText)
      .property("Font", &B::Font, &B::SetFont)
      .property("FontColor", &B::GetFontColor, &B::SetFontColor)
      .property("TextVisible", &B::GetTextVisible, &B::SetTextVisible)
      .property("BitmapVisible", &B::GetBitmapVisible, &B::SetBitmapVisible)
      .property("Down", &B::GetDownState, &B::SetDownState);
}

}  // namespace pack
