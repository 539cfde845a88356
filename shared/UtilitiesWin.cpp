// Privileges and priorities of the own process on Win32.
#include <windows.h>

#include "shared/Handles.h"
#include "shared/Utilities.h"
#include "shared/UtilitiesWin.h"

// Switches one privilege in the process's own token and sets priorities. SetPrivilege reports
// whether the change was made, while SetPriority ignores the results of its calls.
bool SetPrivilege(const std::wstring& privilege, bool disable) {
  UniqueHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token.Put())) return false;
  TOKEN_PRIVILEGES change{};
  change.PrivilegeCount = 1;
  if (!LookupPrivilegeValueW(nullptr, privilege.c_str(), &change.Privileges[0].Luid)) return false;
  // Attributes of 0 disable the privilege but leave it in the token, so it can be enabled again
  // later.
  change.Privileges[0].Attributes = disable ? 0 : SE_PRIVILEGE_ENABLED;
  TOKEN_PRIVILEGES previous{};
  DWORD returned = 0;
  SetLastError(ERROR_SUCCESS);
  const BOOL adjusted = AdjustTokenPrivileges(token.Get(), FALSE, &change, sizeof(previous), &previous, &returned);
  // The error must be read directly after the adjustment, before another call replaces it.
  return PrivilegeChangeMade(adjusted != 0, GetLastError());
}

void SetPriority(std::int32_t threadPriority, std::uint32_t priorityClass) {
  SetThreadPriority(GetCurrentThread(), threadPriority);
  SetPriorityClass(GetCurrentProcess(), priorityClass);
}
