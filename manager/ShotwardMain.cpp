// SHOTWARD.exe: no window, no console, no arguments.
#include <windows.h>

#include "manager/PlatformWin.h"
#include "manager/Shotward.h"
#include "shared/WinSupport.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  NarrowLibrarySearch();
  static Manager::WinPlatform platform;
  Manager::Shotward manager(platform);
  manager.Main();
  return 0;
}
