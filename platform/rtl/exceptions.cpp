/*
 * Turns a captured exception into its message; a null pointer or non-standard throw gives the
 * fallback.
 */
#include "rtl/exceptions.h"

namespace rtl {

std::string ExceptionMessage(const std::exception_ptr& e) {
  try {
    if (e) std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
  }
  return "unknown error";
}

}  // namespace rtl
