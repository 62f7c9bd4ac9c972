// The window Tmf as its form description builds it, in process on the
// headless backend.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/umain.h"

namespace {

using quillon::mf;
using quillon::Tmf;

// One form instance, mf, is shared by every test in the suite. Buttons added to lo1 and lo2 and
// edits to the styles carry over into later tests, so tests measure from the current child counts
// rather than from fixed indexes.
class TmfForm : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The form is created only when no earlier code has created it; the null check in the next
    // test confirms that this assigned mf.
    if (!mf) ui::Application()->CreateForm(mf);
  }
  // The form lives on between the tests: no style stays picked.
  void TearDown() override {
    // If creation failed, TearDown returns early so it never dereferences a null form.
    if (!mf) return;
    mf->cb->SetItemIndex(-1);
    // Clearing the pick alone would leave the inspector on the last style, as
    // CbChangeShowsThePickedStyleAndIgnoresNoPick shows. The inspected object is therefore dropped
    // explicitly.
    mf->ix->SetObject(nullptr);
  }
};

TEST_F(TmfForm, PublishedComponentFieldsInDeclarationOrder) {
  std::vector<std::string> names;
  // The names come from reflection and are compared as an exact sequence, so adding, removing or
  // reordering a published field of Tmf changes the expected vector.
  for (const auto& f : Tmf::StaticClass()->DeclaredFields()) names.push_back(f.Name());
  EXPECT_EQ(names,
            (std::vector<std::string>{"lo1", "Layout1", "Button1", "bc", "lo2", "Button2", "ix",
                                      "Layout2", "Layout3", "cb", "cbSet", "Splitter1"}));
}

TEST_F(TmfForm, WindowAndItsComponentsAsDescribed) {
  ASSERT_NE(mf, nullptr);
  EXPECT_EQ(mf->Name(), "mf");
  EXPECT_EQ(mf->Caption(), "Form5");
  EXPECT_EQ(mf->ClientWidth(), 800);
  EXPECT_EQ(mf->ClientHeight(), 480);

  using ui::TAlignLayout;
  // Each row gives a control with its expected parent and alignment. Coordinates are compared only
  // when non-negative, so an aligned control is checked only on the dimension it fixes; for
  // example, Layout1 is checked only for height 50.
  struct Case {
    ui::TControl* control;
    ui::TControl* parent;
    TAlignLayout align;
    float x, y, w, h;  // negative: not fixed by the description
  };
  const Case cases[] = {
      {mf->Layout1, mf, TAlignLayout::Top, -1, -1, -1, 50},
      {mf->Button1, mf->Layout1, TAlignLayout::None, 16, 8, 80, 22},
      {mf->Button2, mf->Layout1, TAlignLayout::None, 280, 16, 80, 22},
      {mf->cbSet, mf->Layout1, TAlignLayout::None, 560, 23, -1, -1},
      {mf->Layout2, mf, TAlignLayout::Client, -1, -1, -1, -1},
      {mf->lo1, mf->Layout2, TAlignLayout::Top, -1, -1, -1, 173},
      {mf->lo2, mf->Layout2, TAlignLayout::Top, -1, -1, -1, 173},
      {mf->Layout3, mf, TAlignLayout::Right, -1, -1, 240, -1},
      {mf->cb, mf->Layout3, TAlignLayout::Top, -1, -1, -1, 22},
      {mf->ix, mf->Layout3, TAlignLayout::Client, -1, -1, -1, -1},
      {mf->Splitter1, mf, TAlignLayout::Right, -1, -1, 18, -1},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.control, nullptr);
    // The trace labels any failure inside the loop with the control's name.
    SCOPED_TRACE(c.control->Name());
    EXPECT_EQ(c.control->Parent(), c.parent);
    EXPECT_EQ(c.control->Align(), c.align);
    if (c.x >= 0) {
      EXPECT_EQ(c.control->Position()->X(), c.x);
    }
    if (c.y >= 0) {
      EXPECT_EQ(c.control->Position()->Y(), c.y);
    }
    if (c.w >= 0) {
      EXPECT_EQ(c.control->Width(), c.w);
    }
    if (c.h >= 0) {
      EXPECT_EQ(c.control->Height(), c.h);
    }
  }
  EXPECT_EQ(mf->Button1->Text(), "Button1");
  EXPECT_EQ(mf->Button2->Text(), "Button2");
  EXPECT_EQ(mf->cbSet->Text(), "cbSet");
  EXPECT_FALSE(mf->cbSet->IsChecked());

  EXPECT_EQ(mf->Layout3->Margins()->Right(), 6);
  // The splitter sits between the client area and the right-hand column.
  EXPECT_EQ(mf->Splitter1->MinSize(), 20);
  // Both adjacency checks use exact float equality. Layout2, Splitter1 and Layout3 must therefore
  // touch edge to edge, with no margin on the splitter's sides.
  EXPECT_EQ(mf->Splitter1->Position()->X() + mf->Splitter1->Width(), mf->Layout3->Position()->X());
  EXPECT_EQ(mf->Layout2->Position()->X() + mf->Layout2->Width(), mf->Splitter1->Position()->X());

  for (ui::TFlowLayout* lo : {mf->lo1, mf->lo2}) {
    SCOPED_TRACE(lo->Name());
    for (float m : {lo->Margins()->Left(), lo->Margins()->Top(), lo->Margins()->Right(),
                    lo->Margins()->Bottom()})
      EXPECT_EQ(m, 10);
    EXPECT_EQ(lo->Justify(), ui::TFlowJustify::Left);
    EXPECT_EQ(lo->JustifyLastLine(), ui::TFlowJustify::Left);
    EXPECT_EQ(lo->FlowDirection(), ui::TFlowDirection::LeftToRight);
    EXPECT_EQ(lo->HorizontalGap(), 10);
    EXPECT_EQ(lo->VerticalGap(), 10);
  }
  // lo2 must start strictly below lo1's bottom edge. Both are Top-aligned in Layout2, and their
  // margins of 10 keep a gap between them.
  EXPECT_GT(mf->lo2->Position()->Y(), mf->lo1->Position()->Y() + mf->lo1->Height());

  pack::TPkObjectInspector* ix = mf->ix;
  for (float m : {ix->Margins()->Left(), ix->Margins()->Top(), ix->Margins()->Right(),
                  ix->Margins()->Bottom()})
    EXPECT_EQ(m, 6);
  EXPECT_EQ(ix->Font()->Family(), "Segoe UI");
  EXPECT_EQ(ix->Font()->Size(), 12);
  // This is an assert because the lines after it index the first two columns.
  ASSERT_EQ(ix->Columns().size(), 2u);
  EXPECT_EQ(ix->Columns()[0].Title, "Name");
  EXPECT_EQ(ix->Columns()[1].Title, "Value");
  EXPECT_EQ(ix->Columns()[0].Width, 150);
  EXPECT_EQ(ix->Columns()[1].Width, 150);
  EXPECT_FALSE(ix->Columns()[0].Stretch);
  EXPECT_TRUE(ix->Columns()[1].Stretch);
  EXPECT_EQ(ix->GetObject(), nullptr);

  // Each of these events must have a handler bound when the form is built.
  EXPECT_TRUE(mf->Button1->OnClick);
  EXPECT_TRUE(mf->Button2->OnClick);
  EXPECT_TRUE(mf->cb->OnChange);
}

