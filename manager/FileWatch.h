// The FileWatch module of the manager: start-up and main loop, folder scans,
// conversion of screenshots, the change watch and the settings reads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ManagerPlatform.h"

namespace FileWatch {

// --- Process, settings store
inline constexpr wchar_t ImageName[] = L"SHOTWARD.exe";
inline constexpr wchar_t Application[] = L"SHOTWARD";
inline constexpr wchar_t QualitySection[] = L"Quality";
inline constexpr wchar_t QuitSection[] = L"Quit";
inline constexpr wchar_t ValueKey[] = L"Value";
inline constexpr wchar_t QualityDefault[] = L"100";
inline constexpr wchar_t QuitDefault[] = L"N";
inline constexpr std::int32_t IdleThreadPriority = -15;
inline constexpr std::uint32_t IdlePriorityClass = 0x40;

// --- Watch
inline constexpr std::uint32_t WatchInterval = 1000;
inline constexpr std::uint32_t QuietWait = 800;
inline constexpr std::uint32_t ChangeFilter = 3;  // file names and folder names
inline constexpr std::uint32_t FirstStopSleep = 600;
inline constexpr std::uint32_t StopSleep = 900;
inline constexpr int StopSleeps = 3;
inline constexpr std::uint32_t WaitTimeout = 258;
inline constexpr std::uint32_t WaitAbandoned = 128;
inline constexpr std::uint32_t WaitFailed = 0xFFFFFFFF;

// The platform every routine of the manager uses; set by Main or UsePlatform.
Platform& Os();
void UsePlatform(Platform& platform);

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

// Back to the state of a freshly started process (the watch table included).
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

// --- Watch
void StartWatchTimer(std::int32_t interval);
void ApplyWatchTimer();
void KillWatchTimer();
void StopWatchTimer();
void WatchTimerProc(void* window, std::uint32_t message, std::uintptr_t timerId, std::uint32_t time);
void WaitForChanges();
void Rescan();
void StopWatching();

// --- Settings
void ReadQuality();
bool StopRequested();

}  // namespace FileWatch
