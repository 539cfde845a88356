// The manager's platform seam: everything FileWatch and System ask of the
// operating system, the shared modules and the imaging component, behind one
// interface, and the one platform in use. The manager's decisions run against
// the real Windows answers in SHOTWARD.exe (PlatformWin) and against one
// scripted world in the native tests, whose files, clock, notifications and
// timers act on each other. Every call is a thin pass-through on Windows.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DateTime.h"
#include "Games.h"
#include "JpegExtras.h"

namespace Manager {

// The imaging role the manager relies on: load a bitmap, save a JPEG. Both
// raise a Fault on failure.
class Picture {
 public:
  virtual ~Picture() = default;
  virtual void CreateFromBMPFile(const std::wstring& filename) = 0;
  virtual void SaveAsJPGFile(const std::wstring& filename, std::int32_t quality, bool greyscale, bool progressive,
                             bool overwrite, const imaging::JpegExtras& extras) = 0;
  // The loaded picture's size in pixels; 0 when none is loaded.
  virtual std::int32_t Width() = 0;
  virtual std::int32_t Height() = 0;
};

// Which file a path names (volume and index) and what it held when asked
// (size, last-write time in 100 ns ticks since 1601).
struct FileIdentity {
  std::uint64_t Volume = 0;
  std::uint64_t Index = 0;
  std::uint64_t Size = 0;
  std::uint64_t LastWrite = 0;
};
// The same file with the same content as far as size and write time tell.
inline bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.Volume == b.Volume && a.Index == b.Index && a.Size == b.Size && a.LastWrite == b.LastWrite;
}
// The same folder: its write time changes with every file added.
inline bool SameFolder(const FileIdentity& a, const FileIdentity& b) {
  return a.Volume == b.Volume && a.Index == b.Index;
}

// A file held open so that nobody else may write, rename or delete it until
// it is removed through the hold or the hold ends.
class HeldFile {
 public:
  virtual ~HeldFile() = default;
  virtual FileIdentity Identity() = 0;
  virtual bool Remove() = 0;
};

// Change-notification slot values: none, the platform's invalid-handle value,
// or a live handle.
using NotifyHandle = std::intptr_t;
inline constexpr NotifyHandle NoHandle = 0;
inline constexpr NotifyHandle InvalidHandle = -1;

class Platform : public Games::DiscoveryPlatform {
 public:
  virtual ~Platform() = default;

  // Process and start-up.
  virtual void GetOSVersion() = 0;
  // Makes this process the session's one manager: true when it now holds the
  // session's manager object, which it keeps until the process ends.
  virtual bool TakeManagerInstance() = 0;
  virtual void SetPriority(std::int32_t threadPriority, std::uint32_t priorityClass) = 0;
  // A fault that reached Main.
  virtual void ShowFault(long number, const std::wstring& text) = 0;
  // Raises a Fault when the imaging component cannot be had.
  virtual std::unique_ptr<Picture> CreateImager() = 0;

  // Settings store.
  virtual std::wstring GetSetting(const std::wstring& application, const std::wstring& section,
                                  const std::wstring& key, const std::wstring& defaultText) = 0;
  virtual void SaveSetting(const std::wstring& application, const std::wstring& section, const std::wstring& key,
                           const std::wstring& text) = 0;

  // Discovery reads the rest through Games::DiscoveryPlatform.
  virtual std::wstring DocumentsFolder() = 0;

  // Files (none of these raises).
  virtual bool MakePath(const std::wstring& folder) = 0;
  virtual bool FileExists(const std::wstring& path, bool requireContent) = 0;
  // When the screenshot was taken (FileUtils' CaptureTime).
  virtual LocalTime CaptureTime(const std::wstring& path) = 0;
  virtual bool RemoveFile(const std::wstring& path) = 0;
  // A file's or folder's identity; nothing when it is missing or unreadable.
  virtual std::optional<FileIdentity> Identify(const std::wstring& path) = 0;
  // Nothing when the file cannot be held for removal (missing, in use, no
  // right to delete it).
  virtual std::unique_ptr<HeldFile> HoldForRemoval(const std::wstring& path) = 0;
  // Up to bytes bytes from the file's start; fewer when it is shorter, none
  // when it cannot be read.
  virtual std::vector<std::uint8_t> ReadFileStart(const std::wstring& path, std::size_t bytes) = 0;
  // The shared failure hook.
  virtual void ReportFailure(const std::wstring& text) = 0;
  // The user's abbreviated month names, January first.
  virtual std::array<std::wstring, 12> AbbreviatedMonthNames() = 0;

  // The folder object (FolderExists is discovery's): may raise Faults.
  // ForEachFile hands each file's name (files only, no sub-folders) to visit
  // until visit answers false.
  virtual void ForEachFile(const std::wstring& folder, const std::function<bool(const std::wstring&)>& visit) = 0;

  // Messages, sleeps and the thread timer. The timer's callback is
  // FileWatch::WatchTimerProc; SetTimer answers 0 when none was made.
  virtual void PumpMessages(std::int32_t messageLimit, bool yield, std::int32_t sleepHint) = 0;
  virtual void SleepAlertable(std::uint32_t milliseconds) = 0;
  virtual void DoEvents() = 0;
  virtual std::uintptr_t SetTimer(std::uint32_t interval) = 0;
  virtual void KillTimer(std::uintptr_t id) = 0;

  // Change notifications and the wait on them. A failed creation answers
  // InvalidHandle.
  virtual NotifyHandle CreateChangeNotification(const std::wstring& folder, bool subtree,
                                                   std::uint32_t filter) = 0;
  virtual void FindNextChangeNotification(NotifyHandle handle) = 0;
  virtual void FindCloseChangeNotification(NotifyHandle handle) = 0;
  virtual std::uint32_t WaitForMultipleObjects(const std::vector<NotifyHandle>& handles,
                                               std::uint32_t milliseconds) = 0;
};

// The platform every routine of the manager uses; set by the program's entry
// or by a test before anything else runs.
Platform& Os();
void UsePlatform(Platform& platform);

}  // namespace Manager
