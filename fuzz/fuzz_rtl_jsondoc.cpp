// The JSON document model on any input: text that is not JSON gives none
// (and Parse a reason), never a crash; a document written compact, indented
// or with non-ASCII escaped reads back, and compact text is a fixed point.
#include <cstdint>
#include <string>

#include "rtl/jsondoc.h"

namespace {
void Check(bool ok) {
  if (!ok) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  rtl::TJSONValuePtr v = rtl::TJSONValue::ParseJSONValue(text);
  if (!v) {
    try {
      rtl::TJSONValue::Parse(text);
      Check(false);
    } catch (const rtl::EJSONParseError&) {
    }
    return 0;
  }
  const std::string compact = v->ToJSON();
  rtl::TJSONValuePtr again = rtl::TJSONValue::ParseJSONValue(compact);
  Check(again && again->ToJSON() == compact);
  rtl::TJSONValuePtr indented = rtl::TJSONValue::ParseJSONValue(v->Format(2));
  Check(indented && indented->ToJSON() == compact);
  Check(rtl::TJSONValue::ParseJSONValue(v->ToJSON(true)) != nullptr);
  Check(v->Clone()->ToJSON() == compact);
  return 0;
}
