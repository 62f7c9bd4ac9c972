/*
 * Converts between TDateTime values, calendar fields, Unix times, the system clock and text, for
 * the years 1 to 9999. A TDateTime is a double: its integer part counts days, and its fraction,
 * taken without its sign, is the time of day. Most readers first split a value through StampOf
 * into a day number (1 January 0001 = 1) and whole milliseconds, then PartsOf turns that into
 * fields. Writers rebuild a double from fields or from a millisecond count. Local-time work goes
 * through the C library's localtime_r and mktime, so results follow the process time zone.
 * Formatting walks a format string token by token under a TFormatSettings, and parsing uses a
 * small cursor-based scanner over the same settings.
 */
#include "rtl/datetime.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ctime>

#include "rtl/exceptions.h"
#include "rtl/sysutils.h"

namespace rtl {

namespace {

// Upper bound on TStamp::day. ToStamp rejects larger days, and the ISO parser checks its
// millisecond total against the start of the following day.
constexpr int64_t kMaxDayNumber = 3652059;  // 31 December 9999, 1 January 0001 being day 1

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Counts years from 1 March so that the leap day ends the year. January and February belong to
  // the previous year, and doy runs from 0 for 1 March to 365 for 29 February.
  y -= m <= 2;
  // Floor division into 400-year eras of 146097 days each, so negative years still land in the
  // right era.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The era sums count from 1 March of year 0, and subtracting 719468 moves the origin to
  // 1970-01-01. Check: 1970-01-01 gives y 1969, era 4, yoe 369, doy 306 and doe 135080, and 4 *
  // 146097 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

// Inverse of DaysFromCivil. It moves z to the 1 March year-0 origin, splits off eras with floor
// division and finds the year of the era. It then finds the March-based day and month, and moves
// January and February back into the next civil year.
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // The three subtractions remove the leap days before doe, so dividing by 365 gives a year of the
  // era from 0 to 399, even on the last day of a leap year.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // mp runs from 0 for March to 11 for February. (153 * mp + 2) / 5 is the first day of that month
  // within the March-based year.
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// Adding this to a DaysFromCivil result gives a TDateTime day count. DateDelta plus this value is
// the day number of 1 January 1970.
constexpr int64_t kDaysTo1970 = 25569;  // from 30 December 1899

// A TDateTime split into a day number (1 January 0001 = 1) and milliseconds of
// the day, rounded to the millisecond.
struct TStamp {
  // DateDelta is the day number of TDateTime 0, so TDateTime day d has day number DateDelta + d.
  int64_t day;
  // Runs from 0 to one day's milliseconds minus one, whatever the sign of the TDateTime.
  int64_t ms;
};

bool ToStamp(double dt, TStamp& st) {
  // The coarse bounds come first, so llround only sees values near the supported range. The exact
  // check on the day follows.
  if (!std::isfinite(dt) || dt < MinDateTime - 1 || dt > MaxDateTime + 1) return false;
  const int64_t total = std::llround(dt * static_cast<double>(MSecsPerDay));
  // Division truncates toward zero, so the integer part of a negative value is its day. For -1.25
  // the day is DateDelta - 1 and ms is a quarter of a day, the same time of day as 1.25.
  st.day = DateDelta + total / MSecsPerDay;
  st.ms = (total < 0 ? -total : total) % MSecsPerDay;
  return st.day >= 1 && st.day <= kMaxDayNumber;
}

// Inverse of ToStamp. The time fraction takes the sign of the day part, so day DateDelta - 1 plus
// a quarter day gives -1.25.
double FromStamp(int64_t day, int64_t ms) {
  const double d = static_cast<double>(day - DateDelta);
  const double t = static_cast<double>(ms) / static_cast<double>(MSecsPerDay);
  return d < 0 ? d - t : d + t;
}

[[noreturn]] void InvalidDate() { throw EConvertError("Invalid argument to date encode"); }
[[noreturn]] void InvalidTime() { throw EConvertError("Invalid argument to time encode"); }

// Throwing form of ToStamp, used wherever an out-of-range value must raise EConvertError rather
// than return false.
TStamp StampOf(TDateTime dt) {
  TStamp st;
  if (!ToStamp(dt, st)) throw EConvertError("Invalid date/time value: " + FloatToStr(dt));
  return st;
}

struct TParts {
  int y, mo, d, h, mi, s, ms;
};

// Turns the day number into days since 1970 for CivilFromDays, then splits ms into fields. Because
// ms stays below one day, h is 0 to 23.
TParts PartsOf(const TStamp& st) {
  TParts p;
  CivilFromDays(st.day - DateDelta - kDaysTo1970, p.y, p.mo, p.d);
  int64_t t = st.ms;
  p.ms = static_cast<int>(t % 1000);
  t /= 1000;
  p.s = static_cast<int>(t % 60);
  t /= 60;
  p.mi = static_cast<int>(t % 60);
  p.h = static_cast<int>(t / 60);
  return p;
}

// Local calendar fields of a UTC instant.
TDateTime LocalFromUnixMs(int64_t unixMs) {
  // Floor division keeps ms in 0..999 before 1970. For example, unixMs = -1 gives secs = -1 and ms
  // = 999.
  const time_t secs = static_cast<time_t>(unixMs >= 0 ? unixMs / 1000 : (unixMs - 999) / 1000);
  const int ms = static_cast<int>(unixMs - static_cast<int64_t>(secs) * 1000);
  struct tm tm {};
  localtime_r(&secs, &tm);
  TDateTime r;
  // tm_sec can be 60 during a leap second. Clamping it to 59 keeps it acceptable to
  // TryEncodeDateTime.
  if (!TryEncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                         std::min(tm.tm_sec, 59), ms, r))
    throw EConvertError("Invalid date/time value: " + IntToStr(unixMs / 1000));
  return r;
}

// DateTimeToMSecs counts from the start of day number 0, so subtracting the day number of 1
// January 1970 gives milliseconds since the Unix epoch. It throws for any value StampOf rejects.
int64_t UnixMsOf(TDateTime utc) {
  return DateTimeToMSecs(utc) - (DateDelta + kDaysTo1970) * MSecsPerDay;
}

// Inverse of UnixMsOf. Negative counts before 1970 go through the floor division in
// MSecsToDateTime.
TDateTime FromUnixMs(int64_t ms) {
  return MSecsToDateTime(ms + (DateDelta + kDaysTo1970) * MSecsPerDay);
}

}  // namespace

