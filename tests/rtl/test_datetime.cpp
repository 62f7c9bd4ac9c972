// Date-time encoding, text forms, parsing, ISO 8601 and Unix time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

#include "rtl/datetime.h"
#include "rtl/sysutils.h"
#include "test_util.h"

using namespace rtl;
using testutil::ConvertErrorOf;

namespace {

// Formats to the millisecond so dates can be compared as text.
std::string Stamp(TDateTime dt) { return FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", dt); }

// Runs the test body with a fixed POSIX time zone and restores the old one.
class FixedZone : public ::testing::Test {
 protected:
  // Saves TZ and sets a central-European rule: UTC+1 in winter and UTC+2 in summer, from the last
  // Sunday of March to the last Sunday of October at 03:00. tzset makes the C library reread it.
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    hadTz_ = tz != nullptr;
    if (hadTz_) oldTz_ = tz;
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
  }
  // Restores TZ, or removes it if it was unset, and calls tzset again so later tests see the old
  // zone.
  void TearDown() override {
    if (hadTz_)
      setenv("TZ", oldTz_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  bool hadTz_ = false;
  std::string oldTz_;
};

}  // namespace

// A TDateTime counts days from 30 December 1899 as 0.0, with the time of day as the fraction. 1
// January 1900 is 2.0 and noon adds 0.5, so 2000-01-01 12:00 is 36526.5. Each row is encoded and
// then decoded back.
TEST(DateTimeCodec, EncodeKnownValues) {
  const struct {
    int y, m, d, h, n, s, ms;
    double value;
  } rows[] = {{1899, 12, 30, 0, 0, 0, 0, 0.0},   {1900, 1, 1, 0, 0, 0, 0, 2.0},
              {2000, 1, 1, 0, 0, 0, 0, 36526.0}, {2000, 1, 1, 12, 0, 0, 0, 36526.5},
              {1899, 12, 29, 6, 0, 0, 0, -1.25}, {1800, 1, 1, 0, 0, 0, 0, -36522.0},
              {1, 1, 1, 0, 0, 0, 0, -693593.0},  {9999, 12, 31, 0, 0, 0, 0, 2958465.0},
              {1899, 12, 30, 18, 0, 0, 0, 0.75}};
  for (const auto& r : rows) {
    EXPECT_DOUBLE_EQ(EncodeDateTime(r.y, r.m, r.d, r.h, r.n, r.s, r.ms), r.value)
        << r.y << "-" << r.m;
    int y, m, d, h, n, s, ms;
    DecodeDateTime(r.value, y, m, d, h, n, s, ms);
    EXPECT_EQ((std::vector<int>{y, m, d, h, n, s, ms}),
              (std::vector<int>{r.y, r.m, r.d, r.h, r.n, r.s, r.ms}))
        << r.value;
  }
}

TEST(DateTimeCodec, NegativeValuesKeepTheTimeOfDay) {
  // Before 30 December 1899 the day counts backwards, the fraction still adds time.
  EXPECT_EQ(Stamp(-1.25), "1899-12-29 06:00:00.000");
  EXPECT_EQ(Stamp(-0.5), "1899-12-30 12:00:00.000");
  EXPECT_EQ(Stamp(-2.75), "1899-12-28 18:00:00.000");
  // One millisecond before day 0 rolls back to 23:59:59.999 on the 29th, so the step follows the
  // time line rather than the raw double.
  EXPECT_EQ(Stamp(IncMilliSecond(EncodeDate(1899, 12, 30), -1)), "1899-12-29 23:59:59.999");
  // 06:00 on the 29th plus 20 hours is 02:00 on the 30th.
  EXPECT_EQ(Stamp(IncHour(-1.25, 20)), "1899-12-30 02:00:00.000");
  // DateOf keeps day -1 and TimeOf gives 0.25; ComposeDateTime joins them back into -1.25.
  EXPECT_DOUBLE_EQ(DateOf(-1.25), -1.0);
  EXPECT_DOUBLE_EQ(TimeOf(-1.25), 0.25);
  EXPECT_DOUBLE_EQ(ComposeDateTime(-1.0, 0.25), -1.25);
}

TEST(DateTimeCodec, MillisecondsRoundTrip) {
  for (int y : {1, 1600, 1899, 1900, 1970, 2024, 9999})
    for (int ms : {0, 1, 499, 500, 999})
      for (int h : {0, 11, 23}) {
        // Covers millisecond edges across the year range and at several hours, so decoding must
        // not lose a millisecond to rounding.
        const TDateTime dt = EncodeDateTime(y, 7, 15, h, 59, 59, ms);
        int yy, mm, dd, hh, nn, ss, zz;
        DecodeDateTime(dt, yy, mm, dd, hh, nn, ss, zz);
        ASSERT_EQ(yy, y);
        ASSERT_EQ(mm, 7);
        ASSERT_EQ(dd, 15);
        ASSERT_EQ(hh, h);
        ASSERT_EQ(nn, 59);
        ASSERT_EQ(ss, 59);
        ASSERT_EQ(zz, ms);
        ASSERT_EQ(MilliSecondOf(dt), ms);
      }
  // The last millisecond of a day does not roll into hour 24.
  EXPECT_EQ(Stamp(EncodeDateTime(2024, 2, 29, 23, 59, 59, 999)), "2024-02-29 23:59:59.999");
}

TEST(DateTimeCodec, InvalidDatesRaise) {
  // Rows cover both leap exceptions: 1900 is no leap year and 2000 is. They also cover the year
  // range 1 to 9999, month 13 and 0, day 0 and 31 April.
  const int dates[][3] = {{2023, 2, 29}, {1900, 2, 29}, {0, 1, 1},    {10000, 1, 1},
                          {2023, 13, 1}, {2023, 0, 1},  {2023, 1, 0}, {2023, 4, 31}};
  for (const auto& d : dates) {
    EXPECT_EQ(ConvertErrorOf([&] { EncodeDate(d[0], d[1], d[2]); }),
              "Invalid argument to date encode");
    TDateTime out;
    EXPECT_FALSE(TryEncodeDate(d[0], d[1], d[2], out));
  }
  EXPECT_NO_THROW(EncodeDate(2000, 2, 29));
  EXPECT_NO_THROW(EncodeDate(2024, 2, 29));
  const int times[][4] = {{25, 0, 0, 0},   {23, 60, 0, 0}, {0, 0, 60, 0},
                          {0, 0, 0, 1000}, {-1, 0, 0, 0},  {24, 0, 0, 1}};
  for (const auto& t : times)
    EXPECT_EQ(ConvertErrorOf([&] { EncodeTime(t[0], t[1], t[2], t[3]); }),
              "Invalid argument to time encode");
  // EncodeTime accepts 24:00:00.000 as exactly one day, 1.0, but EncodeDateTime rejects hour 24.
  EXPECT_DOUBLE_EQ(EncodeTime(24, 0, 0, 0), 1.0);
  EXPECT_EQ(ConvertErrorOf([] { EncodeDateTime(2024, 1, 1, 24, 0, 0, 0); }),
            "Invalid argument to time encode");
  EXPECT_EQ(ConvertErrorOf([] { EncodeDateTime(2024, 2, 30, 0, 0, 0, 0); }),
            "Invalid argument to date encode");
}

TEST(DateTimeCodec, CalendarHelpers) {
  // DayOfWeek counts Sunday as 1, so Tuesday is 3 and Saturday is 7.
  EXPECT_EQ(DayOfWeek(EncodeDate(2024, 3, 5)), 3);    // Tuesday
  EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 30)), 7);  // Saturday
  EXPECT_EQ(DayOfWeek(EncodeDate(1, 1, 1)), 2);       // Monday
  EXPECT_EQ(DaysInAMonth(2024, 2), 29);
  EXPECT_EQ(DaysInAMonth(2100, 2), 28);
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(1900));
  // IncMonth clamps to the last day of the target month: 31 January plus one month is 29 February
  // 2024, and 31 March minus 13 months is 28 February 2023, keeping the time.
  EXPECT_EQ(Stamp(IncMonth(EncodeDate(2024, 1, 31), 1)), "2024-02-29 00:00:00.000");
  EXPECT_EQ(Stamp(IncMonth(EncodeDateTime(2024, 3, 31, 10, 0, 0, 0), -13)),
            "2023-02-28 10:00:00.000");
  EXPECT_EQ(Stamp(IncYear(EncodeDate(2024, 2, 29), 1)), "2025-02-28 00:00:00.000");
  // One day plus 1 s 5 ms is 86400000 + 1000 + 5 = 86401005.
  EXPECT_EQ(MilliSecondsBetween(EncodeDate(2024, 1, 1), EncodeDateTime(2024, 1, 2, 0, 0, 1, 5)),
            86401005);
  EXPECT_EQ(YearOf(EncodeDate(1712, 6, 9)), 1712);
}

