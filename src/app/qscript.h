// The test bench's script language: one command per line, blank lines and
// lines starting with '#' skipped.
//
//   click NAME | click NAME[i]     press and release at the control's centre
//   pick NAME TEXT                 select the combo box item with that text
//   check NAME on|off
//   inspect PROPERTY VALUE         edit through the inspector's editor
//   resize W H                     client size
//   shot FILE.png | dump FILE.json
//   save FILE | load FILE          the inspected style as JSON (kj, kjtoObject)
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "rtl/exceptions.h"

namespace quillon {

enum class TScriptOp { Click, Pick, Check, Inspect, Resize, Shot, Dump, Save, Load };

struct TScriptCommand {
  TScriptOp Op = TScriptOp::Click;
  int Line = 0;
  std::string Name;   // component, property or file
  int Child = -1;     // click NAME[i]: i; otherwise -1
  std::string Value;  // pick text, inspect value
  bool On = false;    // check
  int W = 0, H = 0;   // resize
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