// ---------------------------------------------------------------- clock

// The local conversion is the costly part of Now(): each thread keeps the
// local date and the milliseconds of the day of the last second it converted,
// together with the zone it converted in (tzset changes tzname and timezone),
// and converts again only when the second or the zone differs. The result is
// the same value a fresh conversion gives.
TDateTime Now() {
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  struct TCache {
    time_t second = std::numeric_limits<time_t>::min();
    const char* zone0 = nullptr;
    const char* zone1 = nullptr;
    long offset = 0;
    double date = 0;
    int64_t msOfDay = 0;
  };
  // Each thread has its own cache, so none of it is shared. The first call converts because second
  // starts at the smallest time_t.
  thread_local TCache cache;
  // Milliseconds are truncated from the nanoseconds and added after the cached part. Calls within
  // one second reuse the local date and seconds but still advance.
  const int ms = static_cast<int>(ts.tv_nsec / 1000000);
  // The tzname entries are compared as pointers. A zone change that replaces either one, or that
  // changes timezone, forces a fresh conversion.
  if (ts.tv_sec != cache.second || tzname[0] != cache.zone0 || tzname[1] != cache.zone1 ||
      timezone != cache.offset) {
    struct tm tm {};
    localtime_r(&ts.tv_sec, &tm);
    TDateTime date, time;
    const int sec = std::min(tm.tm_sec, 59);
    // If the fields do not encode, the same instant goes to LocalFromUnixMs, which checks the same
    // fields and throws EConvertError.
    if (!TryEncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, date) ||
        !TryEncodeTime(tm.tm_hour, tm.tm_min, sec, ms, time))
      return LocalFromUnixMs(static_cast<int64_t>(ts.tv_sec) * 1000 + ms);  // raises
    // Read after localtime_r, which may have set the zone up.
    cache.zone0 = tzname[0];
    cache.zone1 = tzname[1];
    cache.offset = timezone;
    cache.second = ts.tv_sec;
    cache.date = static_cast<double>(date);
    // Stored without the milliseconds, so the cached value serves the whole second.
    cache.msOfDay = ((tm.tm_hour * 60LL + tm.tm_min) * 60 + sec) * 1000;
  }
  // As TryEncodeDateTime composes it: a date on or after 1970 plus the time.
  const double t = static_cast<double>(cache.msOfDay + ms) / static_cast<double>(MSecsPerDay);
  return cache.date < 0 ? cache.date - t : cache.date + t;
}
TDateTime NowUTC() {
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  // No local conversion is needed here: the nanoseconds are truncated to milliseconds and the Unix
  // time is mapped directly.
  return FromUnixMs(static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000);
}
// Both functions read the local clock once through Now and split the result with DateOf or TimeOf.
TDateTime Date() { return DateOf(Now()); }
TDateTime Time() { return TimeOf(Now()); }

// ---------------------------------------------------------------- calendar

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInAMonth(int y, int m) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // A month outside 1..12 gives 0, which makes IsValidDate fail for any day.
  if (m < 1 || m > 12) return 0;
  return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

bool IsValidDate(int y, int m, int d) {
  return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= DaysInAMonth(y, m);
}
bool IsValidTime(int h, int n, int s, int ms) {
  // The only hour-24 time allowed is exactly 24:00:00.000, which TryEncodeTime encodes as 1.0, a
  // full day.
  return (h >= 0 && h < 24 && n >= 0 && n < 60 && s >= 0 && s < 60 && ms >= 0 && ms < 1000) ||
         (h == 24 && n == 0 && s == 0 && ms == 0);
}

