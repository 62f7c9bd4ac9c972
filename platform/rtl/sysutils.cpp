/*
 * Converts integers, booleans and floating-point values to and from text, and compares, case-maps,
 * trims, replaces and quotes UTF-8 strings. The integer readers share ParseInteger, which yields a
 * sign and a 64-bit magnitude that each caller range-checks. Each Str* reader throws EConvertError
 * where its Try* form returns false, and each *Def form returns the default instead. Float output
 * turns a double into a TDecimal of significant digits with std::to_chars, rounds it, and renders
 * it with FixedText, ExponentText or GeneralText; FormatFloat splits a picture into sections and
 * renders one of them with ApplyPicture. Text comparison goes byte by byte and, at the first
 * difference that involves a non-ASCII byte, switches to ordering by UTF-16 code units.
 */
#include "rtl/sysutils.h"

#include <utf8proc.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "rtl/utf16.h"

namespace rtl {

// Replaces each "%s" in pattern with arg and copies every other character. A '%' followed by
// anything else, including the terminating null, is copied as is. Example: "'%s' is bad" with "x1"
// gives "'x1' is bad".
std::string FmtMessage(const char* pattern, std::string_view arg) {
  std::string out;
  for (const char* p = pattern; *p; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      out += arg;
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

// ---------------------------------------------------------------- integers

std::string IntToStr(int64_t v) { return std::to_string(v); }
std::string UIntToStr(uint64_t v) { return std::to_string(v); }

// Digits are produced lowest first into buf, which holds the 16 digits a 64-bit value can have,
// and are then copied in reverse. The do-while makes zero give "0". Padding is capped so that a
// padded result has at most 64 characters. Example: 255 with 4 digits gives "00FF".
std::string IntToHex(uint64_t v, int digits) {
  static const char kHex[] = "0123456789ABCDEF";
  char buf[16];
  int n = 0;
  do {
    buf[n++] = kHex[v & 0xF];
    v >>= 4;
  } while (v != 0);
  std::string out;
  if (digits > n) out.assign(static_cast<size_t>(std::min(digits, 64)) - n, '0');
  while (n > 0) out += buf[--n];
  return out;
}

namespace {

// Parses the integer forms of the platform: leading blanks, sign, then decimal
// digits or hexadecimal after "$", "0x", "0X", "x" or "X". No trailing text.
bool ParseInteger(std::string_view s, bool& negative, uint64_t& magnitude) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  negative = false;
  // The sign comes before the base prefix, so "-$FF" and "+0x10" parse. Only spaces and tabs are
  // skipped, and only in front.
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  int base = 10;
  if (i < s.size() && s[i] == '$') {
    base = 16, ++i;
  } else if (i < s.size() && (s[i] == 'x' || s[i] == 'X')) {
    base = 16, ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16, i += 2;
  }
  // Fails on empty input, a lone sign, or a prefix with no digits after it, such as "$" or "0x".
  if (i >= s.size()) return false;
  uint64_t v = 0;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      // Any other character, including a trailing blank, rejects the whole text.
      return false;
    }
    // Checked before multiplying, so that v * base + d cannot pass the 64-bit maximum. With base
    // 10 and v = 1844674407370955161, d = 5 passes and gives 2^64 - 1, while d = 6 fails.
    if (v > (std::numeric_limits<uint64_t>::max() - d) / base) return false;
    v = v * base + d;
  }
  magnitude = v;
  return true;
}

// A negative value may be one larger than the type's maximum, so for int32_t "-2147483648" passes
// and "2147483648" fails.
template <class T>
bool TryParseSigned(std::string_view s, T& out) {
  bool neg;
  uint64_t mag;
  if (!ParseInteger(s, neg, mag)) return false;
  const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<T>::max()) + (neg ? 1 : 0);
  if (mag > limit) return false;
  // 0 - mag wraps in uint64_t, and the conversion to T is modular. This turns mag = 2^31 into
  // INT32_MIN without any signed overflow.
  out = neg ? static_cast<T>(0 - mag) : static_cast<T>(mag);
  return true;
}

}  // namespace

bool TryStrToInt(const std::string& s, int32_t& out) { return TryParseSigned(s, out); }
bool TryStrToInt64(const std::string& s, int64_t& out) { return TryParseSigned(s, out); }
// Only a zero value may carry a minus sign, as in "-0"; any other negative text fails.
bool TryStrToUInt64(const std::string& s, uint64_t& out) {
  bool neg;
  uint64_t mag;
  if (!ParseInteger(s, neg, mag) || (neg && mag != 0)) return false;
  out = mag;
  return true;
}

// The message is SInvalidInteger with %s replaced by the text. StrToInt64 and StrToUInt64 build
// the same message.
int32_t StrToInt(const std::string& s) {
  int32_t v;
  if (!TryStrToInt(s, v)) throw EConvertError(FmtMessage(SInvalidInteger, s));
  return v;
}
int64_t StrToInt64(const std::string& s) {
  int64_t v;
  if (!TryStrToInt64(s, v)) throw EConvertError(FmtMessage(SInvalidInteger, s));
  return v;
}
uint64_t StrToUInt64(const std::string& s) {
  uint64_t v;
  if (!TryStrToUInt64(s, v)) throw EConvertError(FmtMessage(SInvalidInteger, s));
  return v;
}
int32_t StrToIntDef(const std::string& s, int32_t def) {
  int32_t v;
  return TryStrToInt(s, v) ? v : def;
}
int64_t StrToInt64Def(const std::string& s, int64_t def) {
  int64_t v;
  return TryStrToInt64(s, v) ? v : def;
}

