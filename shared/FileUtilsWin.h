// The FileUtils module's Win32 calls: path and file queries, known folders
// and environment, shortcuts and launching, the message-pumping wait. What
// every platform has (path texts, the capture time, the folder numbers, the
// failure hook) is in FileUtils.h. No routine lets a fault out: failures are
// answers (false, an empty text, the zero date-time).
#pragma once

#include <cstdint>
#include <string>

#include "shared/DateTime.h"

// --- Path and file queries
// True when the file system has an entry (file or folder) at path, also one
// that cannot be opened; false for texts under two characters.
bool PathExists(const std::wstring& path);
bool FileExists(const std::wstring& path, bool requireContent);
// True when path names a folder that can be queried.
bool FolderExists(const std::wstring& path);
// The file's creation time as the local time in force then, to the second;
// ZeroDateTime when the file is missing.
DateTime LastModified(const std::wstring& path);
// Creates the folder and every missing parent; true when no step failed.
bool MakePath(const std::wstring& folder);
// Whether an open file (a HANDLE) is a regular file that really lies in
// folder itself: neither a link, a folder nor anything that leads elsewhere.
// Wine shows a Unix link as a plain file, so where the handle leads decides.
bool LiesInFolder(void* file, const std::wstring& folder);
// Deletes the regular file at path only when it lies in its own folder:
// opened as itself (a link is never followed), checked by LiesInFolder and
// deleted through that handle, so that a link named like a file of ours
// never costs what it leads to. False, with nothing deleted, otherwise.
bool RemoveFileInFolder(const std::wstring& path);

// --- Known folders and environment
// The shell object: COM ready on the calling thread and the shell's link
// class available. Obtained once, kept until the process ends.
bool GetShell();
std::wstring GetMyEnv(const std::wstring& name);
// By CSIDL number (Csidl in FileUtils.h); empty when nothing is found.
std::wstring GetSpecialFolder(std::int32_t csidl);
std::wstring DocumentsFolder();
std::wstring ProgramFilesFolder();
std::wstring GetWindowsDir();
std::wstring GetSystemDir();

// --- Shortcuts and launching
// ".lnk" is added to path unless it ends so. The icon location is written
// "file,index" ("C:\x.exe,0"; a text without a number after its last comma
// is a file with index 0). The hot key is written as modifiers in the order
// Ctrl, Alt, Shift, Ext and then the key, joined by "+" ("Ctrl+Alt+K",
// "Shift+F5", "Alt+Home", an unnamed key in hex: "Ctrl+0xBA"); reading
// accepts any order and case, and the empty text is no hot key.
// SaveShortcut is true once the shortcut object was had, also when a
// property or the save was refused; GetShortcut of a missing file is true
// with empty texts.
bool SaveShortcut(const std::wstring& path, const std::wstring& target, const std::wstring& workingFolder,
                  const std::wstring& arguments, std::int32_t windowStyle, const std::wstring& iconLocation,
                  const std::wstring& description, const std::wstring& hotKey);
bool GetShortcut(const std::wstring& path, std::wstring& target, std::wstring& workingFolder, std::wstring& arguments,
                 std::int32_t& windowStyle, std::wstring& iconLocation, std::wstring& description,
                 std::wstring& hotKey);
// ownerWindow is an HWND (may be null).
bool ExecuteFile(void* ownerWindow, const std::wstring& file, const std::wstring& workingFolder,
                 const std::wstring& parameters, const std::wstring& operation);

// --- Message-pumping wait
void PumpMessages(std::int32_t messageLimit, bool yield, std::int32_t sleepHint);
// Dispatches every message waiting in the thread's queue.
void DoEvents();
