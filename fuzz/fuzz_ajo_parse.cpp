// Any text through the annotated JSON parser: joInfo, parse, jvString and
// prepare, ArraytoList, and JSONUnescape of the raw text. A clean result or a
// clean EAJOError, never a crash, a leak or a stack overflow; after a clean
// parse no annotation member is left in the document.
#include <cstdint>
#include <string>

#include "ajo/k.ajo.h"

namespace {

bool HasAnnotation(const rtl::TJSONValue* v) {
  if (auto* o = rtl::As<rtl::TJSONObject>(v)) {
    for (int i = 0; i < o->Count(); ++i) {
      const rtl::TJSONPair* p = o->Pairs(i);
      if (!k::tAJO::isProp(p->JsonString()->Text()).empty()) return true;
      if (HasAnnotation(p->JsonValue())) return true;
    }
  } else if (auto* a = rtl::As<rtl::TJSONArray>(v)) {
    for (int i = 0; i < a->Count(); ++i)
      if (HasAnnotation(a->Items(i))) return true;
  }
  return false;
}

void Setup() {
  if (!k::ajcList) k::ajcList = new rtl::TDictionary<std::string, k::tAJC*>();
  static k::tAJCUpper upper;
  static k::tAJCNumber number;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (Setup(), true);
  (void)ready;
  const std::string text(reinterpret_cast<const char*>(data), size);
  k::tAJO ajo;
  try {
    k::TAJInfo::JSONUnescape(text, "\r\n");
  } catch (const k::EAJOError&) {
  }
  (void)k::tAJO::propField(text);
  try {
    ajo.ArraytoList(text, "id");
  } catch (const rtl::Exception&) {
  }
  k::TAJInfo* info = ajo.joInfo(text);
  if (!info) __builtin_trap();
  try {
    ajo.parse(info->jv(), size % 2 == 1);
  } catch (const k::EAJOError&) {
    return 0;
  }
  if (HasAnnotation(info->jv())) __builtin_trap();
  (void)info->jvString();
  info->prepare();
  (void)info->jvString();
  return 0;
}
