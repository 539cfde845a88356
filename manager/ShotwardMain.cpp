// SHOTWARD.exe: no window, no console, no arguments.
#include <windows.h>

#include "FileWatch.h"
#include "PlatformWin.h"
#include "WinSupport.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  NarrowLibrarySearch();
  static Manager::WinPlatform platform;
  Manager::UsePlatform(platform);
  FileWatch::Main();
  return 0;
}
