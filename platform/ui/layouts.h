// Containers: TLayout (invisible, aligns its children) and TFlowLayout
// (children in lines that wrap at its width).
#pragma once

#include "ui/control.h"

namespace ui {

class TLayout : public TControl {
  RTL_CLASS(TLayout, TControl)
  explicit TLayout(rtl::TComponent* AOwner = nullptr);
};

enum class TFlowJustify : uint8_t { Left, Right, Center, Justify };
RTL_ENUM(TFlowJustify, "ui.Layouts", Left, Right, Center, Justify)
enum class TFlowDirection : uint8_t { LeftToRight, RightToLeft };
RTL_ENUM(TFlowDirection, "ui.Layouts", LeftToRight, RightToLeft)

// Children keep their sizes; their Align is ignored. Each child takes its
// margins around it; lines are as high as their highest child.
class TFlowLayout : public TControl {
  RTL_CLASS(TFlowLayout, TControl)
  explicit TFlowLayout(rtl::TComponent* AOwner = nullptr);

  TFlowJustify Justify() const { return FJustify; }
  void SetJustify(TFlowJustify Value);
  TFlowJustify JustifyLastLine() const { return FJustifyLastLine; }
  void SetJustifyLastLine(TFlowJustify Value);
  TFlowDirection FlowDirection() const { return FFlowDirection; }
  void SetFlowDirection(TFlowDirection Value);
  float HorizontalGap() const { return FHorizontalGap; }
  void SetHorizontalGap(float Value);
  float VerticalGap() const { return FVerticalGap; }
  void SetVerticalGap(float Value);

 protected:
  void DoRealign() override;

 private:
  TFlowJustify FJustify = TFlowJustify::Left;
  TFlowJustify FJustifyLastLine = TFlowJustify::Left;
  TFlowDirection FFlowDirection = TFlowDirection::LeftToRight;
  float FHorizontalGap = 0;
  float FVerticalGap = 0;
};

}  // namespace ui