bool TryEncodeDate(int y, int m, int d, TDateTime& out) {
  if (!IsValidDate(y, m, d)) return false;
  // 1 January 1970 encodes as 0 + 25569 = 25569.
  out = static_cast<double>(DaysFromCivil(y, m, d) + kDaysTo1970);
  return true;
}
bool TryEncodeTime(int h, int n, int s, int ms, TDateTime& out) {
  if (!IsValidTime(h, n, s, ms)) return false;
  out =
      static_cast<double>(((h * 60LL + n) * 60 + s) * 1000 + ms) / static_cast<double>(MSecsPerDay);
  return true;
}
bool TryEncodeDateTime(int y, int m, int d, int h, int n, int s, int ms, TDateTime& out) {
  TDateTime date, time;
  // 24:00 is rejected because ComposeDateTime keeps only the fractional part of the time, which
  // would turn 1.0 into midnight of the same day.
  if (!TryEncodeDate(y, m, d, date) || !TryEncodeTime(h, n, s, ms, time) || h == 24) return false;
  out = ComposeDateTime(date, time);
  return true;
}
TDateTime EncodeDate(int y, int m, int d) {
  TDateTime r;
  if (!TryEncodeDate(y, m, d, r)) InvalidDate();
  return r;
}
TDateTime EncodeTime(int h, int n, int s, int ms) {
  TDateTime r;
  if (!TryEncodeTime(h, n, s, ms, r)) InvalidTime();
  return r;
}
TDateTime EncodeDateTime(int y, int m, int d, int h, int n, int s, int ms) {
  // The date is encoded first, so an invalid date reports the date error even when the time is
  // also bad.
  const TDateTime date = EncodeDate(y, m, d);
  if (h == 24 || !IsValidTime(h, n, s, ms)) InvalidTime();
  return ComposeDateTime(date, EncodeTime(h, n, s, ms));
}

bool TryDecodeDateTime(TDateTime dt, int& y, int& m, int& d, int& h, int& n, int& s, int& ms) {
  TStamp st;
  if (!ToStamp(dt, st)) {
    // All outputs are zeroed on failure, so callers never read stale fields.
    y = m = d = h = n = s = ms = 0;
    return false;
  }
  const TParts p = PartsOf(st);
  y = p.y, m = p.mo, d = p.d, h = p.h, n = p.mi, s = p.s, ms = p.ms;
  return true;
}
void DecodeDateTime(TDateTime dt, int& y, int& m, int& d, int& h, int& n, int& s, int& ms) {
  const TParts p = PartsOf(StampOf(dt));
  y = p.y, m = p.mo, d = p.d, h = p.h, n = p.mi, s = p.s, ms = p.ms;
}
void DecodeDate(TDateTime dt, int& y, int& m, int& d) {
  int h, n, s, ms;
  DecodeDateTime(dt, y, m, d, h, n, s, ms);
}
void DecodeTime(TDateTime dt, int& h, int& n, int& s, int& ms) {
  int y, m, d;
  DecodeDateTime(dt, y, m, d, h, n, s, ms);
}

int DayOfWeek(TDateTime dt) {
  // The result runs from 1 for Sunday to 7 for Saturday. Day 1, a Monday, gives 1 % 7 + 1 = 2.
  const int64_t day = StampOf(dt).day;
  return static_cast<int>(day % 7) + 1;  // day 1 (1 January 0001) was a Monday
}

TDateTime DateOf(TDateTime dt) {
  const TStamp st = StampOf(dt);
  // Keeps only the day: -1.25 gives -1.0, because the day of a negative value is its integer part.
  return static_cast<double>(st.day - DateDelta);
}
TDateTime TimeOf(TDateTime dt) {
  // Never negative: the time of -1.25 is 0.25.
  return static_cast<double>(StampOf(dt).ms) / static_cast<double>(MSecsPerDay);
}

// Joins the day of date with the time of day of time, so the sign follows date: date -1 and time
// 0.25 give -1.25. A whole-numbered time such as 1.0 adds nothing.
TDateTime ComposeDateTime(TDateTime date, TDateTime time) {
  const double d = std::trunc(static_cast<double>(date));
  const double t = std::fabs(static_cast<double>(time) - std::trunc(static_cast<double>(time)));
  return d < 0 ? d - t : d + t;
}

int YearOf(TDateTime dt) { return PartsOf(StampOf(dt)).y; }
int MonthOf(TDateTime dt) { return PartsOf(StampOf(dt)).mo; }
int DayOf(TDateTime dt) { return PartsOf(StampOf(dt)).d; }
int HourOf(TDateTime dt) { return PartsOf(StampOf(dt)).h; }
int MinuteOf(TDateTime dt) { return PartsOf(StampOf(dt)).mi; }
int SecondOf(TDateTime dt) { return PartsOf(StampOf(dt)).s; }
int MilliSecondOf(TDateTime dt) { return PartsOf(StampOf(dt)).ms; }

int64_t DateTimeToMSecs(TDateTime dt) {
  const TStamp st = StampOf(dt);
  // Counts milliseconds from the start of day number 0, so each accepted value gives at least
  // MSecsPerDay, and differences between two counts are exact.
  return st.day * MSecsPerDay + st.ms;
}
TDateTime MSecsToDateTime(int64_t msecs) {
  int64_t day = msecs / MSecsPerDay;
  int64_t ms = msecs % MSecsPerDay;
  // Floor division: one millisecond before a day boundary goes to the previous day with ms one
  // below a full day, which keeps ms non-negative for FromStamp.
  if (ms < 0) ms += MSecsPerDay, --day;
  return FromStamp(day, ms);
}

