// Set-up and observation for the end-to-end tests of the real programs
// under Wine: registry entries, game folders, generated bitmaps, the
// settings store, and the manager's process.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/Child.h"
#include "shared/Handles.h"

namespace e2e {

// For messages: letters beyond ASCII as '?'.
std::string Narrow(const std::wstring& text);
// In lower case as the system folds it, for paths and image names.
std::wstring Lower(std::wstring text);

// This program's command line split into its arguments, its own path first.
std::vector<std::wstring> Arguments();
// GoogleTest's flags taken from args (this program's own first).
void InitGoogleTest(const std::vector<std::wstring>& args);

// --- Registry. view: 0, or KEY_WOW64_32KEY for the 32-bit view the games
// register in.
std::optional<std::wstring> ReadText(HKEY root, const std::wstring& key, const wchar_t* name, REGSAM view = 0);
bool WriteText(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& text, REGSAM view = 0);
std::optional<DWORD> ReadNumber(HKEY root, const std::wstring& key, const wchar_t* name);
bool WriteNumber(HKEY root, const std::wstring& key, const wchar_t* name, DWORD value);
void DeleteValue(HKEY root, const std::wstring& key, const wchar_t* name, REGSAM view = 0);
bool KeyExists(HKEY root, const std::wstring& key);

// A value as the registry holds it, of its real type (REG_NONE: no value),
// as installers, tools and players leave them.
struct StoredValue {
  DWORD type = REG_NONE;
  std::vector<BYTE> bytes;
};
StoredValue TextValue(const std::wstring& text, DWORD type = REG_SZ);  // with its closing NUL
StoredValue NumberValue(DWORD number);
// Stands in place of what stood there (REG_NONE: removes it); false when it
// cannot be written.
bool WriteValue(HKEY root, const std::wstring& key, const wchar_t* name, const StoredValue& value, REGSAM view = 0);
StoredValue ReadValue(HKEY root, const std::wstring& key, const wchar_t* name);

void SetInstalledPath(const std::wstring& game, const std::wstring& path);  // 32-bit view of HKLM
void RemoveGames();
std::optional<std::wstring> GetSetting(const std::wstring& section);  // nothing when missing
void SetSetting(const std::wstring& section, const std::wstring& text);
void RemoveSetting(const std::wstring& section);
void RemoveSettings();

// The user's documents folder as the shell answers it (its "User Shell
// Folders" entry). A fresh prefix links Documents to the Linux home folder:
// the tests point it into the prefix instead.
std::optional<std::wstring> GetDocumentsEntry();
void SetDocumentsEntry(const std::optional<std::wstring>& entry);
// Makes folder and points the entry at it; answers the entry it had, for
// SetDocumentsEntry to put back.
std::optional<std::wstring> PointDocumentsAt(const std::wstring& folder);

// --- Folders
std::wstring KnownFolder(int csidl);  // no trailing "\"
std::wstring Documents();
// The Unix path Wine gives a Windows one; "" when there is none.
std::wstring UnixPathOf(const std::wstring& path);
std::wstring LocalAppData();
std::wstring ProgramFiles();
std::wstring TargetFolder(const std::wstring& game);
void MakeFolders(const std::wstring& path);
void RemoveTree(const std::wstring& path);
bool Exists(const std::wstring& path);
std::vector<std::wstring> FilesIn(const std::wstring& folder);  // names, sorted
// Copies a file the programs wrote, as name, into the folder the variable
// names, for a check outside Wine to read; false when the copy failed,
// true also when the variable is not set.
bool KeepForCheck(const std::wstring& variable, const std::wstring& path, const std::wstring& name);

// --- Bitmaps: 24-bit bottom-up, written in one go; the stamp is the file's
// last-write time, which Wine answers as its creation time.
FILETIME UtcTime(int year, int month, int day, int hour, int minute, int second);
void WriteBitmap(const std::wstring& path, int width, int height, const FILETIME& stamp, bool truncated = false);
// The same bitmap written in pieces with pauses between them, held open
// without sharing meanwhile, as a slow disk or a large frame is written.
void WriteBitmapSlowly(const std::wstring& path, int width, int height, const FILETIME& stamp, int pieces,
                       std::chrono::milliseconds pause);
std::vector<std::uint8_t> ReadAll(const std::wstring& path);
// The quality whose standard luminance table the JPEG carries; -1 when none.
int JpegQuality(const std::wstring& path);

// --- Processes
class Manager {
 public:
  void Start();
  bool Running() const { return process_.Running(); }
  // Waits for the process to end; false on timeout.
  bool WaitForExit(std::chrono::milliseconds timeout);
  // Asks it to stop through the stop request and waits; kills it on timeout.
  // Answers how long it took, or nothing when it had to be killed.
  std::optional<std::chrono::milliseconds> Stop(std::chrono::milliseconds timeout = std::chrono::seconds(12));
  void Kill() { process_.End(); }
  DWORD Id() const { return process_.Id(); }

 private:
  testsupport::Child process_;
};
// Ids of the processes whose image has that name, in any case.
std::vector<DWORD> ProcessesNamed(const std::wstring& image);
// The full path of a process's image; empty when it cannot be read.
std::wstring ImageOf(DWORD processId);
// Terminates a process and waits up to five seconds for it.
void EndProcess(DWORD processId);
void KillStrayManagers();
// Threads of a process as the platform lists them.
int ThreadCount(DWORD processId);

// Holds a file open in a helper process until released: without sharing
// (a game still writing it), or for reading with read sharing only (others
// may read it, nobody may delete it).
class Holder {
 public:
  explicit Holder(const std::wstring& path, bool letOthersRead = false);
  ~Holder() { Release(); }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  void Release();

 private:
  testsupport::Child process_;
  UniqueHandle release_;
};
// The helper's side (this test program started with
// --hold PATH EVENT READY [read]).
int HoldMain(const std::wstring& path, const std::wstring& releaseEvent, const std::wstring& readyEvent,
             bool letOthersRead);

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
               std::chrono::milliseconds step = std::chrono::milliseconds(20));

}  // namespace e2e
