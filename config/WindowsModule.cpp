#include "WindowsModule.h"

#include <windows.h>
#include <commctrl.h>

namespace {

template <class Fn>
Fn Entry(HMODULE module, const char* name) {
  // Through void(*)() so that the cast between function types is explicit.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace

bool StartCommonControls(std::uint32_t classes) {
  if (classes == 0) classes = 0x7FF;
  HMODULE comctl = GetModuleHandleW(L"comctl32.dll");
  // Never freed: the classes it registers live as long as the process.
  if (!comctl) comctl = LoadLibraryW(L"comctl32.dll");
  bool result = false;
  if (comctl) {
    using InitEx = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    using InitOld = void(WINAPI*)();
    if (const auto initEx = Entry<InitEx>(comctl, "InitCommonControlsEx")) {
      const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), classes};
      result = initEx(&controls) != FALSE;
    } else if (const auto initOld = Entry<InitOld>(comctl, "InitCommonControls")) {
      initOld();
    }
  }
  SetLastError(0);
  return result;
}
