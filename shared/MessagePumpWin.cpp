// FileUtils' message pump on Win32.
#include <windows.h>

#include "shared/FileUtilsLogic.h"
#include "shared/FileUtilsWin.h"

using namespace FileUtilsLogic;

namespace {

struct Win32Messages final : MessagePlatform {
  // The one place a queued message is taken and dispatched.
  bool DispatchNext() override {
    MSG msg;
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) return false;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    return true;
  }
  void SleepAlertable(std::int32_t milliseconds) override { SleepEx(static_cast<DWORD>(milliseconds), TRUE); }
};

}  // namespace

void PumpMessages(std::int32_t messageLimit, bool yield, std::int32_t sleepHint) {
  Win32Messages platform;
  PumpMessagesWith(messageLimit, yield, sleepHint, platform);
}

void DoEvents() {
  Win32Messages platform;
  DoEventsWith(platform);
}
