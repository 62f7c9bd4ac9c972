// Alignment inside padding and margins, flow layouts, the tree's ownership.
#include <gtest/gtest.h>

#include "ui/control.h"
#include "ui/forms.h"
#include "ui/layouts.h"
#include "ui/stdctrls.h"
#include "test_util.h"
#include "ui_test_util.h"

namespace {

using ui::TAlignLayout;
using ui::TControl;
using ui::TRectF;

// One table row: align is the mode under test and expected the child's bounds after it.
struct AlignCase {
  const char* name;
  TAlignLayout align;
  TRectF expected;  // in the parent, which is 200 x 100 with padding 10/5/20/15
};

class AlignTest : public testing::TestWithParam<AlignCase> {};

// Size, position and margins are fixed before the alignment is set, so the expected rect shows
// only what the alignment does with them.
TEST_P(AlignTest, PlacesChildInsidePaddingAndMargins) {
  TControl parent;
  parent.SetSize(200, 100);
  // Left, top, right, bottom: the content area runs x 10 to 200 - 20 = 180 and y 5 to 100 - 15 =
  // 85.
  parent.Padding()->SetRect({10, 5, 20, 15});
  // The stack parent also owns the child, so it frees it at the end of the test.
  auto* child = new TControl(&parent);
  child->SetSize(40, 30);
  child->Position()->SetPoint({7, 9});
  // Apart from None and Contents, each aligned case fits inside the content area less these
  // margins: x 11..177, y 7..81.
  child->Margins()->SetRect({1, 2, 3, 4});
  child->SetParent(&parent);
  child->SetAlign(GetParam().align);
  // Center traced: the 166 x 74 inner area leaves (166 - 40) / 2 = 63 and (74 - 30) / 2 = 22,
  // giving (74, 29) to (114, 59); None keeps (7, 9) with no padding or margin, and Contents skips
  // padding but keeps margins, giving (1, 2) to (197, 96).
  EXPECT_EQ(child->BoundsRect(), GetParam().expected);
}

// Content area: x 10..180, y 5..85.
INSTANTIATE_TEST_SUITE_P(
    Kinds, AlignTest,
    testing::Values(AlignCase{"None", TAlignLayout::None, TRectF(7, 9, 47, 39)},
                    AlignCase{"Top", TAlignLayout::Top, TRectF(11, 7, 177, 37)},
                    AlignCase{"MostTop", TAlignLayout::MostTop, TRectF(11, 7, 177, 37)},
                    AlignCase{"Bottom", TAlignLayout::Bottom, TRectF(11, 51, 177, 81)},
                    AlignCase{"Left", TAlignLayout::Left, TRectF(11, 7, 51, 81)},
                    AlignCase{"MostLeft", TAlignLayout::MostLeft, TRectF(11, 7, 51, 81)},
                    AlignCase{"Right", TAlignLayout::Right, TRectF(137, 7, 177, 81)},
                    AlignCase{"Client", TAlignLayout::Client, TRectF(11, 7, 177, 81)},
                    AlignCase{"Contents", TAlignLayout::Contents, TRectF(1, 2, 197, 96)},
                    AlignCase{"Center", TAlignLayout::Center, TRectF(74, 29, 114, 59)},
                    AlignCase{"VertCenter", TAlignLayout::VertCenter, TRectF(11, 29, 177, 59)},
                    AlignCase{"HorzCenter", TAlignLayout::HorzCenter, TRectF(74, 7, 114, 81)}),
    testutil::ByName());

// The client is added first yet gets only the room the edge children leave, and of two children on
// one side the earlier one sits nearer the edge.
TEST(Align, EdgesStackInChildOrderAndClientTakesTheRest) {
  TControl parent;
  parent.SetSize(300, 200);
  auto make = [&](TAlignLayout a, float w, float h) {
    auto* c = new TControl(&parent);
    c->SetSize(w, h);
    c->SetParent(&parent);
    c->SetAlign(a);
    return c;
  };
  TControl* client = make(TAlignLayout::Client, 10, 10);
  TControl* top = make(TAlignLayout::Top, 10, 50);
  TControl* right1 = make(TAlignLayout::Right, 40, 10);
  TControl* right2 = make(TAlignLayout::Right, 18, 10);
  TControl* mostLeft = make(TAlignLayout::MostLeft, 30, 10);
  // Most-left is placed before the top edge, so it spans the full height.
  EXPECT_EQ(mostLeft->BoundsRect(), TRectF(0, 0, 30, 200));
  // Top starts at 30, after mostLeft, and reaches the right edge because the right children are
  // placed after it.
  EXPECT_EQ(top->BoundsRect(), TRectF(30, 0, 300, 50));
  EXPECT_EQ(right1->BoundsRect(), TRectF(260, 50, 300, 200));
  // Right1 takes 260..300 below the top band, and right2 stacks inside it: 260 - 18 = 242.
  EXPECT_EQ(right2->BoundsRect(), TRectF(242, 50, 260, 200));
  EXPECT_EQ(client->BoundsRect(), TRectF(30, 50, 242, 200));

  // Resizing the parent lays everything out again.
  parent.SetSize(400, 300);
  // At 400 wide the right pair leaves the client 400 - 40 - 18 = 342.
  EXPECT_EQ(client->BoundsRect(), TRectF(30, 50, 342, 300));
  // Hiding a child gives its room to the client.
  right1->SetVisible(false);
  // Only right2's 18 are taken now: 400 - 18 = 382.
  EXPECT_EQ(client->BoundsRect(), TRectF(30, 50, 382, 300));
  // Growing an aligned child moves its neighbours.
  top->SetHeight(80);
  EXPECT_EQ(client->BoundsRect(), TRectF(30, 80, 382, 300));
}

TEST(Align, ClientTakesOneSidedMargins) {
  TControl parent;
  parent.SetSize(300, 200);
  auto* c = new TControl(&parent);
  c->SetParent(&parent);
  c->SetAlign(TAlignLayout::Client);
  c->Margins()->SetRect({10, 6, 0, 0});
  // Only the left and top margins are set, so the far edges stay at 300 and 200.
  EXPECT_EQ(c->BoundsRect(), TRectF(10, 6, 300, 200));
}

TEST(Align, PaddingChangeRealigns) {
  TControl parent;
  parent.SetSize(100, 100);
  auto* c = new TControl(&parent);
  c->SetParent(&parent);
  c->SetAlign(TAlignLayout::Client);
  parent.Padding()->SetAll(4);
  EXPECT_EQ(c->BoundsRect(), TRectF(4, 4, 96, 96));
  // Padding larger than the control leaves the child empty, not negative.
  parent.Padding()->SetAll(80);
  // 80 on each side needs 160 of 100, so width and height clamp to 0 instead of -60.
  EXPECT_EQ(c->Width(), 0);
  EXPECT_EQ(c->Height(), 0);
}

TEST(Align, OnResizeFiresOnEverySizeChange) {
  TControl c;
  int calls = 0;
  c.OnResize = rtl::TNotifyEvent::FromFunction([&](rtl::TObject*) { ++calls; });
  c.SetSize(50, 60);
  c.SetSize(50, 60);
  c.SetWidth(70);
  // The repeated SetSize changes nothing, so only the first SetSize and SetWidth(70) fire.
  EXPECT_EQ(calls, 2);
  // Invalid sizes become 0.
  c.SetSize(-5, std::numeric_limits<float>::quiet_NaN());
  // A negative width and a NaN height are both stored as 0.
  EXPECT_EQ(c.Width(), 0);
  EXPECT_EQ(c.Height(), 0);
}

// --- flow layout ---------------------------------------------------------------

struct FlowCase {
  const char* name;
  // justify is used for full lines, last for the final line.
  ui::TFlowJustify justify, last;
  ui::TFlowDirection dir;
  std::vector<float> xs, ys;
};

class FlowTest : public testing::TestWithParam<FlowCase> {};

// Width 200, padding 10: 180 available. Five children 50 wide (the third 60
// high), gaps 10 horizontal and 5 vertical: 50+10+50+10+50 = 170 fits, so
// lines of three and two.
TEST_P(FlowTest, WrapsWithGaps) {
  const FlowCase& p = GetParam();
  ui::TFlowLayout flow;
  flow.SetSize(200, 300);
  flow.Padding()->SetAll(10);
  flow.SetHorizontalGap(10);
  flow.SetVerticalGap(5);
  flow.SetJustify(p.justify);
  flow.SetJustifyLastLine(p.last);
  flow.SetFlowDirection(p.dir);
  std::vector<TControl*> kids;
  for (int i = 0; i < 5; ++i) {
    auto* c = new TControl(&flow);
    c->SetSize(50, i == 2 ? 60 : 40);
    c->SetParent(&flow);
    kids.push_back(c);
  }
  // Justify traced: the first line's 30 spare pixels go into its two gaps, 15 each, for x 10, 75,
  // 140; the last line puts all 80 into its one gap, 10 + 50 + 80 = 140. The 60 high child makes
  // line one 60 tall, so line two starts at 10 + 60 + 5 = 75.
  for (size_t i = 0; i < kids.size(); ++i) {
    EXPECT_FLOAT_EQ(kids[i]->Position()->X(), p.xs[i]) << p.name << " child " << i;
    EXPECT_FLOAT_EQ(kids[i]->Position()->Y(), p.ys[i]) << p.name << " child " << i;
    EXPECT_EQ(kids[i]->Width(), 50);  // sizes are kept
  }
}

using J = ui::TFlowJustify;
using D = ui::TFlowDirection;
// Right starts at 20 to use the 10 spare; center splits it, 5 on line one and (180 - 110) / 2 = 35
// on line two; right to left begins at 190 - 50 = 140 and steps back by 60.
INSTANTIATE_TEST_SUITE_P(Flow, FlowTest,
                         testing::Values(FlowCase{"left",
                                                  J::Left,
                                                  J::Left,
                                                  D::LeftToRight,
                                                  {10, 70, 130, 10, 70},
                                                  {10, 10, 10, 75, 75}},
                                         FlowCase{"right, last left",
                                                  J::Right,
                                                  J::Left,
                                                  D::LeftToRight,
                                                  {20, 80, 140, 10, 70},
                                                  {10, 10, 10, 75, 75}},
                                         FlowCase{"center",
                                                  J::Center,
                                                  J::Center,
                                                  D::LeftToRight,
                                                  {15, 75, 135, 45, 105},
                                                  {10, 10, 10, 75, 75}},
                                         FlowCase{"justify",
                                                  J::Justify,
                                                  J::Justify,
                                                  D::LeftToRight,
                                                  {10, 75, 140, 10, 140},
                                                  {10, 10, 10, 75, 75}},
                                         FlowCase{"right to left",
                                                  J::Left,
                                                  J::Left,
                                                  D::RightToLeft,
                                                  {140, 80, 20, 140, 80},
                                                  {10, 10, 10, 75, 75}}),
                         testutil::ByName());

TEST(Flow, ReflowsWhenChildrenChangeAndLayoutResizes) {
  ui::TFlowLayout flow;
  flow.SetSize(100, 100);
  flow.SetHorizontalGap(10);
  flow.SetVerticalGap(10);
  auto* a = new TControl(&flow);
  auto* b = new TControl(&flow);
  a->SetSize(40, 20);
  b->SetSize(40, 20);
  a->SetParent(&flow);
  b->SetParent(&flow);
  // With no padding, a ends at 40 and the gap of 10 puts b at 50.
  EXPECT_EQ(b->Position()->Point(), ui::TPointF(50, 0));
  // A wider first child pushes the second to a new line.
  a->SetWidth(60);
  // 60 + 10 + 40 = 110 exceeds 100, so b wraps to y = 20 + 10 = 30.
  EXPECT_EQ(b->Position()->Point(), ui::TPointF(0, 30));
  // A wider layout brings it back.
  flow.SetWidth(200);
  EXPECT_EQ(b->Position()->Point(), ui::TPointF(70, 0));
  // A child wider than the layout still gets a line of its own.
  a->SetWidth(500);
  // A line holds at least one child, so a stays at (0, 0) though 500 wide.
  EXPECT_EQ(a->Position()->Point(), ui::TPointF(0, 0));
  EXPECT_EQ(b->Position()->Point(), ui::TPointF(0, 30));
  // Freeing a child reflows the rest.
  delete a;
  EXPECT_EQ(flow.ChildrenCount(), 1);
  // Deleting a removes it from flow's children, and b moves up to (0, 0).
  EXPECT_EQ(b->Position()->Point(), ui::TPointF(0, 0));
}

// --- ownership and parents -------------------------------------------------------

TEST(Tree, OwnerFreesParentIsSeparate) {
  // The owner decides when c is freed, the parent where it is placed.
  auto* owner = new rtl::TComponent();
  TControl parent;
  auto* c = new TControl(owner);
  c->SetParent(&parent);
  EXPECT_EQ(parent.ChildrenCount(), 1);
  EXPECT_EQ(c->Owner(), owner);
  delete owner;  // frees c, which leaves its parent
  EXPECT_EQ(parent.ChildrenCount(), 0);
}

// survivor is only parented to the heap control, not owned by it, so deleting parent detaches
// survivor instead of freeing it.
TEST(Tree, FreeingAParentLeavesForeignChildrenWithoutParent) {
  TControl survivor;
  auto* parent = new TControl();
  survivor.SetParent(parent);
  auto* owned = new TControl(parent);
  owned->SetParent(parent);
  delete parent;  // frees owned; survivor is not its to free
  EXPECT_EQ(survivor.Parent(), nullptr);
}

TEST(Tree, ParentCycleIsRefused) {
  TControl a;
  auto* b = new TControl(&a);
  b->SetParent(&a);
  // Making a the child of its own child b, or of itself, would form a loop.
  EXPECT_THROW(a.SetParent(b), rtl::EInvalidOperation);
  EXPECT_THROW(a.SetParent(&a), rtl::EInvalidOperation);
}

TEST(Tree, OrderAndReparenting) {
  TControl p1, p2;
  auto* a = new TControl(&p1);
  auto* b = new TControl(&p1);
  a->SetParent(&p1);
  b->SetParent(&p1);
  EXPECT_EQ(a->Index(), 0);
  // BringToFront moves a to the last index; later children are in front.
  a->BringToFront();
  EXPECT_EQ(p1.Children(1), a);
  a->SetParent(&p2);
  EXPECT_EQ(p1.ChildrenCount(), 1);
  EXPECT_EQ(p2.Children(0), a);
  EXPECT_EQ(a->Owner(), &p1);  // the owner does not change
}

TEST(Tree, AbsoluteCoordinates) {
  ui::TForm form;
  form.SetSize(300, 300);
  auto* a = new TControl(&form);
  a->SetParent(&form);
  a->SetBounds(10, 20, 100, 100);
  auto* b = new TControl(&form);
  b->SetParent(a);
  b->SetBounds(5, 6, 10, 10);
  // The absolute rect adds a's (10, 20) to b's (5, 6); AbsoluteToLocal subtracts that again: (20 -
  // 15, 30 - 26) = (5, 4).
  EXPECT_EQ(b->AbsoluteRect(), TRectF(15, 26, 25, 36));
  EXPECT_EQ(b->AbsoluteToLocal({20, 30}), ui::TPointF(5, 4));
  EXPECT_EQ(b->Root(), &form);
}

}  // namespace