TEST_F(TmfForm, TheBitmapContainerHoldsElevenNamedItems) {
  pack::TPkBitmapContainer* bc = mf->bc;
  ASSERT_NE(bc, nullptr);
  struct Case {
    int w, h;
    bool svg;
  };
  // There are rows only for Item1 to Item10. Item11 is expected to exist but be empty, which is
  // why the count is 11 while the loop runs 10 times.
  const Case cases[] = {{220, 138, false}, {480, 480, false}, {2000, 1000, false}, {528, 80, false},
                        {500, 500, false}, {50, 50, true},    {64, 64, true},      {240, 260, true},
                        {240, 260, true},  {24, 24, true}};
  ASSERT_EQ(bc->Count(), 11);
  for (int i = 0; i < 10; ++i) {
    const std::string name = "Item" + std::to_string(i + 1);
    SCOPED_TRACE(name);
    pack::TPkBitmapItem* item = bc->Find(name);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Bitmap()->Width(), cases[i].w);
    EXPECT_EQ(item->Bitmap()->Height(), cases[i].h);
    EXPECT_EQ(item->HasSVG(), cases[i].svg);
  }
  ASSERT_NE(bc->Find("Item11"), nullptr);
  EXPECT_TRUE(bc->Find("Item11")->IsEmpty());
}

TEST_F(TmfForm, FormCreateListsTheTenStylesByName) {
  ASSERT_EQ(mf->cb->Items()->Count(), 10);
  for (int i = 0; i < 10; ++i) {
    // st takes a zero-based index while the names are one-based, so st(0) is Style1. The combo
    // lists the styles in that same order.
    kui::tUIButtonStyle* s = mf->st(i);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name(), "Style" + std::to_string(i + 1));
    EXPECT_EQ(mf->cb->Items()->Strings(i), s->name());
    EXPECT_TRUE(kui::uiButtonStylesList->Contains(s));
  }
}