TDateTime IncMilliSecond(TDateTime dt, int64_t msecs) {
  // Works on the integer millisecond count, so each step of a second adds exactly 1000.
  return MSecsToDateTime(DateTimeToMSecs(dt) + msecs);
}
TDateTime IncSecond(TDateTime dt, int64_t n) { return IncMilliSecond(dt, n * 1000); }
TDateTime IncMinute(TDateTime dt, int64_t n) { return IncMilliSecond(dt, n * 60000); }
TDateTime IncHour(TDateTime dt, int64_t n) { return IncMilliSecond(dt, n * 3600000); }
// A day step is a fixed MSecsPerDay, with no local-time adjustment.
TDateTime IncDay(TDateTime dt, int64_t n) { return IncMilliSecond(dt, n * MSecsPerDay); }
TDateTime IncMonth(TDateTime dt, int months) {
  const TStamp st = StampOf(dt);
  TParts p = PartsOf(st);
  // Counts months from January of year 0, and floor division below keeps negative indices correct.
  // For 31 January 2024 plus one month, idx = 2024 * 12 + 0 + 1 gives February 2024, and the day
  // is clamped to 29.
  int64_t idx = static_cast<int64_t>(p.y) * 12 + (p.mo - 1) + months;
  int y = static_cast<int>(idx >= 0 ? idx / 12 : (idx - 11) / 12);
  int m = static_cast<int>(idx - static_cast<int64_t>(y) * 12) + 1;
  if (y < 1 || y > 9999) InvalidDate();
  const int d = std::min(p.d, DaysInAMonth(y, m));
  return ComposeDateTime(EncodeDate(y, m, d),
                         static_cast<double>(st.ms) / static_cast<double>(MSecsPerDay));
}
// Year steps reuse the month clamping, so 29 February plus one year gives 28 February.
TDateTime IncYear(TDateTime dt, int years) { return IncMonth(dt, years * 12); }
int64_t MilliSecondsBetween(TDateTime a, TDateTime b) {
  // Signed: positive when b is later than a.
  return DateTimeToMSecs(b) - DateTimeToMSecs(a);
}
// Division truncates toward zero, so -1500 ms gives -1 second.
int64_t SecondsBetween(TDateTime a, TDateTime b) { return MilliSecondsBetween(a, b) / 1000; }

// ---------------------------------------------------------------- UTC

TDateTime LocalTimeToUniversal(TDateTime dt) { return IncMinute(dt, -LocalUtcOffsetMinutes(dt)); }

// Goes through Unix milliseconds, so localtime_r applies the zone rules in force at that instant.
TDateTime UniversalTimeToLocal(TDateTime dt) { return LocalFromUnixMs(UnixMsOf(dt)); }

int LocalUtcOffsetMinutes(TDateTime localTime) {
  const TParts p = PartsOf(StampOf(localTime));
  struct tm tm {};
  tm.tm_year = p.y - 1900;
  tm.tm_mon = p.mo - 1;
  tm.tm_mday = p.d;
  tm.tm_hour = p.h;
  tm.tm_min = p.mi;
  tm.tm_sec = p.s;
  // tm_isdst = -1 lets mktime decide whether daylight saving applies to this local time.
  // Milliseconds play no part.
  tm.tm_isdst = -1;
  const time_t t = mktime(&tm);
  // When mktime cannot represent the time, the offset is 0 and LocalTimeToUniversal leaves the
  // value unchanged.
  if (t == static_cast<time_t>(-1)) return 0;
  struct tm local {};
  localtime_r(&t, &local);
  // tm_gmtoff is in seconds east of UTC, so a zone two hours ahead gives 120.
  return static_cast<int>(local.tm_gmtoff / 60);
}

int64_t DateTimeToUnix(TDateTime dt, bool inputIsUTC) {
  if (!inputIsUTC) dt = LocalTimeToUniversal(dt);
  const int64_t ms = UnixMsOf(dt);
  // Floors to whole seconds, so -1 ms gives -1, not 0.
  return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}
TDateTime UnixToDateTime(int64_t unixTime, bool returnUTC) {
  // Beyond the years 1 .. 9999 (and far from overflowing the milliseconds).
  if (unixTime < -62135596800LL || unixTime > 253402300799LL)
    throw EConvertError("Invalid date/time value: " + IntToStr(unixTime));
  // unixTime * 1000 cannot overflow inside the range checked above.
  if (returnUTC) return FromUnixMs(unixTime * 1000);
  return LocalFromUnixMs(unixTime * 1000);
}

// ---------------------------------------------------------------- formatting

