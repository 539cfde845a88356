// A local calendar date and time to the whole second.
#pragma once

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
