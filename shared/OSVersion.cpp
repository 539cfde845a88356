/*
 * Holds the process-wide major version and applies a query's answer to it.
 */
#include "shared/OSVersion.h"

std::int32_t WindowsMajorVersion = 0;

void ApplyVersionAnswer(const VersionAnswer& answer) {
  if (answer.Succeeded && answer.PlatformId == NtPlatform) {
    WindowsMajorVersion = static_cast<std::int32_t>(answer.MajorVersion);
  }
}
