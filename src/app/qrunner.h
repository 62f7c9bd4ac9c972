// Runs test bench scripts against the window and writes the control tree as
// JSON (the dump).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/qscript.h"
#include "ui/control.h"

namespace quillon {

class Tmf;

// The control tree below Control: name, class, geometry relative to the
// parent, visibility, children in child order, and what the test bench's
// controls show.
nlohmann::ordered_json DumpControl(const ui::TControl* Control);
// Raises EInOutError when the file cannot be written.
void WriteDump(const ui::TControl* Root, const std::string& Path);

// Each command runs with the pending events handled before and after it.
// Failures raise EScriptError with the script's file and line.
void RunScript(Tmf* Form, const std::vector<TScriptCommand>& Commands, const std::string& FileName);
void RunCommand(Tmf* Form, const TScriptCommand& Command, const std::string& FileName);

}  // namespace quillon
