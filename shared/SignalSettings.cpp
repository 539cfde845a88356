/*
 * Converts an on/off setting from and to its stored text; text that is neither gives nothing,
 * leaving the default to the caller.
 */
#include "shared/SignalSettings.h"

#include "shared/Utilities.h"

namespace SignalSettings {

std::optional<bool> ParseSwitch(const std::wstring& stored) {
  const std::wstring text = LowerCase(TrimSpaces(TrimAtNul(stored)));
  if (text == L"on") return true;
  if (text == L"off") return false;
  return std::nullopt;
}

std::wstring SwitchText(bool on) { return on ? L"On" : L"Off"; }

}  // namespace SignalSettings
