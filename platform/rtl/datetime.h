// Date and time: TDateTime counts days since 30 December 1899 with the time of
// day as the fraction. Before that day the integer part counts backwards while
// the fraction still adds a time of day: -1.25 is 29 December 1899, 06:00.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "rtl/formatsettings.h"
#include "rtl/types.h"

namespace rtl {

inline constexpr int HoursPerDay = 24;
inline constexpr int MinsPerDay = 24 * 60;
inline constexpr int SecsPerDay = 24 * 60 * 60;
inline constexpr int64_t MSecsPerDay = 24LL * 60 * 60 * 1000;
// Days between 1 January 0001 and 30 December 1899.
inline constexpr int DateDelta = 693594;
// TDateTime of 1 January 1970.
inline constexpr double UnixDateDelta = 25569.0;
// Smallest and largest TDateTime: 1 January 0001 and 31 December 9999 23:59:59.999.
inline constexpr double MinDateTime = -693593.0;
inline constexpr double MaxDateTime = 2958465.99999999;

// Current local date and time, today at midnight, the time of day.
TDateTime Now();
TDateTime Date();
TDateTime Time();
// Current time in UTC.
TDateTime NowUTC();

bool IsLeapYear(int year);
int DaysInAMonth(int year, int month);
bool IsValidDate(int year, int month, int day);
bool IsValidTime(int hour, int minute, int second, int msec);

// Encoding raises EConvertError "Invalid argument to date encode" /
// "Invalid argument to time encode"; the Try forms return false instead.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec);
bool TryEncodeDate(int year, int month, int day, TDateTime& out);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out);
bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec,
                       TDateTime& out);
// Decoding rounds to the millisecond. Values outside the supported range
// decode as 0 and return false (Try forms) or raise EConvertError.
void DecodeDate(TDateTime dt, int& year, int& month, int& day);
void DecodeTime(TDateTime dt, int& hour, int& minute, int& second, int& msec);
void DecodeDateTime(TDateTime dt, int& year, int& month, int& day, int& hour, int& minute,
                    int& second, int& msec);
bool TryDecodeDateTime(TDateTime dt, int& year, int& month, int& day, int& hour, int& minute,
                       int& second, int& msec);
// 1 = Sunday .. 7 = Saturday.
int DayOfWeek(TDateTime dt);
// The date part (toward zero) and the time-of-day part (always >= 0).
TDateTime DateOf(TDateTime dt);
TDateTime TimeOf(TDateTime dt);
// Combines a date and a time of day following the sign rule above.
TDateTime ComposeDateTime(TDateTime date, TDateTime time);

int YearOf(TDateTime dt);
int MonthOf(TDateTime dt);
int DayOf(TDateTime dt);
int HourOf(TDateTime dt);
int MinuteOf(TDateTime dt);
int SecondOf(TDateTime dt);
int MilliSecondOf(TDateTime dt);

TDateTime IncDay(TDateTime dt, int64_t days = 1);
TDateTime IncHour(TDateTime dt, int64_t hours = 1);
TDateTime IncMinute(TDateTime dt, int64_t minutes = 1);
TDateTime IncSecond(TDateTime dt, int64_t seconds = 1);
TDateTime IncMilliSecond(TDateTime dt, int64_t msecs = 1);
// Months and years keep the day, clamped to the end of the target month.
TDateTime IncMonth(TDateTime dt, int months = 1);
TDateTime IncYear(TDateTime dt, int years = 1);
// Whole milliseconds from a to b (sign kept).
int64_t MilliSecondsBetween(TDateTime a, TDateTime b);
int64_t SecondsBetween(TDateTime a, TDateTime b);

// Milliseconds since 1 January 0001 (a linear count, unlike TDateTime before 1899).
int64_t DateTimeToMSecs(TDateTime dt);
TDateTime MSecsToDateTime(int64_t msecs);

// Seconds since 1970-01-01 00:00. With inputIsUTC false the value is local
// time and is converted to UTC first (and back for UnixToDateTime).
int64_t DateTimeToUnix(TDateTime dt, bool inputIsUTC = true);
TDateTime UnixToDateTime(int64_t unixTime, bool returnUTC = true);
TDateTime LocalTimeToUniversal(TDateTime dt);
TDateTime UniversalTimeToLocal(TDateTime dt);
// Offset of local time from UTC in minutes at the given local time.
int LocalUtcOffsetMinutes(TDateTime localTime);

// Pattern letters (case does not matter): c, d, dd, ddd, dddd, ddddd, dddddd,
// m, mm, mmm, mmmm (minutes right after an hour), yy, yyyy, h, hh, n, nn, s,
// ss, z, zzz, t, tt, am/pm, a/p, ampm, "/" and ":" for the separators, and
// text in single or double quotes. Anything else is copied.
std::string FormatDateTime(std::string_view format, TDateTime dt);
std::string FormatDateTime(std::string_view format, TDateTime dt, const TFormatSettings& fs);
// Short date, then the long time unless the time is midnight.
std::string DateTimeToStr(TDateTime dt);
std::string DateTimeToStr(TDateTime dt, const TFormatSettings& fs);
std::string DateToStr(TDateTime dt);
std::string DateToStr(TDateTime dt, const TFormatSettings& fs);
std::string TimeToStr(TDateTime dt);
std::string TimeToStr(TDateTime dt, const TFormatSettings& fs);

// Read dates in the order of ShortDateFormat with DateSeparator (missing year:
// this year), times as h[:n[:s[.z]]] with an optional AM/PM marker. They raise
// EConvertError "'%s' is not a valid date" / "... time" / "... date and time".
TDateTime StrToDate(const std::string& s);
TDateTime StrToDate(const std::string& s, const TFormatSettings& fs);
TDateTime StrToTime(const std::string& s);
TDateTime StrToTime(const std::string& s, const TFormatSettings& fs);
TDateTime StrToDateTime(const std::string& s);
TDateTime StrToDateTime(const std::string& s, const TFormatSettings& fs);
bool TryStrToDate(const std::string& s, TDateTime& out);
bool TryStrToDate(const std::string& s, TDateTime& out, const TFormatSettings& fs);
bool TryStrToTime(const std::string& s, TDateTime& out);
bool TryStrToTime(const std::string& s, TDateTime& out, const TFormatSettings& fs);
bool TryStrToDateTime(const std::string& s, TDateTime& out);
bool TryStrToDateTime(const std::string& s, TDateTime& out, const TFormatSettings& fs);

// "2015-08-04T13:45:10.123Z" when inputIsUTC, otherwise the local time with its
// offset, "2015-08-04T15:45:10.123+02:00".
std::string DateToISO8601(TDateTime dt, bool inputIsUTC = true);
// Reads "YYYY-MM-DD", "YYYYMMDD", with an optional "T" or blank and
// hh[:mm[:ss[.fff]]] (or the compact forms) and "Z" / "+hh[:mm]" / "-hh[:mm]".
// Text without an offset is UTC. The result is UTC, or local time when
// returnUTC is false. Raises EConvertError "'%s' is not a valid date format".
TDateTime ISO8601ToDate(const std::string& s, bool returnUTC = true);
bool TryISO8601ToDate(const std::string& s, TDateTime& out, bool returnUTC = true);

}  // namespace rtl
