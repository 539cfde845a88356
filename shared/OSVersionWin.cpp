/*
 * Asks Windows for its version and hands the raw answer to ApplyVersionAnswer, which decides
 * whether to keep it.
 */
#include <windows.h>

#include "shared/OSVersion.h"
#include "shared/OSVersionWin.h"

static_assert(NtPlatform == VER_PLATFORM_WIN32_NT);

void GetOSVersion() {
  OSVERSIONINFOW info{};
  // GetVersionExW fails unless the structure's size is set first.
  info.dwOSVersionInfoSize = sizeof(info);
  const bool ok = GetVersionExW(&info) != 0;
  ApplyVersionAnswer({ok, info.dwPlatformId, info.dwMajorVersion});
}
