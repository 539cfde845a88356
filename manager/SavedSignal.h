// What the player notices once a screenshot's pictures are saved: a short
// shutter sound, at most one per SoundGap however fast a burst comes, and,
// when asked for, the picture and its file on the clipboard. Settings are
// read once a batch, as the format and the quality are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "manager/ManagerPlatform.h"
#include "shared/SignalSettings.h"

namespace Manager {

inline constexpr std::uint64_t SoundGapMs = 500;

// Whether a save at this moment (Platform::Ticks) sounds: one that comes
// within the gap of the last sound played stays silent, so a burst is one
// click, not a rattle.
class SoundGate {
 public:
  bool Sounds(std::uint64_t at);

 private:
  std::optional<std::uint64_t> last_;
};

class SavedSignal {
 public:
  void ReadSettings(Platform& os);
  // After every picture of a screenshot stands; path is the first written.
  void Saved(Platform& os, const Picture& picture, const std::wstring& path);

  SignalSettings::Signals Settings;

 private:
  SoundGate gate_;
  bool soundFailureTold_ = false;
};

}  // namespace Manager
