/*
 * Tests the toolbar-button appearance object: its default fills and strokes, the order and types
 * of its published RTTI properties, when its change notification fires, what Assign copies, and
 * how an object-typed property is written through RTTI. The fixture creates the appearance with no
 * owner and hooks OnChange to count notifications, so each test resets and reads that count around
 * the calls it checks. A descendant that overrides Changed shows that the override, not OnChange,
 * receives the notifications.
 */
#include <gtest/gtest.h>

#include "pack/appearance.h"
#include "rtl/rtti.h"

namespace {

using pack::TPkGraphicsFill;
using pack::TPkGraphicsStroke;
using pack::TPkToolBarButtonAppearance;

// Counts the notifications of an owner-less appearance.
struct Appearance : testing::Test {
  // Created with no owner; the Defaults test checks that Owner() stays null.
  TPkToolBarButtonAppearance a;
  // Tests set this back to zero before each group of calls whose notifications they count.
  int changes = 0;
  void SetUp() override {
    // The handler also checks the sender, so a notification caused by a nested fill or stroke must
    // still name the appearance itself.
    a.OnChange = rtl::TNotifyEvent::FromFunction([this](rtl::TObject* sender) {
      EXPECT_EQ(sender, &a);
      ++changes;
    });
  }
};

// All four state strokes start solid with one shared colour; of the fills, only the disabled
// fill's kind and colour are checked here.
TEST_F(Appearance, Defaults) {
  EXPECT_EQ(a.GetCorners(), pack::AllCorners);
  for (TPkGraphicsStroke* s :
       {a.NormalStroke(), a.HoverStroke(), a.DownStroke(), a.DisabledStroke()}) {
    EXPECT_EQ(s->GetKind(), pack::gskSolid);
    EXPECT_EQ(uint32_t(s->GetColor()), 0xFF808080u);
  }
  EXPECT_EQ(a.DisabledFill()->GetKind(), pack::gfkSolid);
  EXPECT_EQ(uint32_t(a.DisabledFill()->GetColor()), 0xFFD3D3D3u);
  EXPECT_FALSE(a.GetTransparent());
  EXPECT_FALSE(a.GetFlatStyle());
  EXPECT_EQ(a.Owner(), nullptr);
}

TEST_F(Appearance, PublishedPropertiesInOrder) {
  std::vector<std::string> names;
  for (const auto& p : TPkToolBarButtonAppearance::StaticClass()->GetProperties())
    if (p.IsPublished()) names.push_back(p.Name());
  // The expected list fixes both the set and the order of published names, so adding, removing or
  // reordering a published property breaks this check.
  EXPECT_EQ(names, (std::vector<std::string>{"Transparent", "ShowInnerStroke", "Rounding",
                                             "Corners", "InnerStroke", "NormalFill", "NormalStroke",
                                             "HoverFill", "HoverStroke", "DownFill", "DownStroke",
                                             "DisabledFill", "DisabledStroke", "FlatStyle"}));
  auto* fill = TPkGraphicsFill::StaticClass();
  EXPECT_EQ(fill->FindProperty("Kind").PropertyType()->Name, "KGraphicsFillKind");
  EXPECT_EQ(fill->FindProperty("Color").PropertyType()->Name, "TAlphaColor");
  auto* stroke = TPkGraphicsStroke::StaticClass();
  EXPECT_EQ(stroke->FindProperty("Kind").PropertyType()->Name, "KGraphicsStrokeKind");
  // The stroke-kind enumeration must expose exactly six names.
  EXPECT_EQ(stroke->FindProperty("Kind").PropertyType()->EnumNames.size(), 6u);
  EXPECT_EQ(stroke->FindProperty("Width").PropertyType()->Name, "Single");
  EXPECT_EQ(
      TPkToolBarButtonAppearance::StaticClass()->FindProperty("Rounding").PropertyType()->Name,
      "Single");
}

TEST_F(Appearance, ChangedFiresOnlyWhenAValueChanges) {
  // Each row pairs a call that changes a value with one that writes back the current value,
  // covering direct properties and properties of the nested fills and strokes.
  struct Row {
    const char* what;
    std::function<void(TPkToolBarButtonAppearance&)> change, same;
  } rows[] = {
      {"Rounding", [](auto& x) { x.SetRounding(9); },
       [](auto& x) { x.SetRounding(x.GetRounding()); }},
      {"Corners", [](auto& x) { x.SetCorners({pack::crTopLeft}); },
       [](auto& x) { x.SetCorners(x.GetCorners()); }},
      {"ShowInnerStroke", [](auto& x) { x.SetShowInnerStroke(!x.GetShowInnerStroke()); },
       [](auto& x) { x.SetShowInnerStroke(x.GetShowInnerStroke()); }},
      {"Transparent", [](auto& x) { x.SetTransparent(true); },
       [](auto& x) { x.SetTransparent(x.GetTransparent()); }},
      {"NormalFill.Color", [](auto& x) { x.NormalFill()->SetColor(0xFF000001u); },
       [](auto& x) { x.NormalFill()->SetColor(x.NormalFill()->GetColor()); }},
      {"HoverFill.Kind", [](auto& x) { x.HoverFill()->SetKind(pack::gfkGradient); },
       [](auto& x) { x.HoverFill()->SetKind(x.HoverFill()->GetKind()); }},
      {"DownStroke.Width", [](auto& x) { x.DownStroke()->SetWidth(3); },
       [](auto& x) { x.DownStroke()->SetWidth(x.DownStroke()->GetWidth()); }},
      {"InnerStroke.Kind", [](auto& x) { x.InnerStroke()->SetKind(pack::gskDot); },
       [](auto& x) { x.InnerStroke()->SetKind(x.InnerStroke()->GetKind()); }},
      {"DisabledStroke.Color", [](auto& x) { x.DisabledStroke()->SetColor(1); },
       [](auto& x) { x.DisabledStroke()->SetColor(x.DisabledStroke()->GetColor()); }},
  };
  // For every row, a write of the current value gives 0 notifications, a real change gives exactly
  // 1, and writing the new value again adds none.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    changes = 0;
    r.same(a);
    EXPECT_EQ(changes, 0);
    r.change(a);
    EXPECT_EQ(changes, 1);
    r.same(a);
    EXPECT_EQ(changes, 1);
  }
  // FlatStyle is the exception: its value changes but no notification is sent.
  changes = 0;
  a.SetFlatStyle(true);
  EXPECT_EQ(changes, 0);
  EXPECT_TRUE(a.GetFlatStyle());
}

