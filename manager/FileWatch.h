// The FileWatch module of the manager: the values it watches and waits with,
// the scan listings and the keys they are searched by. The watching
// (Watcher.h) keeps the listings and waits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "manager/ManagerPlatform.h"

namespace FileWatch {

// --- Process (the settings it shares with the window: SettingsKeys.h)
inline constexpr std::int32_t IdleThreadPriority = -15;
inline constexpr std::uint32_t IdlePriorityClass = 0x40;

// --- Watch
inline constexpr std::uint32_t WatchInterval = 1000;
inline constexpr std::uint32_t QuietWait = 800;
// While screenshots wait (a failed conversion, one the last scan did not
// list), quiet wait cycles until the manager scans again on its own: the
// first, then twice as many after each retry that converted nothing, up to
// the longest (about 45 s).
inline constexpr std::int32_t FirstRetryCycles = 3;
inline constexpr std::int32_t LongestRetryCycles = 48;
// Conversions of one bitmap failed in a row before the player is told it
// waits (with the retries above, about half a minute).
inline constexpr std::int32_t WaitingTries = 4;

// A screenshot seen made or changed in its folder and not yet converted:
// it is listed once it has stayed as it was, present and with the same size
// and write time, for a whole quiet wait, whatever else its folder does.
struct Sighting {
  std::wstring Folder;
  Manager::FileIdentity Identity;
  std::uint64_t Since = 0;  // the wait's clock when it was last seen changed
};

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

// A bitmap converted but not deleted, as it was converted.
struct Converted {
  Manager::FileIdentity Identity;
  std::uint32_t Content = 0;
};

// Whether the window or the installer asked the manager to stop.
bool StopRequested(Manager::Platform& os);

std::int32_t FindFileEntry(const FileList& list, const std::wstring& folder, const std::wstring& name);
// TextCRC of the lower-cased folder + "\" + name, with no code unit whose
// low byte is zero.
std::int32_t ChecksumKey(const std::wstring& folder, const std::wstring& name);

}  // namespace FileWatch