// "True" and "False" match in any ASCII case. Otherwise any text that TryStrToFloat accepts under
// the default settings counts, and it is true when not zero: "0.0" gives false and "2" gives true.
bool TryStrToBool(const std::string& s, bool& out) {
  if (SameText(s, "True")) return out = true, true;
  if (SameText(s, "False")) return out = false, true;
  double d;
  if (TryStrToFloat(s, d)) return out = d != 0, true;
  return false;
}
bool StrToBool(const std::string& s) {
  bool b;
  if (!TryStrToBool(s, b)) throw EConvertError("'" + s + "' is not a valid boolean value");
  return b;
}
// Without useBoolStrs, the numeric forms "-1" and "0" are returned.
std::string BoolToStr(bool b, bool useBoolStrs) {
  if (useBoolStrs) return b ? "True" : "False";
  return b ? "-1" : "0";
}

// ---------------------------------------------------------------- floats

namespace {

// A finite non-negative value as significant digits: value = 0.D1D2D3... * 10^exp.
// Digits carry no trailing zeros; zero has no digits.
struct TDecimal {
  // The sign is kept apart from the digits, so a negative zero has a sign but no digits. Renderers
  // add '-' only when digits remain.
  bool negative = false;
  // Example: 123.45 is digits "12345" with exp 3, and 0.005 is "5" with exp -2.
  std::string digits;
  int exp = 0;
};

// Reads the scientific text that std::to_chars writes, such as "1.2345e+02". The mantissa digits
// are taken without the point, and the exponent is raised by one because d.ddd * 10^e equals
// 0.dddd * 10^(e+1). So "1.2345e+02" becomes "12345" with exp 3.
TDecimal ParseScientific(const char* b, const char* e, bool negative) {
  TDecimal d;
  d.negative = negative;
  const char* p = b;
  std::string mant;
  for (; p < e && *p != 'e'; ++p)
    if (*p != '.') mant += *p;
  int e10 = 0;
  // The '+' is skipped because std::from_chars accepts a leading '-' but not a '+'.
  if (p < e) std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), e, e10);
  while (!mant.empty() && mant.back() == '0') mant.pop_back();
  size_t lead = 0;
  while (lead < mant.size() && mant[lead] == '0') ++lead;
  mant.erase(0, lead);
  d.digits = mant;
  d.exp = mant.empty() ? 0 : e10 + 1;
  return d;
}

// Shortest digits that read back to v.
TDecimal ShortestDecimal(double v) {
  char buf[64];
  // std::signbit keeps the sign of -0.0, whose digits end up empty.
  const bool neg = std::signbit(v);
  // Scientific form without a precision gives the shortest digits that read back to the same
  // double.
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
  return ParseScientific(buf, r.ptr, neg);
}

// v rounded to `precision` significant digits.
TDecimal RoundedDecimal(double v, int precision) {
  char buf[64];
  const bool neg = std::signbit(v);
  // A precision of p - 1 digits after the point yields p significant digits. A precision below 1
  // is treated as 1.
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific,
                         std::max(precision, 1) - 1);
  return ParseScientific(buf, r.ptr, neg);
}

// Rounds half away from zero so that at most `decimals` digits follow the point.
void RoundToDecimals(TDecimal& d, int decimals) {
  // keep is the number of leading digits before the cut. Example: 0.125 to 2 decimals is "125"
  // with exp 0, so keep is 2; the digit '5' rounds up and gives "13", which is 0.13. With a carry,
  // 9.995 to 2 decimals is "9995" with exp 1 and keep 3: "999" becomes "000", a '1' is put in
  // front and exp becomes 2, so the result is 10.
  const long keep = static_cast<long>(d.exp) + decimals;
  if (keep >= static_cast<long>(d.digits.size())) return;
  // The value is below a tenth of the last kept unit, so it becomes zero.
  if (keep < 0) {
    d.digits.clear();
    d.exp = 0;
    return;
  }
  // Only the first dropped digit decides. Even with keep 0 the value can round up to one unit:
  // 0.006 to 2 decimals becomes "1" with exp -1, which is 0.01.
  const bool up = d.digits[keep] >= '5';
  d.digits.resize(keep);
  if (up) {
    long i = keep - 1;
    while (i >= 0 && d.digits[i] == '9') d.digits[i--] = '0';
    if (i < 0) {
      d.digits.insert(d.digits.begin(), '1');
      d.exp++;
    } else {
      d.digits[i]++;
    }
  }
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  // A value rounded to zero gets exp 0, the same form zero has everywhere else.
  if (d.digits.empty()) d.exp = 0;
}

