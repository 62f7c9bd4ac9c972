// Conversions between text and numbers, string comparison, case mapping and
// trimming. Text is UTF-8 throughout.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/formatsettings.h"

namespace rtl {

// Integers
std::string IntToStr(int64_t v);
std::string UIntToStr(uint64_t v);
// Upper-case hexadecimal, zero-padded to at least `digits` digits.
std::string IntToHex(uint64_t v, int digits);
// Accept an optional sign, decimal digits or hexadecimal with "$" or "0x";
// raise EConvertError "'%s' is not a valid integer value".
int32_t StrToInt(const std::string& s);
int64_t StrToInt64(const std::string& s);
uint64_t StrToUInt64(const std::string& s);
int32_t StrToIntDef(const std::string& s, int32_t def);
int64_t StrToInt64Def(const std::string& s, int64_t def);
bool TryStrToInt(const std::string& s, int32_t& out);
bool TryStrToInt64(const std::string& s, int64_t& out);
bool TryStrToUInt64(const std::string& s, uint64_t& out);
bool StrToBool(const std::string& s);
bool TryStrToBool(const std::string& s, bool& out);
// "True" / "False" (or "-1" / "0" when useBoolStrs is false).
std::string BoolToStr(bool b, bool useBoolStrs = false);

// Floats
enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };
// Shortest text that reads back to the same double; "NAN", "INF", "-INF".
std::string FloatToStr(double v);
std::string FloatToStr(double v, const TFormatSettings& fs);
std::string FloatToStrF(double v, TFloatFormat format, int precision, int digits);
std::string FloatToStrF(double v, TFloatFormat format, int precision, int digits,
                        const TFormatSettings& fs);
// Picture formats: "0", "#", ".", ",", "E+", "E-", quoted text, ";" sections.
std::string FormatFloat(const std::string& format, double v);
std::string FormatFloat(const std::string& format, double v, const TFormatSettings& fs);
std::string CurrToStr(double v);
std::string CurrToStr(double v, const TFormatSettings& fs);
// Raise EConvertError "'%s' is not a valid floating point value".
double StrToFloat(const std::string& s);
double StrToFloat(const std::string& s, const TFormatSettings& fs);
double StrToFloatDef(const std::string& s, double def);
double StrToFloatDef(const std::string& s, double def, const TFormatSettings& fs);
bool TryStrToFloat(const std::string& s, double& out);
bool TryStrToFloat(const std::string& s, double& out, const TFormatSettings& fs);
bool TryStrToFloat(const std::string& s, float& out);
bool TryStrToFloat(const std::string& s, float& out, const TFormatSettings& fs);

// Comparison. *Text ignores the case of ASCII letters; *Str is exact. Both
// order by UTF-16 code units, as the platform's strings do. The result is <0,
// 0 or >0.
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);
int CompareStr(std::string_view a, std::string_view b);
bool SameStr(std::string_view a, std::string_view b);
// Ignores case by full Unicode case mapping.
int AnsiCompareText(std::string_view a, std::string_view b);
bool AnsiSameText(std::string_view a, std::string_view b);
int AnsiCompareStr(std::string_view a, std::string_view b);

bool StartsText(std::string_view subText, std::string_view text);
bool EndsText(std::string_view subText, std::string_view text);
bool ContainsText(std::string_view text, std::string_view subText);
bool StartsStr(std::string_view subText, std::string_view text);
bool EndsStr(std::string_view subText, std::string_view text);
bool ContainsStr(std::string_view text, std::string_view subText);

// Case mapping. The plain forms map every Unicode letter; invalid UTF-8 bytes
// come out as U+FFFD.
std::string LowerCase(std::string_view s);
std::string UpperCase(std::string_view s);
std::string AsciiLowerCase(std::string_view s);
std::string AsciiUpperCase(std::string_view s);

// Drop leading and/or trailing characters <= ' '.
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

enum TReplaceFlag : unsigned { rfReplaceAll = 1, rfIgnoreCase = 2 };
using TReplaceFlags = unsigned;
// rfIgnoreCase ignores the case of ASCII letters.
std::string StringReplace(std::string_view s, std::string_view oldPattern,
                          std::string_view newPattern, TReplaceFlags flags);

// 'text' with inner quotes doubled.
std::string QuotedStr(std::string_view s);
std::string AnsiQuotedStr(std::string_view s, char quote);
// Undoes AnsiQuotedStr; text that does not start with the quote is returned unchanged.
std::string AnsiDequotedStr(std::string_view s, char quote);

// Replace every "%s" in a message constant like SInvalidInteger.
std::string FmtMessage(const char* pattern, std::string_view arg);

}  // namespace rtl
