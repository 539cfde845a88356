// Win32 side of the workers: new threads start at normal priority within the
// process's class, so they take the priority of the thread that made them
// (the manager's is the idle one).
#include <windows.h>

#include "imaging/Workers.h"

namespace imaging {

int CallerThreadPriority() noexcept {
  const int priority = GetThreadPriority(GetCurrentThread());
  return priority == THREAD_PRIORITY_ERROR_RETURN ? THREAD_PRIORITY_NORMAL : priority;
}

void SetCurrentThreadPriority(int priority) noexcept { SetThreadPriority(GetCurrentThread(), priority); }

}  // namespace imaging
