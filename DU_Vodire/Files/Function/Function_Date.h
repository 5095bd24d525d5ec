// Date and time built-ins. A date is a real number of days since 30 December
// 1899 (25569 is 1 January 1970) with the time of day as the fraction; every
// calendar question breaks it down with the platform's time conversions, in
// local time or, after date_set_timezone(1), in UTC.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

struct CoreLibEntry;

// The timezone mode is the clock's (Clock_DateIsUtc, Clock_SetDateUtc).

// The current time from the platform clock, broken down in the current mode.
std::tm Date_CurrentTime();

// Seconds from the start of the year to (month 1..12, day 1..31, hour, minute,
// second) of that year; 0 for a negative year.
int64_t Date_SecondsOfYear(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second);

// The built-ins, in registration order.
extern const CoreLibEntry g_DateEntries[];
extern const size_t g_DateEntryCount;
