/*
 * Checks how the default toolbar button picks its state from its enabled, pressed, down and hover
 * flags, and how rendering maps each state to its fill and stroke colours. The ButtonPaint fixture
 * gives every state its own colours and hides the caption and bitmap, so a single pixel shows
 * which state was drawn. Further tests cover rounded corners, the inner stroke, transparency,
 * repaint requests when the appearance or down state changes, and the press and release cycle. The
 * last tests check that a button forgets a freed bitmap container and an appearance forgets a
 * freed owner.
 */
#include <gtest/gtest.h>

#include "pack/toolbarbutton.h"
#include "pack_render.h"

namespace {

using pack::TPkButtonState;
using pack::TPkDefaultToolBarButton;
using pack_test::Px;
using pack_test::Render;

// A button with a distinct fill and stroke colour per state and no caption.
struct ButtonPaint : testing::Test {
  TPkDefaultToolBarButton btn;
  // The per-state fills are distinct opaque colours. The four stroke colours differ only in their
  // low byte, so one pixel tells which state's stroke was drawn.
  static constexpr uint32_t kNormal = 0xFFFFFFFFu, kHover = 0xFFADD8E6u, kDown = 0xFF5F9EA0u,
                            kDisabled = 0xFFD3D3D3u;
  static constexpr uint32_t kNormalStroke = 0xFF000010u, kHoverStroke = 0xFF000020u,
                            kDownStroke = 0xFF000030u, kDisabledStroke = 0xFF000040u;
  void SetUp() override {
    btn.SetSize(60, 30);
    btn.SetTextVisible(false);
    btn.SetBitmapVisible(false);
    auto* a = btn.Appearance();
    a->NormalFill()->SetColor(kNormal);
    a->HoverFill()->SetColor(kHover);
    a->DownFill()->SetColor(kDown);
    a->DisabledFill()->SetColor(kDisabled);
    a->NormalStroke()->SetColor(kNormalStroke);
    a->HoverStroke()->SetColor(kHoverStroke);
    a->DownStroke()->SetColor(kDownStroke);
    a->DisabledStroke()->SetColor(kDisabledStroke);
    // With the inner stroke off, the pixel next to the outer stroke shows the fill. A rounding of
    // 5 clears the four corner pixels.
    a->SetShowInnerStroke(false);
    a->SetRounding(5);
  }
};

// The rows fix the precedence. Disabled wins over everything; pressed or the down state gives
// Down; hover gives Hover only when neither applies. For example, "down and hover" gives Down and
// "disabled and down" gives Disabled.
TEST_F(ButtonPaint, FillAndStrokeFollowTheState) {
  struct Row {
    const char* what;
    bool enabled, pressed, down, hover;
    TPkButtonState state;
    uint32_t fill, stroke;
  } rows[] = {
      {"normal", true, false, false, false, TPkButtonState::Normal, kNormal, kNormalStroke},
      {"hover", true, false, false, true, TPkButtonState::Hover, kHover, kHoverStroke},
      {"pressed", true, true, false, true, TPkButtonState::Down, kDown, kDownStroke},
      {"down state", true, false, true, false, TPkButtonState::Down, kDown, kDownStroke},
      {"down and hover", true, false, true, true, TPkButtonState::Down, kDown, kDownStroke},
      {"disabled", false, false, false, true, TPkButtonState::Disabled, kDisabled, kDisabledStroke},
      {"disabled and down", false, true, true, true, TPkButtonState::Disabled, kDisabled,
       kDisabledStroke},
  };
  // The same button is reused across rows, but each row sets all four flags, so no row depends on
  // the one before.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    btn.SetEnabled(r.enabled);
    btn.SetPressed(r.pressed);
    btn.SetDownState(r.down);
    btn.SetIsMouseOver(r.hover);
    EXPECT_EQ(btn.State(), r.state);
    auto img = Render(btn);
    // (30,15) is the centre of the 60x30 button. (0,15) and (30,29) lie on the outer stroke at the
    // left and bottom edges.
    EXPECT_EQ(Px(img, 30, 15), r.fill);
    EXPECT_EQ(Px(img, 0, 15), r.stroke);   // left edge
    EXPECT_EQ(Px(img, 30, 29), r.stroke);  // bottom edge
  }
}

// With rounding on every corner, all four corner pixels have alpha 0. Limiting rounding to the
// bottom-right leaves the other three corners square and drawn in the stroke colour. A rounding of
// 0 then squares the last corner as well.
TEST_F(ButtonPaint, RoundingAppliesToTheChosenCorners) {
  auto img = Render(btn);
  for (auto [x, y] : {std::pair{0, 0}, {59, 0}, {0, 29}, {59, 29}})
    EXPECT_EQ(Px(img, x, y) >> 24, 0u);
  btn.Appearance()->SetCorners({pack::crBottomRight});
  img = Render(btn);
  EXPECT_EQ(Px(img, 0, 0), kNormalStroke);
  EXPECT_EQ(Px(img, 59, 0), kNormalStroke);
  EXPECT_EQ(Px(img, 0, 29), kNormalStroke);
  EXPECT_EQ(Px(img, 59, 29) >> 24, 0u);
  btn.Appearance()->SetRounding(0);
  img = Render(btn);
  EXPECT_EQ(Px(img, 59, 29), kNormalStroke);
}

