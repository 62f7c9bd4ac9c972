/*
 * Builds TFormatSettings values. The constructor puts the English month and day names onto the
 * field defaults from the header. Create overrides those defaults for a few known locale names,
 * and Invariant gives a fixed set that does not depend on locale. Create always starts from a
 * default-constructed value, so "en-US", and any name it does not recognise, yields the defaults
 * unchanged. FormatSettings hands out one shared instance that is built on first use.
 */
#include "rtl/formatsettings.h"

#include <cctype>

namespace rtl {

namespace {

// The day arrays start with Sunday, matching the order the header documents for ShortDayNames.
const char* const kEnShortMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kEnLongMonths[12] = {"January",   "February", "March",    "April",
                                       "May",       "June",     "July",     "August",
                                       "September", "October",  "November", "December"};
const char* const kEnShortDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kEnLongDays[7] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                    "Thursday", "Friday", "Saturday"};

// Copies exactly 12 month names and 7 day names, so each source array must hold at least that many
// entries.
void SetNames(TFormatSettings& fs, const char* const* shortMonths, const char* const* longMonths,
              const char* const* shortDays, const char* const* longDays) {
  for (int i = 0; i < 12; ++i) {
    fs.ShortMonthNames[i] = shortMonths[i];
    fs.LongMonthNames[i] = longMonths[i];
  }
  for (int i = 0; i < 7; ++i) {
    fs.ShortDayNames[i] = shortDays[i];
    fs.LongDayNames[i] = longDays[i];
  }
}

// Compares a requested name with a built-in tag. ASCII case is ignored and an underscore in the
// request counts as a hyphen, so "EN_gb" matches "en-GB". Only the first argument is normalized
// this way, so the second must be written with a hyphen.
bool SameLocale(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i] == '_' ? '-' : a[i];
    char y = b[i];
    if (std::tolower(static_cast<unsigned char>(x)) != std::tolower(static_cast<unsigned char>(y)))
      return false;
  }
  return true;
}

}  // namespace

TFormatSettings::TFormatSettings() {
  SetNames(*this, kEnShortMonths, kEnLongMonths, kEnShortDays, kEnLongDays);
}

TFormatSettings TFormatSettings::Create(std::string_view localeName) {
  TFormatSettings fs;
  // en-GB keeps the English names and the default separators. It changes only the patterns, the
  // AM/PM text, the currency symbol and the negative currency layout, where 1 is "-$1" in the
  // header's notation.
  if (SameLocale(localeName, "en-GB")) {
    fs.ShortDateFormat = "dd/MM/yyyy";
    fs.LongDateFormat = "dd MMMM yyyy";
    fs.ShortTimeFormat = "hh:mm";
    fs.LongTimeFormat = "hh:mm:ss";
    fs.TimeAMString = "am";
    fs.TimePMString = "pm";
    fs.CurrencyString = "\u00A3";
    fs.NegCurrFormat = 1;
  } else if (SameLocale(localeName, "de-DE")) {
    // The German names replace the English ones; the trailing dots on the abbreviations are part
    // of the names.
    static const char* const sm[12] = {"Jan.", "Feb.", "M\u00E4rz", "Apr.", "Mai",  "Juni",
                                       "Juli", "Aug.", "Sep.",      "Okt.", "Nov.", "Dez."};
    static const char* const lm[12] = {"Januar",    "Februar", "M\u00E4rz", "April",
                                       "Mai",       "Juni",    "Juli",      "August",
                                       "September", "Oktober", "November",  "Dezember"};
    static const char* const sd[7] = {"So.", "Mo.", "Di.", "Mi.", "Do.", "Fr.", "Sa."};
    static const char* const ld[7] = {"Sonntag",    "Montag",  "Dienstag", "Mittwoch",
                                      "Donnerstag", "Freitag", "Samstag"};
    SetNames(fs, sm, lm, sd, ld);
    // The decimal and thousands separators are swapped from the defaults, and dates use '.' as
    // their separator.
    fs.DecimalSeparator = ',';
    fs.ThousandSeparator = '.';
    fs.DateSeparator = '.';
    fs.ListSeparator = ';';
    fs.ShortDateFormat = "dd.MM.yyyy";
    fs.LongDateFormat = "dddd, d. MMMM yyyy";
    fs.ShortTimeFormat = "hh:mm";
    fs.LongTimeFormat = "hh:mm:ss";
    fs.TimeAMString = "";
    fs.TimePMString = "";
    fs.CurrencyString = "\u20AC";
    // In the header's notation, CurrencyFormat 3 is "1 $" (symbol after the amount, with a space),
    // and NegCurrFormat 8 is "-1 $".
    fs.CurrencyFormat = 3;
    fs.NegCurrFormat = 8;
  } else if (SameLocale(localeName, "fr-FR")) {
    static const char* const sm[12] = {"janv.", "f\u00E9vr.", "mars",  "avr.", "mai",  "juin",
                                       "juil.", "ao\u00FBt",  "sept.", "oct.", "nov.", "d\u00E9c."};
    static const char* const lm[12] = {"janvier",   "f\u00E9vrier", "mars",     "avril",
                                       "mai",       "juin",         "juillet",  "ao\u00FBt",
                                       "septembre", "octobre",      "novembre", "d\u00E9cembre"};
    static const char* const sd[7] = {"dim.", "lun.", "mar.", "mer.", "jeu.", "ven.", "sam."};
    static const char* const ld[7] = {"dimanche", "lundi",    "mardi", "mercredi",
                                      "jeudi",    "vendredi", "samedi"};
    SetNames(fs, sm, lm, sd, ld);
    fs.DecimalSeparator = ',';
    // The thousands separator is a plain ASCII space, and the default '/' date separator is kept.
    fs.ThousandSeparator = ' ';
    fs.ListSeparator = ';';
    fs.ShortDateFormat = "dd/MM/yyyy";
    fs.LongDateFormat = "dddd d MMMM yyyy";
    fs.ShortTimeFormat = "HH:mm";
    fs.LongTimeFormat = "HH:mm:ss";
    // The AM and PM strings are emptied, as they are for de-DE.
    fs.TimeAMString = "";
    fs.TimePMString = "";
    fs.CurrencyString = "\u20AC";
    fs.CurrencyFormat = 3;
    fs.NegCurrFormat = 8;
  }
  return fs;
}

// Starts from the defaults and changes only the date and time patterns and the currency symbol.
// Separators and names stay as the defaults, and the result never depends on FormatSettings().
TFormatSettings TFormatSettings::Invariant() {
  TFormatSettings fs;
  fs.ShortDateFormat = "MM/dd/yyyy";
  fs.LongDateFormat = "dddd, dd MMMMM yyyy";
  fs.ShortTimeFormat = "HH:mm";
  fs.LongTimeFormat = "HH:mm:ss";
  fs.CurrencyString = "\u00A4";
  return fs;
}

// Built once on the first call; C++ makes the initialisation of a function-local static
// thread-safe. Later calls return the same object, so a change made through the reference is seen
// by every caller, including the Format overloads that take no settings.
TFormatSettings& FormatSettings() {
  static TFormatSettings settings = TFormatSettings::Create("en-US");
  return settings;
}

}  // namespace rtl