TEST_F(TmfForm, FillHandlersConfigureTheirStyleAndMakeTenButtons) {
  struct Case {
    void (Tmf::*handler)(rtl::TObject*);
    int style;
    ui::TFlowLayout* Tmf::*layout;
    kui::tUIButtonTextOption text;
    rtl::TAlphaColor normal;
    const char* group;
  };
  // Each row ties a click handler to the style it configures and the layout it fills: Button1Click
  // uses st(0) and lo1, and Button2Click uses st(1) and lo2.
  const Case cases[] = {
      {&Tmf::Button1Click, 0, &Tmf::lo1, kui::toAutoWidth, 0xFFFFFFFFu, ""},
      {&Tmf::Button2Click, 1, &Tmf::lo2, kui::toNone, 0xFFDCDCDCu, "retards"},
  };
  for (const Case& c : cases) {
    kui::tUIButtonStyle* s = mf->st(c.style);
    SCOPED_TRACE(s->name());
    // Spoiled first: every press configures the style anew.
    s->SetTextOption(kui::toFontSize);
    s->SetIconOption(kui::ioNone);
    // The marker colour must survive in HoverFill, which shows that the handlers set the normal
    // and down fills but leave the hover fill alone.
    s->SetAllFills(0xFF000001u);
    ui::TFlowLayout* lo = mf->*c.layout;
    const int before = lo->ChildrenCount();
    (mf->*c.handler)(nullptr);
    EXPECT_EQ(s->TextOption(), c.text);
    EXPECT_EQ(s->IconOption(), kui::ioAutoIconSize);
    EXPECT_EQ(s->NormalFill()->GetColor(), c.normal);
    EXPECT_EQ(s->DownFill()->GetColor(), 0xFF800080u);
    EXPECT_EQ(s->HoverFill()->GetColor(), 0xFF000001u);
    // New buttons are appended after any existing children, so the ten checked buttons sit at
    // indexes before to before+9.
    ASSERT_EQ(lo->ChildrenCount(), before + 10);
    for (int i = 0; i < 10; ++i) {
      auto* b = rtl::As<kui::tUIButton>(lo->Children(before + i));
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->Owner(), lo);
      EXPECT_EQ(b->UIStyle(), s);
      EXPECT_EQ(b->GetBitmapContainer(), mf->bc);
      EXPECT_EQ(b->Group(), c.group);
      // Each button is twice Button1's height of 22, which is 44.
      EXPECT_EQ(b->Height(), mf->Button1->Height() * 2);
      EXPECT_EQ(b->Appearance()->NormalFill()->GetColor(), c.normal);
      EXPECT_EQ(b->Appearance()->DownFill()->GetColor(), 0xFF800080u);
      EXPECT_TRUE(b->OnClick);
    }
  }
}

// A nested fill colour edited in the inspector reaches the buttons of the
// picked style and no other, including one moved to another style by cbSet.
TEST_F(TmfForm, AnInspectorFillEditReachesExactlyTheButtonsOfThePickedStyle) {
  // The counts are taken first because earlier tests may already have added buttons to both
  // layouts.
  const int first1 = mf->lo1->ChildrenCount(), first2 = mf->lo2->ChildrenCount();
  mf->Button1Click(nullptr);
  mf->Button2Click(nullptr);
  auto button = [](ui::TFlowLayout* lo, int i) { return rtl::As<kui::tUIButton>(lo->Children(i)); };
  mf->cb->SetItemIndex(2);  // Style3
  // While cbSet is checked, clicking a button moves it to the picked style, here Style3. The box
  // is unchecked right after the click so that no later click moves another button.
  mf->cbSet->SetIsChecked(true);
  // The moved button is the sixth of the ten buttons just added to lo1.
  kui::tUIButton* moved = button(mf->lo1, first1 + 5);
  mf->ClickControl(moved);
  mf->cbSet->SetIsChecked(false);
  ASSERT_EQ(moved->UIStyle(), mf->st(2));

  mf->cb->SetItemIndex(0);  // Style1
  // The dotted path reaches the colour of the style's nested NormalFill.
  mf->ix->EditProperty("NormalFill.Color", "#FFFF0000");
  EXPECT_EQ(mf->st(0)->NormalFill()->GetColor(), 0xFFFF0000u);
  for (int i = first1; i < first1 + 10; ++i) {
    kui::tUIButton* b = button(mf->lo1, i);
    // The moved button now belongs to Style3, so it keeps the white it was given and is not
    // touched by the Style1 edit. Its nine neighbours take the new red.
    EXPECT_EQ(b->Appearance()->NormalFill()->GetColor(), b == moved ? 0xFFFFFFFFu : 0xFFFF0000u)
        << i;
  }
  for (int i = first2; i < first2 + 10; ++i)
    EXPECT_EQ(button(mf->lo2, i)->Appearance()->NormalFill()->GetColor(), 0xFFDCDCDCu) << i;
  mf->cb->SetItemIndex(-1);
}

TEST_F(TmfForm, CbChangeShowsThePickedStyleAndIgnoresNoPick) {
  mf->cb->SetItemIndex(2);
  EXPECT_EQ(mf->ix->GetObject(), mf->st(2));
  // Dropping the pick leaves the inspector on the last chosen style.
  mf->cb->SetItemIndex(-1);
  EXPECT_EQ(mf->ix->GetObject(), mf->st(2));
}

}  // namespace
