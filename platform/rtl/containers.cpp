/*
 * Holds out-of-line helpers for the generic containers: the shared index-error raiser and the
 * builder of instantiation names, which joins qualified type names with commas inside angle
 * brackets.
 */
#include "rtl/containers.h"

#include <string>

#include "rtl/exceptions.h"

namespace rtl::detail {

void ThrowListIndex(int64_t i) {
  throw EListError("List index out of bounds (" + std::to_string(i) + ")");
}

std::string GenericName(const char* base, std::initializer_list<const TTypeInfo*> args) {
  std::string r = std::string(base) + "<";
  bool first = true;
  for (const TTypeInfo* t : args) {
    if (!first) r += ",";
    first = false;
    r += t->QualifiedName();
  }
  return r + ">";
}

}  // namespace rtl::detail
