// Printing of UI values in test failures.
#pragma once

#include <ostream>

#include "ui/types.h"

namespace ui {
inline void PrintTo(const TRectF& r, std::ostream* os) {
  *os << "(" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ")";
}
inline void PrintTo(const TPointF& p, std::ostream* os) { *os << "(" << p.X << ", " << p.Y << ")"; }
}  // namespace ui