// Positions beyond either end read as '0', so renderers can index freely when padding.
char DigitAt(const TDecimal& d, long i) {
  return i >= 0 && i < static_cast<long>(d.digits.size()) ? d.digits[i] : '0';
}

// Integer digits of d, with a thousands separator when sep != 0.
std::string IntegerPart(const TDecimal& d, char sep) {
  // At least one digit is written, "0" for values below one. A separator goes before each digit
  // that starts a group of three counted from the right, so exp 7 with "1234567" gives
  // "1,234,567".
  std::string out;
  const int n = std::max(d.exp, 1);
  for (int i = 0; i < n; ++i) {
    if (sep && i > 0 && (n - i) % 3 == 0) out += sep;
    out += d.exp <= 0 ? '0' : DigitAt(d, i);
  }
  return out;
}

// Writes exactly `decimals` fraction digits, padding with zeros, and no separator when decimals is
// 0. It only truncates, so any rounding must be done beforehand.
std::string FixedText(const TDecimal& d, int decimals, char sep, const TFormatSettings& fs) {
  std::string out = IntegerPart(d, sep);
  if (decimals > 0) {
    out += fs.DecimalSeparator;
    for (int i = 0; i < decimals; ++i) out += DigitAt(d, d.exp + i);
  }
  return out;
}

// Writes one digit, then up to mantissaDigits - 1 more after the separator, then 'E' and the
// exponent exp - 1. The exponent gets '-', or '+' when plusSign is set, and is zero-padded to
// expDigits. Example: "12345" with exp 3, 5 digits, plusSign and width 2 gives "1.2345E+02".
// Callers add the sign of the value.
std::string ExponentText(const TDecimal& d, int mantissaDigits, bool stripZeros, bool plusSign,
                         int expDigits, const TFormatSettings& fs) {
  std::string out;
  out += DigitAt(d, 0);
  std::string frac;
  for (int i = 1; i < mantissaDigits; ++i) frac += DigitAt(d, i);
  if (stripZeros)
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
  if (!frac.empty()) out += fs.DecimalSeparator + frac;
  const int e = d.digits.empty() ? 0 : d.exp - 1;
  out += 'E';
  if (e < 0)
    out += '-';
  else if (plusSign)
    out += '+';
  std::string ed = std::to_string(std::abs(e));
  if (static_cast<int>(ed.size()) < expDigits) ed.insert(0, expDigits - ed.size(), '0');
  return out + ed;
}

// General format of a rounded decimal: fixed while the integer digits fit the
// precision and the value is at least 0.00001, scientific otherwise.
std::string GeneralText(const TDecimal& d, int precision, int expDigits,
                        const TFormatSettings& fs) {
  std::string body;
  if (d.digits.empty()) {
    body = "0";
  } else if (d.exp > precision || d.exp < -4) {
    body = ExponentText(d, static_cast<int>(d.digits.size()), true, false, expDigits, fs);
  } else {
    // Every stored digit after the point is shown, so no trailing zeros appear: "12345" with exp 3
    // gives 2 decimals, "123.45".
    const int decimals = std::max(0, static_cast<int>(d.digits.size()) - d.exp);
    body = FixedText(d, decimals, 0, fs);
  }
  // A negative zero prints as "0".
  return (d.negative && !d.digits.empty() ? "-" : "") + body;
}

std::string SpecialText(double v) {
  if (std::isnan(v)) return "NAN";
  return v < 0 ? "-INF" : "INF";
}

// CurrencyFormat 1 to 3 puts the symbol after, before with a space, or after with a space; any
// other value puts it directly before. NegCurrFormat 1 to 15 picks a sign or bracket layout; any
// other value gives the bracketed "(" symbol number ")" form. Example: layout 1 with "$" and
// "1.50" gives "-$1.50".
std::string CurrencyText(const std::string& number, bool negative, const TFormatSettings& fs) {
  const std::string& c = fs.CurrencyString;
  if (!negative) {
    switch (fs.CurrencyFormat) {
      case 1:
        return number + c;
      case 2:
        return c + " " + number;
      case 3:
        return number + " " + c;
      default:
        return c + number;
    }
  }
  switch (fs.NegCurrFormat) {
    case 1:
      return "-" + c + number;
    case 2:
      return c + "-" + number;
    case 3:
      return c + number + "-";
    case 4:
      return "(" + number + c + ")";
    case 5:
      return "-" + number + c;
    case 6:
      return number + "-" + c;
    case 7:
      return number + c + "-";
    case 8:
      return "-" + number + " " + c;
    case 9:
      return "-" + c + " " + number;
    case 10:
      return number + " " + c + "-";
    case 11:
      return c + " " + number + "-";
    case 12:
      return c + " -" + number;
    case 13:
      return number + "- " + c;
    case 14:
      return "(" + c + " " + number + ")";
    case 15:
      return "(" + number + " " + c + ")";
    default:
      return "(" + c + number + ")";
  }
}

}  // namespace

