#include "manager/SavedSignal.h"

#include "shared/Fault.h"

namespace Manager {

bool SoundGate::Sounds(std::uint64_t at) {
  if (last_ && at - *last_ < SoundGapMs) return false;
  last_ = at;
  return true;
}

void SavedSignal::ReadSettings(Platform& os) { Settings = SignalSettings::Load(os); }

void SavedSignal::Saved(Platform& os, const Picture& picture, const std::wstring& path) {
  if (Settings.Sound && gate_.Sounds(os.Ticks()) && !os.PlayShutterSound() && !soundFailureTold_) {
    // A machine without a sound device is no problem of the player's: told
    // once in the log, and the manager goes on.
    soundFailureTold_ = true;
    os.ReportFailure(L"FileWatch.ConvertScreenshots: the shutter sound cannot be played");
  }
  if (!Settings.Clipboard) return;
  // The copy is a convenience: a picture too large to copy in memory still
  // gives its file.
  std::vector<std::uint8_t> dib;
  Faulted([&] { dib = picture.CopyAsDib(); });
  os.OfferToClipboard(std::move(dib), path);
}

}  // namespace Manager
