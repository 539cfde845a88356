// The save's signals on Windows: the shutter sound embedded in SHOTWARD.exe,
// and the clipboard, filled on a thread of its own so that a clipboard
// another program holds never holds a conversion up.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Manager {

// The resource id of the shutter sound (type WAVE) in SHOTWARD.rc.
inline constexpr int ShutterSoundResource = 101;

// Plays the sound on a thread of its own: PlaySound waits for the sound
// before it to stop, and a sound device that is missing or slow to open
// makes that wait long, which must never hold a conversion up. A sound asked
// for while one is being started is the same click and is not played twice.
class ShutterSound {
 public:
  ShutterSound() = default;
  ~ShutterSound();
  ShutterSound(const ShutterSound&) = delete;
  ShutterSound& operator=(const ShutterSound&) = delete;
  // Returns at once; false once a sound could not be started (no sound
  // device) or there is no thread for it.
  bool Play();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Puts the latest offered picture (CF_DIB, when there are pixels) and its
// file (CF_HDROP) on the clipboard. An offer still waiting is replaced by
// the next; a clipboard that stays held for about half a second is left.
class ClipboardWorker {
 public:
  ClipboardWorker();
  ~ClipboardWorker();
  ClipboardWorker(const ClipboardWorker&) = delete;
  ClipboardWorker& operator=(const ClipboardWorker&) = delete;
  void Offer(std::vector<std::uint8_t> dib, std::wstring path);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace Manager
