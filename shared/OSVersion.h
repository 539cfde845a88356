// Windows version facts, asked once at start-up and kept for the run.
#pragma once

#include <cstdint>

// The platform reports the Windows 9x family (95, 98, ME).
extern bool IsWin9x;
// The major version number the platform reports; 0 until known.
extern std::int32_t WindowsMajorVersion;

// Asks the platform and records both facts; may be called again.
void GetOSVersion();

// What the version query answered, for the platform-free part.
struct VersionAnswer {
  bool Succeeded;
  std::uint32_t PlatformId;
  std::uint32_t MajorVersion;
};
inline constexpr std::uint32_t Win9xPlatform = 1;
inline constexpr std::uint32_t NtPlatform = 2;

// Records the facts from a query's answer: a failed query leaves the major
// version as it was, and only the 9x and NT platform ids set it.
void ApplyVersionAnswer(const VersionAnswer& answer);
