// The decisions of FileUtils' message-pumping wait; MessagePumpWin.cpp takes
// and dispatches the messages.
#include "shared/FileUtilsLogic.h"

namespace FileUtilsLogic {

// --- PumpMessages

std::int32_t PumpSleepMilliseconds(std::int32_t hint) {
  std::int32_t ms = 15;
  if (hint > 0) ms = hint > 50 ? 50 : 15;
  if (hint > 100) ms = 100;
  return ms;
}

void PumpMessagesWith(std::int32_t messageLimit, bool yield, std::int32_t sleepHint, MessagePlatform& platform) {
  const std::int32_t ms = PumpSleepMilliseconds(sleepHint);
  for (std::int32_t dispatched = 0; dispatched < messageLimit; ++dispatched) {
    if (!platform.DispatchNext()) break;
  }
  platform.SleepAlertable(ms);
  if (yield) DoEventsWith(platform);
}

void DoEventsWith(MessagePlatform& platform) {
  while (platform.DispatchNext()) {
  }
}

}  // namespace FileUtilsLogic
