// The manager: its state, owned by one object over the platform it was made
// with, and what it does with it. Start-up and the main loop (Shotward.cpp),
// the games it watches (System.cpp), listing and recognising screenshots
// (ScreenshotListing.cpp), converting them (ScreenshotConversion.cpp), and
// watching and waiting (FileWatch.cpp).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shared/OutputSettings.h"
#include "manager/FileWatch.h"
#include "manager/ManagerPlatform.h"
#include "manager/SavedSignal.h"
#include "manager/System.h"

namespace Manager {

class Shotward final : public TimerTarget {
 public:
  explicit Shotward(Platform& os) : Status(os.StatusOutput(), os.StatusClock()), os_(os) {}
  Shotward(const Shotward&) = delete;
  Shotward& operator=(const Shotward&) = delete;

  // --- Start-up and main loop: the whole run of the program; a fault that
  // reaches it is shown.
  void Main();

  // --- Discovery
  // Fills the table with the games found and then the folders the player
  // added; true when at least one was taken. An added folder that cannot be
  // watched is reported through the failure hook.
  bool FindGames();
  // Appends an entry unless a folder is missing or the folder is watched
  // already; the game's name is its folder name.
  void AddWatch(const std::wstring& game, const std::wstring& folder, const std::wstring& targetFolder);

  // --- Scan
  void ScanFolders(FileWatch::FileList& list);
  void ScanFolder(FileWatch::FileList& list, const std::wstring& folder, const std::wstring& targetFolder);
  void AddFileEntry(FileWatch::FileList& list, const std::wstring& folder, const std::wstring& targetFolder,
                    const std::wstring& name);

  // --- Conversion
  void ConvertScreenshots(FileWatch::FileList& list);
  // Removes what the imaging component left of writes cut short (a manager
  // ended while saving) in every target folder: the defaults and those in
  // the folder chosen.
  void RemoveLeftoverTempFiles();

  // --- Watch
  void StartWatchTimer(std::int32_t interval);
  void ApplyWatchTimer();
  void KillWatchTimer();
  void StopWatchTimer();
  // One pass of the watch timer.
  void OnTimer() override;
  void WaitForChanges();
  void Rescan();
  // A rescan of every bitmap present, the previous listing left aside.
  void RetryRescan();
  void StopWatching();

  // --- Settings
  void ReadQuality();
  // The format, folder and names of the pictures; a folder given up is no
  // longer told of.
  void ReadOutput();
  bool StopRequested();

  // --- State, as a freshly started process has it
  std::unique_ptr<Picture> Imager;
  std::int32_t JpegQuality = 0;
  OutputSettings::Output Output;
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
  // Same length, same index: one notification slot per entry.
  std::vector<System::WatchEntry> WatchTable;
  std::vector<System::NotifySlot> NotifyHandles;
  // The identity of each watched folder when its notification was made, by
  // slot: a folder deleted and made again needs a new one.
  std::vector<std::optional<FileIdentity>> NotifyFolders;
  // Bitmaps converted but not deleted (no right to, held by another program),
  // by lower-cased path, with the identity and content they were converted
  // with.
  std::map<std::wstring, FileWatch::Converted> Undeletable;
  // Bitmaps that could not be converted, by lower-cased path, with what was
  // reported of them.
  std::map<std::wstring, std::wstring> Refusals;
  // What the player is told: the last picture, the problems standing now.
  StatusReport Status;
  // What the player hears and gets on the clipboard once a picture is saved.
  SavedSignal Signal;
  // What discovery could not watch, told once the manager has started.
  std::vector<std::pair<ProblemKind, std::wstring>> DiscoveryProblems;
  // Conversions tried and failed in a row, by lower-cased path: past a few,
  // the bitmap is reported as waiting.
  std::map<std::wstring, std::int32_t> Tries;
  // The bitmaps the player was told of, by lower-cased path, as named.
  std::map<std::wstring, std::wstring> ToldBitmaps;
  // PNGs written whose read-back could not open them (a viewer or a sync
  // tool held them), by the bitmap's lower-cased path: checked again, never
  // written a second time, while they stand.
  std::map<std::wstring, std::wstring> UncheckedPngs;
  // The chosen folders pictures were filed into, newest first, as kept in
  // the settings store: a bitmap's pictures are looked for there, and their
  // leftovers cleared, after the player chose another folder.
  std::vector<std::wstring> FiledFolders;
  bool FiledFoldersRead = false;
  // Screenshots seen made or changed that have not stayed as they are for a
  // quiet wait yet, by lower-cased path: no scan lists them until they have.
  std::map<std::wstring, FileWatch::Sighting> Unsettled;
  // By slot: a change seen that its folder's screenshots are to be looked
  // at for, and those screenshots as last looked at, by lower-cased path.
  std::vector<bool> LookPending;
  std::vector<std::map<std::wstring, FileIdentity>> Looked;
  // The wait's clock at the last quiet cycle counted towards a retry.
  std::uint64_t LastCycleAt = 0;

