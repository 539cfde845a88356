// The FileWatch module of the manager: start-up and main loop, folder scans,
// conversion of screenshots, the change watch and the settings reads.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ManagerPlatform.h"

namespace FileWatch {

// --- Process (the settings it shares with the window: SettingsKeys.h)
inline constexpr std::int32_t IdleThreadPriority = -15;
inline constexpr std::uint32_t IdlePriorityClass = 0x40;

// --- Watch
inline constexpr std::uint32_t WatchInterval = 1000;
inline constexpr std::uint32_t QuietWait = 800;
inline constexpr std::uint32_t ChangeFilter = 3;  // file names and folder names
inline constexpr std::uint32_t WaitTimeout = 258;
inline constexpr std::uint32_t WaitAbandoned = 128;
inline constexpr std::uint32_t WaitFailed = 0xFFFFFFFF;
// While screenshots wait (a failed conversion, one the last scan did not
// list), quiet wait cycles until the manager scans again on its own: the
// first, then twice as many after each retry that converted nothing, up to
// the longest (about 45 s).
inline constexpr std::int32_t FirstRetryCycles = 3;
inline constexpr std::int32_t LongestRetryCycles = 48;

// The seam's names, as FileWatch uses them.
using Manager::FileIdentity;
using Manager::HeldFile;
using Manager::NotifyHandle;
using Manager::Os;
using Manager::Picture;
using Manager::Platform;

// --- Scan listings
struct FileEntry {
  std::wstring Folder;
  std::wstring TargetFolder;
  std::wstring Name;
  bool Done = false;
};

inline constexpr std::size_t FreshSlots = 51;
inline constexpr std::size_t GrowthSlots = 150;

struct FileList {
  std::vector<FileEntry> Entries = std::vector<FileEntry>(FreshSlots);
  std::vector<FileEntry> Conversions = std::vector<FileEntry>(FreshSlots);
  // One checksum per entry slot and the end marker 0.
  std::vector<std::uint32_t> Checksums = std::vector<std::uint32_t>(FreshSlots + 1);
  std::int32_t EntryCount = 0;
  std::int32_t ConversionCount = 0;
  // Screenshots the scan saw in the folders, listed or not, less those the
  // conversion settled (converted and deleted, or gone).
  std::int32_t Waiting = 0;
};

// --- Globals
extern std::unique_ptr<Picture> Imager;
extern std::int32_t JpegQuality;
extern FileList PreviousList;
extern bool ComparePrevious;
extern std::uintptr_t TimerId;
extern std::int32_t TimerInterval;
extern bool TimerEnabled;
extern bool InTimerProc;
extern bool StopFlag;
extern bool RescanPending;
// Screenshots were left waiting by the last scan: scan again on its own.
extern bool RetryPending;
extern std::int32_t RetryCycles;
extern std::int32_t QuietCycles;
// The identity of each watched folder when its notification was made, by
// slot: a folder deleted and made again needs a new one.
extern std::vector<std::optional<FileIdentity>> NotifyFolders;
// Bitmaps converted but not deleted (no right to, held by another program),
// by lower-cased path, with the identity and content they were converted
// with.
struct Converted {
  FileIdentity Identity;
  std::uint32_t Content = 0;
};
extern std::map<std::wstring, Converted> Undeletable;
// Bitmaps that could not be converted, by lower-cased path, with what was
// reported of them.
extern std::map<std::wstring, std::wstring> Refusals;

// FileWatch's globals back to those of a freshly started process.
void ResetGlobals();

// --- Start-up and main loop
void Main();

// --- Scan
void ScanFolders(FileList& list);
void ScanFolder(FileList& list, const std::wstring& folder, const std::wstring& targetFolder);
void AddFileEntry(FileList& list, const std::wstring& folder, const std::wstring& targetFolder,
                  const std::wstring& name);
std::int32_t FindFileEntry(const FileList& list, const std::wstring& folder, const std::wstring& name);
// TextCRC of the lower-cased folder + "\" + name, with no code unit whose
// low byte is zero.
std::int32_t ChecksumKey(const std::wstring& folder, const std::wstring& name);

// --- Conversion
void ConvertScreenshots(FileList& list);
// What the JPEG of a listed screenshot carries besides the picture loaded in
// Imager: the EXIF segment (capture time, game, program, size) and the file
// time.
imaging::JpegExtras CaptureExtras(const FileEntry& record, const LocalTime& taken);
// Removes what the imaging component left of writes cut short (a manager
// ended while saving) in every target folder.
void RemoveLeftoverTempFiles();

// --- Watch
void StartWatchTimer(std::int32_t interval);
void ApplyWatchTimer();
void KillWatchTimer();
void StopWatchTimer();
void WatchTimerProc(void* window, std::uint32_t message, std::uintptr_t timerId, std::uint32_t time);
void WaitForChanges();
void Rescan();
// A rescan of every bitmap present, the previous listing left aside.
void RetryRescan();
void StopWatching();

// --- Settings
void ReadQuality();
bool StopRequested();

}  // namespace FileWatch
