// A decoy for the idle class under Wine: copied to the manager's path in a
// prefix of its own and started there with no arguments, it looks like the
// manager from every other prefix. It only waits, and ends on its own.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  Sleep(5 * 60 * 1000);
  return 0;
}