// The precision is at least the number of shortest digits, so the shortest form is never rounded
// further, and exponents are not padded. So 0.1 prints "0.1", 123456789012345.0 prints in fixed
// form, and 1e15 prints "1E15" because its 16 integer digits exceed 15.
std::string FloatToStr(double v, const TFormatSettings& fs) {
  if (!std::isfinite(v)) return SpecialText(v);
  const TDecimal d = ShortestDecimal(v);
  return GeneralText(d, std::max(15, static_cast<int>(d.digits.size())), 0, fs);
}
std::string FloatToStr(double v) { return FloatToStr(v, FormatSettings()); }

std::string FloatToStrF(double v, TFloatFormat format, int precision, int digits,
                        const TFormatSettings& fs) {
  if (!std::isfinite(v)) return SpecialText(v);
  // For ffGeneral and ffExponent, `digits` is the minimum exponent width, clamped to 0 to 4.
  precision = std::clamp(precision, 1, 17);
  TDecimal d = RoundedDecimal(v, precision);
  switch (format) {
    case ffGeneral:
      return GeneralText(d, precision, std::clamp(digits, 0, 4), fs);
    case ffExponent: {
      // Always shows `precision` mantissa digits, keeping trailing zeros, and a '+' on exponents
      // that are not negative: 1234.56 with precision 4 and width 2 gives "1.235E+03".
      std::string s = ExponentText(d, precision, false, true, std::clamp(digits, 0, 4), fs);
      return (d.negative && !d.digits.empty() ? "-" : "") + s;
    }
    case ffFixed:
    case ffNumber:
    case ffCurrency: {
      // A value whose integer digits exceed the precision falls back to exponent form, with a '+'
      // and no padding.
      if (d.exp > precision) {
        std::string s = ExponentText(d, precision, false, true, 0, fs);
        return (d.negative && !d.digits.empty() ? "-" : "") + s;
      }
      // The value is rounded twice: first to `precision` significant digits, then half away from
      // zero to `digits` decimals. So 1234.5678 with precision 15 and 2 digits gives "1234.57", or
      // "1,234.57" for ffNumber when the separator is ','.
      digits = std::clamp(digits, 0, 18);
      RoundToDecimals(d, digits);
      // A value that rounds to zero loses its minus sign, so -0.001 with 2 digits gives "0.00".
      const bool neg = d.negative && !d.digits.empty();
      const std::string num =
          FixedText(d, digits, format == ffFixed ? 0 : fs.ThousandSeparator, fs);
      if (format == ffCurrency) return CurrencyText(num, neg, fs);
      return (neg ? "-" : "") + num;
    }
  }
  // Any format value not handled above falls back to FloatToStr.
  return FloatToStr(v, fs);
}
std::string FloatToStrF(double v, TFloatFormat format, int precision, int digits) {
  return FloatToStrF(v, format, precision, digits, FormatSettings());
}

std::string CurrToStr(double v, const TFormatSettings& fs) {
  if (!std::isfinite(v)) return SpecialText(v);
  // Rounds to 17 significant digits and then to 4 decimals, and prints in general form with
  // precision 19. Up to 19 integer digits stay in fixed form, with no trailing zeros: 1.23456
  // gives "1.2346".
  TDecimal d = RoundedDecimal(v, 17);
  RoundToDecimals(d, 4);
  return GeneralText(d, 19, 0, fs);
}
std::string CurrToStr(double v) { return CurrToStr(v, FormatSettings()); }

// FormatFloat picture: sections "positive;negative;zero". In a section, '0' is a
// digit always shown, '#' a digit shown when significant, '.' the decimal
// point, ',' anywhere in the integer part turns on thousands separators,
// "E+0"/"E-0" selects scientific notation, quoted text is literal.
namespace {

// Splits at ';' outside single or double quotes. The quotes stay in the sections, and there is
// always at least one section, which may be empty. Example: "0.00;(0.00);'nil'" gives three
// sections.
std::vector<std::string> SplitSections(const std::string& f) {
  std::vector<std::string> out(1);
  char quote = 0;
  for (char c : f) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      out.emplace_back();
      continue;
    }
    out.back() += c;
  }
  return out;
}

