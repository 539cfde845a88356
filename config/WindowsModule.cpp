/*
 * Starts the common controls through entry points looked up at run time, so that the program also
 * loads where comctl32 has only the older one.
 */
#include "config/WindowsModule.h"

#include <windows.h>
#include <commctrl.h>

#include "shared/WinSupport.h"

bool StartCommonControls(std::uint32_t classes) {
  if (classes == 0) classes = 0x7FF;
  HMODULE comctl = GetModuleHandleW(L"comctl32.dll");
  // Never freed: the classes it registers live as long as the process.
  if (!comctl) comctl = LoadLibraryW(L"comctl32.dll");
  using InitEx = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  using InitOld = void(WINAPI*)();
  bool result = false;
  if (const auto initEx = EntryPoint<InitEx>(comctl, "InitCommonControlsEx")) {
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), classes};
    result = initEx(&controls) != FALSE;
  } else if (const auto initOld = EntryPoint<InitOld>(comctl, "InitCommonControls")) {
    initOld();
  }
  // Clears the error a failed lookup may have left, so that callers don't take it for their own.
  SetLastError(0);
  return result;
}
