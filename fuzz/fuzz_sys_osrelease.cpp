// os-release texts: the pretty name is a substring of the input, unquoted.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sys/deviceservice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string name = sys::TDeviceService::ParseOsRelease(text);
  if (name.size() > text.size()) __builtin_trap();
  return 0;
}
