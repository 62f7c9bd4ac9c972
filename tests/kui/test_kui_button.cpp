/*
 * Tests for button styles and buttons drawn through cairo. A button either gets a style or makes
 * its own default one. A global list holds every button, and a map links each button to its
 * current style. A style change reaches each button mapped to it, plus its owner button, and
 * updates the button's padding and appearance copy. Layout sizes the button from the text and icon
 * options, and buttons with the same group name keep only one of them down.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kui/kui.button.h"
#include "rtl/exceptions.h"

using namespace kui;

namespace {

// An image surface with the pack's canvas over it.
struct Canvas {
  // The members are created in the order they are declared. The destructor frees them in reverse:
  // the graphics wrapper first, then the cairo context it draws on, then the surface.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 800, 200);
  cairo_t* cr = cairo_create(surface);
  std::unique_ptr<pack::TPkGraphics> g = std::make_unique<pack::TPkGraphics>(cr);
  ~Canvas() {
    g.reset();
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
};

class Kui : public ::testing::Test {
 protected:
  // Buttons made by Button have the host as owner (checked in the default-style test), so they
  // last as long as the fixture.
  std::unique_ptr<ui::TControl> host = std::make_unique<ui::TControl>();
  void SetUp() override { host->SetSize(800, 200); }

  // Without a style, the one-argument constructor gives the button its own default style. The
  // height is set before any size checks.
  tUIButton* Button(tUIButtonStyle* style = nullptr, float height = 44) {
    auto* b = style ? new tUIButton(host.get(), style) : new tUIButton(host.get());
    b->SetHeight(height);
    return b;
  }
  // A style with a null owner is added to the end of uiButtonStylesList and no button owns it.
  static tUIButtonStyle* NewStyle() { return new tUIButtonStyle(nullptr); }
  static void Paint(tUIButton* b) {
    Canvas c;
    b->PaintTo(*c.g);
  }
  // A left press and release at the centre, which is one click.
  static void Click(tUIButton* b) {
    b->MouseDown(ui::mbLeft, {}, b->Width() / 2, b->Height() / 2);
    b->MouseUp(ui::mbLeft, {}, b->Width() / 2, b->Height() / 2);
  }
};

TEST_F(Kui, NewStyleDefaults) {
  tUIButtonStyle* s = NewStyle();
  EXPECT_EQ(uiButtonStylesList->Last(), s);
  EXPECT_EQ(s->FontSize(), 12);
  EXPECT_EQ(s->margin(), 4);
  EXPECT_EQ(s->IconSize(), 32);
  EXPECT_EQ(s->TextOption(), toAutoWidth);
  EXPECT_EQ(s->IconOption(), ioAutoIconSize);
  EXPECT_EQ(s->GetRounding(), 5.0f);
  EXPECT_EQ(s->FontColor(), 0xFF000000u);
  EXPECT_EQ(s->FontColorDown(), 0xFFFFFFFFu);
  EXPECT_FALSE(s->FontBold());
  EXPECT_TRUE(s->name().empty());
  EXPECT_FALSE(s->GetShowInnerStroke());
  EXPECT_FALSE(s->GetTransparent());
  EXPECT_FALSE(s->GetFlatStyle());
  EXPECT_EQ(s->GetCorners(), pack::AllCorners);
  EXPECT_EQ(s->NormalFill()->GetColor(), 0xFFFFFFFFu);
  EXPECT_EQ(s->HoverFill()->GetColor(), 0xFFADD8E6u);
  EXPECT_EQ(s->DownFill()->GetColor(), 0xFF5F9EA0u);
  EXPECT_EQ(s->DisabledFill()->GetColor(), 0xFFD3D3D3u);
  for (auto* f : {s->NormalFill(), s->HoverFill(), s->DownFill(), s->DisabledFill()})
    EXPECT_EQ(f->GetKind(), pack::gfkSolid);
  for (auto* st : {s->NormalStroke(), s->HoverStroke(), s->DownStroke(), s->DisabledStroke()}) {
    EXPECT_EQ(st->GetKind(), pack::gskSolid);
    EXPECT_EQ(st->GetColor(), 0xFF808080u);
  }
}

TEST_F(Kui, PublishedPropertiesInOrder) {
  std::vector<std::string> own;
  for (auto& p : tUIButtonStyle::StaticClass()->DeclaredProperties()) own.push_back(p.Name());
  EXPECT_EQ(own,
            (std::vector<std::string>{"TextOption", "IconOption", "IconSize", "FontSize",
                                      "FontColor", "FontColorDown", "FontBold", "margin", "name"}));
  std::vector<std::string> btn;
  for (auto& p : tUIButton::StaticClass()->DeclaredProperties()) btn.push_back(p.Name());
  EXPECT_EQ(btn, (std::vector<std::string>{"cText", "cIcon", "cLHS", "text", "textDown", "textCur",
                                           "bn", "bnDown", "bnCur", "dic", "BitmapContainer",
                                           "MaxFontSize", "Updating", "down", "autoDown", "UIStyle",
                                           "Group", "AutoAllUP"}));
  EXPECT_FALSE(tUIButton::StaticClass()->FindProperty("dic").IsWritable());
}

// Every own setter fires OnChange, even when it sets the default value again, and refreshes the
// button: the padding returns to the margin of 4 and the appearance copy returns to the style's
// fill. Setting "name" through RTTI changes it but refreshes nothing, so the padding stays 0 and
// the count doesn't grow.
TEST_F(Kui, OwnSettersNotifyEvenWithTheSameValueAndNameNotifiesNobody) {
  tUIButtonStyle* s = NewStyle();
  tUIButton* b = Button(s);
  int changes = 0;
  s->OnChange = rtl::TNotifyEvent::FromFunction([&](rtl::TObject* sender) {
    EXPECT_EQ(sender, s);
    ++changes;
  });
  using Setter = std::function<void()>;
  const std::vector<Setter> setters = {
      [&] { s->SetFontBold(false); },
      [&] { s->setMargin(4); },
      [&] { s->SetFontSize(12); },
      [&] { s->setIconSize(32); },
      [&] { s->SetTextOption(toAutoWidth); },
      [&] { s->SetIconOption(ioAutoIconSize); },
      [&] { s->SetFontCOlor(0xFF000000u); },
      [&] { s->SetFontColorDown(0xFFFFFFFFu); },
  };
  for (size_t i = 0; i < setters.size(); ++i) {
    // Spoil what a refresh restores: the padding and the appearance copy.
    b->Padding()->SetAll(0);
    b->Appearance()->NormalFill()->SetColor(0xFF123456u);
    setters[i]();
    EXPECT_EQ(b->Padding()->Left(), 4) << "setter " << i;
    EXPECT_EQ(b->Appearance()->NormalFill()->GetColor(), 0xFFFFFFFFu) << "setter " << i;
    EXPECT_EQ(changes, static_cast<int>(i) + 1);
  }
  b->Padding()->SetAll(0);
  tUIButtonStyle::StaticClass()->FindProperty("name").SetValue(s,
                                                               rtl::TValue::From(std::string("S")));
  EXPECT_EQ(s->name(), "S");
  EXPECT_EQ(b->Padding()->Left(), 0);
  EXPECT_EQ(changes, static_cast<int>(setters.size()));
}

// A fill change updates the appearance copy and asks for a repaint only on buttons mapped to that
// style. The button of the other style keeps its fill and its repaint count.
TEST_F(Kui, AFillChangeReachesExactlyTheButtonsOfTheStyle) {
  tUIButtonStyle* a = NewStyle();
  tUIButtonStyle* other = NewStyle();
  std::vector<tUIButton*> mine = {Button(a), Button(a), Button(a)};
  tUIButton* foreign = Button(other);
  std::vector<uint64_t> before;
  for (auto* b : mine) before.push_back(b->RepaintRequests());
  const uint64_t foreignBefore = foreign->RepaintRequests();
  a->NormalFill()->SetColor(0xFF00FF00u);
  for (size_t i = 0; i < mine.size(); ++i) {
    EXPECT_EQ(mine[i]->Appearance()->NormalFill()->GetColor(), 0xFF00FF00u);
    EXPECT_GT(mine[i]->RepaintRequests(), before[i]);
  }
  EXPECT_EQ(foreign->Appearance()->NormalFill()->GetColor(), 0xFFFFFFFFu);
  EXPECT_EQ(foreign->RepaintRequests(), foreignBefore);
}

// Each SetAll call covers all four states, and the values reach the button's appearance copy.
TEST_F(Kui, SetAllFillsStrokesAndWidths) {
  tUIButtonStyle* s = NewStyle();
  tUIButton* b = Button(s);
  s->SetAllFills(0xFF010203u);
  s->SetAllStrokes(0xFF040506u);
  s->SetAllWidths(3);
  auto* ap = b->Appearance();
  for (auto* f : {ap->NormalFill(), ap->HoverFill(), ap->DownFill(), ap->DisabledFill()})
    EXPECT_EQ(f->GetColor(), 0xFF010203u);
  for (auto* st : {ap->NormalStroke(), ap->HoverStroke(), ap->DownStroke(), ap->DisabledStroke()}) {
    EXPECT_EQ(st->GetColor(), 0xFF040506u);
    EXPECT_EQ(st->GetWidth(), 3.0f);
  }
}

// ApplyTo changes both UIStyle and the map entry. After that, the old style's margin changes don't
// reach the button, but the new style's do.
TEST_F(Kui, ApplyToMovesTheButtonToTheNewStyle) {
  tUIButtonStyle* a = NewStyle();
  tUIButtonStyle* b2 = NewStyle();
  b2->setMargin(7);
  tUIButton* b = Button(a);
  b2->ApplyTo(b);
  EXPECT_EQ(b->UIStyle(), b2);
  EXPECT_EQ((*uiButtonStyles)[b], b2);
  EXPECT_EQ(b->Padding()->Left(), 7);
  a->setMargin(1);
  EXPECT_EQ(b->Padding()->Left(), 7);
  b2->setMargin(9);
  EXPECT_EQ(b->Padding()->Left(), 9);
}

// Deleting a button takes it out of uiButtons and uiButtonStyles. The margin walk and the group
// walk after it then only touch the button that is still alive.
TEST_F(Kui, ADestroyedButtonLeavesBothRegistries) {
  tUIButtonStyle* s = NewStyle();
  tUIButton* keep = Button(s);
  tUIButton* gone = Button(s);
  keep->setGroup("g");
  gone->setGroup("g");
  const int count = uiButtons->Count();
  delete gone;
  EXPECT_EQ(uiButtons->Count(), count - 1);
  EXPECT_FALSE(uiButtons->Contains(gone));
  EXPECT_FALSE(uiButtonStyles->ContainsKey(gone));
  // Both walks still run over valid buttons only.
  s->setMargin(5);
  keep->SetDown(true);
  EXPECT_TRUE(keep->GetDown());
  EXPECT_EQ(keep->Padding()->Left(), 5);
}

// An owned style reaches its owner button even when the button uses another
// style; once the owner is freed, changes of the style leave it alone (the
// sanitizer build sees any touch of the freed button).
TEST_F(Kui, AStyleReachesItsOwnerWhileTheOwnerLives) {
  // The owner keeps its own default style, so the fill reaches it only because it owns s.
  tUIButton* owner = Button();
  tUIButton* user = Button();
  auto* s = new tUIButtonStyle(owner);
  s->ApplyTo(user);
  s->NormalFill()->SetColor(0xFF00FF00u);
  EXPECT_NE(owner->UIStyle(), s);
  EXPECT_EQ(owner->Appearance()->NormalFill()->GetColor(), 0xFF00FF00u);
  EXPECT_EQ(user->Appearance()->NormalFill()->GetColor(), 0xFF00FF00u);

  delete owner;
  s->NormalFill()->SetColor(0xFF0000FFu);
  s->setMargin(6);
  EXPECT_EQ(user->Appearance()->NormalFill()->GetColor(), 0xFF0000FFu);
  EXPECT_EQ(user->Padding()->Left(), 6);
}

// The private style is added last to the style list and mapped to the button, and the button is
// added last to uiButtons. The host is both parent and owner. DIC is on, the text and bitmap start
// hidden, and the caption takes size 12 from the style.
TEST_F(Kui, OneArgumentConstructorGivesAPrivateDefaultStyle) {
  const int styles = uiButtonStylesList->Count();
  tUIButton* b = Button();
  ASSERT_NE(b->UIStyle(), nullptr);
  EXPECT_EQ(uiButtonStylesList->Count(), styles + 1);
  EXPECT_EQ(uiButtonStylesList->Last(), b->UIStyle());
  EXPECT_EQ((*uiButtonStyles)[b], b->UIStyle());
  EXPECT_EQ(uiButtons->Last(), b);
  EXPECT_EQ(b->Parent(), host.get());
  EXPECT_EQ(b->Owner(), host.get());
  EXPECT_EQ(b->UIStyle()->FontSize(), 12);
  EXPECT_EQ(b->UIStyle()->margin(), 4);
  EXPECT_EQ(b->UIStyle()->TextOption(), toAutoWidth);
  EXPECT_EQ(b->UIStyle()->IconOption(), ioAutoIconSize);
  EXPECT_TRUE(b->getDIC());
  EXPECT_FALSE(b->GetTextVisible());
  EXPECT_FALSE(b->GetBitmapVisible());
  EXPECT_EQ(b->cText()->Font()->Size(), 12);
  // The private style stays registered when another style replaces it.
  tUIButtonStyle* priv = b->UIStyle();
  tUIButtonStyle* s = NewStyle();
  tUIButton* b2 = new tUIButton(host.get(), s);
  EXPECT_EQ(b2->UIStyle(), s);
  EXPECT_TRUE(uiButtonStylesList->Contains(priv));
}

// With toNone and ioAutoIconSize, the icon area is the height 44 minus twice the margin 4, which
// is 36, and the button becomes square. With ioIconSize it is IconSize 32, and the width is the
// text width + 32 + 2×4. With ioNone the area is gone and the text starts at the margin 4.
TEST_F(Kui, SizesByTextAndIconOption) {
  tUIButtonStyle* s = NewStyle();
  tUIButton* b = Button(s, 44);
  b->SetText("Caption");

  s->SetTextOption(toNone);  // with ioAutoIconSize
  EXPECT_EQ(b->cLHS()->Width(), 36);
  EXPECT_EQ(b->Width(), 44);
  EXPECT_FALSE(b->cText()->Visible());

  s->SetTextOption(toAutoWidth);
  s->SetIconOption(ioIconSize);
  EXPECT_TRUE(b->cText()->Visible());
  EXPECT_EQ(b->cLHS()->Width(), 32);
  EXPECT_TRUE(b->cLHS()->Visible());
  EXPECT_EQ(b->Image()->Width(), 32);
  EXPECT_EQ(b->Image()->Height(), 32);
  EXPECT_FALSE(b->Image()->GetStretch());
  EXPECT_TRUE(b->Image()->GetCenter());
  EXPECT_EQ(b->Image()->Align(), ui::TAlignLayout::Center);
  EXPECT_FLOAT_EQ(b->Width(), b->cText()->Width() + 32 + 8);

  s->SetIconOption(ioNone);
  EXPECT_EQ(b->cLHS()->Width(), 0);
  EXPECT_FALSE(b->cLHS()->Visible());
  b->Realign();
  EXPECT_EQ(b->cText()->Position()->X(), 4);
  EXPECT_FLOAT_EQ(b->Width(), b->cText()->Width() + 8);

  s->SetIconOption(ioAutoIconSize);
  EXPECT_TRUE(b->Image()->GetStretch());
  EXPECT_EQ(b->Image()->Align(), ui::TAlignLayout::Client);
}

// The fixed parts of the width don't change, so the button grows by exactly as much as the
// caption.
TEST_F(Kui, ALongerCaptionWidensTheButtonByTheCaptionsGrowth) {
  tUIButton* b = Button();
  b->SetText("Button <b>numero</b>  1");
  const float w1 = b->Width(), c1 = b->cText()->Width();
  b->SetText("I can be a bit long winded sometimes. Bastard");
  const float c2 = b->cText()->Width();
  EXPECT_GT(c2, c1);
  EXPECT_FLOAT_EQ(b->Width() - w1, c2 - c1);
}

// While down, the button uses textDown and bnDown when they are set and the up ones otherwise. The
// caption takes FontColorDown in both cases.
TEST_F(Kui, DownShowsTheDownCaptionImageAndColour) {
  tUIButtonStyle* s = NewStyle();
  s->SetFontColorDown(0xFFFF0000u);
  tUIButton* b = Button(s);
  b->SetText("up <b>text</b>");
  b->SetBn("Item1");
  EXPECT_EQ(b->GetTextCur(), "up <b>text</b>");
  EXPECT_EQ(b->cText()->GetFontColor(), 0xFF000000u);

  b->SetDown(true);  // nothing set for down: the up ones, in the down colour
  EXPECT_EQ(b->GetTextCur(), "up <b>text</b>");
  EXPECT_EQ(b->bnCur(), "Item1");
  EXPECT_EQ(b->cText()->GetFontColor(), 0xFFFF0000u);

  b->SetTextDown("<b>down</b>");
  b->SetbnDown("Item2");
  EXPECT_EQ(b->GetTextCur(), "<b>down</b>");
  EXPECT_EQ(b->bnCur(), "Item2");
  EXPECT_EQ(b->Image()->Bitmaps()[0]->GetBitmapName(), "Item2");

  b->SetBn("Item3");  // keeps the button down, still showing bnDown
  EXPECT_TRUE(b->GetDown());
  EXPECT_EQ(b->bnCur(), "Item2");

  b->SetDown(false);
  EXPECT_EQ(b->GetTextCur(), "up <b>text</b>");
  EXPECT_EQ(b->bnCur(), "Item3");
  EXPECT_EQ(b->cText()->GetFontColor(), 0xFF000000u);
}

// OnClick fires on every click. With autoDown, which is on by default, each click toggles down.
// With it off, the click leaves down unchanged.
TEST_F(Kui, ClickTogglesOnlyWithAutoDown) {
  tUIButton* b = Button();
  int clicks = 0;
  b->OnClick = rtl::TNotifyEvent::FromFunction([&](rtl::TObject*) { ++clicks; });
  Click(b);
  EXPECT_TRUE(b->GetDown());
  Click(b);
  EXPECT_FALSE(b->GetDown());
  b->setautoDown(false);
  Click(b);
  EXPECT_FALSE(b->GetDown());
  EXPECT_EQ(clicks, 3);
}

// Group names match without regard to case, and pressing one member puts the others of its group
// up. A button going up leaves the others alone. A member with AutoAllUP off stays down when
// another member is pressed.
TEST_F(Kui, GroupsMatchWithoutCaseAndRespectAutoAllUP) {
  std::vector<tUIButton*> g;
  for (const char* name : {"grp", "grp", "grp", "GRP", "other", ""}) {
    tUIButton* b = Button();
    b->setGroup(name);
    g.push_back(b);
  }
  for (size_t i = 1; i < g.size(); ++i) g[i]->SetDown(true);
  // Only the last member pressed of "grp"/"GRP" stays down, the others too.
  EXPECT_FALSE(g[1]->GetDown());
  EXPECT_FALSE(g[2]->GetDown());
  EXPECT_TRUE(g[3]->GetDown());
  g[0]->SetDown(true);
  EXPECT_FALSE(g[3]->GetDown());
  EXPECT_TRUE(g[4]->GetDown());
  EXPECT_TRUE(g[5]->GetDown());
  Click(g[0]);  // up again: the others stay up
  EXPECT_FALSE(g[0]->GetDown());
  for (int i : {1, 2, 3}) EXPECT_FALSE(g[i]->GetDown());

  g[2]->setAutoAllUP(false);
  g[2]->SetDown(true);
  g[1]->SetDown(true);
  EXPECT_TRUE(g[2]->GetDown());
  EXPECT_TRUE(g[1]->GetDown());
}

// Case is ignored for ASCII letters only. The third pair differs only in non-ASCII bytes, which
// are compared as they are, and a trailing space makes the names different.
TEST_F(Kui, GroupNamesIgnoreTheCaseOfAsciiLettersOnly) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"Retards", "rETARDS", true},
      {"grp1", "GRP1", true},
      {"\xC3\x84rger", "\xC3\xA4rger", false},
      {"grp", "grp ", false},
  };
  for (const Case& c : cases) {
    tUIButton* first = Button();
    tUIButton* second = Button();
    first->setGroup(c.a);
    second->setGroup(c.b);
    first->SetDown(true);
    second->SetDown(true);
    // first stays down only when the names don't match; second was pressed last, so it is always
    // down.
    EXPECT_EQ(first->GetDown(), !c.same) << c.a << " / " << c.b;
    EXPECT_TRUE(second->GetDown());
  }
}

// Putting another control in cIcon turns DIC off. SetBn still records the name, but the image
// keeps the earlier bitmap.
TEST_F(Kui, AReplacedIconTurnsImageHandlingOff) {
  tUIButton* b = Button();
  b->SetBn("Item1");
  auto* other = new ui::TControl(b);
  b->setcIcon(other);
  EXPECT_FALSE(b->getDIC());
  b->SetBn("Item5");
  EXPECT_EQ(b->bnCur(), "Item5");
  EXPECT_EQ(b->Image()->Bitmaps()[0]->GetBitmapName(), "Item1");
}

// Freeing the control held in cIcon clears the field, and painting then measures without an icon.
// Freeing the image clears it and turns DIC off, yet SetBn still records the name.
TEST_F(Kui, FreedChildControlsAreForgotten) {
  tUIButton* b = Button();
  b->SetText("Caption");
  auto* other = new ui::TControl(host.get());
  other->SetWidth(10);
  tUIButton::StaticClass()->FindProperty("cIcon").SetValue(b, rtl::TValue::From(other));
  EXPECT_EQ(b->cIcon(), other);
  delete other;
  EXPECT_EQ(b->cIcon(), nullptr);
  Paint(b);  // measures against no icon
  EXPECT_GT(b->MaxFontSize(), 4);
  delete b->Image();
  EXPECT_EQ(b->Image(), nullptr);
  EXPECT_FALSE(b->getDIC());
  b->SetBn("Item2");
  EXPECT_EQ(b->bnCur(), "Item2");
}

// A null style is ignored, and the button keeps its style both on itself and in the map.
TEST_F(Kui, AMissingStyleIsIgnored) {
  tUIButtonStyle* s = NewStyle();
  tUIButton* b = Button(s);
  b->SetUIStyle(nullptr);
  EXPECT_EQ(b->UIStyle(), s);
  EXPECT_EQ((*uiButtonStyles)[b], s);
}

// MaxFontSize stops at the first size that no longer fits. So m-1 fits in the inner width minus
// the icon width and within the height, and m doesn't. Each width is checked against that rule.
TEST_F(Kui, FontFittingStopsOneAboveTheLastSizeThatFits) {
  const std::string text = "Fit me";
  for (float width : {60.0f, 90.0f, 140.0f}) {
    tUIButtonStyle* s = NewStyle();
    s->SetTextOption(toFontSize);
    s->SetIconOption(ioIconSize);
    s->setIconSize(16);
    tUIButton* b = Button(s, 30);
    b->SetText(text);
    b->SetWidth(width);
    b->DoUpdate();
    Canvas c;
    bool draw = true;
    b->ITextBeforeDraw(b->cText(), c.g.get(), b->cText()->LocalRect(), draw);
    const int m = b->MaxFontSize();
    ASSERT_GT(m, 4);
    // The same space the fitting measures against: the inner width minus the icon's width.
    const double avail = b->getiWidth() - b->cIcon()->Width();
    auto fits = [&](int size) {
      c.g->Font()->Assign(b->Font());
      c.g->Font()->SetSize(static_cast<float>(size));
      return c.g->CalculateTextWidth(text) <= avail &&
             c.g->CalculateTextHeight(text) <= b->Height();
    };
    EXPECT_TRUE(fits(m - 1)) << width;
    EXPECT_FALSE(fits(m)) << width;
    // toFontSize keeps the caption at the style's size of 12.
    EXPECT_EQ(b->cText()->Font()->Size(), 12);  // toFontSize keeps the style's size
  }
}

// An empty caption makes MaxFontSize 0, and the caption font is set to TFont::MinSize. A real
// caption gets the measured size.
TEST_F(Kui, AutoFontSizeUsesTheMeasuredSizeAndAnEmptyCaptionAsksForZero) {
  tUIButtonStyle* s = NewStyle();
  s->SetTextOption(toAutoFontSize);
  tUIButton* empty = Button(s, 40);
  Paint(empty);
  EXPECT_EQ(empty->MaxFontSize(), 0);
  EXPECT_EQ(empty->cText()->Font()->Size(), ui::TFont::MinSize);

  tUIButton* b = Button(s, 40);
  b->SetWidth(200);
  b->SetText("Auto");
  Paint(b);
  EXPECT_GT(b->MaxFontSize(), 4);
  EXPECT_EQ(b->cText()->Font()->Size(), b->MaxFontSize());
}

// A tiny caption in a huge button never outgrows the space, so the search stops at MaxSize + 1
// instead of looping on.
TEST_F(Kui, FontFittingEndsForACaptionThatNeverOutgrowsTheSpace) {
  tUIButtonStyle* s = NewStyle();
  s->SetTextOption(toFontSize);
  s->SetIconOption(ioNone);
  tUIButton* b = Button(s, 1e7f);
  b->SetText("i");
  b->SetWidth(1e7f);
  Canvas c;
  bool draw = true;
  b->ITextBeforeDraw(b->cText(), c.g.get(), b->cText()->LocalRect(), draw);
  EXPECT_EQ(b->MaxFontSize(), static_cast<int>(ui::TFont::MaxSize) + 1);
}

// With toNone, each paint lays the button out again, so the width returns to the height of 44.
TEST_F(Kui, EveryPaintRedoesTheLayout) {
  tUIButtonStyle* s = NewStyle();
  s->SetTextOption(toNone);
  tUIButton* b = Button(s, 44);
  b->SetWidth(300);
  Paint(b);
  EXPECT_EQ(b->Width(), 44);
  b->setUpdating(true);  // a layout in progress: the paint leaves it alone
  b->SetWidth(300);
  Paint(b);
  EXPECT_EQ(b->Width(), 300);
}

// The inner height is 44 - 2×4 = 36. Doubling the margin 0x40000000 goes past the largest int32,
// so setMargin raises EIntOverflow.
TEST_F(Kui, InnerSizeOverflowAndRangeErrors) {
  tUIButtonStyle* s = NewStyle();
  tUIButton* b = Button(s, 44);
  EXPECT_EQ(b->getiHeight(), 36);
  EXPECT_THROW(s->setMargin(0x40000000), rtl::EIntOverflow);
  // The failed layout does not stop later ones: with a margin that fits, the
  // next paint lays the button out again.
  EXPECT_FALSE(b->Updating());
  s->setMargin(4);
  b->SetWidth(999);
  Paint(b);
  // The paint's layout sets its own width instead of keeping 999.
  EXPECT_NE(b->Width(), 999);
  EXPECT_THROW(b->SetHeight(1e12f), rtl::ERangeError);  // raised by the resize hook
  // After the failed resize, getiHeight raises the same range error.
  EXPECT_THROW(b->getiHeight(), rtl::ERangeError);
}

}  // namespace
