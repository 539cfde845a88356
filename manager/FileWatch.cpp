// Watching the folders and waiting for their changes: the watch timer's
// passes, the notification slots, the quiet cycles and the rescans they lead
// to.
#include "manager/FileWatch.h"

#include <algorithm>
#include <map>

#include "shared/Fault.h"
#include "manager/Naming.h"
#include "shared/SettingsKeys.h"
#include "manager/Watcher.h"
#include "shared/Utilities.h"

bool FileWatch::StopRequested(Manager::Platform& os) {
  using namespace SettingsKeys;
  return os.GetSetting(Application, QuitSection, ValueKey, QuitDefault) == StopRequest;
}

namespace Manager {

using namespace FileWatch;

const FileList& Watcher::FirstPass() {
  ScanFolders(PreviousList);
  Convert(PreviousList);
  NoteWaiting(PreviousList, true);
  Conversion.ForgetGoneBitmaps(PreviousList, true);
  ComparePrevious = true;
  return PreviousList;
}

void Watcher::Convert(FileList& list) {
  if (!Conversion.ConvertScreenshots(list)) StopFlag = true;
}

// After a scan's conversion: whether screenshots still wait, and how long
// until the next scan of its own. A scan after a change starts the count
// afresh; one of its own that settled nothing doubles it.
void Watcher::NoteWaiting(const FileList& list, bool afterChange) {
  if (afterChange || list.Waiting < LastWaiting) {
    RetryCycles = FirstRetryCycles;
  } else {
    RetryCycles = std::min(RetryCycles * 2, LongestRetryCycles);
  }
  LastWaiting = list.Waiting;
  RetryPending = list.Waiting > 0;
  QuietCycles = 0;
}

void Watcher::KeepTimer() {
  if (TimerEnabled && TimerId == 0 && !InTimerProc) ApplyWatchTimer();
}

void Watcher::StartWatchTimer(std::int32_t interval) {
  TimerEnabled = true;
  TimerInterval = interval;
  ApplyWatchTimer();
}

void Watcher::ApplyWatchTimer() {
  if (TimerEnabled) {
    if (TimerId == 0 && TimerInterval > 0) TimerId = os_.SetTimer(static_cast<std::uint32_t>(TimerInterval), *this);
  } else if (TimerId != 0) {
    os_.KillTimer(TimerId);
    TimerId = 0;
  }
}

void Watcher::KillWatchTimer() {
  if (TimerId == 0) return;
  os_.KillTimer(TimerId);
  TimerId = 0;
}

void Watcher::StopWatchTimer() {
  TimerEnabled = false;
  ApplyWatchTimer();
  // The callback runs on this one thread: called from inside it, or once it
  // has returned, there is no pass to wait for, and sleeping would only
  // delay the stop the player or the installer waits for.
  os_.DispatchWaitingMessages();
}

void Watcher::OnTimer() {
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

void Watcher::CloseSlot(std::size_t i) {
  NotifyHandles[i] = NotifySlot{};
  NotifyFolders[i].reset();
}

// Whether slot i's notification still watches the folder of its entry: a
// folder deleted, or deleted and made again, leaves it deaf.
bool Watcher::Stale(std::size_t i) {
  const std::wstring& folder = WatchTable[i].Folder;
  const std::optional<FileIdentity> now = os_.Identify(folder);
  // Without the identity it was made with, only the folder's absence tells.
  if (!NotifyFolders[i]) return !now && !os_.FolderExists(folder);
  return !now || !SameFolder(*now, *NotifyFolders[i]);
}

// Whether a watched folder went, came back or was replaced since its slot
// was set: the next pass then sets it anew. With nothing else to wait on, a
// folder whose notification failed counts too, so that it is tried again.
bool Watcher::WatchChanged(bool nothingLive) {
  for (std::size_t i = 0; i < WatchTable.size(); ++i) {
    const NotifySlot& slot = NotifyHandles[i];
    if (slot.Live()) {
      if (Stale(i)) return true;
    } else if ((slot.Empty() || nothingLive) && os_.FolderExists(WatchTable[i].Folder)) {
      return true;
    }
  }
  return false;
}

// A wait cycle that passed without a change.
void Watcher::Quiet() {
  if (RescanPending) {
    Rescan();
  } else if (RetryPending && ++QuietCycles >= RetryCycles) {
    RetryRescan();
  }
}

// Each watched folder's notification as the pass starts: a stale one closed,
// a missing one made where the folder is.
void Watcher::SetSlots() {
  std::vector<NotifySlot>& slots = NotifyHandles;
  slots.resize(WatchTable.size());
  NotifyFolders.resize(slots.size());
  LookPending.resize(slots.size());
  Looked.resize(slots.size());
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
    LookPending[i] = true;
  }
}

// The screenshots of slot i's folder against those it held when last looked
// at: one new or changed waits its quiet time from now; the folder's other
// files (a game's log, a mod's cache) hold nothing back.
void Watcher::LookAt(std::size_t i, std::uint64_t at) {
  LookPending[i] = false;
  const std::wstring& folder = WatchTable[i].Folder;
  std::map<std::wstring, FileIdentity> now;
  std::map<std::wstring, std::wstring> paths;
  const bool listed = !Faulted([&] {
    os_.ForEachFile(folder, [&](const std::wstring& name) {
      if (!IsBitmapName(name) || !IsShot(folder, name)) return true;
      const std::wstring path = folder + L"\\" + name;
      if (const std::optional<FileIdentity> identity = os_.Identify(path)) {
        now[LowerCase(path)] = *identity;
        paths[LowerCase(path)] = path;
      }
      return true;
    });
  });
  // A listing cut short says nothing of what it did not reach.
  if (!listed) return;
  bool changed = false;
  for (const auto& [key, identity] : now) {
    const auto before = Looked[i].find(key);
    if (before != Looked[i].end() && SameFile(before->second, identity)) continue;
    Unsettled[key] = Sighting{folder, identity, at};
    changed = true;
  }
  for (auto it = Unsettled.begin(); it != Unsettled.end();) {
    if (it->second.Folder != folder) {
      ++it;
    } else if (now.count(it->first) == 0) {
      it = Unsettled.erase(it);
    } else {
      // A burst of screenshots settles together: the folder's quiet time.
      if (changed) it->second.Since = at;
      ++it;
    }
  }
  Looked[i] = std::move(now);
}

// Whether the screenshots seen changing in a folder have now stayed as they
// are for a quiet wait, all of them. Writes to a file signal nothing: each
// file itself tells whether it still grows.
bool Watcher::Settle(std::uint64_t at) {
  struct State {
    bool Young = false;    // one of them was seen changed less than a quiet wait ago
    bool Changed = false;  // one of them changed since it was seen
  };
  std::map<std::wstring, State> folders;
  for (auto& [key, seen] : Unsettled) {
    State& state = folders[seen.Folder];
    if (at < seen.Since || at - seen.Since < QuietWait) {
      state.Young = true;
      continue;
    }
    // The key is the path in lower case, which names the same file. Gone or
    // unreadable, it is for the scan and the conversion's hold to tell.
    const std::optional<FileIdentity> now = os_.Identify(key);
    if (now && !SameFile(*now, seen.Identity)) {
      seen.Identity = *now;
      state.Changed = true;
    }
  }
  bool settled = false;
  for (auto it = Unsettled.begin(); it != Unsettled.end();) {
    const State& state = folders[it->second.Folder];
    if (!state.Young && !state.Changed) {
      settled = true;
      it = Unsettled.erase(it);
      continue;
    }
    // One of them still changes: the folder's quiet time starts again.
    if (state.Changed) it->second.Since = at;
    ++it;
  }
  return settled;
}

// After each wait: what its changes showed, then the scans due. A
// screenshot that stayed as it was is scanned for at once; the retries of
// those that wait count the quiet waits' time, however often other files
// signal.
void Watcher::AfterWait(const WaitSaw& saw) {
  for (std::size_t i = 0; i < LookPending.size() && i < WatchTable.size(); ++i) {
    if (LookPending[i] && NotifyHandles[i].Live()) LookAt(i, saw.At);
  }
  if (Settle(saw.At)) {
    LastCycleAt = saw.At;
    Rescan();
    return;
  }
  if (saw.What == WaitSaw::Kind::Timeout) {
    LastCycleAt = saw.At;
    Quiet();
  } else if (saw.At >= LastCycleAt + QuietWait) {
    LastCycleAt = saw.At;
    if (!RescanPending && RetryPending && ++QuietCycles >= RetryCycles) RetryRescan();
  }
}

// A wait that failed saw nothing: the player is told, every notification
// is made anew at the next pass, and until a wait holds again each pass
// scans the folders after a quiet wait's sleep.
void Watcher::WaitFailed() {
  Status.Problem(ProblemKind::Other, L"", ManagerStatus::CauseCode::WatchFailed);
  for (std::size_t i = 0; i < NotifyHandles.size(); ++i) {
    if (NotifyHandles[i].Live()) CloseSlot(i);
  }
  os_.SleepAlertable(QuietWait);
  Unsettled.clear();
  // The rescan reads the stop request before each conversion.
  Rescan();
}

void Watcher::WaitForChanges() {
  SetSlots();
  const std::vector<NotifySlot>& slots = NotifyHandles;
  // Only live notifications take part in the wait: a slot without one would
  // fail it. Without any, the cycles sleep as long as a wait would take.
  std::vector<ChangeNotification*> live;
  std::vector<std::size_t> slotOf;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (!slots[i].Live()) continue;
    live.push_back(slots[i].Notification.get());
    slotOf.push_back(i);
  }

