// kui.button: the styled button tUIButton and its shared style
// tUIButtonStyle, with the process-wide registries of buttons and styles.
#pragma once

#include <cstdint>
#include <string>

#include "pack/appearance.h"
#include "pack/bitmapcontainer.h"
#include "pack/control.h"
#include "pack/htmltext.h"
#include "pack/image.h"
#include "pack/panel.h"
#include "pack/toolbarbutton.h"
#include "rtl/containers.h"
#include "rtl/rtti.h"
#include "ui/control.h"

namespace kui {

// A fresh style's text option is toNone, and each value is stored in one byte.
enum tUIButtonTextOption : uint8_t { toNone, toFontSize, toAutoWidth, toAutoFontSize };
// Lists the values by name under "kui.button" in declaration order, so this list has to change
// along with the enum.
RTL_ENUM(tUIButtonTextOption, "kui.button", toNone, toFontSize, toAutoWidth, toAutoFontSize)

enum tUIButtonIconOption : uint8_t { ioNone, ioIconSize, ioAutoIconSize };
// Same pattern for the icon options; a fresh style starts at ioNone.
RTL_ENUM(tUIButtonIconOption, "kui.button", ioNone, ioIconSize, ioAutoIconSize)

class tUIButton;

// The style that buttons share. It adds text, icon, font and margin settings to a toolbar-button
// appearance; uiButtonStylesList owns the style instances, and uiButtonStyles maps each button to
// its style.
class tUIButtonStyle : public pack::TPkToolBarButtonAppearance {
  RTL_CLASS(tUIButtonStyle, pack::TPkToolBarButtonAppearance)
  explicit tUIButtonStyle(pack::TPkDefaultToolBarButton* AOwner = nullptr);

  // The getters below return these fields exactly as stored, with no conversion.
  void SetTextOption(tUIButtonTextOption Value);
  void SetIconOption(tUIButtonIconOption Value);
  void setIconSize(int32_t Value);
  void SetFontSize(int32_t Value);
  void SetFontCOlor(rtl::TAlphaColor Value);
  void SetFontColorDown(rtl::TAlphaColor Value);
  void SetFontBold(bool Value);
  void setMargin(int32_t Value);

  tUIButtonTextOption TextOption() const { return FTextOption; }
  tUIButtonIconOption IconOption() const { return FIconOption; }
  int32_t IconSize() const { return FIconSize; }
  int32_t FontSize() const { return FFontSize; }
  rtl::TAlphaColor FontColor() const { return FFontColor; }
  rtl::TAlphaColor FontColorDown() const { return FFontColorDown; }
  bool FontBold() const { return FFontBold; }
  int32_t margin() const { return Fmargin; }
  const std::string& name() const { return Fname; }
  void setName(const std::string& Value) { Fname = Value; }

  void SetAllFills(rtl::TAlphaColor Value);
  void SetAllStrokes(rtl::TAlphaColor Value);
  void SetAllWidths(int32_t Value);

  void Changed() override;
  void UpdateAll();
  void ApplyTo(tUIButton* aBtn);

 private:
  // Every field starts at zero, false, the None option or empty, so a style made only by the
  // constructor has no font size, icon size, colours or margin until they are set.
  int32_t FFontSize = 0;
  int32_t FIconSize = 0;
  rtl::TAlphaColor FFontColorDown = 0;
  bool FFontBold = false;
  tUIButtonIconOption FIconOption = ioNone;
  rtl::TAlphaColor FFontColor = 0;
  tUIButtonTextOption FTextOption = toNone;
  int32_t Fmargin = 0;
  std::string Fname;
};

// A toolbar button that points to a style it does not own, holds child controls for text, icon,
// image and a left-hand panel, and keeps separate text and bn strings for its plain, down and
// current states.
class tUIButton : public pack::TPkDefaultToolBarButton {
  RTL_CLASS(tUIButton, pack::TPkDefaultToolBarButton)
  explicit tUIButton(ui::TControl* AOwner);
  // Starts from the given style instead of the one-argument constructor's path.
  tUIButton(ui::TControl* AOwner, tUIButtonStyle* aStyle);
  // Leaves uiButtons and uiButtonStyles, which outlive every button.
  ~tUIButton() override;

  // Ignores a missing style: the layout always needs one.
  void SetUIStyle(tUIButtonStyle* Value);
  // Returns the stored pointer; the style belongs to uiButtonStylesList, not to the button.
  tUIButtonStyle* UIStyle() const { return FUIStyle; }
  void ResetStyle();

