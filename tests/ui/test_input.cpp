// Input routing on the headless backend: hit testing, hover and press
// states, clicks, check box, combo box, splitter, keyboard focus.
#include <gtest/gtest.h>

#include "ui/forms.h"
#include "ui/layouts.h"
#include "ui/stdctrls.h"
#include "ui_test_util.h"

namespace {

using namespace ui;

// Each test gets a fresh 400x300 form that TearDown deletes. Add creates a control owned by the
// form, parents it as given and places it by parent-relative bounds.
class InputTest : public testing::Test {
 protected:
  void SetUp() override {
    form = new TForm();
    form->SetSize(400, 300);
  }
  void TearDown() override { delete form; }
  template <class T>
  T* Add(TControl* parent, float x, float y, float w, float h) {
    auto* c = new T(form);
    c->SetParent(parent);
    c->SetBounds(x, y, w, h);
    return c;
  }
  TForm* form = nullptr;
};

// Records the mouse calls a control receives.
class TProbe : public TControl {
 public:
  using TControl::TControl;
  // The overridden hooks append to calls in the order they run, and each then calls the base so
  // normal handling continues.
  std::vector<std::string> calls;
  void MouseDown(TMouseButton B, TShiftState S, float X, float Y) override {
    calls.push_back("down " + std::to_string(int(X)) + "," + std::to_string(int(Y)));
    TControl::MouseDown(B, S, X, Y);
  }
  void HandleMouseUp(TMouseButton B, TShiftState S, float X, float Y) override {
    calls.push_back("release");
    TControl::HandleMouseUp(B, S, X, Y);
  }
  void Click() override {
    calls.push_back("click");
    TControl::Click();
  }
};

// In absolute terms panel covers 50..250 and inner 60..110. over, added later, covers 200..300 and
// wins where it overlaps panel.
TEST_F(InputTest, HitTestFindsDeepestShownHitTestableControl) {
  auto* panel = Add<TControl>(form, 50, 50, 200, 100);
  auto* inner = Add<TControl>(panel, 10, 10, 50, 50);
  auto* over =
      Add<TControl>(form, 200, 50, 100, 100);  // later sibling, on top of panel's right part
  struct Row {
    float x, y;
    TControl* expected;
  } rows[] = {
      {5, 5, form},      {55, 55, panel},
      {65, 65, inner},   {110, 110, inner},  // right/bottom edges are outside
      {109, 109, inner}, {210, 60, over},    // over covers panel
  };
  // (110,110) lies on inner's right and bottom edges, which are excluded, so the hit falls to
  // panel; this overwrites the inner written in the initializer.
  rows[3].expected = panel;
  for (const Row& r : rows)
    EXPECT_EQ(form->ObjectAtPoint({r.x, r.y}), r.expected) << r.x << "," << r.y;

  // Not hit-testable: transparent, but its children still are.
  panel->SetHitTest(false);
  EXPECT_EQ(form->ObjectAtPoint({55, 55}), form);
  EXPECT_EQ(form->ObjectAtPoint({65, 65}), inner);
  // Hidden: neither it nor its children.
  panel->SetVisible(false);
  EXPECT_EQ(form->ObjectAtPoint({65, 65}), form);
}

// a covers 10..110 and b 200..300 across, so the pointer at (20,20) is (10,10) in a's coordinates,
// and x 250 is over b.
TEST_F(InputTest, HoverAndPressStatesFollowThePointer) {
  auto* a = Add<TProbe>(form, 10, 10, 100, 50);
  auto* b = Add<TProbe>(form, 200, 10, 100, 50);
  int enters = 0, leaves = 0;
  a->OnMouseEnter = rtl::TNotifyEvent::FromFunction([&](rtl::TObject*) { ++enters; });
  a->OnMouseLeave = rtl::TNotifyEvent::FromFunction([&](rtl::TObject*) { ++leaves; });

  form->MouseMoveAt({}, 20, 20);
  EXPECT_TRUE(a->IsMouseOver());
  EXPECT_EQ(form->Hovered(), a);
  form->MouseDownAt(mbLeft, {ssLeft}, 20, 20);
  EXPECT_TRUE(a->IsPressed());
  EXPECT_EQ(a->calls.back(), "down 10,10");  // local coordinates
  // Dragging off: still captured and pressed, but not hovered.
  form->MouseMoveAt({ssLeft}, 250, 20);
  EXPECT_TRUE(a->IsPressed());
  EXPECT_FALSE(a->IsMouseOver());
  EXPECT_FALSE(b->IsMouseOver());
  // Released elsewhere: no click, the press ends, the pointer's control is hovered.
  form->MouseUpAt(mbLeft, {}, 250, 20);
  EXPECT_FALSE(a->IsPressed());
  EXPECT_EQ(a->calls.back(), "release");
  EXPECT_TRUE(b->IsMouseOver());
  // One enter when the pointer first reached a, one leave when dragging off it; b's log stays
  // empty because the pressed a held the input.
  EXPECT_EQ(enters, 1);
  EXPECT_EQ(leaves, 1);
  EXPECT_TRUE(b->calls.empty());
}

// ClickControl presses at the control's centre: a is 100x50, so local (50,25). Then release,
// click, and OnClick with a as sender, leaving a hovered and no longer pressed.
TEST_F(InputTest, ClickRunsReleaseThenClickAndOnClick) {
  auto* a = Add<TProbe>(form, 10, 10, 100, 50);
  int clicks = 0;
  rtl::TObject* sender = nullptr;
  a->OnClick = rtl::TNotifyEvent::FromFunction([&](rtl::TObject* s) {
    ++clicks;
    sender = s;
  });
  form->ClickControl(a);
  EXPECT_EQ(a->calls, (std::vector<std::string>{"down 50,25", "release", "click"}));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(sender, a);
  EXPECT_TRUE(a->IsMouseOver());
  EXPECT_FALSE(a->IsPressed());
}

// A disabled form passes no input to its children, so neither hooks nor OnClick run. A hidden
// control cannot be clicked at all, and ClickControl throws instead of ignoring it.
TEST_F(InputTest, DisabledControlsGetNoInput) {
  auto* a = Add<TProbe>(form, 10, 10, 100, 50);
  int clicks = 0;
  a->OnClick = rtl::TNotifyEvent::FromFunction([&](rtl::TObject*) { ++clicks; });
  form->SetEnabled(false);
  form->ClickControl(a);
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(a->calls.empty());
  form->SetEnabled(true);
  a->SetVisible(false);
  EXPECT_THROW(form->ClickControl(a), rtl::EInvalidOperation);
}

// Deleting a control that is both hovered and captured clears both references. Later moves and the
// release still work, and hover falls back to the form, the only control left under (25,25).
TEST_F(InputTest, FreeingHoveredOrCapturedControlIsSafe) {
  auto* a = Add<TProbe>(form, 10, 10, 100, 50);
  form->MouseMoveAt({}, 20, 20);
  form->MouseDownAt(mbLeft, {ssLeft}, 20, 20);
  delete a;
  EXPECT_EQ(form->Hovered(), nullptr);
  EXPECT_EQ(form->Captured(), nullptr);
  form->MouseMoveAt({ssLeft}, 25, 25);
  form->MouseUpAt(mbLeft, {}, 25, 25);
  EXPECT_EQ(form->Hovered(), form);
}

// The handler deletes the button inside its own mouse-down. The following mouse-up must not reach
// it, and the form ends with no children.
TEST_F(InputTest, HandlerFreeingItsControlOnClickIsSafe) {
  auto* b = Add<TButton>(form, 10, 10, 80, 22);
  b->OnMouseDown = TMouseEvent::FromFunction([&](rtl::TObject* s, TMouseButton, TShiftState, float,
                                                 float) { delete static_cast<TControl*>(s); });
  form->MouseDownAt(mbLeft, {}, 20, 20);
  form->MouseUpAt(mbLeft, {}, 20, 20);
  EXPECT_EQ(form->ChildrenCount(), 0);
}

// seen holds the state at each OnChange: two clicks give true then false, setting false again
// fires nothing, and setting true fires once.
TEST_F(InputTest, CheckBoxTogglesAndReportsChanges) {
  auto* cb = Add<TCheckBox>(form, 10, 10, 120, 19);
  std::vector<bool> seen;
  cb->OnChange =
      rtl::TNotifyEvent::FromFunction([&](rtl::TObject*) { seen.push_back(cb->IsChecked()); });
  EXPECT_FALSE(cb->IsChecked());
  form->ClickControl(cb);
  form->ClickControl(cb);
  cb->SetIsChecked(false);  // no change, no event
  cb->SetIsChecked(true);
  EXPECT_EQ(seen, (std::vector<bool>{true, false, true}));
}

// The combo covers 10..160 across and 10..32 down. Its drop-down list starts at its bottom edge,
// 32.
TEST_F(InputTest, ComboBoxItemsAndPicks) {
  auto* combo = Add<TComboBox>(form, 10, 10, 150, 22);
  rtl::TObject objA, objB;
  combo->Items()->AddObject("A", &objA);
  combo->Items()->AddObject("B", &objB);
  std::vector<int> changes;
  combo->OnChange = rtl::TNotifyEvent::FromFunction(
      [&](rtl::TObject*) { changes.push_back(combo->ItemIndex()); });
  EXPECT_EQ(combo->ItemIndex(), -1);
  EXPECT_EQ(combo->Selected(), nullptr);
  EXPECT_EQ(combo->Text(), "");

  // A click opens the list; a click on the second row picks it.
  form->ClickControl(combo);
  ASSERT_TRUE(combo->DroppedDown());
  const TRectF list = combo->ListPopup()->ListRect();
  EXPECT_EQ(list.Top, 32);
  // One pixel past the list's top, plus one and a half item heights, lands in the middle of the
  // second row.
  const float rowY = list.Top + 1 + combo->ItemHeight() * 1.5f;
  form->MouseMoveAt({}, 50, rowY);
  form->MouseDownAt(mbLeft, {}, 50, rowY);
  form->MouseUpAt(mbLeft, {}, 50, rowY);
  EXPECT_FALSE(combo->DroppedDown());
  EXPECT_EQ(combo->ItemIndex(), 1);
  EXPECT_EQ(combo->Selected(), &objB);
  EXPECT_EQ(combo->Text(), "B");

  // A click outside the open list only closes it.
  form->ClickControl(combo);
  form->MouseMoveAt({}, 390, 290);
  form->MouseDownAt(mbLeft, {}, 390, 290);
  form->MouseUpAt(mbLeft, {}, 390, 290);
  EXPECT_FALSE(combo->DroppedDown());
  EXPECT_EQ(combo->ItemIndex(), 1);

  // Same index: no event; bad index: an error and no change.
  combo->SetItemIndex(1);
  EXPECT_THROW(combo->SetItemIndex(2), rtl::EArgumentOutOfRangeException);
  EXPECT_THROW(combo->SetItemIndex(-2), rtl::EArgumentOutOfRangeException);
  // Keys move the pick when focused.
  combo->SetFocus();
  form->KeyDownIn(vk::Up, 0, {});
  EXPECT_EQ(combo->ItemIndex(), 0);
  // Removing the picked item drops the pick.
  combo->Items()->Clear();
  EXPECT_EQ(combo->ItemIndex(), -1);
  // 1 from the mouse pick, 0 from the Up key, -1 from Clear; the same-index set and the two failed
  // sets added nothing.
  EXPECT_EQ(changes, (std::vector<int>{1, 0, -1}));
  // The combo box owns neither the objects nor frees them.
  EXPECT_EQ(objA.ClassName(), "TObject");
}

// Each row starts a new combo holding A, B, C, D with C (index 2) picked, then edits the list. The
// pick follows its item, not its index or text: deleting A shifts it to 1, inserting Z shifts it
// to 3, Move brings it to 0, renaming keeps index 2 with new text. Only deleting the picked item
// clears it and fires OnChange. The last row first gives D the text "C", showing the pick is not
// recovered by text.
TEST_F(InputTest, ComboBoxPickFollowsItsItemThroughListEdits) {
  rtl::TObject objs[4];
  struct Row {
    const char* what;
    std::function<void(rtl::TStrings*)> edit;
    int index;         // ItemIndex afterwards
    const char* text;  // the pick's text afterwards
    bool event;        // OnChange fired
  } rows[] = {
      {"delete an earlier item", [](rtl::TStrings* s) { s->Delete(0); }, 1, "C", false},
      {"delete a later item", [](rtl::TStrings* s) { s->Delete(3); }, 2, "C", false},
      {"insert before", [&](rtl::TStrings* s) { s->InsertObject(0, "Z", &objs[0]); }, 3, "C",
       false},
      {"move the pick", [](rtl::TStrings* s) { s->Move(2, 0); }, 0, "C", false},
      {"rename the pick", [](rtl::TStrings* s) { s->Put(2, "C2"); }, 2, "C2", false},
      {"delete the pick", [](rtl::TStrings* s) { s->Delete(2); }, -1, "", true},
      {"delete the pick, a twin text follows",
       [](rtl::TStrings* s) { s->Put(3, "C"), s->Delete(2); }, -1, "", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TComboBox combo;
    for (int i = 0; i < 4; ++i) combo.Items()->AddObject(std::string(1, char('A' + i)), &objs[i]);
    combo.SetItemIndex(2);
    int events = 0;
    combo.OnChange = rtl::TNotifyEvent::FromFunction([&](rtl::TObject*) { ++events; });
    r.edit(combo.Items());
    EXPECT_EQ(combo.ItemIndex(), r.index);
    EXPECT_EQ(combo.Text(), r.text);
    // Whenever the pick survives, Selected is still objs[2], since the object travels with its
    // item.
    EXPECT_EQ(combo.Selected(), r.index < 0 ? nullptr : &objs[2]);
    EXPECT_EQ(events, r.event ? 1 : 0);
  }
}

// The click at (20,20) focuses b1. Tab moves to b2, Space clicks the focused control, Shift+Tab
// moves back, and hiding the focused b1 leaves nothing focused.
TEST_F(InputTest, FocusMovesWithTabAndKeysReachFocusedControl) {
  auto* b1 = Add<TButton>(form, 10, 10, 80, 22);
  auto* b2 = Add<TButton>(form, 10, 40, 80, 22);
  int clicks2 = 0;
  b2->OnClick = rtl::TNotifyEvent::FromFunction([&](rtl::TObject*) { ++clicks2; });
  form->MouseDownAt(mbLeft, {}, 20, 20);
  form->MouseUpAt(mbLeft, {}, 20, 20);
  EXPECT_TRUE(b1->IsFocused());
  form->KeyDownIn(vk::Tab, 0, {});
  EXPECT_TRUE(b2->IsFocused());
  form->KeyDownIn(vk::Space, 0, {});
  EXPECT_EQ(clicks2, 1);
  form->KeyDownIn(vk::Tab, 0, {ssShift});
  EXPECT_TRUE(b1->IsFocused());
  b1->SetVisible(false);
  EXPECT_EQ(form->Focused(), nullptr);
}

// The form of the test bench's right side: a client area, a splitter and a
// right panel 240 wide with margin 6.
class SplitterTest : public InputTest {
 protected:
  // Added in this order on an 800x480 form: client fills the remaining area, right is a 240-wide
  // right-aligned panel with right margin 6, and an 18-wide right-aligned splitter added after it
  // sits to its left. Neither side may shrink below MinSize 20.
  void SetUp() override {
    InputTest::SetUp();
    form->SetSize(800, 480);
    client = new TLayout(form);
    client->SetParent(form);
    client->SetAlign(TAlignLayout::Client);
    right = new TLayout(form);
    right->SetParent(form);
    right->SetAlign(TAlignLayout::Right);
    right->SetWidth(240);
    right->Margins()->SetRight(6);
    splitter = new TSplitter(form);
    splitter->SetParent(form);
    splitter->SetAlign(TAlignLayout::Right);
    splitter->SetWidth(18);
    splitter->SetMinSize(20);
  }
  // Hovers, presses, moves through the midpoint and then to the target, and releases, all at y
  // 200.
  void Drag(float fromX, float toX) {
    const float y = 200;
    form->MouseMoveAt({}, fromX, y);
    form->MouseDownAt(mbLeft, {ssLeft}, fromX, y);
    form->MouseMoveAt({ssLeft}, (fromX + toX) / 2, y);
    form->MouseMoveAt({ssLeft}, toX, y);
    form->MouseUpAt(mbLeft, {}, toX, y);
  }
  TLayout* client = nullptr;
  TLayout* right = nullptr;
  TSplitter* splitter = nullptr;
};

TEST_F(SplitterTest, SitsBetweenClientAndRightPanel) {
  // Worked: 800-6=794 is the panel's right edge, so the panel spans 554..794, the splitter
  // 536..554, and the client 0..536.
  EXPECT_EQ(right->BoundsRect(), TRectF(554, 0, 794, 480));
  EXPECT_EQ(splitter->BoundsRect(), TRectF(536, 0, 554, 480));
  EXPECT_EQ(client->BoundsRect(), TRectF(0, 0, 536, 480));
  // The neighbour is the control the splitter resizes, here the right panel.
  EXPECT_EQ(splitter->Neighbour(), right);
}

// Moving 100 left widens the panel from 240 to 340 and narrows the client from 536 to 436. The
// second drag starts at the splitter's new centre and moves 50 right, narrowing the panel to 290.
TEST_F(SplitterTest, DragResizesNeighbour) {
  Drag(545, 445);  // 100 to the left
  EXPECT_EQ(right->Width(), 340);
  EXPECT_EQ(client->Width(), 436);
  const float x = splitter->AbsoluteRect().CenterPoint().X;
  Drag(x, x + 50);  // 50 back
  EXPECT_EQ(right->Width(), 290);
}

// Far right clamps the panel to MinSize 20. Far left clamps the client to 20 instead, and the
// panel takes the rest: 800-20-18-6=756.
TEST_F(SplitterTest, DragStopsAtMinimumSizeOnBothSides) {
  Drag(545, 790);  // far right: the panel keeps its minimum
  EXPECT_EQ(right->Width(), 20);
  const float x = splitter->AbsoluteRect().CenterPoint().X;
  Drag(x, -500);  // far left: the client area keeps the minimum
  EXPECT_EQ(client->Width(), 20);
  EXPECT_EQ(right->Width(), 800 - 20 - 18 - 6);
}

}  // namespace