  while (!StopFlag) {
    os_.PumpMessages(100, true, 100);
    WaitSaw saw{WaitSaw::Kind::Other, 0};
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
    // A quiet watch may stay in this loop for hours: the status another
    // program wrote over is put back from here too.
    Status.Recheck();
    if (saw.What == WaitSaw::Kind::Abandoned || saw.What == WaitSaw::Kind::Failed) {
      if (!StopFlag) WaitFailed();
      return;
    }
    if (StopFlag) return;
    if (saw.What != WaitSaw::Kind::Other) Status.Cleared(ProblemKind::Other, L"");
    const bool changed = saw.What == WaitSaw::Kind::Change;
    if (changed) {
      const std::size_t slot = slotOf[saw.Index];
      if (ChangeNotification* seen = NotifyHandles[slot].Notification.get()) seen->Renew();
      LookPending[slot] = true;
    }
    if (live.empty()) {
      if (saw.What == WaitSaw::Kind::Timeout) Quiet();
    } else {
      AfterWait(saw);
    }
    if (changed) return;
    if (WatchChanged(live.empty())) return;
  }
}

void Watcher::RunRescan(const FileList* known, bool afterChange) {
  FileList list;
  ListFolders(list, known);
  Convert(list);
  // A bitmap tried is looked at afresh: deleted and written again, a new
  // picture may have the old one's size, time and even file index.
  for (std::int32_t n = 0; n < list.ConversionCount; ++n) {
    const FileEntry& tried = list.Conversions[static_cast<std::size_t>(n)];
    const std::wstring key = LowerCase(tried.Folder + L"\\" + tried.Name);
    for (auto& looked : Looked) looked.erase(key);
  }
  NoteWaiting(list, afterChange);
  Conversion.ForgetGoneBitmaps(list, known == nullptr);
  PreviousList = std::move(list);
}

const FileList& Watcher::Rescan() {
  RescanPending = false;
  RunRescan(Known(), true);
  return PreviousList;
}

void Watcher::RetryRescan() { RunRescan(nullptr, false); }

void Watcher::StopWatching() {
  StopWatchTimer();
  NotifyFolders.resize(NotifyHandles.size());
  for (std::size_t i = 0; i < NotifyHandles.size(); ++i) {
    if (NotifyHandles[i].Live()) CloseSlot(i);
  }
}

}  // namespace Manager
