// The script parser either yields commands or raises EScriptError; nothing else.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/qscript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    for (const auto& c : quillon::ParseScript(text, "fuzz")) {
      if (c.Line < 1 || (c.Op == quillon::TScriptOp::Click && c.Name.empty())) __builtin_trap();
    }
  } catch (const quillon::EScriptError&) {
  }
  return 0;
}