TEST(DateTimeText, FormatPatterns) {
  const TDateTime dt = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);
  const struct {
    const char* pattern;
    const char* text;
  } rows[] = {{"yyyy-mm-dd hh:nn:ss.zzz", "2024-03-05 14:07:09.045"},
              {"d/m/yy", "5/3/24"},
              {"dd.mm.yyyy", "05.03.2024"},
              {"ddd dddd", "Tue Tuesday"},
              {"mmm mmmm", "Mar March"},
              {"MMMM D, YYYY", "March 5, 2024"},
              {"h:m", "14:7"},
              {"hh:mm", "14:07"},
              {"h mm", "14 07"},
              {"hh:mm:ss am/pm", "02:07:09 pm"},
              {"h AM/PM", "2 PM"},
              {"h a/p", "2 p"},
              {"h A/P", "2 P"},
              {"h ampm", "2 PM"},
              {"s ss", "9 09"},
              {"z zzz", "45 045"},
              {"c", "3/5/2024 2:07:09 PM"},
              {"ddddd", "3/5/2024"},
              {"dddddd", "Tuesday, March 5, 2024"},
              {"t", "2:07 PM"},
              {"tt", "2:07:09 PM"},
              {"'yyyy' \"mm\"", "yyyy mm"},
              {"[yyyy]", "[2024]"},
              {"yyyy/mm/dd", "2024/03/05"},
              {"", "3/5/2024 2:07:09 PM"}};
  for (const auto& r : rows) EXPECT_EQ(FormatDateTime(r.pattern, dt), r.text) << r.pattern;
  // Hour 0 shows as 12 am and hour 12 as 12 pm.
  EXPECT_EQ(FormatDateTime("h:nn am/pm", EncodeDateTime(2024, 3, 5, 0, 30, 0, 0)), "12:30 am");
  EXPECT_EQ(FormatDateTime("h:nn am/pm", EncodeDateTime(2024, 3, 5, 12, 0, 0, 0)), "12:00 pm");
  // With no time fraction, "c" leaves out the time.
  EXPECT_EQ(FormatDateTime("c", EncodeDate(2024, 3, 5)), "3/5/2024");
}

