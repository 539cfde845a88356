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

// Starts the sound and returns at once; false when it could not be started.
bool PlayShutterSoundWin();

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
