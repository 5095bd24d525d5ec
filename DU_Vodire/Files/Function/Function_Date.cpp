// Date and time built-ins over the platform's time conversions.
#include "DU_Vodire/Files/Function/Function_Date.h"

#include <cmath>
#include <cstdlib>

#include "DU_Vodire/Files/Code/Code_Error.h"
#include "DU_Vodire/Files/Function/Function_CoreLib_Util.h"
#include "DU_Vodire/Win32/Clock.h"

namespace {

using corelib::SetBool;
using corelib::SetReal;

constexpr double kUnixEpochDay = 25569.0;
constexpr double kSecondsPerDay = 86400.0;
// The last second that converts on every platform the runner supports:
// 31 December 3000, 23:59:59 UTC. Earlier than 1970 is refused too, so that
// every platform answers the same calendar questions.
constexpr int64_t kLastConvertibleSecond = 32535215999LL;


bool BreakDown(int64_t t, std::tm* out) {
  if (t < 0 || t > kLastConvertibleSecond) return false;
  const std::time_t tt = static_cast<std::time_t>(t);
  return (Clock_DateIsUtc() ? gmtime_r(&tt, out) : localtime_r(&tt, out)) != nullptr;
}

// The mode's mktime: normalises the fields and gives the seconds since 1970,
// or -1 when the time cannot be represented.
int64_t Build(std::tm* tm) {
  tm->tm_isdst = -1;
  const std::time_t t = Clock_DateIsUtc() ? timegm(tm) : mktime(tm);
  if (t < 0 || t > kLastConvertibleSecond) return -1;
  return static_cast<int64_t>(t);
}

double ToDate(int64_t t) { return (static_cast<double>(t) + 0.5) / kSecondsPerDay + kUnixEpochDay; }

bool ReadDate(RValue* args, int index, std::tm* out) {
  const double date = ZRGetReal(args, index);
  const double seconds = std::trunc((date - kUnixEpochDay) * kSecondsPerDay);
  if (!(seconds >= 0.0) || seconds > static_cast<double>(kLastConvertibleSecond)) return false;
  return BreakDown(static_cast<int64_t>(seconds), out);
}

bool IsLeap(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int32_t DaysInMonth(int64_t year, int32_t month0) {
  static const int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month0 < 0 || month0 > 11) return 0;
  return month0 == 1 && IsLeap(year) ? 29 : kDays[month0];
}

int Sign(double d) { return d == 0.0 ? 0 : (d < 0.0 ? -1 : 1); }

// ---------------------------------------------------------------- built-ins

void F_DateCurrentDatetime(RValue& result, CInstance*, CInstance*, int, RValue*) {
  SetReal(result, ToDate(static_cast<int64_t>(std::time(nullptr))));
}

void F_DateCreateDatetime(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  std::tm tm{};
  const int32_t year = ZRGetInt32(args, 0) - 1900;
  tm.tm_year = year < 0 ? 0 : year;
  tm.tm_mon = ZRGetInt32(args, 1) - 1;
  tm.tm_mday = ZRGetInt32(args, 2);
  tm.tm_hour = ZRGetInt32(args, 3);
  tm.tm_min = ZRGetInt32(args, 4);
  tm.tm_sec = ZRGetInt32(args, 5);
  const int64_t t = Build(&tm);
  if (t == -1) {
    ZRError("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
    return;
  }
  SetReal(result, ToDate(t));
}

void F_DateValidDatetime(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const int32_t year = ZRGetInt32(args, 0);
  const int32_t month = ZRGetInt32(args, 1);
  const int32_t day = ZRGetInt32(args, 2);
  const int32_t hour = ZRGetInt32(args, 3);
  const int32_t minute = ZRGetInt32(args, 4);
  const int32_t second = ZRGetInt32(args, 5);
  const bool valid = year >= 1970 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month - 1) &&
                     hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
  SetBool(result, valid);
}

enum Field { kSecond, kMinute, kHour, kDay, kWeek, kMonth, kYear };

template <Field F>
void F_DateInc(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  std::tm tm{};
  if (!ReadDate(args, 0, &tm)) {
    SetReal(result, -1.0);
    return;
  }
  const int32_t amount = ZRGetInt32(args, 1);
  int* field = nullptr;
  int32_t scale = 1;
  switch (F) {
    case kSecond: field = &tm.tm_sec; break;
    case kMinute: field = &tm.tm_min; break;
    case kHour: field = &tm.tm_hour; break;
    case kDay: field = &tm.tm_mday; break;
    case kWeek: field = &tm.tm_mday; scale = 7; break;
    case kMonth: field = &tm.tm_mon; break;
    case kYear: field = &tm.tm_year; break;
  }
  const int64_t moved = static_cast<int64_t>(*field) + static_cast<int64_t>(amount) * scale;
  if (moved < INT32_MIN || moved > INT32_MAX) {
    SetReal(result, -1.0);
    return;
  }
  *field = static_cast<int>(moved);
  const int64_t t = Build(&tm);
  SetReal(result, t == -1 ? -1.0 : ToDate(t));
}

// Field getters: the broken-down field, or -1 for a date that cannot be broken down.
template <int (*Get)(const std::tm&), int kFailure>
void F_DateGet(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  std::tm tm{};
  SetReal(result, ReadDate(args, 0, &tm) ? Get(tm) : kFailure);
}

int Year(const std::tm& tm) { return tm.tm_year + 1900; }
int Month(const std::tm& tm) { return tm.tm_mon + 1; }
int MonthDay(const std::tm& tm) { return tm.tm_mday; }
int Hour(const std::tm& tm) { return tm.tm_hour; }
int Minute(const std::tm& tm) { return tm.tm_min; }
int Second(const std::tm& tm) { return tm.tm_sec; }
int Weekday(const std::tm& tm) { return tm.tm_wday; }

int64_t SecondsOfYear(const std::tm& tm, int32_t dayShift) {
  return Date_SecondsOfYear(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday + dayShift, tm.tm_hour, tm.tm_min, tm.tm_sec);
}
int DayOfYear(const std::tm& tm) { return static_cast<int>(SecondsOfYear(tm, 1) / 86400); }
int Week(const std::tm& tm) { return DayOfYear(tm) / 7; }
int HourOfYear(const std::tm& tm) { return static_cast<int>(SecondsOfYear(tm, 0) / 3600); }
int MinuteOfYear(const std::tm& tm) { return static_cast<int>(SecondsOfYear(tm, 0) / 60); }
int SecondOfYear(const std::tm& tm) { return static_cast<int>(SecondsOfYear(tm, 0)); }

// Spans: the distance in days times the unit's factor (years of 365.25 days,
// months of a twelfth of that); no calendar is consulted.
enum SpanUnit { kSpanYear, kSpanMonth, kSpanWeek, kSpanDay, kSpanHour, kSpanMinute, kSpanSecond };
constexpr double kSpanFactor[] = {0.0027378507871321013, 0.03285420944558522, 0.14285714285714285, 1.0, 24.0,
                                  1440.0, 86400.0};

template <SpanUnit U>
void F_DateSpan(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const double a = ZRGetReal(args, 0);
  const double b = ZRGetReal(args, 1);
  SetReal(result, std::fabs(a - b) * kSpanFactor[U]);
}

void F_DateCompareDatetime(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const double a = ZRGetReal(args, 0);
  const double b = ZRGetReal(args, 1);
  SetReal(result, a == b ? 0.0 : (a < b ? -1.0 : 1.0));
}

template <int64_t (*Key)(const std::tm&)>
void F_DateCompareBrokenDown(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  std::tm a{}, b{};
  const bool okA = ReadDate(args, 0, &a);
  const bool okB = ReadDate(args, 1, &b);
  if (!okA || !okB) {
    // A date that cannot be broken down compares by its number.
    SetReal(result, Sign(ZRGetReal(args, 0) - ZRGetReal(args, 1)));
    return;
  }
  const int64_t ka = Key(a);
  const int64_t kb = Key(b);
  SetReal(result, ka == kb ? 0.0 : (ka < kb ? -1.0 : 1.0));
}
int64_t DayKey(const std::tm& tm) {
  return (static_cast<int64_t>(tm.tm_year) + 1900) * 366 + (tm.tm_mon + 1) * 31 + tm.tm_mday;
}
int64_t TimeKey(const std::tm& tm) { return (static_cast<int64_t>(tm.tm_hour) * 60 + tm.tm_min) * 60 + tm.tm_sec; }

void F_DateDateOf(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  std::tm tm{};
  if (!ReadDate(args, 0, &tm)) {
    SetReal(result, -1.0);
    return;
  }
  tm.tm_sec = tm.tm_min = tm.tm_hour = 0;
  const int64_t t = Build(&tm);
  SetReal(result, t == -1 ? -1.0 : ToDate(t));
}

void F_DateTimeOf(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  std::tm tm{};
  if (!ReadDate(args, 0, &tm)) {
    SetReal(result, -1.0);
    return;
  }
  tm.tm_year = 70;
  tm.tm_mon = 0;
  tm.tm_mday = 1;
  const int64_t t = Build(&tm);
  SetReal(result, t == -1 ? -1.0 : ToDate(t));
}

template <char kPattern>
void F_DateString(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  std::tm tm{};
  if (!ReadDate(args, 0, &tm)) {
    corelib::SetString(result, "invalid time");
    return;
  }
  const char pattern[3] = {'%', kPattern, '\0'};
  char text[1024];
  const size_t n = std::strftime(text, sizeof text, pattern, &tm);
  text[n] = '\0';
  corelib::SetString(result, text);
}

void F_DateDaysInMonth(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  std::tm tm{};
  SetReal(result, ReadDate(args, 0, &tm) ? DaysInMonth(tm.tm_year + 1900LL, tm.tm_mon) : 0);
}

void F_DateDaysInYear(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  std::tm tm{};
  SetReal(result, ReadDate(args, 0, &tm) && IsLeap(tm.tm_year + 1900LL) ? 366 : 365);
}

void F_DateLeapYear(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  std::tm tm{};
  SetBool(result, ReadDate(args, 0, &tm) && IsLeap(tm.tm_year + 1900LL));
}

void F_DateIsToday(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  std::tm tm{};
  if (!ReadDate(args, 0, &tm)) {
    SetBool(result, false);
    return;
  }
  const std::tm now = Date_CurrentTime();
  SetBool(result, tm.tm_year == now.tm_year && tm.tm_mon == now.tm_mon && tm.tm_yday == now.tm_yday);
}

void F_DateSetTimezone(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Clock_SetDateUtc(ZRGetInt32(args, 0) != 0);
  SetReal(result, 0.0);
}

void F_DateGetTimezone(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(result, Clock_DateIsUtc() ? 1.0 : 0.0); }

}  // namespace