// Rows: a hidden inner stroke shows the fill at x = 1, a shown one shows red, and the flat style
// hides it again even when shown. The outer stroke at x = 0 is drawn in all three cases.
TEST_F(ButtonPaint, InnerStrokeOnlyWhenShownAndNotFlat) {
  auto* a = btn.Appearance();
  a->InnerStroke()->SetColor(0xFFFF0000u);
  struct Row {
    bool show, flat;
    uint32_t atInner;
  } rows[] = {{false, false, kNormal}, {true, false, 0xFFFF0000u}, {true, true, kNormal}};
  for (const Row& r : rows) {
    a->SetShowInnerStroke(r.show);
    a->SetFlatStyle(r.flat);
    auto img = Render(btn);
    EXPECT_EQ(Px(img, 1, 15), r.atInner) << r.show << r.flat;
    EXPECT_EQ(Px(img, 0, 15), kNormalStroke);
  }
}

// In the Normal state a transparent appearance leaves the centre with alpha 0; hovering paints the
// hover fill.
TEST_F(ButtonPaint, TransparentShowsNoBackgroundUntilHovered) {
  btn.Appearance()->SetTransparent(true);
  EXPECT_EQ(Px(Render(btn), 30, 15) >> 24, 0u);
  btn.SetIsMouseOver(true);
  EXPECT_EQ(Px(Render(btn), 30, 15), kHover);
}

// Repaint counter checks. Setting the down state and changing a colour in the button's own
// appearance each request a repaint. SetAppearance copies the given style into the button's own
// appearance, which stays owned by the button, and requests exactly one repaint for the whole
// copy. AppearanceChanged also requests one.
TEST_F(ButtonPaint, AppearanceChangesAndDownStateRepaint) {
  uint64_t before = btn.RepaintRequests();
  btn.SetDownState(true);
  EXPECT_GT(btn.RepaintRequests(), before);
  EXPECT_TRUE(btn.GetDownState());

  before = btn.RepaintRequests();
  btn.Appearance()->NormalFill()->SetColor(0xFF123456u);  // owner is the button
  EXPECT_GT(btn.RepaintRequests(), before);

  pack::TPkToolBarButtonAppearance style;
  style.DownFill()->SetColor(0xFF800080u);
  before = btn.RepaintRequests();
  btn.SetAppearance(&style);
  EXPECT_EQ(btn.RepaintRequests(), before + 1);  // one repaint for the whole copy
  EXPECT_EQ(uint32_t(btn.Appearance()->DownFill()->GetColor()), 0xFF800080u);
  EXPECT_NE(btn.Appearance(), &style);
  EXPECT_EQ(btn.Appearance()->Owner(), &btn);
  EXPECT_EQ(Px(Render(btn), 30, 15), 0xFF800080u);

  before = btn.RepaintRequests();
  btn.AppearanceChanged();
  EXPECT_GT(btn.RepaintRequests(), before);
}

// A left press gives Down. Releasing returns to Normal, because the mouse-over flag was never set.
TEST_F(ButtonPaint, MouseReleaseEndsThePressedLook) {
  btn.MouseDown(ui::mbLeft, {}, 5, 5);
  EXPECT_EQ(btn.State(), TPkButtonState::Down);
  btn.MouseUp(ui::mbLeft, {}, 5, 5);
  EXPECT_EQ(btn.State(), TPkButtonState::Normal);
  EXPECT_EQ(Px(Render(btn), 30, 15), kNormal);
}

// The container is destroyed when the inner scope ends, and the button's pointer to it reads back
// as null afterwards.
TEST(ButtonContainer, FreedContainerIsForgotten) {
  TPkDefaultToolBarButton btn;
  {
    pack::TPkBitmapContainer bc;
    btn.SetBitmapContainer(&bc);
    EXPECT_EQ(btn.GetBitmapContainer(), &bc);
  }
  EXPECT_EQ(btn.GetBitmapContainer(), nullptr);
}

}  // namespace

namespace {

// An appearance made for a button may outlive it (a shared style is one).
TEST(AppearanceOwner, AFreedOwnerIsForgottenAndChangesGoToOnChange) {
  // The owner is on the heap so it can be deleted while the appearance still lives. While the
  // owner exists, a change repaints it and OnChange stays silent. After the owner is deleted,
  // Owner() is null and the next change fires OnChange once. freedFirst, a second appearance of
  // the same owner, is deleted before the owner.
  auto* owner = new TPkDefaultToolBarButton();
  pack::TPkToolBarButtonAppearance outlives(owner);
  auto* freedFirst = new pack::TPkToolBarButtonAppearance(owner);
  int fired = 0;
  outlives.OnChange = rtl::TNotifyEvent::FromFunction([&](rtl::TObject*) { ++fired; });
  const uint64_t before = owner->RepaintRequests();
  outlives.NormalFill()->SetColor(0xFF00FF00u);
  EXPECT_GT(owner->RepaintRequests(), before);  // an owner is repainted, not told through OnChange
  EXPECT_EQ(fired, 0);

  delete freedFirst;
  delete owner;
  EXPECT_EQ(outlives.Owner(), nullptr);
  outlives.NormalFill()->SetColor(0xFF0000FFu);
  EXPECT_EQ(fired, 1);
}

}  // namespace
