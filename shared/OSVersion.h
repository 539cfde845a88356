// Windows version facts, asked once at start-up and kept for the run: the
// part every platform has. The query itself is in OSVersionWin.h.
#pragma once

#include <cstdint>

// The major version number the platform reports; 0 until known.
extern std::int32_t WindowsMajorVersion;

// What the version query answered, for the platform-free part.
struct VersionAnswer {
  bool Succeeded;
  std::uint32_t PlatformId;
  std::uint32_t MajorVersion;
};
inline constexpr std::uint32_t NtPlatform = 2;

// Records the major version from a query's answer: a failed query, or one of
// a platform other than NT, leaves it as it was.
void ApplyVersionAnswer(const VersionAnswer& answer);