namespace {

// ASCII-only upper casing, independent of the C locale.
inline char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

bool StartsNoCase(std::string_view s, size_t i, std::string_view what) {
  if (s.size() - i < what.size()) return false;
  for (size_t k = 0; k < what.size(); ++k)
    if (Upper(s[i + k]) != Upper(what[k])) return false;
  return true;
}

// Any AM/PM token outside quotes switches every hour in the format to 12-hour, even hours written
// before the token.
bool HasAmPm(std::string_view f) {
  char quote = 0;
  for (size_t i = 0; i < f.size(); ++i) {
    const char c = f[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (StartsNoCase(f, i, "am/pm") || StartsNoCase(f, i, "a/p") ||
               StartsNoCase(f, i, "ampm")) {
      return true;
    }
  }
  return false;
}

// Pads with zeros to width and never truncates: 2024 with width 2 stays 2024.
void Num(std::string& out, int v, int width) {
  std::string s = std::to_string(v);
  if (static_cast<int>(s.size()) < width) out.append(width - s.size(), '0');
  out += s;
}

class TDateFormatter {
 public:
  TDateFormatter(const TParts& p, const TStamp& st, const TFormatSettings& fs)
      : p_(p), st_(st), fs_(fs) {}

  // level limits recursion through the settings formats that tokens such as c, ddddd and t expand
  // to. Anything nested deeper than two expansions is dropped.
  void Append(std::string& out, std::string_view f, int level) {
    if (level > 2) return;
    const bool twelve = HasAmPm(f);
    char last = 0;
    size_t i = 0;
    while (i < f.size()) {
      const char c = f[i];
      const char u = Upper(c);
      // count is the length of the run of one letter regardless of case, so "Mmm" counts as three.
      size_t count = 1;
      while (i + count < f.size() && Upper(f[i + count]) == u) ++count;
      char token = u;
      if (u >= 'A' && u <= 'Z') {
        // An m run after an h token means minutes. Only letters update last, so the colon in
        // "hh:mm" does not break the link, but after "hh:mm:ss" a further mm is a month again.
        if (u == 'M' && last == 'H') token = 'N';
        last = token;
      }
      switch (token) {
        case 'Y':
          // One or two y letters give the last two digits; more give the full year, padded to four
          // digits.
          if (count <= 2)
            Num(out, p_.y % 100, 2);
          else
            Num(out, p_.y, 4);
          i += count;
          break;
        case 'M':
          // m and mm give the number, mmm the short name, and four or more the long name.
          if (count <= 2)
            Num(out, p_.mo, static_cast<int>(count));
          else
            out += count == 3 ? fs_.ShortMonthNames[p_.mo - 1] : fs_.LongMonthNames[p_.mo - 1];
          i += count;
          break;
        case 'D': {
          const int dow = static_cast<int>(st_.day % 7);  // 0 = Sunday
          // Five d letters expand ShortDateFormat, and six or more expand LongDateFormat.
          if (count <= 2)
            Num(out, p_.d, static_cast<int>(count));
          else if (count == 3)
            out += fs_.ShortDayNames[dow];
          else if (count == 4)
            out += fs_.LongDayNames[dow];
          else if (count == 5)
            Append(out, fs_.ShortDateFormat, level + 1);
          else
            Append(out, fs_.LongDateFormat, level + 1);
          i += count;
          break;
        }
        case 'H': {
          int h = p_.h;
          if (twelve) {
            // In 12-hour mode, hours 0 and 12 both show as 12.
            h %= 12;
            if (h == 0) h = 12;
          }
          Num(out, h, count >= 2 ? 2 : 1);
          i += count;
          break;
        }
        case 'N':
          Num(out, p_.mi, count >= 2 ? 2 : 1);
          i += count;
          break;
        case 'S':
          Num(out, p_.s, count >= 2 ? 2 : 1);
          i += count;
          break;
        case 'Z':
          // One or two z letters print the milliseconds unpadded; three or more pad them to three
          // digits.
          Num(out, p_.ms, count >= 3 ? 3 : 1);
          i += count;
          break;
        case 'T':
          // t uses ShortTimeFormat, and tt or longer uses LongTimeFormat.
          Append(out, count == 1 ? fs_.ShortTimeFormat : fs_.LongTimeFormat, level + 1);
          i += count;
          break;
        case 'C':
          Append(out, fs_.ShortDateFormat, level + 1);
          // At exactly midnight the time is left out, so a whole-day value prints as the date
          // alone.
          if (st_.ms != 0) {
            out += ' ';
            Append(out, fs_.LongTimeFormat, level + 1);
          }
          i += count;
          break;
        case 'A':
          if (StartsNoCase(f, i, "am/pm")) {
            // Copies two characters from the format itself, so the case written there is kept:
            // am/pm prints am or pm, and AM/PM prints AM or PM.
            out.append(f.substr(p_.h >= 12 ? i + 3 : i, 2));
            i += 5;
          } else if (StartsNoCase(f, i, "a/p")) {
            // Takes the character before or after the slash in the format.
            out += f[p_.h >= 12 ? i + 2 : i];
            i += 3;
          } else if (StartsNoCase(f, i, "ampm")) {
            out += p_.h >= 12 ? fs_.TimePMString : fs_.TimeAMString;
            i += 4;
          } else {
            // An a that starts none of the three tokens is copied literally, one character at a
            // time.
            out += c;
            ++i;
          }
          break;
        case '/':
          // A zero separator prints nothing; the format character itself is never copied.
          if (fs_.DateSeparator) out += fs_.DateSeparator;
          ++i;
          break;
        case ':':
          if (fs_.TimeSeparator) out += fs_.TimeSeparator;
          ++i;
          break;
        case '"':
        case '\'': {
          // Text up to the matching quote is copied without interpretation. With no closing quote,
          // the rest of the format is copied and i moves past the end.
          size_t e = f.find(c, i + 1);
          if (e == std::string_view::npos) e = f.size();
          out.append(f.substr(i + 1, e - i - 1));
          i = e + 1;
          break;
        }
        default:
          // Other characters, letters included, are copied one at a time; the rest of a run is
          // handled by the following iterations.
          out += c;
          ++i;
          break;
      }
    }
  }

 private:
  TParts p_;
  TStamp st_;
  // Held by reference, so the formatter must not outlive the settings passed in.
  const TFormatSettings& fs_;
};

}  // namespace

std::string FormatDateTime(std::string_view format, TDateTime dt, const TFormatSettings& fs) {
  const TStamp st = StampOf(dt);
  std::string out;
  TDateFormatter f(PartsOf(st), st, fs);
  // An empty format acts as "c": the short date, plus the long time when the value is not
  // midnight.
  f.Append(out, format.empty() ? std::string_view("c") : format, 0);
  return out;
}
std::string FormatDateTime(std::string_view format, TDateTime dt) {
  // The overloads without settings read FormatSettings() on each call.
  return FormatDateTime(format, dt, FormatSettings());
}

std::string DateTimeToStr(TDateTime dt, const TFormatSettings& fs) {
  return FormatDateTime("c", dt, fs);
}
std::string DateTimeToStr(TDateTime dt) { return DateTimeToStr(dt, FormatSettings()); }
std::string DateToStr(TDateTime dt, const TFormatSettings& fs) {
  return FormatDateTime(fs.ShortDateFormat, dt, fs);
}
std::string DateToStr(TDateTime dt) { return DateToStr(dt, FormatSettings()); }
std::string TimeToStr(TDateTime dt, const TFormatSettings& fs) {
  return FormatDateTime(fs.LongTimeFormat, dt, fs);
}
std::string TimeToStr(TDateTime dt) { return TimeToStr(dt, FormatSettings()); }

}  // namespace rtl

