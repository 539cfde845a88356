// What the player hears and gets once a screenshot is saved, shared by both
// programs through the settings store: a shutter sound (on unless turned
// off) and a copy on the clipboard (off unless turned on). A stored text
// that is neither switch means the default; it is never rewritten.
#pragma once

#include <optional>
#include <string>

#include "shared/SettingsKeys.h"

namespace SignalSettings {

struct Signals {
  bool Sound = true;
  bool Clipboard = false;
};

// "On" and "Off" as the window writes them, read in any case, with
// surrounding spaces.
std::optional<bool> ParseSwitch(const std::wstring& stored);
std::wstring SwitchText(bool on);

template <class Store>
Signals Load(Store& store) {
  using namespace SettingsKeys;
  const Signals defaults;
  Signals signals;
  signals.Sound = ParseSwitch(store.GetSetting(Application, SoundSection, ValueKey, L"")).value_or(defaults.Sound);
  signals.Clipboard =
      ParseSwitch(store.GetSetting(Application, ClipboardSection, ValueKey, L"")).value_or(defaults.Clipboard);
  return signals;
}

}  // namespace SignalSettings
