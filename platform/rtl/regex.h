// Regular expressions on PCRE2 (Perl syntax, no recursion limits on the
// C stack). Patterns match bytes unless TRegExOptions::Utf8 is given.
//
//   rtl::TRegEx re(R"(("(?:[^"\\]|\\.)*")|\s+)");
//   std::string compact = re.Replace(text, "$1");
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "rtl/exceptions.h"

namespace rtl {

// A pattern that does not compile, or a match that fails inside PCRE2
// (a resource limit): the message says which and where.
RTL_DECLARE_EXCEPTION(ERegularExpressionError, Exception)

enum class TRegExOptions : unsigned { None = 0, IgnoreCase = 1, Utf8 = 2 };

class TRegEx {
 public:
  explicit TRegEx(std::string_view pattern, TRegExOptions options = TRegExOptions::None);
  bool IsMatch(std::string_view input) const;
  // Every match replaced; "$1" (or "${1}") in the replacement is the text of
  // a group, empty when the group took no part in the match.
  std::string Replace(std::string_view input, std::string_view replacement) const;
  static std::string Replace(std::string_view input, std::string_view pattern,
                             std::string_view replacement,
                             TRegExOptions options = TRegExOptions::None);

 private:
  struct TCode;
  std::shared_ptr<const TCode> fCode;
};

}  // namespace rtl
