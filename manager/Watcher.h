// The watching: the watch timer's passes, a notification slot per watched
// folder, the quiet cycles and the rescans and retries they lead to
// (FileWatch.cpp), and the listings of the folders (ScreenshotListing.cpp).
// What a rescan lists goes to the converting.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "manager/Converter.h"
#include "manager/FileWatch.h"
#include "manager/ManagerPlatform.h"
#include "manager/StatusReport.h"
#include "manager/System.h"

namespace Manager {

// A watched folder's notification: none yet (or closed), one whose creation
// failed (tried again at the next pass), or a live one.
struct NotifySlot {
  std::unique_ptr<ChangeNotification> Notification;
  bool Failed = false;
  bool Live() const { return Notification != nullptr; }
  bool Empty() const { return !Notification && !Failed; }
};

class Watcher final : public TimerTarget {
 public:
  // The table is the manager's: discovery fills it before the first pass.
  Watcher(Platform& os, StatusReport& status, const System::WatchTable& table, Converter& conversion)
      : os_(os), Status(status), WatchTable(table), Conversion(conversion) {}
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  // The start-up pass: every screenshot present listed and converted; the
  // rescans after it list only what it did not. The listing it took.
  const FileWatch::FileList& FirstPass();
  // Lists the watched folders' bitmaps, leaving out those the last scan
  // listed (after the first pass) and those still changing.
  void ScanFolders(FileWatch::FileList& list);
  // A scan of what is new and its conversion; the listing it took.
  const FileWatch::FileList& Rescan();
  // The next quiet cycle rescans, as a change would have it.
  void RescanAtNextQuiet() { RescanPending = true; }
  bool RescanDue() const { return RescanPending; }

  void StartWatchTimer(std::int32_t interval);
  // A timer the platform refused leaves nothing that reads the stop request
  // or watches: asked for again.
  void KeepTimer();
  void StopWatchTimer();
  // One pass of the watch timer.
  void OnTimer() override;
  // One pass: the slots set, then waits until a change, a folder that went
  // or came, or a stop request.
  void WaitForChanges();
  void StopWatching();
  // A stop was requested, or heard during a batch: the manager ends.
  bool Stopping() const { return StopFlag; }
  void Stop() { StopFlag = true; }

 private:
  const FileWatch::FileList* Known() const { return ComparePrevious ? &PreviousList : nullptr; }
  void ListFolders(FileWatch::FileList& list, const FileWatch::FileList* known);
  void ListFolder(FileWatch::FileList& list, const FileWatch::FileList* known, const std::wstring& folder,
                  const std::wstring& targetFolder);
  void AddEntry(FileWatch::FileList& list, const FileWatch::FileList* known, const std::wstring& folder,
                const std::wstring& targetFolder, const std::wstring& name);
  bool IsShot(const std::wstring& folder, const std::wstring& name) const {
    return System::IsShot(WatchTable, folder, name);
  }
  // Converts a listing; a stop request heard meanwhile ends the manager.
  void Convert(FileWatch::FileList& list);
  void NoteWaiting(const FileWatch::FileList& list, bool afterChange);
  void ApplyWatchTimer();
  void KillWatchTimer();
  bool StopRequested() { return FileWatch::StopRequested(os_); }

  void SetSlots();
  void CloseSlot(std::size_t i);
  bool Stale(std::size_t i);
  bool WatchChanged(bool nothingLive);
  void Quiet();
  void AfterWait(const WaitSaw& saw);
  void LookAt(std::size_t i, std::uint64_t at);
  bool Settle(std::uint64_t at);
  void WaitFailed();
  // A rescan of every bitmap present, the previous listing left aside.
  void RetryRescan();
  void RunRescan(const FileWatch::FileList* known, bool afterChange);

  // Named as the watching routines have always known them.
  Platform& os_;
  StatusReport& Status;
  const System::WatchTable& WatchTable;
  Converter& Conversion;
  FileWatch::FileList PreviousList;
  bool ComparePrevious = false;
  std::uintptr_t TimerId = 0;
  std::int32_t TimerInterval = 0;
  bool TimerEnabled = false;
  bool InTimerProc = false;
  bool StopFlag = false;
  bool RescanPending = false;
  // Screenshots were left waiting by the last scan: scan again on its own.
  bool RetryPending = false;
  std::int32_t RetryCycles = FileWatch::FirstRetryCycles;
  std::int32_t QuietCycles = 0;
  // Screenshots waiting after the scan before.
  std::int32_t LastWaiting = 0;
  // By slot, one per watch table entry: its notification, and the identity
  // of its folder when the notification was made (a folder deleted and made
  // again needs a new one).
  std::vector<NotifySlot> NotifyHandles;
  std::vector<std::optional<FileIdentity>> NotifyFolders;
  // Screenshots seen made or changed that have not stayed as they are for a
  // quiet wait yet, by lower-cased path: no scan lists them until they have.
  std::map<std::wstring, FileWatch::Sighting> Unsettled;
  // By slot: a change seen that its folder's screenshots are to be looked
  // at for, and those screenshots as last looked at, by lower-cased path.
  std::vector<bool> LookPending;
  std::vector<std::map<std::wstring, FileIdentity>> Looked;
  // The wait's clock at the last quiet cycle counted towards a retry.
  std::uint64_t LastCycleAt = 0;
};

}  // namespace Manager