// Renders the non-negative value av with one section; anyDigit reports whether any digit survived
// rounding. A first pass counts the placeholders and the value is rounded to match them. A second
// pass writes literals in place, the whole integer part at the first placeholder and the fraction
// at the point.
std::string ApplyPicture(const std::string& pic, double av, const TFormatSettings& fs,
                         bool& anyDigit) {
  // Scan the picture.
  int intZeros = 0, intDigits = 0, fracZeros = 0, fracHashes = 0;
  bool point = false, thousands = false, sci = false, sciPlus = false;
  int expZeros = 0;
  size_t firstZero = std::string::npos;
  char quote = 0;
  for (size_t i = 0; i < pic.size(); ++i) {
    const char c = pic[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
    } else if (sci) {
      if (c == '0')
        ++expZeros;
      else
        break;
    } else if (c == '0' || c == '#') {
      // In the fraction, a '0' makes every '#' before it required. So fracZeros is the position of
      // the last '0' and fracHashes counts the '#'s after it: ".0#0##" gives 3 and 2.
      if (point) {
        if (c == '0')
          fracZeros += 1 + fracHashes, fracHashes = 0;
        else
          ++fracHashes;
      } else {
        ++intDigits;
        // Every integer placeholder from the first '0' on is required, so "#0#" asks for at least
        // two integer digits.
        if (c == '0' && firstZero == std::string::npos) firstZero = intDigits - 1;
      }
    } else if (c == '.') {
      point = true;
    } else if (c == ',') {
      if (!point) thousands = true;
    } else if ((c == 'E' || c == 'e') && i + 1 < pic.size() &&
               (pic[i + 1] == '+' || pic[i + 1] == '-')) {
      sci = true;
      sciPlus = pic[i + 1] == '+';
      ++i;
    }
  }
  if (firstZero != std::string::npos) intZeros = intDigits - static_cast<int>(firstZero);
  const int fracMax = fracZeros + fracHashes;

  TDecimal d;
  int exponent = 0;
  if (sci) {
    // The integer placeholders (at least one) plus the fraction placeholders give the significant
    // digits. The exponent is then shifted so that exactly that many integer digits are shown.
    // Example: "0.00E+00" with 12345 rounds to "123" with exp 5, so the exponent is 4 and the
    // output is "1.23E+04".
    const int sig = std::clamp(std::max(intDigits, 1) + fracMax, 1, 17);
    d = RoundedDecimal(av, sig);
    if (!d.digits.empty()) {
      exponent = d.exp - std::max(intDigits, 1);
      d.exp = std::max(intDigits, 1);
    }
  } else {
    // Fixed form rounds to 15 significant digits first, then half away from zero to the fraction
    // placeholders.
    d = RoundedDecimal(av, 15);
    RoundToDecimals(d, fracMax);
  }
  anyDigit = !d.digits.empty();

  // Integer digits shown.
  std::string intText;
  const int natural = d.exp > 0 ? d.exp : 0;
  // Leading zeros pad the integer part to the required count: "0000" with 42 gives "0042". "#.##"
  // with 0.5 shows no integer digit and gives ".5".
  const int shown = std::max(natural, intZeros);
  for (int i = 0; i < shown; ++i) {
    const long idx = static_cast<long>(natural) - shown + i;
    intText += idx < 0 ? '0' : DigitAt(d, idx);
  }
  if (thousands) {
    std::string grouped;
    for (size_t i = 0; i < intText.size(); ++i) {
      // Groups of three are counted from the right, so "1234567" becomes "1,234,567" when the
      // separator is ','.
      if (i > 0 && (intText.size() - i) % 3 == 0) grouped += fs.ThousandSeparator;
      grouped += intText[i];
    }
    intText = grouped;
  }
  std::string fracText;
  for (int i = 0; i < fracMax; ++i) fracText += DigitAt(d, d.exp + i);
  // Trailing zeros beyond the required '0' placeholders are dropped, so ".0##" with 1.5 gives
  // "1.5" rather than "1.500".
  while (static_cast<int>(fracText.size()) > fracZeros && !fracText.empty() &&
         fracText.back() == '0')
    fracText.pop_back();

  // Emit: literals in place; all integer digits at the first integer
  // placeholder, the fraction at the decimal point.
  std::string out;
  bool intDone = false, inFrac = false;
  quote = 0;
  for (size_t i = 0; i < pic.size(); ++i) {
    const char c = pic[i];
    if (quote) {
      if (c == quote)
        quote = 0;
      else
        out += c;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '0' || c == '#') {
      // Later placeholders write nothing; the fraction digits come out as fracText at the point.
      if (!inFrac && !intDone) {
        out += intText;
        intDone = true;
      }
    } else if (c == '.') {
      if (!intDone) {
        out += intText;
        intDone = true;
      }
      // The separator is written only when some fraction digit remains, and only at the first
      // point.
      if (!inFrac && !fracText.empty()) out += fs.DecimalSeparator + fracText;
      inFrac = true;
    } else if (c == ',') {
    } else if ((c == 'E' || c == 'e') && i + 1 < pic.size() &&
               (pic[i + 1] == '+' || pic[i + 1] == '-')) {
      // If the exponent comes before any placeholder, the integer digits are still written here,
      // before the 'E'.
      if (!intDone) {
        out += intText;
        intDone = true;
      }
      // The 'E' keeps its case from the picture. After the exponent is written, the '+' or '-' and
      // the picture's exponent '0's are skipped.
      out += c;
      if (exponent < 0)
        out += '-';
      else if (sciPlus)
        out += '+';
      std::string ed = std::to_string(std::abs(exponent));
      if (static_cast<int>(ed.size()) < expZeros) ed.insert(0, expZeros - ed.size(), '0');
      out += ed;
      ++i;
      while (i + 1 < pic.size() && pic[i + 1] == '0') ++i;
    } else {
      // Every other character outside quotes, such as '$' or a space, is copied as is.
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string FormatFloat(const std::string& format, double v, const TFormatSettings& fs) {
  if (!std::isfinite(v)) return SpecialText(v);
  if (format.empty()) return FloatToStr(v, fs);
  // Magnitudes of 1e18 and above ignore the picture and use general form with 15 digits.
  if (std::fabs(v) >= 1e18) return FloatToStrF(v, ffGeneral, 15, 0, fs);
  const std::vector<std::string> sec = SplitSections(format);
  bool any = false;
  // A non-empty negative section formats the magnitude and adds no minus of its own. If the value
  // rounds to no digits and a third section exists, the zero section is used instead.
  if (v < 0 && sec.size() >= 2 && !sec[1].empty()) {
    std::string s = ApplyPicture(sec[1], -v, fs, any);
    if (any || sec.size() < 3) return s;
  } else if (v == 0 && sec.size() >= 3 && !sec[2].empty()) {
    // An exact zero, negative zero included, uses a non-empty third section.
    return ApplyPicture(sec[2], 0, fs, any);
  } else {
    std::string s = ApplyPicture(sec[0], std::fabs(v), fs, any);
    // If the first section rounds the value to zero, a non-empty zero section replaces it. The
    // minus goes only on negative values that keep a digit, so -0.001 with "0.00" gives "0.00".
    if (!any && sec.size() >= 3 && !sec[2].empty()) return ApplyPicture(sec[2], 0, fs, any);
    return (v < 0 && any ? "-" : "") + s;
  }
  return ApplyPicture(sec[2], 0, fs, any);
}
std::string FormatFloat(const std::string& format, double v) {
  return FormatFloat(format, v, FormatSettings());
}

namespace {

bool ParseFloat(std::string_view s, double& out, char decimalSep) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  std::string_view t = s.substr(b, e - b);
  bool neg = false;
  size_t i = 0;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) neg = t[i++] == '-';
  const std::string_view rest = t.substr(i);
  // Infinity and NaN names match in any ASCII case after an optional sign; the sign of a NaN is
  // dropped.
  if (SameText(rest, "INF") || SameText(rest, "INFINITY")) {
    out = neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return true;
  }
  if (SameText(rest, "NAN")) {
    out = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  // The number is rebuilt in c with '.' as the separator, because std::from_chars reads only '.'
  // whatever the settings. The sign stays out of c and is applied at the end.
  std::string c;
  c.reserve(t.size());
  int mantDigits = 0;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, ++mantDigits) c += t[i];
  if (i < t.size() && t[i] == decimalSep) {
    c += '.';
    for (++i; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, ++mantDigits) c += t[i];
  }
  // At least one mantissa digit is needed on either side of the separator: "5." and ".5" are
  // accepted, "." is not.
  if (mantDigits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    c += 'e';
    ++i;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) c += t[i++];
    int expDigits = 0;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, ++expDigits) c += t[i];
    // An 'e' must be followed by at least one digit after its optional sign, so "1e" and "1e+"
    // fail.
    if (expDigits == 0) return false;
  }
  // Any character left over, such as a thousands separator, rejects the text.
  if (i != t.size()) return false;
  double v;
  auto r = std::from_chars(c.data(), c.data() + c.size(), v);
  if (r.ec == std::errc::result_out_of_range) {
    // Underflow reads as zero; overflow is an error.
    if (c.find("e-") == std::string::npos) return false;
    v = 0;
  } else if (r.ec != std::errc() || r.ptr != c.data() + c.size()) {
    return false;
  }
  out = neg ? -v : v;
  return true;
}

}  // namespace

