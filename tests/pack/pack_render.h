// Paints a control tree into an image for pixel checks.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "ui/cairo.h"
#include "ui/canvas.h"
#include "ui/control.h"

namespace pack_test {

inline ui::TCairoSurface Render(ui::TControl& c) {
  auto s =
      ui::TCairoSurface::CreateImage(static_cast<int>(c.Width()), static_cast<int>(c.Height()));
  {
    ui::TCairoContext cr(s);
    ui::TCanvas canvas(cr.handle());
    c.PaintTo(canvas);
  }
  s.Flush();
  return s;
}

inline uint32_t Px(const ui::TCairoSurface& s, int x, int y) {
  return static_cast<uint32_t>(s.Pixel(x, y));
}

// Where the screenshots of the tests go (the test temporary folder).
inline std::string ShotPath(const std::string& name) {
  return testing::TempDir() + "pack_" + name + ".png";
}

}  // namespace pack_test
