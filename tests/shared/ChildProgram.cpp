// A small program the process and launching tests start under chosen names.
//   (no arguments)        waits two minutes and ends: a process to find
//   --write-cwd FILE      writes its working folder to FILE (UTF-16) and ends
#include <windows.h>
#include <shellapi.h>

#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  int count = 0;
  wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (args && count == 3 && std::wstring(args[1]) == L"--write-cwd") {
    wchar_t folder[MAX_PATH] = {};
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, folder);
    const std::wstring temporary = std::wstring(args[2]) + L".part";
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 2;
    DWORD written = 0;
    WriteFile(file, folder, length * static_cast<DWORD>(sizeof(wchar_t)), &written, nullptr);
    CloseHandle(file);
    // Appears whole or not at all for the test that waits for it.
    MoveFileW(temporary.c_str(), args[2]);
    return 0;
  }
  Sleep(120000);
  return 0;
}
