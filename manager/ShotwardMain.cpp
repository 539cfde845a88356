// SHOTWARD.exe: no window, no console, no arguments.
#include <windows.h>

#include "FileWatch.h"
#include "PlatformWin.h"

namespace {

// Libraries loaded later are looked for in the program's folder and the
// system's only, never in the working folder or along PATH. Looked up by
// name: Windows 7 has the call only with its update KB2533623.
void NarrowLibrarySearch() {
  using SetDirectories = BOOL(WINAPI*)(DWORD);
  const auto set = reinterpret_cast<SetDirectories>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
  if (set) set(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  NarrowLibrarySearch();
  static Manager::WinPlatform platform;
  Manager::UsePlatform(platform);
  FileWatch::Main();
  return 0;
}
