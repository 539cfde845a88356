// A small program the process and launching tests start under chosen names.
//   (no arguments)        waits two minutes for messages and ends: a process
//                         to find (idle for WaitForInputIdle once started)
//   --write-cwd FILE      writes its working folder to FILE (UTF-16) and ends
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "shared/Handles.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  int count = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (args && count == 3 && std::wstring(args[1]) == L"--write-cwd") {
    wchar_t folder[MAX_PATH] = {};
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, folder);
    const std::wstring temporary = std::wstring(args[2]) + L".part";
    {
      const UniqueHandle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
      if (!file) return 2;
      DWORD written = 0;
      WriteFile(file.Get(), folder, length * static_cast<DWORD>(sizeof(wchar_t)), &written, nullptr);
    }
    // Appears whole or not at all for the test that waits for it.
    MoveFileW(temporary.c_str(), args[2]);
    return 0;
  }
  const ULONGLONG until = GetTickCount64() + 120000;
  for (ULONGLONG now = GetTickCount64(); now < until; now = GetTickCount64()) {
    if (MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(until - now), QS_ALLINPUT) == WAIT_TIMEOUT) break;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  return 0;
}
