/*
 * Keeps the two version facts and updates them from an answer passed in; a failed query still
 * clears IsWin9x.
 */
#include "shared/OSVersion.h"

bool IsWin9x = false;
std::int32_t WindowsMajorVersion = 0;

void ApplyVersionAnswer(const VersionAnswer& answer) {
  IsWin9x = false;
  if (!answer.Succeeded) return;
  if (answer.PlatformId == Win9xPlatform) IsWin9x = true;
  if (answer.PlatformId == Win9xPlatform || answer.PlatformId == NtPlatform) {
    WindowsMajorVersion = static_cast<std::int32_t>(answer.MajorVersion);
  }
}
