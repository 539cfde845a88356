// The DPI a window of the program is drawn at. Win32 only.
#pragma once

#include <windows.h>

#include "shared/Handles.h"
#include "shared/WinSupport.h"

// The window's own DPI where the system knows per-monitor DPI (Windows 10
// 1607 and later), else the screen's; 96 when neither answers.
inline int DpiOf(HWND window) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto getDpi = EntryPoint<GetDpiForWindowFn>(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow");
  if (getDpi) {
    if (const UINT dpi = getDpi(window)) return static_cast<int>(dpi);
  }
  const WindowDc dc(window);
  const int dpi = GetDeviceCaps(dc.Get(), LOGPIXELSY);
  return dpi > 0 ? dpi : 96;
}
