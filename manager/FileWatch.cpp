// Watching the folders and waiting for their changes: the watch timer's
// passes, the notification slots, the quiet cycles and the rescans they lead
// to.
#include "manager/FileWatch.h"

#include "shared/Fault.h"
#include "manager/Shotward.h"

namespace Manager {

using namespace FileWatch;

void Shotward::StartWatchTimer(std::int32_t interval) {
  TimerEnabled = true;
  TimerInterval = interval;
  ApplyWatchTimer();
}

void Shotward::ApplyWatchTimer() {
  if (TimerEnabled) {
    if (TimerId == 0 && TimerInterval > 0) TimerId = os_.SetTimer(static_cast<std::uint32_t>(TimerInterval), *this);
  } else if (TimerId != 0) {
    os_.KillTimer(TimerId);
    TimerId = 0;
  }
}

void Shotward::KillWatchTimer() {
  if (TimerId == 0) return;
  os_.KillTimer(TimerId);
  TimerId = 0;
}

void Shotward::StopWatchTimer() {
  TimerEnabled = false;
  ApplyWatchTimer();
  // The callback runs on this one thread: called from inside it, or once it
  // has returned, there is no pass to wait for, and sleeping would only
  // delay the stop the player or the installer waits for.
  os_.DispatchWaitingMessages();
}

void Shotward::OnTimer() {
  InTimerProc = true;
  Faulted([this] { KillWatchTimer(); });
  Faulted([this] { WaitForChanges(); });
  Faulted([this] {
    if (StopFlag) {
      StopWatching();
    } else {
      ApplyWatchTimer();
    }
  });
  InTimerProc = false;
}

void Shotward::CloseSlot(std::size_t i) {
  NotifyHandles[i] = System::NotifySlot{};
  NotifyFolders[i].reset();
}

// Whether slot i's notification still watches the folder of its entry: a
// folder deleted, or deleted and made again, leaves it deaf.
bool Shotward::Stale(std::size_t i) {
  const std::wstring& folder = WatchTable[i].Folder;
  const std::optional<FileIdentity> now = os_.Identify(folder);
  // Without the identity it was made with, only the folder's absence tells.
  if (!NotifyFolders[i]) return !now && !os_.FolderExists(folder);
  return !now || !SameFolder(*now, *NotifyFolders[i]);
}

// Whether a watched folder went, came back or was replaced since its slot
// was set: the next pass then sets it anew. With nothing else to wait on, a
// folder whose notification failed counts too, so that it is tried again.
bool Shotward::WatchChanged(bool nothingLive) {
  for (std::size_t i = 0; i < WatchTable.size(); ++i) {
    const System::NotifySlot& slot = NotifyHandles[i];
    if (slot.Live()) {
      if (Stale(i)) return true;
    } else if ((slot.Empty() || nothingLive) && os_.FolderExists(WatchTable[i].Folder)) {
      return true;
    }
  }
  return false;
}

// A wait cycle that passed without a change.
void Shotward::Quiet() {
  if (RescanPending) {
    Rescan();
  } else if (RetryPending && ++QuietCycles >= RetryCycles) {
    RetryRescan();
  }
}

// Each watched folder's notification as the pass starts: a stale one closed,
// a missing one made where the folder is.
void Shotward::SetSlots() {
  std::vector<System::NotifySlot>& slots = NotifyHandles;
  NotifyFolders.resize(slots.size());
  for (std::size_t i = 0; i < WatchTable.size(); ++i) {
    const std::wstring& folder = WatchTable[i].Folder;
    const bool exists = os_.FolderExists(folder);
    if (slots[i].Live() && (!exists || Stale(i))) CloseSlot(i);
    // The player is told while a watched folder is away or deaf.
    if (!exists) Status.Problem(ProblemKind::GameFolder, folder);
    if (!exists || StopFlag || slots[i].Live()) continue;
    slots[i].Notification = os_.WatchFolder(folder);
    slots[i].Failed = !slots[i].Live();
    if (!slots[i].Live()) {
      Status.Problem(ProblemKind::GameFolder, folder);
      continue;
    }
    Status.Cleared(ProblemKind::GameFolder, folder);
    NotifyFolders[i] = os_.Identify(folder);
    // What changed before the notification existed (during the start-up
    // pass, while the folder was away) has signalled nothing.
    RescanPending = true;
  }
}

void Shotward::WaitForChanges() {
  SetSlots();
  const std::vector<System::NotifySlot>& slots = NotifyHandles;
  // Only live notifications take part in the wait: a slot without one would
  // fail it. Without any, the cycles sleep as long as a wait would take.
  std::vector<ChangeNotification*> live;
  std::vector<std::size_t> slotOf;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (!slots[i].Live()) continue;
    live.push_back(slots[i].Notification.get());
    slotOf.push_back(i);
  }

  WaitSaw saw{WaitSaw::Kind::Other, 0};
  while (!StopFlag) {
    os_.PumpMessages(100, true, 100);
    if (live.empty()) {
      os_.SleepAlertable(QuietWait);
      saw = WaitSaw{WaitSaw::Kind::Timeout, 0};
    } else {
      saw = os_.WaitForChange(live, QuietWait);
      // An index beyond the notifications waited on says nothing.
      if (saw.What == WaitSaw::Kind::Change && saw.Index >= live.size()) saw.What = WaitSaw::Kind::Other;
    }
    os_.PumpMessages(100, true, 100);
    // Read after the wait: a request made during it is heard at once, before
    // any rescan.
    if (StopRequested()) StopFlag = true;
    if (saw.What == WaitSaw::Kind::Timeout && !StopFlag) Quiet();
    if (saw.What != WaitSaw::Kind::Timeout && saw.What != WaitSaw::Kind::Other) break;
    if (WatchChanged(live.empty())) break;
  }

  if (saw.What == WaitSaw::Kind::Abandoned || saw.What == WaitSaw::Kind::Failed) StopFlag = true;
  if (saw.What != WaitSaw::Kind::Change) return;
  RescanPending = !StopFlag;
  if (StopFlag) return;
  if (ChangeNotification* seen = NotifyHandles[slotOf[saw.Index]].Notification.get()) seen->Renew();
}

void Shotward::RunRescan(const FileList* known, bool afterChange) {
  FileList list;
  ListFolders(list, known);
  ConvertScreenshots(list);
  NoteWaiting(list, afterChange);
  ForgetGoneBitmaps(list, known == nullptr);
  PreviousList = std::move(list);
}

void Shotward::Rescan() {
  RescanPending = false;
  RunRescan(Known(), true);
}

void Shotward::RetryRescan() { RunRescan(nullptr, false); }

void Shotward::StopWatching() {
  StopWatchTimer();
  NotifyFolders.resize(NotifyHandles.size());
  for (std::size_t i = 0; i < NotifyHandles.size(); ++i) {
    if (NotifyHandles[i].Live()) CloseSlot(i);
  }
}

}  // namespace Manager
