// A process that only waits to be ended; copied under other image names by
// the tests.
#include <windows.h>

int main() {
  Sleep(INFINITE);
  return 0;
}