bool TryStrToFloat(const std::string& s, double& out, const TFormatSettings& fs) {
  return ParseFloat(s, out, fs.DecimalSeparator);
}
bool TryStrToFloat(const std::string& s, double& out) {
  return TryStrToFloat(s, out, FormatSettings());
}
bool TryStrToFloat(const std::string& s, float& out, const TFormatSettings& fs) {
  double d;
  if (!TryStrToFloat(s, d, fs)) return false;
  // Finite doubles beyond the float range are rejected, while infinities and NaN are converted as
  // they are.
  if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) return false;
  out = static_cast<float>(d);
  return true;
}
bool TryStrToFloat(const std::string& s, float& out) {
  return TryStrToFloat(s, out, FormatSettings());
}

// Throws EConvertError with SInvalidFloat, the text taking the place of %s.
double StrToFloat(const std::string& s, const TFormatSettings& fs) {
  double v;
  if (!TryStrToFloat(s, v, fs)) throw EConvertError(FmtMessage(SInvalidFloat, s));
  return v;
}
double StrToFloat(const std::string& s) { return StrToFloat(s, FormatSettings()); }
double StrToFloatDef(const std::string& s, double def, const TFormatSettings& fs) {
  double v;
  return TryStrToFloat(s, v, fs) ? v : def;
}
double StrToFloatDef(const std::string& s, double def) {
  return StrToFloatDef(s, def, FormatSettings());
}

// ---------------------------------------------------------------- comparison

namespace {
// Only ASCII letters change. Every other byte, including UTF-8 lead and continuation bytes, is
// returned unchanged.
inline unsigned char AsciiUpper(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }
inline unsigned char AsciiLower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
}  // namespace

