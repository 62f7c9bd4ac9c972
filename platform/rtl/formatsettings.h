// Locale data used by number and date-time text: separators, patterns, names.
// Separators are ASCII; patterns and names are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rtl {

struct TFormatSettings {
  char DecimalSeparator = '.';
  char ThousandSeparator = ',';
  char DateSeparator = '/';
  char TimeSeparator = ':';
  char ListSeparator = ',';
  std::string ShortDateFormat = "M/d/yyyy";
  std::string LongDateFormat = "dddd, MMMM d, yyyy";
  std::string ShortTimeFormat = "h:mm AMPM";
  std::string LongTimeFormat = "h:mm:ss AMPM";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
  std::string ShortMonthNames[12];
  std::string LongMonthNames[12];
  std::string ShortDayNames[7];  // Sunday first
  std::string LongDayNames[7];
  std::string CurrencyString = "$";
  // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $".
  uint8_t CurrencyFormat = 0;
  // 0 "($1)", 1 "-$1", 2 "$-1", 3 "$1-", 4 "(1$)", 5 "-1$", 6 "1-$", 7 "1$-",
  // 8 "-1 $", 9 "-$ 1", 10 "1 $-", 11 "$ 1-", 12 "$ -1", 13 "1- $", 14 "($ 1)", 15 "(1 $)".
  uint8_t NegCurrFormat = 0;
  uint8_t CurrencyDecimals = 2;
  // Two-digit years are placed within this many years before now (0: current century).
  uint16_t TwoDigitYearCenturyWindow = 50;

  TFormatSettings();
  // Built-in locales: "en-US" (also the fallback for unknown names), "en-GB", "de-DE", "fr-FR".
  static TFormatSettings Create(std::string_view localeName);
  static TFormatSettings Invariant();
};

// The process-wide settings; they start as en-US and are shared without locks,
// so change them only at start-up.
TFormatSettings& FormatSettings();

}  // namespace rtl
