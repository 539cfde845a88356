// wardset_driver: reads and drives the Settings window of a running WARDSET.exe.
//   wardset_driver wait [milliseconds]   the window's handle once it is visible
//   wardset_driver dump                  every control: id, class, place, state, text
//   wardset_driver click ID | key ID VK  press a button or check box, or a key
//   wardset_driver shot FILE.png         the window as it is on the screen
//   wardset_driver close                 closes the window
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "config/SettingsLayout.h"
#include "tests/config/driver/WindowDriver.h"

namespace {

int Usage() {
  std::fputws(L"usage: wardset_driver wait [ms] | dump | click ID | key ID VK | shot FILE | close\n", stderr);
  return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return Usage();
  const std::wstring command = argv[1];
  const DWORD timeout = command == L"wait" && argc > 2 ? static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)) : 10000;
  const HWND window = driver::FindSettingsWindow(0, timeout);
  if (!window) {
    std::fputws(L"wardset_driver: no Settings window\n", stderr);
    return 1;
  }
  if (command == L"wait") {
    std::wprintf(L"%p\n", static_cast<void*>(window));
  } else if (command == L"dump") {
    const SIZE client = driver::ClientSize(window);
    std::wprintf(L"window %ls client %ldx%ld\n", driver::Text(window).c_str(), client.cx, client.cy);
    for (const ControlSpec& item : SettingsControls) {
      const HWND control = driver::FindControl(window, item.Id);
      wchar_t className[64] = {};
      GetClassNameW(control, className, 64);
      const RECT r = driver::RectInParent(control);
      std::wprintf(L"%-18ls %-10ls %4ld,%-4ld %4ldx%-4ld enabled=%d checked=%d pos=%d \"%ls\"\n", item.Name, className,
                   r.left, r.top, r.right - r.left, r.bottom - r.top, driver::Enabled(control) ? 1 : 0,
                   driver::Checked(control) ? 1 : 0, driver::ScrollPosition(control), driver::Text(control).c_str());
    }
    const HWND button = driver::FindControl(window, ControlId::CmdStartStop);
    std::wprintf(L"tooltip \"%ls\"\n", driver::TooltipText(window, button).c_str());
  } else if ((command == L"click" && argc == 3) || (command == L"key" && argc == 4)) {
    const HWND control = driver::FindControl(window, static_cast<int>(std::wcstol(argv[2], nullptr, 10)));
    if (!control) return Usage();
    if (command == L"click") {
      driver::Click(control);
    } else {
      driver::Key(control, static_cast<WORD>(std::wcstoul(argv[3], nullptr, 0)));
    }
  } else if (command == L"shot" && argc == 3) {
    if (!driver::SaveWindowPng(window, argv[2])) return 1;
  } else if (command == L"close") {
    PostMessageW(window, WM_CLOSE, 0, 0);
  } else {
    return Usage();
  }
  std::fflush(stdout);
  return 0;
}
