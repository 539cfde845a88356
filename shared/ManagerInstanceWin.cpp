// The session's manager object on Win32.
#include <windows.h>

#include "shared/ManagerInstance.h"

ManagerInstance::ManagerInstance() noexcept : mutex_(CreateMutexW(nullptr, FALSE, ManagerInstanceName)) {
  if (!mutex_) return;
  // Owned by a running manager: the wait times out. Left by one that ended
  // without letting go (killed) while someone held the object open:
  // abandoned, and ours.
  const DWORD wait = WaitForSingleObject(mutex_.Get(), 0);
  held_ = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
  if (!held_) mutex_.Reset();
}

ManagerInstance::~ManagerInstance() {
  if (held_) ReleaseMutex(mutex_.Get());
}

bool ManagerInstanceRunning() noexcept {
  const UniqueHandle mutex(OpenMutexW(SYNCHRONIZE, FALSE, ManagerInstanceName));
  if (mutex) return true;
  // Denied: it exists, made by a manager running with other rights.
  return GetLastError() == ERROR_ACCESS_DENIED;
}