namespace {

// The UTF-16 code units of a UTF-8 text, one at a time. A byte that starts no
// valid sequence becomes the lone low surrogate 0xDC00 + byte: no valid text
// yields a lone low surrogate, so different texts always give different units
// and the order below is a strict total order even on broken input.
class TUtf16Units {
 public:
  TUtf16Units(std::string_view s, size_t from) : fS(s), fI(from) {}
  // Returns false at the end of the text. A character of U+10000 or above gives its high surrogate
  // now and keeps the low one in fLow for the next call. A low surrogate is never zero, so a zero
  // fLow means none is pending.
  bool Next(char16_t& u) {
    if (fLow) {
      u = fLow;
      fLow = 0;
      return true;
    }
    if (fI >= fS.size()) return false;
    const size_t at = fI;
    const char32_t cp = DecodeUtf8(fS, fI);
    // The one-byte check separates a bad byte from a real U+FFFD in the text, which spans three
    // bytes and stays 0xFFFD.
    if (cp == kReplacementChar && fI - at == 1) {
      u = char16_t(0xDC00 | static_cast<unsigned char>(fS[at]));
    } else if (cp >= 0x10000) {
      u = HighSurrogateOf(cp);
      fLow = LowSurrogateOf(cp);
    } else {
      u = static_cast<char16_t>(cp);
    }
    return true;
  }

 private:
  std::string_view fS;
  size_t fI;
  char16_t fLow = 0;
};

// Order of two texts that first differ at byte i (after ASCII case folding
// when FoldAscii), by UTF-16 code units: U+10000 and above sort before
// U+E000..U+FFFF, unlike UTF-8 byte order. Decoding restarts after the last
// ASCII byte before i, a boundary every reading of the bytes agrees on.
int Utf16Order(std::string_view a, std::string_view b, size_t i, bool FoldAscii = false) {
  // Backing up to the start of the run of non-ASCII bytes lets both decoders start on the same
  // boundary. Because a and b agree on every byte before i, both produce the same units up to the
  // character that holds byte i.
  size_t from = i;
  while (from > 0 && static_cast<unsigned char>(a[from - 1]) >= 0x80) --from;
  TUtf16Units ua(a, from), ub(b, from);
  for (;;) {
    char16_t x = 0, y = 0;
    const bool hx = ua.Next(x), hy = ub.Next(y);
    // The text whose units run out first sorts first; if both run out together, they are equal.
    if (!hx || !hy) return hx == hy ? 0 : hx ? 1 : -1;
    if (FoldAscii) {
      if (x < 0x80) x = AsciiUpper(static_cast<unsigned char>(x));
      if (y < 0x80) y = AsciiUpper(static_cast<unsigned char>(y));
    }
    // Example: U+FFFD (bytes EF BF BD) against U+1F600 (F0 9F 98 80). The bytes would put U+FFFD
    // first, but the units 0xFFFD and 0xD83D put U+1F600 first, so the result is 1.
    if (x != y) return x < y ? -1 : 1;
  }
}

// Order of two texts whose first n bytes agree and one of which ends there.
// The shorter one comes first unless its last character is a cut-off sequence
// that the longer one completes: then the characters decide.
int PrefixOrder(std::string_view a, std::string_view b, size_t n, bool FoldAscii) {
  if (a.size() == b.size()) return 0;
  const std::string_view& longer = a.size() > b.size() ? a : b;
  // When both the extra byte and the last shared byte are non-ASCII, the shorter text may end
  // inside a multi-byte sequence, and the characters decide. Otherwise the shorter text comes
  // first.
  if (n > 0 && static_cast<unsigned char>(longer[n]) >= 0x80 &&
      static_cast<unsigned char>(longer[n - 1]) >= 0x80)
    return Utf16Order(a, b, n, FoldAscii);
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace

// Bytes are compared after ASCII upper-casing. At the first difference between two ASCII bytes,
// the result is the difference of their upper-case codes: "abc" against "ABF" gives 'C' - 'F' =
// -3, so callers should test only the sign. Any other difference goes to the UTF-16 order with
// folding, and non-ASCII letters keep their case.
int CompareText(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = AsciiUpper(a[i]);
    const unsigned char y = AsciiUpper(b[i]);
    if (x != y) return x < 0x80 && y < 0x80 ? x - y : Utf16Order(a, b, i, true);
  }
  return PrefixOrder(a, b, n, true);
}
// The size test comes first, so texts of different byte length never count as the same.
bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareText(a, b) == 0;
}

// Exact bytes come first; only at the first differing byte is the UTF-16 order needed.
int CompareStr(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return Utf16Order(a, b, i);
  return PrefixOrder(a, b, n, false);
}
bool SameStr(std::string_view a, std::string_view b) { return a == b; }

int AnsiCompareStr(std::string_view a, std::string_view b) { return CompareStr(a, b); }
// Decodes whole code points and compares them after utf8proc's lowercase mapping, so non-ASCII
// letters also ignore case here, unlike CompareText. The order is by code point, not by UTF-16
// unit, and a text that is a prefix of the other sorts first.
int AnsiCompareText(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const auto x = utf8proc_tolower(static_cast<utf8proc_int32_t>(DecodeUtf8(a, i)));
    const auto y = utf8proc_tolower(static_cast<utf8proc_int32_t>(DecodeUtf8(b, j)));
    if (x != y) return x < y ? -1 : 1;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}
bool AnsiSameText(std::string_view a, std::string_view b) { return AnsiCompareText(a, b) == 0; }