TEST(DateTimeText, SettingsDecideSeparatorsAndNames) {
  const TDateTime dt = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);
  const TFormatSettings de = TFormatSettings::Create("de-DE");
  // The "/" and ":" in a pattern become the settings' DateSeparator and TimeSeparator, so de-DE
  // writes dots in the date and German names.
  EXPECT_EQ(FormatDateTime("yyyy/mm/dd hh:nn", dt, de), "2024.03.05 14:07");
  EXPECT_EQ(FormatDateTime("dddd, d. mmmm", dt, de), "Dienstag, 5. M\u00E4rz");
  EXPECT_EQ(DateTimeToStr(dt, de), "05.03.2024 14:07:09");
  TFormatSettings fs;
  fs.TimeSeparator = '.';
  fs.DateSeparator = '-';
  EXPECT_EQ(FormatDateTime("hh:nn d/m", dt, fs), "14.07 5-3");
}

TEST(DateTimeText, DefaultForms) {
  const TDateTime dt = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);
  // Default settings give m/d/yyyy dates and h:nn:ss AM/PM times, and DateTimeToStr leaves out the
  // time at midnight.
  EXPECT_EQ(DateTimeToStr(dt), "3/5/2024 2:07:09 PM");
  EXPECT_EQ(DateToStr(dt), "3/5/2024");
  EXPECT_EQ(TimeToStr(dt), "2:07:09 PM");
  EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 12, 25)), "12/25/2024");
  EXPECT_EQ(TimeToStr(0.0), "12:00:00 AM");
  // The en-US short date, long time and milliseconds of the variant log text.
  const TFormatSettings us = TFormatSettings::Create("en-us");
  EXPECT_EQ(FormatDateTime(us.ShortDateFormat + " " + us.LongTimeFormat + ".zzz", dt),
            "3/5/2024 2:07:09 PM.045");
}

