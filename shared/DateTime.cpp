// Calendar arithmetic after H. Hinnant's days-from-civil algorithms.
#include "shared/DateTime.h"

namespace {

constexpr std::int64_t SecondsPerDay = 86400;
// 369 years with 89 leap days are 134774 days, times 86400.
constexpr std::int64_t SecondsFrom1601To1970 = 11644473600;

// Days since 1 January 1970 of a Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
  y -= m <= 2 ? 1 : 0;  // years counted from 1 March: the leap day ends one
  // Rounds down for negative years too: -1 gives -400 / 400 = -1, so yoe stays within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // Days since 1 March, with March as month 0: 1 April gives (153 + 2) / 5 = 31.
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days, and 719468 days lie between 1 March of year 0 and 1 January 1970.
  return era * 146097 + doe - 719468;
}

// Rounds down where C++ division rounds toward zero: -1 by 86400 gives -1, not 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, as it indexes the table.
int DaysInMonth(int y, int m) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

}  // namespace

std::int64_t SecondsSince1970(const DateTime& t) {
  // In 64 bits: fields are not checked, and an hour past 596523 passes 32.
  return DaysFromCivil(t.Year, t.Month, t.Day) * SecondsPerDay + std::int64_t{t.Hour} * 3600 +
         std::int64_t{t.Minute} * 60 + t.Second;
}

DateTime CalendarAt(std::int64_t secondsSince1970) {
  const std::int64_t days = FloorDiv(secondsSince1970, SecondsPerDay);
  // Never negative, thanks to FloorDiv: -1 gives day -1 and 86399 seconds, 31 December 1969,
  // 23:59:59.
  const std::int64_t rest = secondsSince1970 - days * SecondsPerDay;
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing by 365. Day 1460, a 29 February, gives 1459 / 365 = 3;
  // uncorrected, it would fall into year 4.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Undoes the month formula of DaysFromCivil: day 31 gives 157 / 153 = 1, which is April.
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  return DateTime{static_cast<int>(y), static_cast<int>(m), static_cast<int>(d), static_cast<int>(rest / 3600),
                  static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60)};
}

DateTime UtcCalendar(std::uint64_t ticks) {
  return CalendarAt(static_cast<std::int64_t>(ticks / TicksPerSecond) - SecondsFrom1601To1970);
}

std::optional<std::uint64_t> UtcTicks(const DateTime& utc) {
  // The month is tested before DaysInMonth uses it. From 1601 on the sum below is not negative, so
  // the unsigned cast holds.
  if (utc.Year < 1601 || utc.Year > 30827 || utc.Month < 1 || utc.Month > 12 || utc.Day < 1 ||
      utc.Day > DaysInMonth(utc.Year, utc.Month) || utc.Hour < 0 || utc.Hour > 23 || utc.Minute < 0 ||
      utc.Minute > 59 || utc.Second < 0 || utc.Second > 59) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(SecondsSince1970(utc) + SecondsFrom1601To1970) * TicksPerSecond;
}