// ---------------------------------------------------------------- parsing

namespace rtl {

namespace {

// Cursor over the input. The scan functions advance it as they match and rewind it through SetPos
// when a guess fails; callers then check AtEnd.
class TScanner {
 public:
  explicit TScanner(std::string_view s) : s_(s) {}
  void SkipBlanks() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
  }
  bool AtEnd() const { return i_ >= s_.size(); }
  size_t Pos() const { return i_; }
  void SetPos(size_t p) { i_ = p; }
  char Peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
  // Up to maxDigits digits; digits is the number read. Digits after the
  // ninth are passed over without changing v (they would overflow it).
  bool Number(int& v, int& digits, int maxDigits = 9) {
    v = 0;
    digits = 0;
    while (i_ < s_.size() && digits < maxDigits && s_[i_] >= '0' && s_[i_] <= '9') {
      if (digits < 9) v = v * 10 + (s_[i_] - '0');
      ++i_;
      ++digits;
    }
    return digits > 0;
  }
  bool Char(char c) {
    // A zero separator never matches, so settings with no date separator leave two-part and
    // three-part dates unreadable.
    if (c == '\0' || Peek() != c) return false;
    ++i_;
    return true;
  }
  bool Text(std::string_view t) {
    // Case-insensitive. An empty t never matches, so an empty AM or PM string in the settings is
    // skipped.
    if (t.empty() || s_.size() - i_ < t.size()) return false;
    for (size_t k = 0; k < t.size(); ++k)
      if (Upper(s_[i_ + k]) != Upper(t[k])) return false;
    i_ += t.size();
    return true;
  }
  // 0 none, 1 AM, 2 PM.
  int AmPm(const TFormatSettings& fs) {
    // The settings strings and the two-letter forms are tried before a bare A or P, so "AM" is
    // consumed whole instead of leaving M behind.
    if (Text(fs.TimeAMString) || Text("AM")) return 1;
    if (Text(fs.TimePMString) || Text("PM")) return 2;
    if (Text("A")) return 1;
    if (Text("P")) return 2;
    return 0;
  }

