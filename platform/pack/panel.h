// TPkPanel: a container with a background (white fill, grey stroke by
// default) and an optional header bar with a caption. Children are aligned
// inside the padding below the header. With the header hidden and fill and
// stroke disabled it is an invisible container.
#pragma once

#include <string>

#include "pack/control.h"

namespace pack {

class TPkPanel : public TPkControl {
  RTL_CLASS(TPkPanel, TPkControl)
  explicit TPkPanel(rtl::TComponent* AOwner = nullptr);

  bool GetShowHeader() const { return FShowHeader; }
  void SetShowHeader(bool Value);
  float GetHeaderHeight() const { return FHeaderHeight; }
  void SetHeaderHeight(float Value);
  const std::string& GetHeaderText() const { return FHeaderText; }
  void SetHeaderText(const std::string& Value);
  bool GetDisableFill() const { return FDisableFill; }
  void SetDisableFill(bool Value);
  bool GetDisableStroke() const { return FDisableStroke; }
  void SetDisableStroke(bool Value);

 protected:
  void DoPaint(TPkGraphics& G, const ui::TRectF& R) override;
  void DoRealign() override;

 private:
  bool FShowHeader = true;
  float FHeaderHeight = 24;
  std::string FHeaderText;
  bool FDisableFill = false;
  bool FDisableStroke = false;
};

}  // namespace pack