// The slice has the same byte length as sub, and SameText ignores only the case of ASCII letters.
bool StartsText(std::string_view sub, std::string_view text) {
  return sub.size() <= text.size() && SameText(text.substr(0, sub.size()), sub);
}
bool EndsText(std::string_view sub, std::string_view text) {
  return sub.size() <= text.size() && SameText(text.substr(text.size() - sub.size()), sub);
}
// An empty sub is found in any text; otherwise every start position is tried with SameText.
bool ContainsText(std::string_view text, std::string_view sub) {
  if (sub.empty()) return true;
  for (size_t i = 0; i + sub.size() <= text.size(); ++i)
    if (SameText(text.substr(i, sub.size()), sub)) return true;
  return false;
}
// substr clamps its length, so a sub longer than text just fails the comparison.
bool StartsStr(std::string_view sub, std::string_view text) {
  return text.substr(0, sub.size()) == sub;
}
// The size test is needed because substr throws std::out_of_range for a start past the end.
bool EndsStr(std::string_view sub, std::string_view text) {
  return sub.size() <= text.size() && text.substr(text.size() - sub.size()) == sub;
}
bool ContainsStr(std::string_view text, std::string_view sub) {
  return text.find(sub) != std::string_view::npos;
}

// ---------------------------------------------------------------- case

namespace {
// ASCII bytes are mapped directly. Non-ASCII characters are decoded, mapped as code points and
// re-encoded, so the result can differ from s in byte length.
template <class Map>
std::string MapCase(std::string_view s, Map map) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += static_cast<char>(map(c));
      ++i;
    } else {
      AppendUtf8(out, static_cast<char32_t>(map(static_cast<utf8proc_int32_t>(DecodeUtf8(s, i)))));
    }
  }
  return out;
}
}  // namespace

std::string LowerCase(std::string_view s) {
  return MapCase(s, [](utf8proc_int32_t c) { return utf8proc_tolower(c); });
}
std::string UpperCase(std::string_view s) {
  return MapCase(s, [](utf8proc_int32_t c) { return utf8proc_toupper(c); });
}

// Only ASCII letters change and the length is kept; all other bytes pass through untouched.
std::string AsciiLowerCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(AsciiLower(c));
  return out;
}
std::string AsciiUpperCase(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(AsciiUpper(c));
  return out;
}

// ---------------------------------------------------------------- trimming etc.

std::string Trim(std::string_view s) {
  // Removes bytes of code 0 to 32 at both ends. Bytes of 0x80 and above stay because they are
  // compared as unsigned char; TrimLeft and TrimRight use the same rule.
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}
std::string TrimLeft(std::string_view s) {
  size_t b = 0;
  while (b < s.size() && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  return std::string(s.substr(b));
}
std::string TrimRight(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(0, e));
}

// Matches are found left to right without overlap, and the search resumes after each inserted
// replacement, so replaced text is never searched again. Example: "aXbxc" with "x" and "-" under
// rfReplaceAll | rfIgnoreCase gives "a-b-c"; without rfReplaceAll only "X" changes.
std::string StringReplace(std::string_view s, std::string_view oldPattern,
                          std::string_view newPattern, TReplaceFlags flags) {
  // An empty pattern would match everywhere without advancing, so the text is returned unchanged.
  if (oldPattern.empty()) return std::string(s);
  const bool ignoreCase = flags & rfIgnoreCase;
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    size_t pos;
    if (ignoreCase) {
      pos = std::string_view::npos;
      for (size_t k = i; k + oldPattern.size() <= s.size(); ++k)
        if (SameText(s.substr(k, oldPattern.size()), oldPattern)) {
          pos = k;
          break;
        }
    } else {
      pos = s.find(oldPattern, i);
    }
    if (pos == std::string_view::npos) break;
    out.append(s.substr(i, pos - i));
    out.append(newPattern);
    i = pos + oldPattern.size();
    if (!(flags & rfReplaceAll)) break;
  }
  // Appends the text after the last match, or the whole text when nothing matched.
  out.append(s.substr(std::min(i, s.size())));
  return out;
}

// Wraps s in quote and doubles each quote inside it: QuotedStr("it's") gives 'it''s'.
std::string AnsiQuotedStr(std::string_view s, char quote) {
  std::string out(1, quote);
  for (char c : s) {
    out += c;
    if (c == quote) out += quote;
  }
  out += quote;
  return out;
}
std::string QuotedStr(std::string_view s) { return AnsiQuotedStr(s, '\''); }

// Text that does not start with quote is returned as is.
std::string AnsiDequotedStr(std::string_view s, char quote) {
  if (s.empty() || s[0] != quote) return std::string(s);
  std::string out;
  size_t i = 1;
  for (; i < s.size(); ++i) {
    if (s[i] == quote) {
      // A doubled quote stands for one quote character, so 'a''b' yields a'b.
      if (i + 1 < s.size() && s[i + 1] == quote) {
        out += quote;
        ++i;
      } else {
        return out;  // closing quote; anything after it is dropped
      }
    } else {
      out += s[i];
    }
  }
  // No closing quote: the text is not a quoted string.
  return std::string(s);
}

}  // namespace rtl
