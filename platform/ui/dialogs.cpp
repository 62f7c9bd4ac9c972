/*
 * Hands message text to the application's backend, together with the main form.
 */
#include "ui/dialogs.h"

#include "ui/forms.h"

namespace ui {

void ShowMessage(const std::string& Msg) {
  Application()->Backend()->ShowMessage(Msg, Application()->MainForm());
}

}  // namespace ui
