// The test bench's script language: one command per line, blank lines and
// lines starting with '#' skipped.
//
//   click NAME | click NAME[i]     press and release at the control's centre,
//     [X Y]                        or at (X, Y) from its top-left corner
//   pick NAME TEXT                 select the combo box item with that text
//   check NAME on|off
//   inspect PROPERTY VALUE         edit through the inspector's editor
//   edit PROPERTY                  click the value of the inspector's row
//   key [Shift+][Ctrl+][Alt+]KEY   a key press for the focused control
//   type TEXT                      characters typed into the focused control
//   wheel NAME N                   N wheel notches over the control (N < 0 down)
//   drag NAME X1 Y1 X2 Y2          press, move and release (control coordinates)
//   resize W H                     client size
//   shot FILE.png | dump FILE.json
//   save FILE | load FILE          the inspected style as JSON (kj, kjtoObject)
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "rtl/exceptions.h"

namespace quillon {

enum class TScriptOp {
  Click,
  Pick,
  Check,
  Inspect,
  Edit,
  Key,
  Type,
  Wheel,
  Drag,
  Resize,
  Shot,
  Dump,
  Save,
  Load
};

// The key names of `key` lines: Return, Escape, Tab, Back, Delete, Space,
// Left, Right, Up, Down, Home, End, and the letters A to Z and digits 0 to 9.
bool IsScriptKeyName(std::string_view Name);

struct TScriptCommand {
  TScriptOp Op = TScriptOp::Click;
  int Line = 0;
  std::string Name;   // component, property, key or file
  int Child = -1;     // click NAME[i]: i; otherwise -1
  std::string Value;  // pick text, inspect value, typed text
  bool On = false;    // check
  int W = 0, H = 0;   // resize
  int Notches = 0;    // wheel
  // click at a point, drag from (X, Y) to (X2, Y2)
  bool HasPoint = false;
  float X = 0, Y = 0, X2 = 0, Y2 = 0;
  bool Shift = false, Ctrl = false, Alt = false;  // key
};

// A script error, reported as "FILE:LINE: message".
class EScriptError : public rtl::Exception {
 public:
  EScriptError(std::string file, int line, const std::string& message)
      : rtl::Exception(file + ":" + std::to_string(line) + ": " + message),
        fFile(std::move(file)),
        fLine(line) {}
  const char* ClassName() const noexcept override { return "EScriptError"; }
  int Line() const { return fLine; }
  const std::string& File() const { return fFile; }

 private:
  std::string fFile;
  int fLine;
};

// Raises EScriptError for the first malformed line.
std::vector<TScriptCommand> ParseScript(std::string_view text, const std::string& fileName);

}  // namespace quillon