 private:
  std::string_view s_;
  size_t i_ = 0;
};

enum TDateOrder { doMDY, doDMY, doYMD };

// Finds the first D, M and Y outside quotes. A letter missing from the format stays at npos and so
// counts as coming last. "dd/mm/yyyy" gives DMY, "yyyy-mm-dd" gives YMD, and a format with none of
// these letters gives MDY.
TDateOrder OrderOf(const std::string& f) {
  size_t d = std::string::npos, m = std::string::npos, y = std::string::npos;
  char quote = 0;
  for (size_t i = 0; i < f.size(); ++i) {
    const char c = f[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') quote = c;
    const char u = Upper(c);
    if (u == 'D' && d == std::string::npos) d = i;
    if (u == 'M' && m == std::string::npos) m = i;
    if (u == 'Y' && y == std::string::npos) y = i;
  }
  if (y < m && y < d) return doYMD;
  if (d < m) return doDMY;
  return doMDY;
}

int CurrentYear() {
  int y, m, d;
  // Reads the local clock, so two-digit years and two-part dates depend on the current local year.
  DecodeDate(Now(), y, m, d);
  return y;
}

int ExpandYear(int y, int digits, const TFormatSettings& fs) {
  // Only years written with one or two digits are expanded, so "0030" stays year 30.
  if (y > 99 || digits > 2) return y;
  const int current = CurrentYear();
  const int base = current - fs.TwoDigitYearCenturyWindow;
  y += base / 100 * 100;
  // With a window of 50 in 2024, base is 1974: 30 becomes 1930, which is below base, so it becomes
  // 2030, while 80 becomes 1980. With a window of 0, the year lands in the current century.
  if (fs.TwoDigitYearCenturyWindow > 0 && y < base) y += 100;
  return y;
}

bool ScanDate(TScanner& sc, const TFormatSettings& fs, TDateTime& out) {
  sc.SkipBlanks();
  int n[3], dg[3];
  int count = 0;
  // A date needs two or three numbers joined by DateSeparator.
  if (!sc.Number(n[0], dg[0])) return false;
  count = 1;
  for (; count < 3; ++count) {
    const size_t save = sc.Pos();
    if (!sc.Char(fs.DateSeparator)) break;
    if (!sc.Number(n[count], dg[count])) {
      // A separator not followed by digits is given back, so it can be taken as the trailing
      // separator below.
      sc.SetPos(save);
      break;
    }
  }
  if (count < 2) return false;
  // A trailing separator ("5.3." in German) is allowed.
  sc.Char(fs.DateSeparator);
  const TDateOrder order = OrderOf(fs.ShortDateFormat);
  int y, m, d;
  // Two numbers mean day and month in the current year. A YMD order is read here as month then
  // day.
  if (count == 2) {
    y = CurrentYear();
    if (order == doDMY) {
      d = n[0], m = n[1];
    } else {
      m = n[0], d = n[1];
    }
  } else {
    switch (order) {
      case doMDY:
        // Only the year goes through ExpandYear, using its own digit count.
        m = n[0], d = n[1], y = ExpandYear(n[2], dg[2], fs);
        break;
      case doDMY:
        d = n[0], m = n[1], y = ExpandYear(n[2], dg[2], fs);
        break;
      default:
        y = ExpandYear(n[0], dg[0], fs), m = n[1], d = n[2];
        break;
    }
  }
  return TryEncodeDate(y, m, d, out);
}

bool ScanTime(TScanner& sc, const TFormatSettings& fs, TDateTime& out) {
  sc.SkipBlanks();
  // AM/PM may come before the hour or after the time, but only one is read: a prefix stops the
  // suffix check.
  int ampm = sc.AmPm(fs);
  if (ampm) sc.SkipBlanks();
  int h, n = 0, s = 0, ms = 0, dg;
  // Hours, minutes and seconds take at most two digits each. A third digit is left unread and
  // makes the parse fail.
  if (!sc.Number(h, dg, 2)) return false;
  bool minutes = false;
  if (sc.Char(fs.TimeSeparator)) {
    if (!sc.Number(n, dg, 2)) return false;
    minutes = true;
    if (sc.Char(fs.TimeSeparator)) {
      if (!sc.Number(s, dg, 2)) return false;
      if (sc.Char(fs.DecimalSeparator) || sc.Char('.')) {
        // Fraction of a second: the first three digits are milliseconds.
        int v, fd;
        if (!sc.Number(v, fd, 3)) return false;
        // Scales one to three digits to milliseconds: "5" gives 500, "25" gives 250 and "125"
        // stays 125. Further digits are skipped without rounding.
        ms = fd == 1 ? v * 100 : fd == 2 ? v * 10 : v;
        int ignore;
        sc.Number(ignore, fd, std::numeric_limits<int>::max());
      }
    }
  }
  sc.SkipBlanks();
  if (!ampm) ampm = sc.AmPm(fs);
  // A bare number such as "5" is not a time, while "5 PM" is.
  if (!minutes && !ampm) return false;
  if (ampm) {
    if (h < 1 || h > 12) return false;
    // 12 AM becomes 0, 12 PM stays 12, and 1 PM becomes 13.
    if (ampm == 1 && h == 12) h = 0;
    if (ampm == 2 && h < 12) h += 12;
  }
  // Rejects 24:00 even though TryEncodeTime would accept it.
  if (h >= 24) return false;
  return TryEncodeTime(h, n, s, ms, out);
}

bool AtEndAfterBlanks(TScanner& sc) {
  sc.SkipBlanks();
  return sc.AtEnd();
}

[[noreturn]] void Fail(const char* what, const std::string& s) {
  throw EConvertError("'" + s + "' is not a valid " + what);
}

}  // namespace

bool TryStrToDate(const std::string& s, TDateTime& out, const TFormatSettings& fs) {
  TScanner sc(s);
  TDateTime d;
  // The whole input must be consumed, apart from trailing blanks.
  if (!ScanDate(sc, fs, d) || !AtEndAfterBlanks(sc)) return false;
  out = d;
  return true;
}
bool TryStrToTime(const std::string& s, TDateTime& out, const TFormatSettings& fs) {
  TScanner sc(s);
  TDateTime t;
  if (!ScanTime(sc, fs, t) || !AtEndAfterBlanks(sc)) return false;
  out = t;
  return true;
}
bool TryStrToDateTime(const std::string& s, TDateTime& out, const TFormatSettings& fs) {
  TScanner sc(s);
  TDateTime d, t = 0.0;
  // When no date is found, the whole string is tried again from its start as a time.
  if (!ScanDate(sc, fs, d)) return TryStrToTime(s, out, fs);
  // A date alone means midnight; anything after the date must be a complete time.
  if (!AtEndAfterBlanks(sc)) {
    if (!ScanTime(sc, fs, t) || !AtEndAfterBlanks(sc)) return false;
  }
  out = ComposeDateTime(d, t);
  return true;
}
bool TryStrToDate(const std::string& s, TDateTime& out) {
  return TryStrToDate(s, out, FormatSettings());
}
bool TryStrToTime(const std::string& s, TDateTime& out) {
  return TryStrToTime(s, out, FormatSettings());
}
bool TryStrToDateTime(const std::string& s, TDateTime& out) {
  return TryStrToDateTime(s, out, FormatSettings());
}

TDateTime StrToDate(const std::string& s, const TFormatSettings& fs) {
  TDateTime r;
  if (!TryStrToDate(s, r, fs)) Fail("date", s);
  return r;
}
TDateTime StrToTime(const std::string& s, const TFormatSettings& fs) {
  TDateTime r;
  if (!TryStrToTime(s, r, fs)) Fail("time", s);
  return r;
}
TDateTime StrToDateTime(const std::string& s, const TFormatSettings& fs) {
  TDateTime r;
  if (!TryStrToDateTime(s, r, fs)) Fail("date and time", s);
  return r;
}
TDateTime StrToDate(const std::string& s) { return StrToDate(s, FormatSettings()); }
TDateTime StrToTime(const std::string& s) { return StrToTime(s, FormatSettings()); }
TDateTime StrToDateTime(const std::string& s) { return StrToDateTime(s, FormatSettings()); }

// ---------------------------------------------------------------- ISO 8601

std::string DateToISO8601(TDateTime dt, bool inputIsUTC) {
  const TParts p = PartsOf(StampOf(dt));
  std::string out;
  Num(out, p.y, 4);
  out += '-';
  Num(out, p.mo, 2);
  out += '-';
  Num(out, p.d, 2);
  out += 'T';
  Num(out, p.h, 2);
  out += ':';
  Num(out, p.mi, 2);
  out += ':';
  Num(out, p.s, 2);
  out += '.';
  Num(out, p.ms, 3);
  // A local value whose zone offset is 0 is also written with Z. An offset of -330 minutes gives
  // "-05:30".
  const int offset = inputIsUTC ? 0 : LocalUtcOffsetMinutes(dt);
  if (offset == 0) {
    out += 'Z';
  } else {
    const int a = offset < 0 ? -offset : offset;
    out += offset < 0 ? '-' : '+';
    Num(out, a / 60, 2);
    out += ':';
    Num(out, a % 60, 2);
  }
  return out;
}

bool TryISO8601ToDate(const std::string& s, TDateTime& out, bool returnUTC) {
  TScanner sc(s);
  int y, m = 1, d = 1, dg;
  // The year must be exactly four digits. The date is either yyyymmdd or yyyy-mm-dd, and a dash
  // after the year requires one after the month.
  if (!sc.Number(y, dg, 4) || dg != 4) return false;
  bool extended = sc.Char('-');
  if (!sc.Number(m, dg, 2) || dg != 2) return false;
  if (extended && !sc.Char('-')) return false;
  if (!sc.Number(d, dg, 2) || dg != 2) return false;
  int h = 0, n = 0, sec = 0, ms = 0;
  int offset = 0;
  // With nothing after the date, the time is midnight and the offset is 0.
  if (!sc.AtEnd()) {
    // Date and time may be joined by T, t or a space.
    if (!sc.Char('T') && !sc.Char('t') && !sc.Char(' ')) return false;
    if (!sc.Number(h, dg, 2) || dg != 2) return false;
    const bool ext = sc.Char(':');
    if (!sc.Number(n, dg, 2) || dg != 2) return false;
    // In the colon form, seconds follow a second colon. In the compact form, they are present when
    // a digit follows the minutes.
    const bool hasSec = ext ? sc.Char(':') : (sc.Peek() >= '0' && sc.Peek() <= '9');
    if (hasSec) {
      if (!sc.Number(sec, dg, 2) || dg != 2) return false;
      // Both '.' and ',' start a fraction, which is scaled to milliseconds as in ScanTime.
      if (sc.Char('.') || sc.Char(',')) {
        int v, fd;
        if (!sc.Number(v, fd, 3)) return false;
        ms = fd == 1 ? v * 100 : fd == 2 ? v * 10 : v;
        int ignore;
        sc.Number(ignore, fd, std::numeric_limits<int>::max());
      }
    }
    // A Z and the absence of any suffix both leave the offset at 0, meaning UTC.
    if (sc.Char('Z') || sc.Char('z')) {
    } else if (sc.Peek() == '+' || sc.Peek() == '-') {
      const int sign = sc.Peek() == '-' ? -1 : 1;
      sc.Char(sc.Peek());
      int oh, om = 0;
      if (!sc.Number(oh, dg, 2) || dg != 2 || oh > 23) return false;
      const bool colon = sc.Char(':');
      // Minutes are required after the hours if a colon follows or anything remains. So +02, +0200
      // and +02:00 are accepted, but +02: is not.
      if (colon || !sc.AtEnd()) {
        if (!sc.Number(om, dg, 2) || dg != 2 || om > 59) return false;
      }
      // The offset is subtracted below, so 10:00+02:00 becomes 08:00 UTC.
      offset = sign * (oh * 60 + om);
    }
    if (!sc.AtEnd()) return false;
  }
  TDateTime date;
  if (!TryEncodeDate(y, m, d, date)) return false;
  TDateTime t;
  // TryEncodeTime accepts 24:00:00.000 as 1.0, so "2024-01-31T24:00Z" yields midnight on 1
  // February 2024.
  if (!TryEncodeTime(h, n, sec, ms, t)) return false;
  // 24:00 is the end of the day.
  int64_t msecs = DateTimeToMSecs(date) + std::llround(static_cast<double>(t) * MSecsPerDay) -
                  static_cast<int64_t>(offset) * 60000;
  // The offset can push the instant past either end of the range, so the total must stay within
  // day numbers 1 to kMaxDayNumber.
  if (msecs < MSecsPerDay || msecs >= (kMaxDayNumber + 1) * MSecsPerDay) return false;
  TDateTime utc = MSecsToDateTime(msecs);
  // A non-UTC result is converted to local time through localtime_r, in the process zone.
  out = returnUTC ? utc : UniversalTimeToLocal(utc);
  return true;
}

TDateTime ISO8601ToDate(const std::string& s, bool returnUTC) {
  TDateTime r;
  if (!TryISO8601ToDate(s, r, returnUTC))
    throw EConvertError("'" + s + "' is not a valid date format");
  return r;
}

}  // namespace rtl
