// SHOTWARD.exe: no window, no console, no arguments.
#include <windows.h>

#include "FileWatch.h"
#include "PlatformWin.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  static Manager::WinPlatform platform;
  Manager::UsePlatform(platform);
  FileWatch::Main();
  return 0;
}