TEST(DateTimeText, Now) {
  const TDateTime a = Now();
  EXPECT_GT(a, EncodeDate(2020, 1, 1));
  // Now and NowUTC may differ by a zone offset but by less than one day, and Date has no fraction.
  EXPECT_LT(std::abs(static_cast<double>(a) - static_cast<double>(NowUTC())), 1.0);
  EXPECT_DOUBLE_EQ(Date(), std::trunc(static_cast<double>(Date())));
}

// Now() converts to local time once per second and thread: the values in
// between carry the milliseconds on exactly as a fresh conversion would, and a
// zone changed by tzset is followed at once, not at the next second.
TEST(DateTimeText, NowMatchesAFreshLocalConversion) {
  auto fresh = [](const timespec& ts) {
    struct tm tm {};
    localtime_r(&ts.tv_sec, &tm);
    // tm_sec is capped at 59 because a leap second can read 60, which EncodeDateTime rejects. The
    // milliseconds come from tv_nsec.
    return EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                          std::min(tm.tm_sec, 59), static_cast<int>(ts.tv_nsec / 1000000));
  };
  // Now must fall between the conversions of the clock readings taken just before and after it.
  // The 2000 runs make the loop cross second boundaries.
  for (int i = 0; i < 2000; ++i) {
    timespec before{}, after{};
    clock_gettime(CLOCK_REALTIME, &before);
    const TDateTime now = Now();
    clock_gettime(CLOCK_REALTIME, &after);
    ASSERT_GE(static_cast<double>(now), static_cast<double>(fresh(before))) << i;
    ASSERT_LE(static_cast<double>(now), static_cast<double>(fresh(after))) << i;
  }
  const char* tz = std::getenv("TZ");
  const std::string old = tz ? tz : "";
  const double hour = 1.0 / 24;
  // In each POSIX zone, zone[3] is the offset's sign: "AAA-5:30" is 5.5 hours east, so local minus
  // UTC is +5.5 hours, and "BBB+3" is 3 hours west. A tenth of an hour is allowed.
  for (const char* zone : {"AAA-5:30", "BBB+3", "UTC0"}) {
    setenv("TZ", zone, 1);
    tzset();
    const double offset = static_cast<double>(Now()) - static_cast<double>(NowUTC());
    const double want = zone[3] == '-' ? 5.5 * hour : zone[3] == '+' ? -3 * hour : 0;
    EXPECT_NEAR(offset, want, 0.1 * hour) << zone;
  }
  if (tz)
    setenv("TZ", old.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST(DateTimeParse, Dates) {
  TFormatSettings us = TFormatSettings::Create("en-US");
  // With the window 0 set here, the two-digit "24" reads as 2024.
  us.TwoDigitYearCenturyWindow = 0;
  EXPECT_DOUBLE_EQ(StrToDate("3/5/2024", us), EncodeDate(2024, 3, 5));
  EXPECT_DOUBLE_EQ(StrToDate(" 12/31/1999 ", us), EncodeDate(1999, 12, 31));
  EXPECT_DOUBLE_EQ(StrToDate("3/5/24", us), EncodeDate(2024, 3, 5));
  // en-GB reads day first, so "05/03/2024" is 5 March.
  EXPECT_DOUBLE_EQ(StrToDate("05/03/2024", TFormatSettings::Create("en-GB")),
                   EncodeDate(2024, 3, 5));
  EXPECT_DOUBLE_EQ(StrToDate("5.3.2024", TFormatSettings::Create("de-DE")), EncodeDate(2024, 3, 5));
  TFormatSettings iso = us;
  // Parsing an ISO-style date needs both the format and the matching separator.
  iso.ShortDateFormat = "yyyy-mm-dd";
  iso.DateSeparator = '-';
  EXPECT_DOUBLE_EQ(StrToDate("2024-03-05", iso), EncodeDate(2024, 3, 5));
  // The rejects are no 30 February, trailing text, month 13, an empty field, a single number and
  // words. Each gives the quoted-text error, and TryStrToDate returns false instead.
  for (const char* bad : {"2/30/2024", "abc", "", "3/5/2024x", "13/1/2024", "3//2024", "3"}) {
    EXPECT_EQ(ConvertErrorOf([&] { StrToDate(bad, us); }),
              "'" + std::string(bad) + "' is not a valid date");
    TDateTime out;
    EXPECT_FALSE(TryStrToDate(bad, out, us));
  }
}

TEST(DateTimeParse, TwoDigitYearWindow) {
  TFormatSettings us;
  int y, m, d;
  DecodeDate(Now(), y, m, d);
  // With window 50, a two-digit year lands within 50 years of the current year, and "00" lands on
  // a century.
  us.TwoDigitYearCenturyWindow = 50;
  int yy, mm, dd;
  DecodeDate(StrToDate("1/1/00", us), yy, mm, dd);
  EXPECT_GT(yy, y - 50 - 1);
  EXPECT_LE(yy, y + 50);
  EXPECT_EQ(yy % 100, 0);
  // Four digits are taken as written.
  DecodeDate(StrToDate("1/1/0050", us), yy, mm, dd);
  EXPECT_EQ(yy, 50);
}

TEST(DateTimeParse, Times) {
  const struct {
    const char* text;
    int h, n, s, ms;
  } rows[] = {{"2:07:09 PM", 14, 7, 9, 0},
              {"14:07", 14, 7, 0, 0},
              {"12:00 AM", 0, 0, 0, 0},
              {"12:30 pm", 12, 30, 0, 0},
              {"23:59:59.999", 23, 59, 59, 999},
              {"1:02:03.5", 1, 2, 3, 500},
              {"7 AM", 7, 0, 0, 0},
              {"PM 3:15", 15, 15, 0, 0}};
  for (const auto& r : rows)
    EXPECT_DOUBLE_EQ(StrToTime(r.text), EncodeTime(r.h, r.n, r.s, r.ms)) << r.text;
  // A bare "7" is rejected while "7 AM" is accepted. Hour 13 with PM, hour 24, minute 60 and an
  // unknown suffix fail too.
  for (const char* bad : {"13:00 PM", "24:00", "12:60", "x", "", "7", "10:00 XM"})
    EXPECT_EQ(ConvertErrorOf([&] { StrToTime(bad); }),
              "'" + std::string(bad) + "' is not a valid time");
}

TEST(DateTimeParse, DateAndTime) {
  EXPECT_DOUBLE_EQ(StrToDateTime("3/5/2024 2:07:09 PM"), EncodeDateTime(2024, 3, 5, 14, 7, 9, 0));
  EXPECT_DOUBLE_EQ(StrToDateTime("3/5/2024"), EncodeDate(2024, 3, 5));
  // Text with only a time gives day 0 plus that time.
  EXPECT_DOUBLE_EQ(StrToDateTime("10:30"), EncodeTime(10, 30, 0, 0));
  // A date before 30 December 1899 gives a negative value, here -1.25.
  EXPECT_DOUBLE_EQ(StrToDateTime("12/29/1899 6:00 AM"), -1.25);
  EXPECT_EQ(ConvertErrorOf([] { StrToDateTime("3/5/2024 25:00"); }),
            "'3/5/2024 25:00' is not a valid date and time");
  // What DateTimeToStr writes reads back.
  const TDateTime dt = EncodeDateTime(2031, 11, 2, 23, 1, 2, 0);
  EXPECT_DOUBLE_EQ(StrToDateTime(DateTimeToStr(dt)), dt);
  const TFormatSettings de = TFormatSettings::Create("de-DE");
  EXPECT_DOUBLE_EQ(StrToDateTime(DateTimeToStr(dt, de), de), dt);
}

TEST(Iso8601, Write) {
  // UTC output ends in Z, the year is padded to four digits, and negative values work.
  EXPECT_EQ(DateToISO8601(EncodeDateTime(2015, 8, 4, 13, 45, 10, 123)), "2015-08-04T13:45:10.123Z");
  EXPECT_EQ(DateToISO8601(EncodeDate(1, 1, 1)), "0001-01-01T00:00:00.000Z");
  EXPECT_EQ(DateToISO8601(-1.25), "1899-12-29T06:00:00.000Z");
}

TEST(Iso8601, Read) {
  const struct {
    const char* text;
    const char* utc;
  } rows[] = {{"2015-08-04T13:45:10.123Z", "2015-08-04 13:45:10.123"},
              {"2015-08-04T13:45:10Z", "2015-08-04 13:45:10.000"},
              {"2015-08-04T13:45:10+02:00", "2015-08-04 11:45:10.000"},
              {"2015-08-04T13:45:10.5-01:30", "2015-08-04 15:15:10.500"},
              {"2015-08-04T01:00:00+0300", "2015-08-03 22:00:00.000"},
              {"2015-08-04T23:00+02", "2015-08-04 21:00:00.000"},
              {"20150804T134510", "2015-08-04 13:45:10.000"},
              {"20150804T1345", "2015-08-04 13:45:00.000"},
              {"2015-08-04", "2015-08-04 00:00:00.000"},
              {"2015-08-04 13:45", "2015-08-04 13:45:00.000"},
              {"2015-08-04T13:45:10.123456Z", "2015-08-04 13:45:10.123"},
              {"2015-08-04T13:45:10.1239999999999999999999999999999999999999999999999Z",
               "2015-08-04 13:45:10.123"},
              {"2015-12-31T24:00:00Z", "2016-01-01 00:00:00.000"},
              {"1899-12-29T06:00:00Z", "1899-12-29 06:00:00.000"}};
  for (const auto& r : rows) EXPECT_EQ(Stamp(ISO8601ToDate(r.text)), r.utc) << r.text;
  // The rejects are an hour without minutes, seven time digits, a one-digit offset, trailing text,
  // a two-digit year, minute 60 and a bare point before Z. 0001-01-01T00:00+01:00 is rejected
  // because in UTC it falls before year 1.
  for (const char* bad :
       {"", "abc", "2015-13-01", "2015-02-30T00:00:00Z", "2015-08-04T25:00", "2015-08-04T12",
        "20150804T1345101", "2015-08-04T13:45:10+2", "2015-08-04T13:45:10Z junk", "15-08-04",
        "2015-08-04T13:60", "0001-01-01T00:00:00+01:00", "2015-08-04T13:45:10.Z"}) {
    TDateTime out;
    EXPECT_FALSE(TryISO8601ToDate(bad, out)) << bad;
    EXPECT_EQ(ConvertErrorOf([&] { ISO8601ToDate(bad); }),
              "'" + std::string(bad) + "' is not a valid date format");
  }
}

TEST(Iso8601, RoundTrip) {
  for (double v : {0.0, -1.25, 36526.5, 45000.123456, 2958465.5, -693593.0}) {
    // Values are first cut to whole milliseconds, because ISO text carries no more than that.
    const TDateTime dt = MSecsToDateTime(DateTimeToMSecs(v));
    EXPECT_DOUBLE_EQ(ISO8601ToDate(DateToISO8601(dt)), dt) << v;
  }
}

TEST_F(FixedZone, LocalTimeAndOffsets) {
  const TDateTime summer = EncodeDateTime(2024, 7, 1, 12, 0, 0, 0);
  const TDateTime winter = EncodeDateTime(2024, 1, 15, 12, 0, 0, 250);
  // Passing false uses local time: July is written with +02:00 and January with +01:00, and 10:00Z
  // reads as 12:00 local.
  EXPECT_EQ(DateToISO8601(summer, false), "2024-07-01T12:00:00.000+02:00");
  EXPECT_EQ(DateToISO8601(winter, false), "2024-01-15T12:00:00.250+01:00");
  EXPECT_EQ(Stamp(ISO8601ToDate("2024-07-01T10:00:00Z", false)), "2024-07-01 12:00:00.000");
  EXPECT_EQ(Stamp(ISO8601ToDate("2024-07-01T12:00:00+02:00", false)), "2024-07-01 12:00:00.000");
  EXPECT_EQ(Stamp(LocalTimeToUniversal(winter)), "2024-01-15 11:00:00.250");
  EXPECT_EQ(Stamp(UniversalTimeToLocal(EncodeDateTime(2024, 1, 15, 11, 0, 0, 250))),
            "2024-01-15 12:00:00.250");
  // With false, DateTimeToUnix takes the value as local time, so 01:00 local on 1 January 1970 is
  // Unix 0.
  EXPECT_EQ(DateTimeToUnix(EncodeDateTime(1970, 1, 1, 1, 0, 0, 0), false), 0);
  EXPECT_EQ(Stamp(UnixToDateTime(0, false)), "1970-01-01 01:00:00.000");
}

TEST(UnixTime, BothWays) {
  EXPECT_EQ(DateTimeToUnix(EncodeDate(1970, 1, 1)), 0);
  // UTC is the default: 946684800 is 10957 days times 86400.
  EXPECT_EQ(DateTimeToUnix(EncodeDate(2000, 1, 1)), 946684800);
  EXPECT_EQ(DateTimeToUnix(EncodeDateTime(1800, 1, 1, 12, 0, 0, 0)), -5364619200LL);
  EXPECT_EQ(Stamp(UnixToDateTime(-86400)), "1969-12-31 00:00:00.000");
  EXPECT_EQ(Stamp(UnixToDateTime(-5364619200LL)), "1800-01-01 12:00:00.000");
  EXPECT_EQ(Stamp(UnixToDateTime(1700000000)), "2023-11-14 22:13:20.000");
  EXPECT_DOUBLE_EQ(UnixToDateTime(0), UnixDateDelta);
  // The last second of year 9999 converts, one second more throws EConvertError, and INT64_MAX and
  // NaN throw as well.
  EXPECT_EQ(Stamp(UnixToDateTime(253402300799LL)), "9999-12-31 23:59:59.000");
  EXPECT_EQ(Stamp(UnixToDateTime(-62135596800LL)), "0001-01-01 00:00:00.000");
  EXPECT_THROW(UnixToDateTime(253402300800LL), EConvertError);
  EXPECT_THROW(UnixToDateTime(INT64_MAX), EConvertError);
  EXPECT_THROW(DateTimeToUnix(std::nan("")), EConvertError);
}
