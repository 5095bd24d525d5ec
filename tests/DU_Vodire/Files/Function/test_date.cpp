// Date built-ins under fixed time zones, in local and UTC modes.
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

#include "DU_Vodire/Files/Function/Function_Date.h"
#include "DU_Vodire/Win32/Clock.h"
#include "test_corelib_util.h"

using namespace corelibtest;

namespace {

// Runs the date built-ins from g_DateEntries under chosen time zones and checks the numbers and
// texts they return. Find looks an entry up by name, R calls it and returns its number, and Make
// builds a date number from calendar fields. A date counts days, with 25569 at the start of 1970
// in UTC, and carries an extra half second. Zone and UTC mode are shared by the whole process and
// decide how fields turn into numbers and back, so a test sets them before calling Make, and the
// fixture restores both.
TBuiltinFunction Find(const char* name) {
  for (size_t i = 0; i < g_DateEntryCount; ++i)
    if (std::string(g_DateEntries[i].name) == name) return g_DateEntries[i].function;
  ADD_FAILURE() << "no built-in " << name;
  return nullptr;
}

double R(const char* name, std::vector<Val> args) {
  Val r = Call(Find(name), std::move(args));
  // Reals and bools both keep their number in val, so either may be read through Real. Another
  // kind is reported here as a failure.
  EXPECT_TRUE(r.Kind() == VALUE_REAL || r.Kind() == VALUE_BOOL) << name;
  return r.Real();
}

// A date from fields, in the current mode.
double Make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  // The fields go on unchecked, which lets a test pass month 13 to see it roll over.
  return R("date_create_datetime", {N(y), N(mo), N(d), N(h), N(mi), N(s)});
}

// Runs each test under a POSIX TZ rule and restores the previous zone and mode.
class Dates : public CoreLibTest {
 protected:
  void SetUp() override {
    CoreLibTest::SetUp();
    // The text is copied because setenv may invalidate what getenv returned. hadTz keeps an unset
    // variable apart from one that was set, so TearDown can remove it again.
    const char* tz = std::getenv("TZ");
    hadTz = tz != nullptr;
    if (hadTz) savedTz = tz;
    savedUtc = Clock_DateIsUtc();
    Zone("UTC0");
  }
  void TearDown() override {
    if (hadTz)
      setenv("TZ", savedTz.c_str(), 1);
    else
      unsetenv("TZ");
    // The C library rereads TZ here. Without this call the restored variable might not take effect
    // for the next test.
    tzset();
    Clock_SetDateUtc(savedUtc);
    CoreLibTest::TearDown();
  }
  static void Zone(const char* rule) {
    // POSIX rules give the offset west of UTC, so CET-1 is one hour ahead of it.
    setenv("TZ", rule, 1);
    tzset();
  }
  void Utc(bool on) { R("date_set_timezone", {N(on ? 1 : 0)}); }

 private:
  bool hadTz = false;
  std::string savedTz;
  bool savedUtc = false;
};

