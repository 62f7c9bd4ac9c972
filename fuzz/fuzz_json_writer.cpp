// The JSON writer under random call sequences: misuse raises one of its
// errors, never crashes; a document that Close accepts is plain ASCII JSON
// that nlohmann's parser and the reader both accept. Inputs that begin with
// 0xFF are doubles, each written as the platform formats it.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "json/k.JSONCopy.h"
#include "json/k.JSONReader.h"
#include "json/k.JSONWriter.h"
#include "rtl/stream.h"
#include "rtl/sysutils.h"

namespace {

// A failed check traps, so the fuzzer records the input as a crash.
void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// Cursor over the fuzz input. Reads past the end give zero or shorter values instead of failing,
// so every input runs to its end.
struct TInput {
  const uint8_t* p;
  size_t n;
  bool Empty() const { return n == 0; }
  uint8_t Byte() {
    if (!n) return 0;
    --n;
    return *p++;
  }
  std::string Text() {
    // The length is one byte mod 16, cut to what is left: a byte of 0x23 asks for 3 characters,
    // and gets 2 if only 2 bytes remain.
    const size_t len = std::min<size_t>(Byte() % 16, n);
    std::string s(reinterpret_cast<const char*>(p), len);
    p += len;
    n -= len;
    return s;
  }
  template <class T>
  T Raw() {
    // Value-initialised, so a short tail fills only the leading bytes and the rest stay zero.
    T v{};
    const size_t len = std::min(sizeof v, n);
    std::memcpy(&v, p, len);
    p += len;
    n -= len;
    return v;
  }
};

bool ReadsCleanly(const std::string& text) {
  rtl::TStringStream in(text);
  k::KJSONReader r(&in);
  try {
    // The step bound of 4 bytes per character plus 64 stops a reader that never advances. True
    // only when no token is left at depth zero; an exception or running out of steps gives false.
    for (size_t steps = 0; steps < 4 * text.size() + 64; ++steps)
      if (!k::ConsumeToken(r, r.Peek())) return r.Depth() == 0;
  } catch (const rtl::Exception&) {
  }
  return false;
}

// Doubles as the platform's general format with 15 digits.
void CheckDoubles(TInput in) {
  while (!in.Empty()) {
    const double v = in.Raw<double>();
    rtl::TStringStream out;
    {
      // The writer has its own scope, so it is destroyed before the output is compared.
      k::KJSONWriter w(&out);
      w.WriteBeginArray().WriteDouble(v).WriteEndArray();
    }
    const std::string text = rtl::FloatToStrF(v, rtl::ffGeneral, 15, 0);
    // Finite values appear bare; NaN and infinities appear as a quoted string of the same
    // formatting.
    Check(out.DataString() == (std::isfinite(v) ? "[" + text + "]" : "[\"" + text + "\"]"));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A first byte of 0xFF switches to the doubles check, with that byte skipped.
  if (size > 0 && data[0] == 0xFF) {
    CheckDoubles(TInput{data + 1, size - 1});
    return 0;
  }
  TInput in{data, size};
  rtl::TStringStream out;
  bool closed = false, raw = false;
  {
    k::KJSONWriter w(&out);
    try {
      while (!in.Empty()) {
        // Each byte picks one of 14 writer calls; their operands come from the bytes that follow.
        switch (in.Byte() % 14) {
          case 0:
            w.WriteBeginObject();
            break;
          case 1:
            w.WriteEndObject();
            break;
          case 2:
            w.WriteBeginArray();
            break;
          case 3:
            w.WriteEndArray();
            break;
          case 4:
            w.WriteName(in.Text());
            break;
          case 5:
            w.WriteString(in.Text());
            break;
          case 6:
            w.WriteInteger(in.Raw<int64_t>());
            break;
          case 7:
            w.WriteDouble(in.Raw<double>());
            break;
          case 8:
            w.WriteBoolean(in.Byte() & 1);
            break;
          case 9:
            w.WriteNull();
            break;
          case 10:
            w.SetIndentLength(in.Byte() % 5);
            break;
          case 11:
            // Fuzz text is assigned straight to the public fObjName field, outside the writer's
            // methods.
            w.fObjName = in.Text();
            break;
          case 12:
            // Raw text can be anything, so a document that used it is never checked.
            raw = true;
            w.WriteRawString(in.Text());
            break;
          case 13:
            w.Close();
            // Set only after Close returns. A later call that throws clears it in the handler.
            closed = true;
            break;
        }
      }
    } catch (const rtl::Exception&) {
      closed = false;  // the writer does not recover
    }
  }
  const std::string text = out.DataString();
  // Only a document closed without a later exception and without raw text has to be valid.
  if (!closed || raw) return 0;
  for (unsigned char c : text) Check(c < 0x80);
  Check(nlohmann::json::accept(text));
  Check(ReadsCleanly(text));
  return 0;
}