 private:
  class MadeFromIndex;
  struct Batch;
  struct Read;
  enum class Removal { Removed, Gone, Changed, Refused };

  void RunManager();
  // Games and added folders in the watch table, each counted once.
  std::size_t GamesWatched() const;
  void ClearStopRequest();
  void NoteWaiting(const FileWatch::FileList& list, bool afterChange);
  void Pump();

  const FileWatch::FileList* Known() const { return ComparePrevious ? &PreviousList : nullptr; }
  void ListFolders(FileWatch::FileList& list, const FileWatch::FileList* known);
  void ListFolder(FileWatch::FileList& list, const FileWatch::FileList* known, const std::wstring& folder,
                  const std::wstring& targetFolder);
  void AddEntry(FileWatch::FileList& list, const FileWatch::FileList* known, const std::wstring& folder,
                const std::wstring& targetFolder, const std::wstring& name);

  std::wstring GameOf(const FileWatch::FileEntry& record) const;
  void ReportOnce(const std::wstring& key, const std::wstring& text);
  void TellBitmap(ProblemKind kind, const std::wstring& key, const std::wstring& bitmap,
                  const std::wstring& cause = {});
  void FailedTry(const std::wstring& key, const std::wstring& bitmap);
  void BitmapSettled(const std::wstring& key);
  void ForgetGoneBitmaps(const FileWatch::FileList& list, bool complete);
  // Where a listed bitmap's pictures go under the settings read last.
  std::wstring TargetOf(const FileWatch::FileEntry& record) const;
  std::wstring TargetOf(const System::WatchEntry& entry, const std::wstring& saveFolder) const;
  void TargetProblem(ProblemKind kind, const std::wstring& target);
  bool TargetReady(const std::wstring& target);
  void SaveFailed(const FileWatch::FileEntry& record, const std::wstring& target, long fault, const std::wstring& key);
  void ConvertOne(FileWatch::FileList& list, FileWatch::FileEntry& record, Batch& batch);
  std::optional<Read> ReadBitmap(FileWatch::FileList& list, FileWatch::FileEntry& record, const std::wstring& key);
  bool WritePictures(const FileWatch::FileEntry& record, const std::wstring& target, Read& read,
                     std::uint32_t content, Batch& batch);
  struct Save;
  bool SavePicture(const Save& save, Batch& batch);
  bool PngHolds(const std::wstring& png, Batch& batch);
  Removal RemoveUnchanged(const FileWatch::FileEntry& record, const FileIdentity& converted, std::uint32_t content);
  imaging::PngMatch PngState(const std::wstring& png, Batch& batch);
  void ReadFiledFolders();
  void NoteFiledFolder(const std::wstring& target);
  // Where a bitmap's pictures may stand besides the target now: its default
  // target and every folder filed into before.
  std::vector<std::wstring> EarlierTargets(const FileWatch::FileEntry& record, const std::wstring& target);

  void SetSlots();
  void CloseSlot(std::size_t i);
  bool Stale(std::size_t i);
  bool WatchChanged(bool nothingLive);
  void Quiet();
  void AfterWait(const WaitSaw& saw);
  void LookAt(std::size_t i, std::uint64_t at);
  bool Settle(std::uint64_t at);
  void WaitFailed();
  void RunRescan(const FileWatch::FileList* known, bool afterChange);

  bool Watched(const std::wstring& folder) const;
  // A folder missing now is taken only when mayBeMissing.
  void AddWatchEntry(System::WatchEntry entry, bool targetRequired, bool mayBeMissing = false);
  // Where a game's own settings have its bitmaps written.
  GameIni::ShotPlace ShotPlaceOf(const Games::InstalledGame& game, const std::wstring& documents);
  // A listed bitmap is a screenshot of its folder's games.
  bool IsShot(const std::wstring& folder, const std::wstring& name) const;
  static std::wstring DefaultTarget(const std::wstring& documents, const std::wstring& folderName);
  std::wstring MakeTarget(const std::wstring& documents, const std::wstring& folderName);

  Platform& os_;
};

}  // namespace Manager
