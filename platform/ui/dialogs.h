// Message boxes: modal over the main form in a window; one line on standard
// error with the headless backend.
#pragma once

#include <string>

namespace ui {

void ShowMessage(const std::string& Msg);

}  // namespace ui