std::tm Date_CurrentTime() {
  std::tm tm{};
  const std::time_t now = std::time(nullptr);
  if (Clock_DateIsUtc())
    gmtime_r(&now, &tm);
  else
    localtime_r(&now, &tm);
  return tm;
}

int64_t Date_SecondsOfYear(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second) {
  if (year < 0) return 0;
  int64_t days = 0;
  for (int32_t m = 0; m < month - 1 && m < 12; ++m) days += DaysInMonth(year, m);
  days += day - 1;
  return ((days * 24 + hour) * 60 + minute) * 60 + second;
}

const CoreLibEntry g_DateEntries[] = {
    CORELIB_ENTRY("date_current_datetime", F_DateCurrentDatetime, 0, 0),
    CORELIB_ENTRY("date_create_datetime", F_DateCreateDatetime, 6, 6),
    CORELIB_ENTRY("date_valid_datetime", F_DateValidDatetime, 6, 6),
    CORELIB_ENTRY("date_inc_year", F_DateInc<kYear>, 2, 2),
    CORELIB_ENTRY("date_inc_month", F_DateInc<kMonth>, 2, 2),
    CORELIB_ENTRY("date_inc_week", F_DateInc<kWeek>, 2, 2),
    CORELIB_ENTRY("date_inc_day", F_DateInc<kDay>, 2, 2),
    CORELIB_ENTRY("date_inc_hour", F_DateInc<kHour>, 2, 2),
    CORELIB_ENTRY("date_inc_minute", F_DateInc<kMinute>, 2, 2),
    CORELIB_ENTRY("date_inc_second", F_DateInc<kSecond>, 2, 2),
    CORELIB_ENTRY("date_get_year", (F_DateGet<Year, -1>), 1, 1),
    CORELIB_ENTRY("date_get_month", (F_DateGet<Month, -1>), 1, 1),
    CORELIB_ENTRY("date_get_week", (F_DateGet<Week, -1>), 1, 1),
    CORELIB_ENTRY("date_get_day", (F_DateGet<MonthDay, -1>), 1, 1),
    CORELIB_ENTRY("date_get_hour", (F_DateGet<Hour, -1>), 1, 1),
    CORELIB_ENTRY("date_get_minute", (F_DateGet<Minute, -1>), 1, 1),
    CORELIB_ENTRY("date_get_second", (F_DateGet<Second, -1>), 1, 1),
    CORELIB_ENTRY("date_get_weekday", (F_DateGet<Weekday, -1>), 1, 1),
    CORELIB_ENTRY("date_get_day_of_year", (F_DateGet<DayOfYear, 0>), 1, 1),
    CORELIB_ENTRY("date_get_hour_of_year", (F_DateGet<HourOfYear, 0>), 1, 1),
    CORELIB_ENTRY("date_get_minute_of_year", (F_DateGet<MinuteOfYear, 0>), 1, 1),
    CORELIB_ENTRY("date_get_second_of_year", (F_DateGet<SecondOfYear, 0>), 1, 1),
    CORELIB_ENTRY("date_year_span", F_DateSpan<kSpanYear>, 2, 2),
    CORELIB_ENTRY("date_month_span", F_DateSpan<kSpanMonth>, 2, 2),
    CORELIB_ENTRY("date_week_span", F_DateSpan<kSpanWeek>, 2, 2),
    CORELIB_ENTRY("date_day_span", F_DateSpan<kSpanDay>, 2, 2),
    CORELIB_ENTRY("date_hour_span", F_DateSpan<kSpanHour>, 2, 2),
    CORELIB_ENTRY("date_minute_span", F_DateSpan<kSpanMinute>, 2, 2),
    CORELIB_ENTRY("date_second_span", F_DateSpan<kSpanSecond>, 2, 2),
    CORELIB_ENTRY("date_compare_datetime", F_DateCompareDatetime, 2, 2),
    CORELIB_ENTRY("date_compare_date", F_DateCompareBrokenDown<DayKey>, 2, 2),
    CORELIB_ENTRY("date_compare_time", F_DateCompareBrokenDown<TimeKey>, 2, 2),
    CORELIB_ENTRY("date_date_of", F_DateDateOf, 1, 1),
    CORELIB_ENTRY("date_time_of", F_DateTimeOf, 1, 1),
    CORELIB_ENTRY("date_datetime_string", F_DateString<'c'>, 1, 1),
    CORELIB_ENTRY("date_date_string", F_DateString<'x'>, 1, 1),
    CORELIB_ENTRY("date_time_string", F_DateString<'X'>, 1, 1),
    CORELIB_ENTRY("date_days_in_month", F_DateDaysInMonth, 1, 1),
    CORELIB_ENTRY("date_days_in_year", F_DateDaysInYear, 1, 1),
    CORELIB_ENTRY("date_leap_year", F_DateLeapYear, 1, 1),
    CORELIB_ENTRY("date_is_today", F_DateIsToday, 1, 1),
    CORELIB_ENTRY("date_set_timezone", F_DateSetTimezone, 1, 1),
    CORELIB_ENTRY("date_get_timezone", F_DateGetTimezone, 0, 0),
};
const size_t g_DateEntryCount = sizeof g_DateEntries / sizeof g_DateEntries[0];