TEST_F(Appearance, AssignCopiesWhatItShouldAndNotifiesOnce) {
  TPkToolBarButtonAppearance src;
  src.NormalFill()->SetColor(0xFF010203u);
  src.HoverFill()->SetKind(pack::gfkNone);
  src.DownFill()->SetColor(0xFF5F9EA0u);
  src.DisabledFill()->SetColor(0xFF111111u);
  src.NormalStroke()->SetWidth(2);
  src.HoverStroke()->SetKind(pack::gskDash);
  src.DownStroke()->SetColor(0xFF00FF00u);
  src.DisabledStroke()->SetKind(pack::gskNone);
  src.InnerStroke()->SetColor(0xFF123456u);
  src.SetRounding(5);
  src.SetCorners({pack::crBottomRight});
  src.SetShowInnerStroke(false);
  src.SetTransparent(true);
  src.SetFlatStyle(true);

  // A single Assign that copies many differing values still yields exactly one notification.
  a.Assign(&src);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(uint32_t(a.NormalFill()->GetColor()), 0xFF010203u);
  EXPECT_EQ(a.HoverFill()->GetKind(), pack::gfkNone);
  EXPECT_EQ(uint32_t(a.DownFill()->GetColor()), 0xFF5F9EA0u);
  EXPECT_EQ(uint32_t(a.DisabledFill()->GetColor()), 0xFF111111u);
  EXPECT_EQ(a.NormalStroke()->GetWidth(), 2);
  EXPECT_EQ(a.HoverStroke()->GetKind(), pack::gskDash);
  EXPECT_EQ(uint32_t(a.DownStroke()->GetColor()), 0xFF00FF00u);
  EXPECT_EQ(a.DisabledStroke()->GetKind(), pack::gskNone);
  EXPECT_NE(uint32_t(a.InnerStroke()->GetColor()), 0xFF123456u);  // not copied
  EXPECT_EQ(a.GetRounding(), 5);
  EXPECT_EQ(a.GetCorners(), pack::TPkCorners{pack::crBottomRight});
  EXPECT_FALSE(a.GetShowInnerStroke());
  EXPECT_TRUE(a.GetTransparent());
  EXPECT_TRUE(a.GetFlatStyle());

  changes = 0;
  // Every copied value already matches here, so no notification is sent.
  a.Assign(&src);  // nothing differs
  EXPECT_EQ(changes, 0);
  // A fill is not an appearance, so Assign from it raises EConvertError.
  EXPECT_THROW(a.Assign(src.NormalFill()), rtl::EConvertError);
}

// A descendant's Changed replaces the base's.
class TCounting : public TPkToolBarButtonAppearance {
 public:
  // Counts the calls that reach the override.
  int n = 0;
  void Changed() override { ++n; }
};

TEST(AppearanceOverride, DescendantChangedSeesEveryNotifyingChange) {
  TCounting c;
  int fired = 0;
  c.OnChange = rtl::TNotifyEvent::FromFunction([&](rtl::TObject*) { ++fired; });
  c.SetRounding(5);
  // The kind is already solid, so this call does not reach Changed; the other three calls do,
  // giving n == 3.
  c.NormalFill()->SetKind(pack::gfkSolid);  // already solid
  c.NormalFill()->SetColor(0xFFFFFFFFu - 1);
  c.DownStroke()->SetKind(pack::gskDashDotDot);
  EXPECT_EQ(c.n, 3);
  // With Changed overridden, OnChange is not raised at all.
  EXPECT_EQ(fired, 0);
}

TEST(AppearanceRtti, ObjectPropertiesWriteThroughAssign) {
  TPkToolBarButtonAppearance a;
  TPkGraphicsFill f(pack::gfkTexture, 0xFF445566u);
  auto p = TPkToolBarButtonAppearance::StaticClass()->FindProperty("NormalFill");
  // Setting an object-typed property through RTTI copies the source's values into the appearance's
  // own fill instead of storing the pointer, as the two checks below show.
  p.SetValue(&a, rtl::TValue::From(&f));
  EXPECT_EQ(a.NormalFill()->GetKind(), pack::gfkTexture);
  EXPECT_NE(a.NormalFill(), &f);
  EXPECT_EQ(p.GetValue(&a).AsObject(), a.NormalFill());
}

}  // namespace
