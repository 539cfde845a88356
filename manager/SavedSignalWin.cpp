#include "manager/SavedSignalWin.h"

#include <windows.h>
#include <mmsystem.h>
#include <shlobj.h>

#include <atomic>
#include <system_error>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "shared/Handles.h"

namespace Manager {

struct ShutterSound::State {
  UniqueHandle Wake{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  UniqueHandle Ended{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  std::atomic<bool> Stop{false};
  std::atomic<bool> Failed{false};
  std::thread Thread;

  void Run() {
    while (WaitForSingleObject(Wake.Get(), INFINITE) == WAIT_OBJECT_0 && !Stop) {
      // Asynchronous: no default sound stands in when the resource or the
      // device is missing.
      if (!PlaySoundW(MAKEINTRESOURCEW(ShutterSoundResource), GetModuleHandleW(nullptr),
                      SND_RESOURCE | SND_ASYNC | SND_NODEFAULT)) {
        Failed = true;
      }
    }
    SetEvent(Ended.Get());
  }
};

bool ShutterSound::Play() {
  if (!state_) {
    auto state = std::make_shared<State>();
    if (!state->Wake || !state->Ended) return false;
    try {
      state->Thread = std::thread([state] { state->Run(); });
    } catch (const std::system_error&) {
      return false;
    }
    state_ = std::move(state);
  }
  SetEvent(state_->Wake.Get());
  return !state_->Failed;
}

ShutterSound::~ShutterSound() {
  if (!state_) return;
  state_->Stop = true;
  SetEvent(state_->Wake.Get());
  // A thread stuck in a sound device's opening must not keep the manager
  // from ending: it is left to the process's end, holding its own state.
  if (WaitForSingleObject(state_->Ended.Get(), 2000) == WAIT_OBJECT_0) {
    state_->Thread.join();
  } else {
    state_->Thread.detach();
  }
}

namespace {

constexpr int OpenTries = 5;
constexpr DWORD OpenPauseMs = 100;

struct ClipOffer {
  std::vector<std::uint8_t> Dib;
  std::wstring Path;
};

GlobalMemory Copied(const void* bytes, std::size_t size) {
  GlobalMemory memory(GlobalAlloc(GMEM_MOVEABLE, size));
  if (!memory) return memory;
  void* to = GlobalLock(memory.Get());
  if (to == nullptr) return GlobalMemory{};
  std::memcpy(to, bytes, size);
  GlobalUnlock(memory.Get());
  return memory;
}

// A DROPFILES record with one wide path, ended by two NULs.
GlobalMemory DropFiles(const std::wstring& path) {
  std::vector<std::uint8_t> bytes(sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t), 0);
  DROPFILES head{};
  head.pFiles = sizeof(DROPFILES);
  head.fWide = TRUE;
  std::memcpy(bytes.data(), &head, sizeof head);
  std::memcpy(bytes.data() + sizeof(DROPFILES), path.data(), path.size() * sizeof(wchar_t));
  return Copied(bytes.data(), bytes.size());
}

// Memory the clipboard took is its own; what it refused goes with its owner.
void Put(UINT format, GlobalMemory memory) {
  if (memory && SetClipboardData(format, memory.Get()) != nullptr) memory.Release();
}

void PutOnClipboard(HWND owner, const ClipOffer& offer) {
  bool open = false;
  for (int i = 0; i < OpenTries && !(open = OpenClipboard(owner) != FALSE); ++i) Sleep(OpenPauseMs);
  if (!open) return;  // another program keeps it: this picture is left
  if (EmptyClipboard()) {
    if (!offer.Dib.empty()) Put(CF_DIB, Copied(offer.Dib.data(), offer.Dib.size()));
    Put(CF_HDROP, DropFiles(offer.Path));
  }
  CloseClipboard();
}

}  // namespace

struct ClipboardWorker::State {
  std::mutex Lock;
  std::optional<ClipOffer> Latest;
  bool Stop = false;
  UniqueHandle Wake{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  std::thread Thread;

  void Run() {
    // The clipboard's owner must be a window: a message-only one, never
    // shown, never in the way of a game's focus.
    WindowHandle owner(CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr));
    for (;;) {
      // Messages to the owner (another program taking the clipboard) are
      // answered while waiting.
      const HANDLE wake = Wake.Get();
      MsgWaitForMultipleObjects(1, &wake, FALSE, INFINITE, QS_ALLINPUT);
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
      std::optional<ClipOffer> offer;
      {
        std::lock_guard<std::mutex> hold(Lock);
        if (Stop) return;
        offer.swap(Latest);
      }
      if (offer && owner) PutOnClipboard(owner.Get(), *offer);
    }
  }
};

ClipboardWorker::ClipboardWorker() = default;

ClipboardWorker::~ClipboardWorker() {
  if (!state_) return;
  {
    std::lock_guard<std::mutex> hold(state_->Lock);
    state_->Stop = true;
  }
  SetEvent(state_->Wake.Get());
  if (state_->Thread.joinable()) state_->Thread.join();
}

void ClipboardWorker::Offer(std::vector<std::uint8_t> dib, std::wstring path) {
  // The thread starts with the first offer: a player who never asked for
  // copies has none.
  if (!state_) {
    auto state = std::make_unique<State>();
    if (!state->Wake) return;
    try {
      state->Thread = std::thread([s = state.get()] { s->Run(); });
    } catch (const std::system_error&) {
      return;
    }
    state_ = std::move(state);
  }
  {
    std::lock_guard<std::mutex> hold(state_->Lock);
    state_->Latest = ClipOffer{std::move(dib), std::move(path)};
  }
  SetEvent(state_->Wake.Get());
}

}  // namespace Manager
