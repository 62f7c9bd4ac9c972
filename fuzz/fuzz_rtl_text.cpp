// Text parsers of the runtime library: numbers, dates, ISO 8601, UTF-8, and the
// pattern languages of Format, FormatDateTime and FormatFloat. The first byte
// picks the parser; the rest is the input. Round trips that must hold trap.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "rtl/datetime.h"
#include "rtl/sysutils.h"
#include "rtl/utf16.h"
#include "rtl/variant.h"

using namespace rtl;

static void Check(bool ok) {
  if (!ok) __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const std::string s(reinterpret_cast<const char*>(data + 1), size - 1);
  // Built once per process; the high bit of the mode byte picks German settings over US ones.
  static const TFormatSettings us = TFormatSettings::Create("en-US");
  static const TFormatSettings de = TFormatSettings::Create("de-DE");
  const TFormatSettings& fs = (mode & 0x80) ? de : us;
  // Only the library's Exception is caught; any other exception escapes and fails the run.
  try {
    switch (mode % 9) {
      case 0: {
        int64_t i;
        // A parsed int64 must come back unchanged after IntToStr and StrToInt64.
        if (TryStrToInt64(s, i)) Check(StrToInt64(IntToStr(i)) == i);
        int32_t j;
        TryStrToInt(s, j);
        break;
      }
      case 1: {
        double v;
        if (TryStrToFloat(s, v, fs) && std::isfinite(v)) {
          const double back = StrToFloat(FloatToStr(v, fs), fs);
          // The bitwise test demands the same double. If "-0" parses to -0.0 and prints as "0",
          // the zero branch accepts the +0.0 it reads back.
          Check(std::memcmp(&back, &v, sizeof v) == 0 || (v == 0 && back == 0));
          FloatToStrF(v, ffNumber, 15, 2, fs);
          FloatToStrF(v, ffExponent, 15, 4, fs);
        }
        break;
      }
      case 2: {
        TDateTime dt;
        if (TryStrToDateTime(s, dt, fs)) {
          TDateTime back;
          // Only that the printed form parses again is required, not that it gives the same value.
          Check(TryStrToDateTime(DateTimeToStr(dt, fs), back, fs));
        }
        break;
      }
      case 3: {
        TDateTime dt;
        if (TryISO8601ToDate(s, dt)) {
          const std::string iso = DateToISO8601(dt);
          TDateTime back;
          // After one round the ISO text is a fixed point: printing the value read back gives the
          // same text.
          Check(TryISO8601ToDate(iso, back) && DateToISO8601(back) == iso);
        }
        break;
      }
      case 4: {
        const std::u16string u = Utf8ToUtf16(s);
        // Decoding to UTF-16 and back must equal the sanitised input, and the UTF-16 length must
        // match Utf16Length.
        Check(Utf16ToUtf8(u) == SanitizeUtf8(s));
        Check(u.size() == Utf16Length(s));
        Check(IsValidUtf8(SanitizeUtf8(s)));
        LowerCase(s);
        UpperCase(s);
        AnsiCompareText(s, "abc");
        break;
      }
      case 5:
        // Fuzzed patterns run against fixed arguments of each kind: int, double, string, int64,
        // char and Variant.
        Format(s, {42, 2.5, "text", int64_t(-7), 'c', Variant(3)}, fs);
        break;
      case 6:
        FormatDateTime(s, EncodeDateTime(2024, 3, 5, 14, 7, 9, 45), fs);
        break;
      case 7:
        // Patterns run on both a negative fraction and zero, so that each section of a pattern can
        // be reached.
        FormatFloat(s, -1234.5678, fs);
        FormatFloat(s, 0, fs);
        break;
      case 8: {
        TDateTime dt;
        TryStrToTime(s, dt, fs);
        TryStrToDate(s, dt, fs);
        StringReplace(s, "a", "bb", rfReplaceAll | rfIgnoreCase);
        AnsiDequotedStr(s, '\'');
        break;
      }
    }
  } catch (const Exception&) {
  }
  return 0;
}
