// A local calendar date and time to the whole second, and a moment as the
// local time in force at that moment.
#pragma once

#include <cstdint>
#include <optional>

struct DateTime {
  int Year = 1899;
  int Month = 12;
  int Day = 30;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  friend bool operator==(const DateTime&, const DateTime&) = default;
};

// Answered when a file's time cannot be had: 30 December 1899, 00:00:00.
inline constexpr DateTime ZeroDateTime{};

// File times count 100-ns ticks since 1 January 1601 UTC, as Windows does.
inline constexpr std::uint64_t TicksPerSecond = 10'000'000;

// A moment with the local calendar fields and the UTC offset in force then
// (daylight saving included), not today's.
struct LocalTime {
  DateTime Time;
  std::int32_t UtcOffsetMinutes = 0;  // east of UTC: +120 for Central European summer time
  std::uint64_t Utc = 0;              // the moment, in file-time ticks
  friend bool operator==(const LocalTime&, const LocalTime&) = default;
};

// Seconds since 1 January 1970 of calendar fields (Gregorian calendar, also
// before 1970; the fields are not checked), and the fields of such a count.
std::int64_t SecondsSince1970(const DateTime& time);
DateTime CalendarAt(std::int64_t secondsSince1970);

// The UTC calendar fields of a moment (Gregorian calendar), to the second.
DateTime UtcCalendar(std::uint64_t ticks);
// The moment of UTC calendar fields; nothing before 1601 or for fields out
// of their ranges.
std::optional<std::uint64_t> UtcTicks(const DateTime& utc);