TEST_F(Dates, EpochAndModes) {
  EXPECT_EQ(R("date_get_timezone", {}), 0);
  Utc(true);
  EXPECT_EQ(R("date_get_timezone", {}), 1);
  // Half a second is 0.5 / 86400 of a day, so even the epoch is not exactly 25569.
  EXPECT_DOUBLE_EQ(Make(1970, 1, 1), 25569 + 0.5 / 86400);
  // Local mode one hour ahead of UTC: midnight local is before 1970.
  Utc(false);
  Zone("CET-1");
  // Midnight local is 23:00 UTC on 31 December 1969, an hour too early. One hour later is the
  // epoch itself and gives the same number as midnight in UTC mode.
  EXPECT_EQ(Err([] { Make(1970, 1, 1); }), "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
  EXPECT_DOUBLE_EQ(Make(1970, 1, 1, 1), 25569 + 0.5 / 86400);
  // The same date number reads differently in the two modes.
  const double d = Make(2024, 6, 15, 12, 30, 0);  // 11:30 UTC
  EXPECT_EQ(R("date_get_hour", {N(d)}), 12);
  Utc(true);
  EXPECT_EQ(R("date_get_hour", {N(d)}), 11);
}

TEST_F(Dates, DaylightSavingInLocalMode) {
  Zone("CET-1CEST,M3.5.0,M10.5.0/3");
  // Summer time is two hours ahead of UTC and winter time one, so noon reads as 10 and 11 once the
  // mode changes.
  const double summer = Make(2024, 7, 1, 12, 0, 0);
  const double winter = Make(2024, 1, 1, 12, 0, 0);
  EXPECT_EQ(R("date_get_hour", {N(summer)}), 12);
  EXPECT_EQ(R("date_get_hour", {N(winter)}), 12);
  Utc(true);
  EXPECT_EQ(R("date_get_hour", {N(summer)}), 10);
  EXPECT_EQ(R("date_get_hour", {N(winter)}), 11);
}

TEST_F(Dates, CurrentTimeIsWholeSecondPlusHalf) {
  const double now = R("date_current_datetime", {});
  const double seconds = (now - 25569) * 86400;
  // A double near 45000 days resolves to less than a microsecond, so 1e-3 leaves ample room for
  // rounding. The two seconds allowed below cover the clock moving on between the two readings.
  EXPECT_NEAR(seconds - std::floor(seconds), 0.5, 1e-3);
  const double t = static_cast<double>(std::time(nullptr));
  EXPECT_LE(std::fabs(std::trunc(seconds) - t), 2.0);
  EXPECT_TRUE(R("date_is_today", {N(now)}));
  EXPECT_FALSE(R("date_is_today", {N(now - 1)}));
}

TEST_F(Dates, CreateRollsOverAndValidChecksRanges) {
  Utc(true);
  const double d = Make(2023, 13, 1);
  EXPECT_EQ(R("date_get_year", {N(d)}), 2024);
  EXPECT_EQ(R("date_get_month", {N(d)}), 1);
  // 2000 is a leap year because 400 divides it, while 2100 is not. 1900 would fail for lying
  // before 1970 as well, so 2100 is the row that tests the century rule.
  struct Case {
    int y, mo, d, h, mi, s;
    bool valid;
  } cases[] = {
      {2000, 2, 29, 0, 0, 0, true},  {1900, 2, 29, 0, 0, 0, false}, {2100, 2, 29, 0, 0, 0, false},
      {2023, 13, 1, 0, 0, 0, false}, {2023, 0, 1, 0, 0, 0, false},  {1969, 12, 31, 0, 0, 0, false},
      {2023, 4, 31, 0, 0, 0, false}, {2023, 4, 30, 23, 59, 59, true}, {2023, 4, 30, 24, 0, 0, false},
      {2023, 4, 30, 0, -1, 0, false}, {-5, 1, 1, 0, 0, 0, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(R("date_valid_datetime", {N(c.y), N(c.mo), N(c.d), N(c.h), N(c.mi), N(c.s)}) != 0, c.valid)
        << c.y << "-" << c.mo << "-" << c.d << " " << c.h << ":" << c.mi << ":" << c.s;
}

TEST_F(Dates, FieldsAndCountsWithinTheYear) {
  Utc(true);
  const double d = Make(2024, 3, 5, 7, 8, 9);  // a Tuesday
  // 5 March is day 31 + 29 + 5 = 65, and week 65 / 7 = 9 by integer division. Hours, minutes and
  // seconds count from the 64 days already complete: 64 * 24 + 7 = 1543 hours.
  struct Case {
    const char* name;
    double expected;
  } cases[] = {
      {"date_get_year", 2024},          {"date_get_month", 3},
      {"date_get_day", 5},              {"date_get_hour", 7},
      {"date_get_minute", 8},           {"date_get_second", 9},
      {"date_get_weekday", 2},          {"date_get_day_of_year", 31 + 29 + 5},
      {"date_get_week", (31 + 29 + 5) / 7}, {"date_get_hour_of_year", (31 + 29 + 4) * 24 + 7},
      {"date_get_minute_of_year", ((31 + 29 + 4) * 24 + 7) * 60 + 8},
      {"date_get_second_of_year", (((31 + 29 + 4) * 24 + 7) * 60 + 8) * 60 + 9},
      {"date_days_in_month", 31},       {"date_days_in_year", 366},
      {"date_leap_year", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(R(c.name, {N(d)}), c.expected) << c.name;
  // Weeks count from 0 and change when the day of the year reaches a multiple of seven, whatever
  // the weekday: 7 / 7 = 1, 6 / 7 = 0.
  EXPECT_EQ(R("date_get_week", {N(Make(2023, 1, 7))}), 1);
  EXPECT_EQ(R("date_get_week", {N(Make(2023, 1, 6))}), 0);
  EXPECT_EQ(R("date_get_day_of_year", {N(Make(2024, 12, 31))}), 366);
  EXPECT_EQ(R("date_get_day_of_year", {N(Make(2023, 1, 1))}), 1);
  EXPECT_EQ(R("date_get_hour_of_year", {N(Make(2023, 1, 1, 5, 30))}), 5);
  EXPECT_EQ(R("date_days_in_month", {N(Make(2023, 2, 10))}), 28);
  EXPECT_EQ(R("date_days_in_month", {N(Make(2024, 2, 10))}), 29);
  // The count itself: leap years counted, a negative year nothing.
  EXPECT_EQ(Date_SecondsOfYear(2024, 3, 1, 0, 0, 1), (31 + 29) * 86400 + 1);
  EXPECT_EQ(Date_SecondsOfYear(2023, 3, 1, 0, 0, 1), (31 + 28) * 86400 + 1);
  EXPECT_EQ(Date_SecondsOfYear(-4, 3, 1, 0, 0, 1), 0);
}

TEST_F(Dates, DatesThatCannotBeBrokenDownGiveFailureValues) {
  Utc(true);
  // Day 20000 lies before 25569, so its time is negative. The failure value depends on the
  // built-in: -1 for a year or a date, 0 for most counts, but 365 for the days in the year.
  const double before1970 = 20000;
  struct Case {
    const char* name;
    double expected;
  } cases[] = {
      {"date_get_year", -1},        {"date_get_weekday", -1},     {"date_get_day_of_year", 0},
      {"date_get_second_of_year", 0}, {"date_days_in_month", 0},  {"date_days_in_year", 365},
      {"date_leap_year", 0},        {"date_is_today", 0},         {"date_date_of", -1},
      {"date_time_of", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(R(c.name, {N(before1970)}), c.expected) << c.name;
  EXPECT_EQ(R("date_inc_day", {N(before1970), N(1)}), -1);
  EXPECT_EQ(Call(Find("date_datetime_string"), {N(before1970)}).Text(), "invalid time");
  EXPECT_EQ(Call(Find("date_datetime_string"), {N(1e9)}).Text(), "invalid time");
}

TEST_F(Dates, IncrementsCarryThroughTheCalendar) {
  Utc(true);
  auto ymdhms = [](double d) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", static_cast<int>(R("date_get_year", {N(d)})),
                  static_cast<int>(R("date_get_month", {N(d)})), static_cast<int>(R("date_get_day", {N(d)})),
                  static_cast<int>(R("date_get_hour", {N(d)})), static_cast<int>(R("date_get_minute", {N(d)})),
                  static_cast<int>(R("date_get_second", {N(d)})));
    return std::string(text);
  };
  // 31 January plus one month becomes 31 February, which runs on into March: the 3rd in 2023 and
  // the 2nd in the leap year 2024. Ten o'clock plus 14 hours reaches midnight and so moves to 1
  // February.
  struct Case {
    const char* name;
    int amount;
    const char* expected;
  } cases[] = {
      {"date_inc_month", 1, "2023-03-03 10:20:30"},   {"date_inc_year", 1, "2024-01-31 10:20:30"},
      {"date_inc_week", 2, "2023-02-14 10:20:30"},    {"date_inc_day", -31, "2022-12-31 10:20:30"},
      {"date_inc_hour", 14, "2023-02-01 00:20:30"},   {"date_inc_minute", 40, "2023-01-31 11:00:30"},
      {"date_inc_second", -31, "2023-01-31 10:19:59"},
  };
  const double base = Make(2023, 1, 31, 10, 20, 30);
  for (const Case& c : cases) EXPECT_EQ(ymdhms(R(c.name, {N(base), N(c.amount)})), c.expected) << c.name;
  EXPECT_EQ(ymdhms(R("date_inc_month", {N(Make(2024, 1, 31, 10, 20, 30)), N(1)})), "2024-03-02 10:20:30");
}

TEST_F(Dates, SpansComparisonsAndParts) {
  Utc(true);
  const double a = Make(2023, 5, 1, 10, 0, 0);
  EXPECT_DOUBLE_EQ(R("date_year_span", {N(a), N(a + 365.25)}), 1);
  // Spans have no sign: the later date comes first here and the answer is still 2. A year counts
  // as 365.25 days.
  EXPECT_DOUBLE_EQ(R("date_week_span", {N(a + 14), N(a)}), 2);
  EXPECT_DOUBLE_EQ(R("date_hour_span", {N(a), N(a + 0.5)}), 12);
  EXPECT_DOUBLE_EQ(R("date_day_span", {N(a), N(a + 1.25)}), 1.25);
  const double sameDayLater = Make(2023, 5, 1, 18, 0, 0);
  const double otherDay = Make(2023, 6, 9, 10, 0, 0);
  EXPECT_EQ(R("date_compare_datetime", {N(a), N(sameDayLater)}), -1);
  EXPECT_EQ(R("date_compare_datetime", {N(a), N(a)}), 0);
  EXPECT_EQ(R("date_compare_date", {N(a), N(sameDayLater)}), 0);
  EXPECT_EQ(R("date_compare_date", {N(otherDay), N(a)}), 1);
  EXPECT_EQ(R("date_compare_time", {N(a), N(otherDay)}), 0);
  EXPECT_EQ(R("date_compare_time", {N(sameDayLater), N(otherDay)}), 1);
  EXPECT_DOUBLE_EQ(R("date_date_of", {N(a)}), Make(2023, 5, 1));
  // The time of day is placed on 1 January 1970, so the whole part is 25569 and the hour can still
  // be read from it.
  const double timeOnly = R("date_time_of", {N(a)});
  EXPECT_EQ(std::floor(timeOnly), 25569);
  EXPECT_EQ(R("date_get_hour", {N(timeOnly)}), 10);
}

TEST_F(Dates, StringsFollowTheLocalePatterns) {
  Utc(true);
  const double d = Make(2024, 3, 5, 7, 8, 9);
  // The tests run under the C locale.
  EXPECT_EQ(Call(Find("date_datetime_string"), {N(d)}).Text(), "Tue Mar  5 07:08:09 2024");
  EXPECT_EQ(Call(Find("date_date_string"), {N(d)}).Text(), "03/05/24");
  EXPECT_EQ(Call(Find("date_time_string"), {N(d)}).Text(), "07:08:09");
}

}  // namespace
