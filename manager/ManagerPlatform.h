// The manager's platform seam: everything the manager asks of the operating
// system, the shared modules and the imaging component, behind one interface.
// The manager's decisions run against the real Windows answers in
// SHOTWARD.exe (PlatformWin) and against one scripted world in the native
// tests, whose files, clock, notifications and timers act on each other. The
// Windows side answers in the manager's terms: what a wait saw, a
// notification or a hold as an object that owns it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shared/DateTime.h"
#include "shared/GameIni.h"
#include "shared/Games.h"
#include "imaging/JpegExtras.h"
#include "imaging/Picture.h"
#include "manager/StatusReport.h"

namespace Manager {

// The imaging role: load a bitmap, save it as a file of a kind, read a PNG
// back.
using imaging::Picture;
using imaging::PictureKind;
using imaging::SaveOptions;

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

// A bitmap held open so that nobody else may write, rename or delete it
// until it is removed through the hold or the hold ends: what is read
// through it is what a removal through it deletes.
class HeldFile {
 public:
  virtual ~HeldFile() = default;
  // The whole file; nothing when it cannot be read (or held in memory).
  virtual std::optional<std::vector<std::uint8_t>> ReadAll() = 0;
  // ContentChecksum of the whole file, read in pieces; nothing when it
  // cannot be read.
  virtual std::optional<std::uint32_t> Checksum() = 0;
  // Still a regular file that really lies in the folder it was held in.
  virtual bool InFolder() = 0;
  // False when it may not be deleted (held for reading only) or was not.
  virtual bool Remove() = 0;
};

enum class HoldOutcome {
  Held,
  Missing,
  InUse,        // another program writes it, or holds it without sharing
  NotInFolder,  // a link, or a name that leads out of the folder: left alone
};
struct BitmapHold {
  HoldOutcome Outcome = HoldOutcome::Missing;
  std::unique_ptr<HeldFile> File;  // when held
  // The held file's identity, which the hold keeps as it is; nothing when it
  // cannot say.
  std::optional<FileIdentity> Identity;
};

// A folder's change notification, closed with its owner. Renew arms it for
// the next change once a wait has seen this one.
class ChangeNotification {
 public:
  virtual ~ChangeNotification() = default;
  virtual void Renew() = 0;
};

// What a wait on the notifications saw.
struct WaitSaw {
  enum class Kind {
    Change,     // the notification at Index signalled
    Timeout,    // the wait's time passed without a change
    Abandoned,  // the wait cannot go on (a notification gone from under it)
    Failed,
    Other,  // an answer the manager does not act on: it waits on
  };
  Kind What = Kind::Timeout;
  std::size_t Index = 0;  // for Change: which of the notifications waited on
  // When the wait answered, in milliseconds of a clock that only goes on
  // (the system's tick count): how long a screenshot has stayed as it was.
  std::uint64_t At = 0;
};

// What the thread timer calls at each period; the callback runs on the
// manager's one thread, from inside a message pump.
class TimerTarget {
 public:
  virtual ~TimerTarget() = default;
  virtual void OnTimer() = 0;
};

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
  // Where the player's status and log go, and their clock; both live as
  // long as the platform.
  virtual ReportOutput& StatusOutput() = 0;
  virtual ReportClock& StatusClock() = 0;

  // Settings store.
  virtual std::wstring GetSetting(const std::wstring& application, const std::wstring& section,
                                  const std::wstring& key, const std::wstring& defaultText) = 0;
  virtual void SaveSetting(const std::wstring& application, const std::wstring& section, const std::wstring& key,
                           const std::wstring& text) = 0;

  // Discovery reads the rest through Games::DiscoveryPlatform.
  virtual std::wstring DocumentsFolder() = 0;
  // The games' own INI files, for whether and where they write screenshots.
  virtual GameIni::Reader& IniReader() = 0;

  // Files (none of these raises).
  virtual bool MakePath(const std::wstring& folder) = 0;
  virtual bool FileExists(const std::wstring& path, bool requireContent) = 0;
  // When the screenshot was taken (FileUtils' CaptureTime).
  virtual LocalTime CaptureTime(const std::wstring& path) = 0;
  virtual bool RemoveFile(const std::wstring& path) = 0;
  // A file's or folder's identity; nothing when it is missing or unreadable.
  virtual std::optional<FileIdentity> Identify(const std::wstring& path) = 0;
  // The file name in folder, held for reading and, where it may be, for
  // deletion; never through a link, and only while it really lies there.
  virtual BitmapHold HoldBitmap(const std::wstring& folder, const std::wstring& name) = 0;
  // Up to bytes bytes from the file's start; fewer when it is shorter, none
  // when it cannot be read.
  virtual std::vector<std::uint8_t> ReadFileStart(const std::wstring& path, std::size_t bytes) = 0;
  // The same from the file's end.
  virtual std::vector<std::uint8_t> ReadFileEnd(const std::wstring& path, std::size_t bytes) = 0;
  // The shared failure hook.
  virtual void ReportFailure(const std::wstring& text) = 0;
  // The user's abbreviated month names, January first.
  virtual std::array<std::wstring, 12> AbbreviatedMonthNames() = 0;

  // The folder object (FolderExists is discovery's): may raise Faults.
  // ForEachFile hands each file's name (files only, no sub-folders) to visit
  // until visit answers false.
  virtual void ForEachFile(const std::wstring& folder, const std::function<bool(const std::wstring&)>& visit) = 0;

  // Messages, sleeps and the thread timer. SetTimer answers 0 when no timer
  // was made; the timer calls target until it is killed.
  virtual void PumpMessages(std::int32_t messageLimit, bool yield, std::int32_t sleepHint) = 0;
  virtual void SleepAlertable(std::uint32_t milliseconds) = 0;
  // Dispatches the messages already waiting, without sleeping.
  virtual void DispatchWaitingMessages() = 0;
  virtual std::uintptr_t SetTimer(std::uint32_t interval, TimerTarget& target) = 0;
  virtual void KillTimer(std::uintptr_t id) = 0;

  // What the player notices of a save (SavedSignal.h); neither waits for
  // the sound or the clipboard, nor shows a window. Ticks: milliseconds of
  // a clock that only goes on. PlayShutterSound is false when no sound
  // could be started (no sound device). A clipboard offer not done yet is
  // replaced by the next.
  virtual std::uint64_t Ticks() = 0;
  virtual bool PlayShutterSound() = 0;
  virtual void OfferToClipboard(std::vector<std::uint8_t> dib, const std::wstring& path) = 0;

  // The change notification of a folder and everything below it, for names
  // of files and folders made, renamed or deleted; nothing when it cannot be
  // had.
  virtual std::unique_ptr<ChangeNotification> WatchFolder(const std::wstring& folder) = 0;
  // Waits until one of the notifications signals or the time passes; any
  // number of them.
  virtual WaitSaw WaitForChange(const std::vector<ChangeNotification*>& notifications,
                                std::uint32_t milliseconds) = 0;
};

}  // namespace Manager