  void SetDown(bool Value);
  bool GetDown() const;

  void SetText(const std::string& v);
  void SetTextDown(const std::string& v);
  void SetTextCur(const std::string& v);
  void SetBn(const std::string& v);
  void SetbnDown(const std::string& v);
  void SetbnCur(const std::string& v);
  // The references point into the button's own strings: they stay valid while the button lives and
  // show later changes.
  const std::string& GetText() const { return ftext; }
  // The Down and Cur variants and getbndown return copies, not references.
  std::string GetTextDown() const;
  std::string GetTextCur() const;
  std::string getbndown() const;
  const std::string& bn() const { return Fbn; }
  const std::string& bnCur() const { return FbnCur; }

  bool getDIC() const;
  int32_t getiWidth() const;
  int32_t getiHeight() const;

  void DoProps();
  void DoUpdate();
  void DoImg();

  void iResize(rtl::TObject* Sender);
  void IBeforeDraw(rtl::TObject* Sender, pack::TPkGraphics* AGraphics, const ui::TRectF& ARect,
                   bool& ADefaultDraw);
  void ITextBeforeDraw(rtl::TObject* Sender, pack::TPkGraphics* AGraphics, const ui::TRectF& ARect,
                       bool& ADefaultDraw);

  void SetName(const std::string& Value) override;

  // setcText and setcLHS store the pointer exactly as given.
  pack::TPkHTMLText* cText() const { return FcText; }
  void setcText(pack::TPkHTMLText* v) { FcText = v; }
  ui::TControl* cIcon() const { return FcIcon; }
  void setcIcon(ui::TControl* v);
  pack::TPkPanel* cLHS() const { return FcLHS; }
  void setcLHS(pack::TPkPanel* v) { FcLHS = v; }
  // There is no setter: fcImage is private and is assigned only by the class's own code.
  pack::TPkImage* Image() const { return fcImage; }

  // These are stored as given; FautoDown and FAutoAllUP start true, FMaxFontSize starts at zero
  // and Group starts empty.
  int32_t MaxFontSize() const { return FMaxFontSize; }
  void setMaxFontSize(int32_t v) { FMaxFontSize = v; }
  bool Updating() const { return FUpdating; }
  void setUpdating(bool v) { FUpdating = v; }
  bool autoDown() const { return FautoDown; }
  void setautoDown(bool v) { FautoDown = v; }
  const std::string& Group() const { return FGroup; }
  void setGroup(const std::string& v) { FGroup = v; }
  bool AutoAllUP() const { return FAutoAllUP; }
  void setAutoAllUP(bool v) { FAutoAllUP = v; }

  void HandleMouseUp(ui::TMouseButton Button, ui::TShiftState Shift, float X, float Y) override;

 protected:
  // Forgets child controls freed from elsewhere.
  void Notification(rtl::TComponent* AComponent, rtl::TOperation Operation) override;

 private:
  void CreateLHS();
  void CreateText();
  void CreateImage();
  int32_t Margin2() const;

  // Each child control is null until it is created or assigned.
  pack::TPkHTMLText* FcText = nullptr;
  ui::TControl* FcIcon = nullptr;
  pack::TPkImage* fcImage = nullptr;
  std::string ftext;
  std::string Fbn;
  int32_t FMaxFontSize = 0;
  bool FUpdating = false;
  pack::TPkPanel* FcLHS = nullptr;
  std::string FbnDown;
  std::string FbnCur;
  std::string FtextDown;
  tUIButtonStyle* FUIStyle = nullptr;
  bool FautoDown = true;
  std::string FGroup;
  bool FAutoAllUP = true;
};

// The registries, created by the unit's initialization and never freed.
using tUIButtonList = rtl::TObjectList<tUIButton>;
using tUIButtonStyleMap = rtl::TDictionary<tUIButton*, tUIButtonStyle*>;
using tUIButtonStyleList = rtl::TObjectList<tUIButtonStyle>;

// Keyed by button, giving the style that button uses.
extern tUIButtonStyleMap* uiButtonStyles;
extern tUIButtonList* uiButtons;                // does not own its buttons
extern tUIButtonStyleList* uiButtonStylesList;  // owns its styles

// Unit start-up (row 23 of the start-up list).
void InitializeUnit();

}  // namespace kui
