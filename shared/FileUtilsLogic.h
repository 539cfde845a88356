// The decisions of the FileUtils routines, with every platform answer handed
// in, so that they build and are tested on any system. The *Win.cpp unit of
// each line (file queries, special folders, shortcuts, message pump)
// supplies the Win32 answers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shared/DateTime.h"
#include "shared/FailureHook.h"

// The hook behind SetFailureSink and ReportFailure.
const FailureHook& FileUtilsFailures() noexcept;

namespace FileUtilsLogic {

// Win32 values the decisions restate; the Win32 units check them against
// <windows.h>.
namespace Win32Error {
inline constexpr std::uint32_t FileNotFound = 2;
inline constexpr std::uint32_t PathNotFound = 3;
inline constexpr std::uint32_t InvalidDrive = 15;
inline constexpr std::uint32_t NotReady = 21;
inline constexpr std::uint32_t BadNetPath = 53;
inline constexpr std::uint32_t BadNetName = 67;
inline constexpr std::uint32_t InvalidName = 123;
inline constexpr std::uint32_t BadPathName = 161;
inline constexpr std::uint32_t NameTooLong = 206;
inline constexpr std::uint32_t NotAFolder = 267;
}  // namespace Win32Error
namespace HotKeyFlag {
inline constexpr std::uint16_t Shift = 0x01;
inline constexpr std::uint16_t Control = 0x02;
inline constexpr std::uint16_t Alt = 0x04;
inline constexpr std::uint16_t Ext = 0x08;
}  // namespace HotKeyFlag
// The shell's execute operation answers above this on success.
inline constexpr std::intptr_t HighestExecuteError = 32;

// --- PathExists
enum class EntryAnswer { Exists, Missing, Unknown };
struct PathPlatform {
  virtual ~PathPlatform() = default;
  // The entry's attributes: Missing for the not-found answers, Unknown when
  // the entry could not be queried (access denied, in use).
  virtual EntryAnswer QueryAttributes(const std::wstring& path) = 0;
  // The entry in its parent folder's listing (no wildcards in path).
  virtual EntryAnswer SearchParent(const std::wstring& path) = 0;
};
bool PathExistsWith(const std::wstring& path, PathPlatform& platform);
// What a failed query's error code says about the entry: the not-found,
// bad-name and no-drive codes say Missing; others (denied, in use) Unknown.
EntryAnswer EntryFromError(std::uint32_t error);

// --- FileExists, LastModified
struct FileTimes {
  std::uint64_t Creation;
  std::uint64_t LastAccess;
  std::uint64_t LastWrite;
};
struct FilePlatform {
  virtual ~FilePlatform() = default;
  // The first match of a find-first-file search (closed again at once).
  virtual std::optional<FileTimes> FindFirst(const std::wstring& path) = 0;
  // Size of the file at path; a fault when it cannot be had.
  virtual std::uint64_t FileSize(const std::wstring& path) = 0;
  // A UTC file time as the local time in force at that moment; nothing when
  // it cannot convert.
  virtual std::optional<LocalTime> LocalTimeAt(std::uint64_t utcFileTime) = 0;
  // The current time as a UTC file time.
  virtual std::uint64_t NowUtc() = 0;
};
// The path the search is run on: one trailing "\" dropped when longer than 3.
std::wstring FileSearchPath(const std::wstring& path);
bool FileExistsWith(const std::wstring& path, bool requireContent, FilePlatform& platform);
DateTime LastModifiedWith(const std::wstring& path, FilePlatform& platform);
LocalTime CaptureTimeWith(const std::wstring& path, FilePlatform& platform);

// --- MakePath
struct FolderPlatform {
  virtual ~FolderPlatform() = default;
  // Listing prefix (ending in "\") as a folder yields at least one entry.
  virtual bool ListsEntries(const std::wstring& prefix) = 0;
  virtual bool CreateFolder(const std::wstring& prefix) = 0;
};
bool MakePathWith(const std::wstring& folder, FolderPlatform& platform);

// --- PumpMessages
std::int32_t PumpSleepMilliseconds(std::int32_t hint);
struct MessagePlatform {
  virtual ~MessagePlatform() = default;
  // Takes, translates and dispatches the next queued message; false when none.
  virtual bool DispatchNext() = 0;
  virtual void SleepAlertable(std::int32_t milliseconds) = 0;
};
void PumpMessagesWith(std::int32_t messageLimit, bool yield, std::int32_t sleepHint, MessagePlatform& platform);
void DoEventsWith(MessagePlatform& platform);

// --- Shell object and GetMyEnv
// Fills the process-wide presence flag on first success; reports each miss.
bool GetShellWith(bool& present, const std::function<bool()>& create);
struct EnvPlatform {
  virtual ~EnvPlatform() = default;
  virtual bool GetShell() = 0;
  // The expansion of text; nothing when the platform answers 0.
  virtual std::optional<std::wstring> Expand(const std::wstring& text) = 0;
  // The shell's named special folder; empty for a name it does not know.
  virtual std::wstring SpecialFolderByName(const std::wstring& name) = 0;
};
std::wstring GetMyEnvWith(const std::wstring& name, EnvPlatform& platform);
// The folder number behind the shell's special-folder names (Desktop,
// MyDocuments, Startup, AllUsersPrograms ...), compared without regard to case.
std::optional<std::int32_t> SpecialFolderNumber(const std::wstring& name);

// --- GetSpecialFolder
struct KnownFolderAnswer {
  bool Found = false;                // the known-folder lookup succeeded
  std::optional<std::wstring> Path;  // its item converted to a path
};
struct SpecialFolderPlatform {
  virtual ~SpecialFolderPlatform() = default;
  virtual KnownFolderAnswer KnownFolder(std::int32_t csidl) = 0;
  // GetStringValue without the backslash clean-up; nothing when unreadable.
  virtual std::optional<std::wstring> RegistryValue(const std::wstring& key, const std::wstring& value) = 0;
  virtual std::wstring MyEnv(const std::wstring& name) = 0;
  virtual std::wstring WindowsDir() = 0;
  virtual std::wstring SystemDir() = 0;
};
std::wstring GetSpecialFolderWith(std::int32_t csidl, SpecialFolderPlatform& platform);
// GetWindowsDir and GetSystemDir from the folder query's answer (nothing
// when it answered 0) and the "windir" fallback.
std::wstring SystemFolderFrom(const std::optional<std::wstring>& answer, const std::function<std::wstring()>& windir);

// --- Shortcuts
// Path followed by ".lnk" unless it already ends so (ignoring case).
std::wstring ShortcutFileName(const std::wstring& path);
std::wstring ShortcutFailureText(const std::wstring& routine, long number, const std::wstring& description);
// Hot keys as text: modifiers in the order Ctrl, Alt, Shift, Ext, then the
// key ("Ctrl+Alt+K", "Shift+F5", "Alt+Home"); a key without a name is written
// in hex ("Ctrl+0xBA"). The empty text is no hot key (0). Reading accepts the
// modifiers in any order and case, and "Control" for "Ctrl".
std::wstring FormatHotKey(std::uint16_t hotKey);
std::optional<std::uint16_t> ParseHotKey(const std::wstring& text);
// Icon locations as text: the file, a comma and the icon's index ("C:\x.exe,0").
// A text without a number after its last comma is a file alone (index 0).
struct IconLocation {
  std::wstring File;
  std::int32_t Index = 0;
};
std::wstring FormatIconLocation(const IconLocation& icon);
IconLocation ParseIconLocation(const std::wstring& text);

// A shortcut object; every call raises a Fault when the platform refuses it.
struct ShortcutObject {
  virtual ~ShortcutObject() = default;
  virtual void SetTargetPath(const std::wstring& text) = 0;
  virtual void SetDescription(const std::wstring& text) = 0;
  virtual void SetArguments(const std::wstring& text) = 0;
  virtual void SetWorkingDirectory(const std::wstring& text) = 0;
  virtual void SetWindowStyle(std::int32_t style) = 0;
  virtual void SetIconLocation(const std::wstring& text) = 0;
  virtual void SetHotKey(const std::wstring& text) = 0;
  virtual void Save() = 0;
  virtual std::wstring TargetPath() = 0;
  virtual std::wstring Description() = 0;
  virtual std::wstring Arguments() = 0;
  virtual std::wstring WorkingDirectory() = 0;
  virtual std::int32_t WindowStyle() = 0;
  virtual std::wstring IconLocationText() = 0;
  virtual std::wstring HotKey() = 0;
};
struct ShortcutPlatform {
  virtual ~ShortcutPlatform() = default;
  virtual bool GetShell() = 0;
  // The shortcut object of a file, loaded when the file exists; raises a Fault.
  virtual std::unique_ptr<ShortcutObject> CreateShortcut(const std::wstring& fileName, bool forSaving) = 0;
};
struct ShortcutFields {
  std::wstring Target;
  std::wstring WorkingFolder;
  std::wstring Arguments;
  std::int32_t WindowStyle = 0;
  std::wstring IconLocation;
  std::wstring Description;
  std::wstring HotKey;
};
bool SaveShortcutWith(const std::wstring& path, const ShortcutFields& fields, ShortcutPlatform& platform);
// Leaves each field untouched whose step faults, and all of them when false.
bool GetShortcutWith(const std::wstring& path, ShortcutFields& fields, ShortcutPlatform& platform);

// --- ExecuteFile
struct ExecutePlatform {
  virtual ~ExecutePlatform() = default;
  virtual bool FileExists(const std::wstring& path, bool requireContent) = 0;
  // The shell's execute answer (above HighestExecuteError is success).
  virtual std::intptr_t Execute(void* owner, const std::wstring& operation, const std::wstring& file,
                                     const std::wstring& parameters, const std::wstring& workingFolder) = 0;
};
bool ExecuteFileWith(void* owner, const std::wstring& file, const std::wstring& workingFolder,
                     const std::wstring& parameters, const std::wstring& operation, ExecutePlatform& platform);

}  // namespace FileUtilsLogic
