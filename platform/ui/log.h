// The debug log: one line per message on standard error.
#pragma once

#include <string>
#include <string_view>

#include "rtl/format.h"

namespace ui {

struct Log {
  static void d(std::string_view Message);
  // Format directives of rtl::Format ("%s = %d").
  template <class A, class... More>
  static void d(std::string_view Fmt, const A& Arg, const More&... Args) {
    d(std::string_view(rtl::Format(Fmt, Arg, Args...)));
  }
};

}  // namespace ui
