#include <windows.h>

#include "OSVersion.h"

void GetOSVersion() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof(info);
  const bool ok = GetVersionExW(&info) != 0;
  ApplyVersionAnswer({ok, info.dwPlatformId, info.dwMajorVersion});
}
