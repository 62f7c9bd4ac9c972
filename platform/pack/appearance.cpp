/*
 * Implements the fill and stroke parts of a toolbar button's look and the appearance object that
 * groups them. Each part's setters and Assign fire OnChange only when a value really changes. The
 * appearance binds every part's OnChange to PartChanged, so a change in a part or in the
 * appearance's own properties reaches Notify. Notify defers the change while FUpdating is above
 * zero, or else calls Changed, which repaints the owning button when there is one and otherwise
 * fires the appearance's own OnChange. Assign copies a whole appearance as one batch, so listeners
 * see at most one change. Each class registers its properties by name.
 */
#include "pack/appearance.h"
#include "rtl/rttibuilder.h"

namespace pack {

using rtl::TAlphaColor;

// --- TPkGraphicsFill ---------------------------------------------------------

void TPkGraphicsFill::Changed() {
  // With no handler bound, a part that is not attached to an appearance changes silently.
  if (OnChange) OnChange(this);
}

void TPkGraphicsFill::SetKind(KGraphicsFillKind Value) {
  // Equal values return early, so setting the same kind again triggers no repaint.
  if (FKind == Value) return;
  FKind = Value;
  Changed();
}

void TPkGraphicsFill::SetColor(TAlphaColor Value) {
  if (FColor == Value) return;
  FColor = Value;
  Changed();
}

void TPkGraphicsFill::Assign(rtl::TPersistent* Source) {
  // As yields null for a source of another class, which then falls through to the base Assign.
  if (auto* src = rtl::As<TPkGraphicsFill>(Source)) {
    if (src == this) return;
    // No notification when both fields already match.
    if (FKind == src->FKind && FColor == src->FColor) return;
    FKind = src->FKind;
    FColor = src->FColor;
    Changed();
    return;
  }
  rtl::TPersistent::Assign(Source);
}

RTL_REGISTER(TPkGraphicsFill, "pack.graphics") {
  b.property("Kind", &TPkGraphicsFill::GetKind, &TPkGraphicsFill::SetKind)
      .property("Color", &TPkGraphicsFill::GetColor, &TPkGraphicsFill::SetColor);
}

// --- TPkGraphicsStroke -------------------------------------------------------

void TPkGraphicsStroke::Changed() {
  if (OnChange) OnChange(this);
}

void TPkGraphicsStroke::SetKind(KGraphicsStrokeKind Value) {
  if (FKind == Value) return;
  FKind = Value;
  Changed();
}

void TPkGraphicsStroke::SetColor(TAlphaColor Value) {
  if (FColor == Value) return;
  FColor = Value;
  Changed();
}

void TPkGraphicsStroke::SetWidth(float Value) {
  // Exact float compare: any different width, however small, counts as a change.
  if (FWidth == Value) return;
  FWidth = Value;
  Changed();
}

void TPkGraphicsStroke::Assign(rtl::TPersistent* Source) {
  if (auto* src = rtl::As<TPkGraphicsStroke>(Source)) {
    if (src == this) return;
    // Notifies once for the whole copy, and not at all when all three fields match.
    if (FKind == src->FKind && FColor == src->FColor && FWidth == src->FWidth) return;
    FKind = src->FKind;
    FColor = src->FColor;
    FWidth = src->FWidth;
    Changed();
    return;
  }
  rtl::TPersistent::Assign(Source);
}

RTL_REGISTER(TPkGraphicsStroke, "pack.graphics") {
  b.property("Kind", &TPkGraphicsStroke::GetKind, &TPkGraphicsStroke::SetKind)
      .property("Color", &TPkGraphicsStroke::GetColor, &TPkGraphicsStroke::SetColor)
      .property("Width", &TPkGraphicsStroke::GetWidth, &TPkGraphicsStroke::SetWidth);
}

// --- TPkToolBarButtonAppearance ---------------------------------------------

TPkToolBarButtonAppearance::TPkToolBarButtonAppearance(TPkDefaultToolBarButton* AOwner)
    : FOwner(AOwner),
      FInnerStroke(std::make_unique<TPkGraphicsStroke>(gskSolid, 0x80FFFFFFu)),
      FNormalFill(std::make_unique<TPkGraphicsFill>(gfkSolid, 0xFFE1E1E1u)),
      FNormalStroke(std::make_unique<TPkGraphicsStroke>(gskSolid, 0xFF808080u)),
      FHoverFill(std::make_unique<TPkGraphicsFill>(gfkSolid, 0xFFE5F1FBu)),
      FHoverStroke(std::make_unique<TPkGraphicsStroke>(gskSolid, 0xFF808080u)),
      FDownFill(std::make_unique<TPkGraphicsFill>(gfkSolid, 0xFFCCE4F7u)),
      FDownStroke(std::make_unique<TPkGraphicsStroke>(gskSolid, 0xFF808080u)),
      FDisabledFill(std::make_unique<TPkGraphicsFill>(gfkSolid, 0xFFD3D3D3u)),
      FDisabledStroke(std::make_unique<TPkGraphicsStroke>(gskSolid, 0xFF808080u)) {
  // One bound handler is shared by all nine parts; PartChanged ignores the sender, so which part
  // changed is not passed on.
  auto handler = rtl::TNotifyEvent::Bind<&TPkToolBarButtonAppearance::PartChanged>(this);
  for (TPkGraphicsFill* f :
       {FNormalFill.get(), FHoverFill.get(), FDownFill.get(), FDisabledFill.get()})
    f->OnChange = handler;
  for (TPkGraphicsStroke* s : {FInnerStroke.get(), FNormalStroke.get(), FHoverStroke.get(),
                               FDownStroke.get(), FDisabledStroke.get()})
    s->OnChange = handler;
  // Registers with the owner on construction; the destructor undoes this with false.
  if (FOwner) AttachAppearanceOwner(FOwner, this, true);
}

TPkToolBarButtonAppearance::~TPkToolBarButtonAppearance() {
  if (FOwner) AttachAppearanceOwner(FOwner, this, false);
}

void TPkToolBarButtonAppearance::PartChanged(rtl::TObject*) { Notify(); }

void TPkToolBarButtonAppearance::Notify() {
  // Inside Assign, changes are only recorded, and FPending makes Assign send a single Changed at
  // the end.
  if (FUpdating > 0) {
    FPending = true;
    return;
  }
  Changed();
}

void TPkToolBarButtonAppearance::Changed() {
  // With an owner, the repaint takes the place of OnChange; OnChange fires only for an appearance
  // without one.
  if (FOwner)
    RepaintAppearanceOwner(FOwner);
  else if (OnChange)
    OnChange(this);
}

void TPkToolBarButtonAppearance::SetTransparent(bool Value) {
  if (FTransparent == Value) return;
  FTransparent = Value;
  Notify();
}

void TPkToolBarButtonAppearance::SetShowInnerStroke(bool Value) {
  if (FShowInnerStroke == Value) return;
  FShowInnerStroke = Value;
  Notify();
}

void TPkToolBarButtonAppearance::SetRounding(float Value) {
  if (FRounding == Value) return;
  FRounding = Value;
  Notify();
}

void TPkToolBarButtonAppearance::SetCorners(TPkCorners Value) {
  if (FCorners == Value) return;
  FCorners = Value;
  Notify();
}

void TPkToolBarButtonAppearance::Assign(rtl::TPersistent* Source) {
  auto* src = rtl::As<TPkToolBarButtonAppearance>(Source);
  if (!src) {
    rtl::TPersistent::Assign(Source);
    return;
  }
  if (src == this) return;
  // Raising FUpdating turns every part's and setter's notification into FPending. Example: copying
  // an appearance that differs in NormalFill colour and in Rounding gives two Notify calls, both
  // deferred, then one Changed.
  ++FUpdating;
  try {
    FNormalFill->Assign(src->FNormalFill.get());
    FHoverFill->Assign(src->FHoverFill.get());
    FDownFill->Assign(src->FDownFill.get());
    FDisabledFill->Assign(src->FDisabledFill.get());
    FNormalStroke->Assign(src->FNormalStroke.get());
    FHoverStroke->Assign(src->FHoverStroke.get());
    FDownStroke->Assign(src->FDownStroke.get());
    FDisabledStroke->Assign(src->FDisabledStroke.get());
    SetRounding(src->FRounding);
    SetCorners(src->FCorners);
    SetShowInnerStroke(src->FShowInnerStroke);
    SetTransparent(src->FTransparent);
    // FFlatStyle is written without Notify, so on its own it leaves FPending unchanged.
    FFlatStyle = src->FFlatStyle;
  } catch (...) {
    // The count is restored before rethrowing, so later changes are not deferred for good; a
    // pending flag stays set and is sent after the next batch.
    --FUpdating;
    throw;
  }
  --FUpdating;
  // Only the outermost batch sends; FPending is cleared before Changed, so a change made from the
  // handler is notified afresh.
  if (FUpdating == 0 && FPending) {
    FPending = false;
    Changed();
  }
}

// Registers the four scalar settings, the nine parts and FlatStyle as named properties.
RTL_REGISTER(TPkToolBarButtonAppearance, "pack.toolbarbutton") {
  using A = TPkToolBarButtonAppearance;
  b.property("Transparent", &A::GetTransparent, &A::SetTransparent)
      .property("ShowInnerStroke", &A::GetShowInnerStroke, &A::SetShowInnerStroke)
      .property("Rounding", &A::GetRounding, &A::SetRounding)
      .property("Corners", &A::GetCorners, &A::SetCorners)
      .property("InnerStroke", &A::InnerStroke, &A::SetInnerStroke)
      .property("NormalFill", &A::NormalFill, &A::SetNormalFill)
      .property("NormalStroke", &A::NormalStroke, &A::SetNormalStroke)
      .property("HoverFill", &A::HoverFill, &A::SetHoverFill)
      .property("HoverStroke", &A::HoverStroke, &A::SetHoverStroke)
      .property("DownFill", &A::DownFill, &A::SetDownFill)
      .property("DownStroke", &A::DownStroke, &A::SetDownStroke)
      .property("DisabledFill", &A::DisabledFill, &A::SetDisabledFill)
      .property("DisabledStroke", &A::DisabledStroke, &A::SetDisabledStroke)
      .property("FlatStyle", &A::GetFlatStyle, &A::SetFlatStyle);
}

}  // namespace pack
