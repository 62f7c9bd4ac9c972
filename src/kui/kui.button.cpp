/*
 * Builds toolbar buttons whose look comes from a style object that several buttons can share. The
 * style's option, font and margin setters call Changed. Changed re-applies the style to every
 * button mapped to it in uiButtonStyles and to its owner button. A button builds three children: a
 * left panel, an HTML text, and an image inside the panel. DoProps, DoUpdate and iResize lay these
 * out from the style's options. Buttons that share a Group act as radio buttons through the global
 * uiButtons list, and the paint hooks refit size and text before drawing.
 */
#include "kui/kui.button.h"

#include <cmath>
#include <limits>
#include <vector>

#include "rtl/exceptions.h"
#include "rtl/sysutils.h"
#include "log/liblogtest.watch.h"
#include "rtl/rttibuilder.h"

namespace kui {

using rtl::TAlphaColor;

// The button-to-style map, the list of live buttons and the list of every style made. All three
// are null until InitializeUnit runs, and each use checks for that.
tUIButtonStyleMap* uiButtonStyles = nullptr;
tUIButtonList* uiButtons = nullptr;
tUIButtonStyleList* uiButtonStylesList = nullptr;

void InitializeUnit() {
  rtl::RegisterClass<tUIButtonStyle>();
  rtl::RegisterClass<tUIButton>();
  // Never freed: buttons and styles may still be alive at exit.
  uiButtonStyles = new tUIButtonStyleMap();
  uiButtons = new tUIButtonList(false);
  // Each style adds itself here in its constructor, including the defaults that the button
  // constructor and ResetStyle make.
  uiButtonStylesList = new tUIButtonStyleList(true);
}

// --- tUIButtonStyle ---------------------------------------------------------

tUIButtonStyle::tUIButtonStyle(pack::TPkDefaultToolBarButton* AOwner)
    : pack::TPkToolBarButtonAppearance(AOwner) {
  // Each of these setters runs Changed. A new style has no map entries, so at most its owner
  // button is refreshed, and only if that owner is registered in uiButtons.
  SetFontSize(12);
  setMargin(4);
  SetShowInnerStroke(false);
  NormalFill()->SetKind(pack::gfkSolid);
  DownFill()->SetKind(pack::gfkSolid);
  HoverFill()->SetKind(pack::gfkSolid);
  DisabledFill()->SetKind(pack::gfkSolid);
  DownFill()->SetKind(pack::gfkSolid);
  NormalStroke()->SetKind(pack::gskSolid);
  HoverStroke()->SetKind(pack::gskSolid);
  DisabledStroke()->SetKind(pack::gskSolid);
  DownStroke()->SetKind(pack::gskSolid);
  SetRounding(5.0f);
  NormalFill()->SetColor(0xFFFFFFFFu);
  HoverFill()->SetColor(0xFFADD8E6u);
  DownFill()->SetColor(0xFF5F9EA0u);
  SetFontColorDown(0xFFFFFFFFu);
  SetFontCOlor(0xFF000000u);
  setIconSize(32);
  SetTextOption(toAutoWidth);
  SetIconOption(ioAutoIconSize);
  // A style made before the unit is initialised stays out of this list.
  if (uiButtonStylesList) uiButtonStylesList->Add(this);
}

void tUIButtonStyle::SetTextOption(tUIButtonTextOption Value) {
  FTextOption = Value;
  Changed();
}
void tUIButtonStyle::SetIconOption(tUIButtonIconOption Value) {
  FIconOption = Value;
  Changed();
}
void tUIButtonStyle::setIconSize(int32_t Value) {
  FIconSize = Value;
  Changed();
}
void tUIButtonStyle::SetFontSize(int32_t Value) {
  FFontSize = Value;
  Changed();
}
void tUIButtonStyle::SetFontCOlor(TAlphaColor Value) {
  FFontColor = Value;
  Changed();
}
void tUIButtonStyle::SetFontColorDown(TAlphaColor Value) {
  FFontColorDown = Value;
  Changed();
}
void tUIButtonStyle::SetFontBold(bool Value) {
  FFontBold = Value;
  Changed();
}
void tUIButtonStyle::setMargin(int32_t Value) {
  Fmargin = Value;
  Changed();
}

void tUIButtonStyle::SetAllFills(TAlphaColor Value) {
  NormalFill()->SetColor(Value);
  HoverFill()->SetColor(Value);
  DownFill()->SetColor(Value);
  DisabledFill()->SetColor(Value);
}

void tUIButtonStyle::SetAllStrokes(TAlphaColor Value) {
  NormalStroke()->SetColor(Value);
  HoverStroke()->SetColor(Value);
  DownStroke()->SetColor(Value);
  DisabledStroke()->SetColor(Value);
}

void tUIButtonStyle::SetAllWidths(int32_t Value) {
  const auto w = static_cast<float>(Value);
  NormalStroke()->SetWidth(w);
  HoverStroke()->SetWidth(w);
  DownStroke()->SetWidth(w);
  DisabledStroke()->SetWidth(w);
}

void tUIButtonStyle::Changed() {
  // The buttons are refreshed before OnChange fires, so a handler already sees them showing the
  // new values.
  UpdateAll();
  if (OnChange) OnChange(this);
}

namespace {
void Apply(tUIButtonStyle* style, tUIButton* btn) {
  btn->SetAppearance(style);
  btn->AppearanceChanged();
  btn->DoProps();
}
}  // namespace

void tUIButtonStyle::UpdateAll() {
  bool DoneOwner = false;
  // The owner counts only while it is a registered, hence live, button: an
  // owner freed before its style is never dereferenced.
  tUIButton* owner = nullptr;
  if (Owner() && uiButtons)
    for (tUIButton* b : *uiButtons)
      if (b == Owner()) {
        owner = b;
        break;
      }
  if (uiButtonStyles) {
    // Collected first: a refresh may run code that creates buttons.
    std::vector<tUIButton*> mine;
    for (const auto& [btn, style] : *uiButtonStyles)
      if (style == this) mine.push_back(btn);
    for (tUIButton* btn : mine) {
      Apply(this, btn);
      // DoneOwner stops the owner from being refreshed twice when the map also lists it under this
      // style.
      if (btn == owner) DoneOwner = true;
    }
  }
  // The owner gets this style even if the map lists it under another style or none. Apply sets
  // only its appearance and layout; its FUIStyle and map entry stay as they were.
  if (!DoneOwner && owner) Apply(this, owner);
}

void tUIButtonStyle::ApplyTo(tUIButton* aBtn) {
  // Goes through SetUIStyle, which records the pair in the map and lays the button out again. A
  // null button is ignored.
  if (aBtn) aBtn->SetUIStyle(this);
}

RTL_REGISTER(tUIButtonStyle, "kui.button") {
  using S = tUIButtonStyle;
  // FontColor and FontColorDown are the only properties registered without the k::TW attribute.
  b.field("FFontSize", &S::FFontSize)
      .field("FIconSize", &S::FIconSize)
      .field("FFontColorDown", &S::FFontColorDown)
      .field("FFontBold", &S::FFontBold)
      .field("FIconOption", &S::FIconOption)
      .field("FFontColor", &S::FFontColor)
      .field("FTextOption", &S::FTextOption)
      .field("Fmargin", &S::Fmargin)
      .field("Fname", &S::Fname)
      .property("TextOption", &S::FTextOption, &S::SetTextOption)
      .attribute<k::TW>()
      .property("IconOption", &S::FIconOption, &S::SetIconOption)
      .attribute<k::TW>()
      .property("IconSize", &S::FIconSize, &S::setIconSize)
      .attribute<k::TW>()
      .property("FontSize", &S::FFontSize, &S::SetFontSize)
      .attribute<k::TW>()
      .property("FontColor", &S::FFontColor, &S::SetFontCOlor)
      .property("FontColorDown", &S::FFontColorDown, &S::SetFontColorDown)
      .property("FontBold", &S::FFontBold, &S::SetFontBold)
      .attribute<k::TW>()
      .property("margin", &S::Fmargin, &S::setMargin)
      .attribute<k::TW>()
      .property("name", &S::Fname, &S::Fname)
      .attribute<k::TW>();
}

// --- tUIButton ---------------------------------------------------------------

tUIButton::tUIButton(ui::TControl* AOwner) : pack::TPkDefaultToolBarButton(AOwner) {
  // Joins the live-button list first. UpdateAll treats a style's owner as live only when it finds
  // it here, and group handling scans this list.
  if (uiButtons) uiButtons->Add(this);
  SetParent(AOwner);
  // Each button starts with a default style of its own, made without an owner. SetUIStyle at the
  // end maps the button to it.
  FUIStyle = new tUIButtonStyle(nullptr);
  FautoDown = true;
  FAutoAllUP = true;
  SetTextVisible(false);
  SetBitmapVisible(false);
  fcImage = nullptr;
  // These calls refresh nothing yet. The new style has no owner and no map entry, and DoProps
  // would return early anyway because the children do not exist.
  FUIStyle->setIconSize(32);
  FUIStyle->SetFontSize(12);
  FUIStyle->SetTextOption(toAutoWidth);
  // CreateImage parents the image to FcLHS, so the panel must be created first.
  CreateLHS();
  CreateText();
  CreateImage();
  // The handlers are bound once the children exist. SetUIStyle then runs the first layout through
  // DoProps.
  OnResize = rtl::TNotifyEvent::Bind<&tUIButton::iResize>(this);
  OnBeforeDraw = pack::TPkBeforeDrawEvent::Bind<&tUIButton::IBeforeDraw>(this);
  SetUIStyle(FUIStyle);
}

tUIButton::tUIButton(ui::TControl* AOwner, tUIButtonStyle* aStyle) : tUIButton(AOwner) {
  // Delegation runs first, so the button briefly holds its own default style, which remains in
  // uiButtonStylesList.
  SetUIStyle(aStyle);
}

tUIButton::~tUIButton() {
  // Leaving both registries keeps group handling and UpdateAll from reaching this button once it
  // is gone. The event handlers are cleared as well.
  if (uiButtons) uiButtons->Extract(this);
  if (uiButtonStyles) uiButtonStyles->Remove(this);
  OnResize.Clear();
  OnBeforeDraw.Clear();
  if (FcText) FcText->OnBeforeDraw.Clear();
}

void tUIButton::CreateLHS() {
  FcLHS = new pack::TPkPanel(this);
  FcLHS->SetParent(this);
  FcLHS->SetAlign(ui::TAlignLayout::MostLeft);
  FcLHS->SetShowHeader(false);
  FcLHS->SetDisableFill(true);
  FcLHS->SetDisableStroke(true);
  FcLHS->SetHitTest(false);
}

void tUIButton::CreateText() {
  FcText = new pack::TPkHTMLText(this);
  FcText->SetParent(this);
  FcText->Font()->SetSize(12);
  FcText->SetAlign(ui::TAlignLayout::Left);
  FcText->SetAutoWidth(false);
  FcText->SetAutoSize(false);
  FcText->Fill()->SetKind(pack::gfkNone);
  FcText->Stroke()->SetKind(pack::gskNone);
  FcText->SetHitTest(false);
  FcText->OnBeforeDraw = pack::TPkBeforeDrawEvent::Bind<&tUIButton::ITextBeforeDraw>(this);
}

void tUIButton::CreateImage() {
  fcImage = new pack::TPkImage(FcLHS);
  fcImage->SetParent(FcLHS);
  fcImage->SetAlign(ui::TAlignLayout::Client);
  fcImage->SetStretch(true);
  fcImage->SetBitmapContainer(GetBitmapContainer());
  fcImage->Bitmaps().Add(1.0f);
  fcImage->Fill()->SetKind(pack::gfkNone);
  fcImage->Stroke()->SetKind(pack::gskNone);
  fcImage->SetHitTest(false);
  // FcIcon starts as the button's own image, so getDIC stays true until setcIcon swaps in another
  // control.
  FcIcon = fcImage;
  // Subscribing here lets Notification null the pointers if the image is freed.
  fcImage->FreeNotification(this);
}

void tUIButton::setcIcon(ui::TControl* v) {
  // Only a foreign icon is unsubscribed. The image keeps its subscription because Notification
  // also tracks fcImage.
  if (FcIcon && FcIcon != fcImage) RemoveFreeNotification(FcIcon);
  FcIcon = v;
  if (v) v->FreeNotification(this);
}

void tUIButton::Notification(rtl::TComponent* AComponent, rtl::TOperation Operation) {
  pack::TPkDefaultToolBarButton::Notification(AComponent, Operation);
  // Only removals matter. Each matching pointer is nulled, and one component can match both FcIcon
  // and fcImage.
  if (Operation != rtl::TOperation::opRemove || !AComponent) return;
  if (AComponent == FcIcon) FcIcon = nullptr;
  if (AComponent == fcImage) fcImage = nullptr;
  if (AComponent == FcText) FcText = nullptr;
  if (AComponent == FcLHS) FcLHS = nullptr;
}

void tUIButton::SetUIStyle(tUIButtonStyle* Value) {
  // A null style is ignored, so FUIStyle stays non-null after construction.
  if (!Value) return;
  FUIStyle = Value;
  if (uiButtonStyles) uiButtonStyles->AddOrSetValue(this, Value);
  SetAppearance(Value);
  AppearanceChanged();
  DoProps();
}

void tUIButton::ResetStyle() { SetUIStyle(new tUIButtonStyle(nullptr)); }

int32_t tUIButton::Margin2() const {
  int32_t r;
  // Twice the style margin. A margin of 1,500,000,000 would give 3,000,000,000, which is over the
  // int32 maximum, so EIntOverflow is raised instead.
  if (__builtin_mul_overflow(FUIStyle->margin(), 2, &r)) throw rtl::EIntOverflow(rtl::SIntOverflow);
  return r;
}

namespace {
int32_t TruncChecked(double v) {
  const double t = std::trunc(v);
  // The value is truncated toward zero, and ERangeError is raised when the result does not fit
  // int32. NaN fails both comparisons, so it raises as well.
  if (!(t >= std::numeric_limits<int32_t>::min() && t <= std::numeric_limits<int32_t>::max()))
    throw rtl::ERangeError(rtl::SRangeError);
  return static_cast<int32_t>(t);
}
}  // namespace

// Inner size: for example, width 100 with margin 4 gives 100 - 8 = 92.
int32_t tUIButton::getiWidth() const { return TruncChecked(double(Width()) - Margin2()); }
int32_t tUIButton::getiHeight() const { return TruncChecked(double(Height()) - Margin2()); }

// True only while the icon is the button's own image. A foreign icon set through setcIcon switches
// image updates off.
bool tUIButton::getDIC() const { return fcImage != nullptr && FcIcon == fcImage; }

void tUIButton::DoProps() {
  // There is nothing to lay out before the children exist, or after one of them has been freed.
  if (!FcText || !FcLHS) return;
  const int32_t m = FUIStyle->margin();
  Padding()->SetAll(static_cast<float>(m));
  FcText->Font()->SetSize(FUIStyle->FontSize());
  // With toAutoWidth the text sizes itself from width 1, and DoUpdate then widens the button
  // around it. The other options let the text fill the remaining client area.
  if (FUIStyle->TextOption() == toAutoWidth) {
    FcText->SetAutoWidth(true);
    FcText->SetAutoSize(true);
    FcText->SetAlign(ui::TAlignLayout::Left);
    FcText->SetWidth(1.0f);
  } else {
    FcText->SetAutoWidth(false);
    FcText->SetAutoSize(false);
    FcText->SetAlign(ui::TAlignLayout::Client);
  }
  // The down state uses textDown and bnDown; each falls back to the normal text or bitmap name
  // when it is empty.
  if (GetDown()) {
    SetTextCur(GetTextDown());
    FcText->SetFontColor(FUIStyle->FontColorDown());
    SetbnCur(getbndown());
  } else {
    SetTextCur(ftext);
    FcText->SetFontColor(FUIStyle->FontColor());
    SetbnCur(Fbn);
  }
  DoUpdate();
}

void tUIButton::DoUpdate() {
  if (!FcText || !FcLHS) return;
  // Cleared on the way out whether a step raises or not, so that a failed
  // layout (a margin too large, say) does not end the paint hook's layout for
  // good; the error itself still reaches the caller.
  FUpdating = true;
  struct TClear {
    bool& f;
    ~TClear() { f = false; }
  } clear{FUpdating};
  // The icon panel is sized first because the widths below add the panel's width.
  iResize(nullptr);
  switch (FUIStyle->TextOption()) {
    case toNone:
      FcText->SetVisible(false);
      // For example, a 32-wide panel with margin 4 gives a button width of 32 + 8 = 40.
      SetWidth(static_cast<float>(double(FcLHS->Width()) + Margin2()));
      break;
    case toAutoWidth:
      FcText->SetVisible(true);
      // For example, text 60, panel 32 and margin 4 give 60 + 32 + 8 = 100.
      SetWidth(static_cast<float>(double(FcText->Width()) + double(FcLHS->Width()) + Margin2()));
      break;
    case toAutoFontSize:
      FcText->SetVisible(true);
      FcText->BeginUpdate();
      // FMaxFontSize comes from the last ITextBeforeDraw pass. toFontSize keeps the size DoProps
      // set.
      FcText->Font()->SetSize(FMaxFontSize);
      FcText->EndUpdate();
      break;
    case toFontSize:
      break;
  }
}

void tUIButton::iResize(rtl::TObject*) {
  if (!FcLHS) return;
  switch (FUIStyle->IconOption()) {
    case ioNone:
      FcLHS->SetWidth(0);
      FcLHS->SetVisible(false);
      break;
    case ioIconSize:
      FcLHS->SetWidth(static_cast<float>(FUIStyle->IconSize()));
      FcLHS->SetVisible(true);
      DoImg();
      break;
    case ioAutoIconSize:
      // The panel becomes square to the inner height: for example, height 40 with margin 4 gives a
      // width of 32.
      FcLHS->SetWidth(static_cast<float>(getiHeight()));
      FcLHS->SetVisible(true);
      DoImg();
      break;
  }
}

void tUIButton::DoImg() {
  // A foreign icon control is left as it is.
  if (!getDIC()) return;
  switch (FUIStyle->IconOption()) {
    case ioIconSize:
      fcImage->SetWidth(static_cast<float>(FUIStyle->IconSize()));
      fcImage->SetHeight(static_cast<float>(FUIStyle->IconSize()));
      fcImage->SetStretch(false);
      fcImage->SetCenter(true);
      fcImage->SetAlign(ui::TAlignLayout::Center);
      break;
    case ioAutoIconSize:
      fcImage->SetStretch(true);
      fcImage->SetAlign(ui::TAlignLayout::Client);
      break;
    case ioNone:
      break;
  }
}

void tUIButton::IBeforeDraw(rtl::TObject*, pack::TPkGraphics*, const ui::TRectF&, bool&) {
  // Skipped while DoUpdate is already running, so the layout never starts again from within
  // itself.
  if (!FUpdating) DoUpdate();
}

void tUIButton::ITextBeforeDraw(rtl::TObject*, pack::TPkGraphics* AGraphics, const ui::TRectF&,
                                bool&) {
  if (ftext.empty() || !AGraphics || !FcText) return;
  // Space left for the text: the inner width minus the icon's width.
  const double avail = double(getiWidth()) - double(FcIcon ? FcIcon->Width() : 0.0f);
  AGraphics->Font()->Assign(Font());
  int32_t size = 3;
  // Past the font's largest size the extents stop growing: stop there.
  constexpr auto kSizeCap = static_cast<int32_t>(ui::TFont::MaxSize) + 1;
  // The loop tries sizes from 4 upward until the text is wider than the space or taller than the
  // button. The first size that overflows is the one kept: if 14 fits and 15 does not, the result
  // is 15.
  while (size < kSizeCap) {
    ++size;
    AGraphics->Font()->SetSize(size);
    if (AGraphics->CalculateTextWidth(ftext) > avail) break;
    if (AGraphics->CalculateTextHeight(ftext) > Height()) break;
  }
  FMaxFontSize = size;
  // Only toAutoFontSize applies the size here. The other options just record it for DoUpdate.
  if (FUIStyle->TextOption() == toAutoFontSize) FcText->Font()->SetSize(FMaxFontSize);
}

std::string tUIButton::GetTextDown() const { return FtextDown.empty() ? ftext : FtextDown; }
std::string tUIButton::getbndown() const { return FbnDown.empty() ? Fbn : FbnDown; }
std::string tUIButton::GetTextCur() const { return FcText ? FcText->GetText() : std::string(); }

void tUIButton::SetText(const std::string& v) {
  ftext = v;
  DoProps();
}

void tUIButton::SetTextDown(const std::string& v) {
  FtextDown = v;
  DoProps();
}

void tUIButton::SetTextCur(const std::string& v) {
  if (!FcText) return;
  FcText->BeginUpdate();
  FcText->SetText(v);
  if (FUIStyle->TextOption() == toAutoWidth) {
    FcText->SetAutoSize(false);
    FcText->SetAutoWidth(false);
    FcText->SetAutoSize(true);
    FcText->SetAutoWidth(true);
    FcText->RecalcSize();
  }
  FcText->EndUpdate();
}

void tUIButton::SetBn(const std::string& v) {
  Fbn = v;
  // Re-applying the current down state runs DoProps, which shows the new bitmap name.
  SetDown(GetDown());
}

void tUIButton::SetbnDown(const std::string& v) {
  FbnDown = v;
  SetDown(GetDown());
}

void tUIButton::SetbnCur(const std::string& v) {
  FbnCur = v;
  if (getDIC()) {
    fcImage->SetBitmapContainer(GetBitmapContainer());
    fcImage->Bitmaps()[0]->SetBitmapName(v);
  }
  DoUpdate();
}

bool tUIButton::GetDown() const { return GetDownState(); }

void tUIButton::SetDown(bool Value) {
  SetDownState(Value);
  // Pressing one button of a group releases the others that have AutoAllUP set, with group names
  // compared regardless of letter case. Those calls pass false, so they release nothing further.
  if (!FGroup.empty() && Value && uiButtons) {
    for (int i = 0; i < uiButtons->Count(); ++i) {
      tUIButton* other = (*uiButtons)[i];
      if (other != this && other->FAutoAllUP && rtl::CompareText(other->FGroup, FGroup) == 0)
        other->SetDown(false);
    }
  }
  DoProps();
}

void tUIButton::HandleMouseUp(ui::TMouseButton Button, ui::TShiftState Shift, float X, float Y) {
  pack::TPkDefaultToolBarButton::HandleMouseUp(Button, Shift, X, Y);
  // The toggle follows the base handler, so each click flips the button. In a group, clicking a
  // button that is already down releases it.
  if (FautoDown) SetDown(!GetDown());
}

void tUIButton::SetName(const std::string& Value) { pack::TPkDefaultToolBarButton::SetName(Value); }

RTL_REGISTER(tUIButton, "kui.button") {
  using B = tUIButton;
  b.field("FcText", &B::FcText)
      .field("FcIcon", &B::FcIcon)
      .field("fcImage", &B::fcImage)
      .field("ftext", &B::ftext)
      .field("Fbn", &B::Fbn)
      .field("FMaxFontSize", &B::FMaxFontSize)
      .field("FUpdating", &B::FUpdating)
      .field("FcLHS", &B::FcLHS)
      .field("FbnDown", &B::FbnDown)
      .field("FbnCur", &B::FbnCur)
      .field("FtextDown", &B::FtextDown)
      .field("FUIStyle", &B::FUIStyle)
      .field("FautoDown", &B::FautoDown)
      .field("FGroup", &B::FGroup)
      .field("FAutoAllUP", &B::FAutoAllUP)
      .property("cText", &B::FcText)
      .property("cIcon", &B::FcIcon, &B::setcIcon)
      .property("cLHS", &B::FcLHS)
      .property("text", &B::GetText, &B::SetText)
      .property("textDown", &B::GetTextDown, &B::SetTextDown)
      .property("textCur", &B::GetTextCur, &B::SetTextCur)
      .property("bn", &B::Fbn, &B::SetBn)
      .property("bnDown", &B::getbndown, &B::SetbnDown)
      .property("bnCur", &B::FbnCur, &B::SetbnCur)
      .readonly("dic", &B::getDIC)
      .property(
          "BitmapContainer", [](B& o) { return o.GetBitmapContainer(); },
          [](B& o, pack::TPkBitmapContainer* v) { o.SetBitmapContainer(v); })
      .property("MaxFontSize", &B::FMaxFontSize)
      .property("Updating", &B::FUpdating)
      .property("down", &B::GetDown, &B::SetDown)
      .property("autoDown", &B::FautoDown)
      .property("UIStyle", &B::FUIStyle, &B::SetUIStyle)
      .property("Group", &B::FGroup)
      .property("AutoAllUP", &B::FAutoAllUP);
}

}  // namespace kui
