// Compiles a pattern with PCRE2 in 8-bit code units, JIT-compiles it when possible, and keeps the
// compiled code behind a shared pointer, so copies of a TRegEx reuse one compiled pattern. Each
// IsMatch or Replace call builds its own TMatchContext, with a heap-allocated JIT stack and a heap
// limit, so calls keep no state between them. Failures while compiling or matching become
// ERegularExpressionError carrying PCRE2's message text.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "rtl/regex.h"

#include <pcre2.h>

namespace rtl {

namespace {
// Turns a PCRE2 error code into its message. When PCRE2 reports a negative result, for an unknown
// code or a message too long for the buffer, the text falls back to the number, e.g. "error -99".
std::string ErrorText(int code) {
  PCRE2_UCHAR buf[256];
  if (pcre2_get_error_message(code, buf, sizeof buf) < 0) return "error " + std::to_string(code);
  return reinterpret_cast<const char*>(buf);
}
// No terminating zero is needed, because every call below passes the length explicitly.
PCRE2_SPTR Bytes(std::string_view s) { return reinterpret_cast<PCRE2_SPTR>(s.data()); }
}  // namespace

// Owns the compiled pattern. pcre2_code_free does nothing on null, so a failed compile that throws
// still destroys this object cleanly.
struct TRegEx::TCode {
  pcre2_code* code = nullptr;
  ~TCode() { pcre2_code_free(code); }
};

namespace {
// Backtracking state lives on the heap, bounded well above what ordinary
// text needs: a pattern that backtracks over a long input fails with a
// clear error instead of exhausting memory or the stack.
class TMatchContext {
 public:
  TMatchContext() {
    fContext = pcre2_match_context_create(nullptr);
    // The JIT stack starts at 64 KiB and may grow to 256 MiB. It is used only when the pattern was
    // JIT-compiled.
    fStack = pcre2_jit_stack_create(64 * 1024, 256 * 1024 * 1024, nullptr);
    pcre2_jit_stack_assign(fContext, nullptr, fStack);
    // 1024 * 1024 KiB, i.e. 1 GiB, caps the interpreter's backtracking memory. Past it, matching
    // returns an error code, which IsMatch and Replace raise as ERegularExpressionError.
    pcre2_set_heap_limit(fContext, 1024 * 1024);  // KiB
  }
  ~TMatchContext() {
    pcre2_jit_stack_free(fStack);
    pcre2_match_context_free(fContext);
  }
  pcre2_match_context* get() const { return fContext; }

 private:
  pcre2_match_context* fContext;
  pcre2_jit_stack* fStack;
};
}  // namespace

TRegEx::TRegEx(std::string_view pattern, TRegExOptions options) {
  uint32_t flags = 0;
  if (static_cast<unsigned>(options) & static_cast<unsigned>(TRegExOptions::IgnoreCase))
    flags |= PCRE2_CASELESS;
  if (static_cast<unsigned>(options) & static_cast<unsigned>(TRegExOptions::Utf8))
    flags |= PCRE2_UTF | PCRE2_UCP;
  int err = 0;
  PCRE2_SIZE offset = 0;
  auto code = std::make_shared<TCode>();
  code->code = pcre2_compile(Bytes(pattern), pattern.size(), flags, &err, &offset, nullptr);
  // offset is the position in the pattern, in code units, where compilation stopped.
  if (!code->code)
    throw ERegularExpressionError("Error in regular expression at offset " +
                                  std::to_string(offset) + ": " + ErrorText(err));
  // The result is ignored on purpose: without JIT support, pcre2_match uses the interpreter on the
  // same code.
  pcre2_jit_compile(code->code,
                    PCRE2_JIT_COMPLETE);  // falls back to the interpreter when unavailable
  fCode = std::move(code);
}

bool TRegEx::IsMatch(std::string_view input) const {
  // The match data is sized from the pattern's group count. The unique_ptr frees it on every exit,
  // including the throw below.
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> md(
      pcre2_match_data_create_from_pattern(fCode->code, nullptr), &pcre2_match_data_free);
  TMatchContext ctx;
  const int rc = pcre2_match(fCode->code, Bytes(input), input.size(), 0, 0, md.get(), ctx.get());
  // A result of 0 still means a match (the vector was too small for all groups), so every
  // non-negative code counts.
  if (rc >= 0) return true;
  if (rc == PCRE2_ERROR_NOMATCH) return false;
  throw ERegularExpressionError("Regular expression match failed: " + ErrorText(rc));
}

std::string TRegEx::Replace(std::string_view input, std::string_view replacement) const {
  const uint32_t flags =
      PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH | PCRE2_SUBSTITUTE_UNSET_EMPTY;
  // First guess is the input plus 16 bytes, e.g. 116 bytes for a 100-byte input. This suffices
  // whenever the result grows by at most 16 bytes.
  std::string out(input.size() + 16, '\0');
  TMatchContext ctx;
  // At most two tries: the guess, then exactly the size PCRE2 reported.
  for (int attempt = 0; attempt < 2; ++attempt) {
    PCRE2_SIZE len = out.size();
    const int rc = pcre2_substitute(fCode->code, Bytes(input), input.size(), 0, flags, nullptr,
                                    ctx.get(), Bytes(replacement), replacement.size(),
                                    reinterpret_cast<PCRE2_UCHAR*>(out.data()), &len);
    if (rc >= 0) {
      out.resize(len);
      return out;
    }
    // Any other error, or running short again on the second try, is raised.
    if (rc != PCRE2_ERROR_NOMEMORY || attempt == 1)
      throw ERegularExpressionError("Regular expression replace failed: " + ErrorText(rc));
    out.assign(len, '\0');  // len now holds the size needed
  }
  return out;
}

std::string TRegEx::Replace(std::string_view input, std::string_view pattern,
                            std::string_view replacement, TRegExOptions options) {
  // Compiles the pattern anew on every call. The TRegEx instance form avoids this for repeated
  // use.
  return TRegEx(pattern, options).Replace(input, replacement);
}

}  // namespace rtl
