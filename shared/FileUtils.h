// The FileUtils module, the part every platform has: path texts, the
// capture time, the shell's folder numbers and the failure hook. The calls
// that need Win32 are in FileUtilsWin.h. No routine lets a fault out:
// failures are answers (an empty text, the current time).
#pragma once

#include <cstdint>
#include <string>

#include "shared/DateTime.h"

class FailureSink;

// --- Path texts
std::wstring AddBackslash(const std::wstring& text);
std::wstring ParentFolder(const std::wstring& path);
std::wstring Unquote(const std::wstring& text);

// --- Capture time: FileQueriesWin.cpp on Windows, FileUtilsPosix.cpp for the
// native tools
// When a screenshot was taken: the file's creation time as the local time in
// force then, with its UTC offset. A creation time the platform cannot
// convert (such as one before 1601) gives way to the last-write time, and
// that, or a missing file, to the current time: never a made-up date.
LocalTime CaptureTime(const std::wstring& path);

// The shell's folder numbers (CSIDL) the module knows; the Win32 unit checks
// them against <shlobj.h>.
namespace Csidl {
inline constexpr std::int32_t Desktop = 0;
inline constexpr std::int32_t Programs = 2;
inline constexpr std::int32_t Controls = 3;
inline constexpr std::int32_t Personal = 5;
inline constexpr std::int32_t Favorites = 6;
inline constexpr std::int32_t Startup = 7;
inline constexpr std::int32_t Recent = 8;
inline constexpr std::int32_t SendTo = 9;
inline constexpr std::int32_t StartMenu = 11;
inline constexpr std::int32_t MyMusic = 13;
inline constexpr std::int32_t MyVideo = 14;
inline constexpr std::int32_t DesktopDirectory = 16;
inline constexpr std::int32_t NetHood = 19;
inline constexpr std::int32_t Fonts = 20;
inline constexpr std::int32_t Templates = 21;
inline constexpr std::int32_t CommonStartMenu = 22;
inline constexpr std::int32_t CommonPrograms = 23;
inline constexpr std::int32_t CommonStartup = 24;
inline constexpr std::int32_t CommonDesktopDirectory = 25;
inline constexpr std::int32_t AppData = 26;
inline constexpr std::int32_t PrintHood = 27;
inline constexpr std::int32_t CommonFavorites = 31;
inline constexpr std::int32_t CommonAppData = 35;
inline constexpr std::int32_t Windows = 36;
inline constexpr std::int32_t System = 37;
inline constexpr std::int32_t ProgramFiles = 38;
inline constexpr std::int32_t MyPictures = 39;
inline constexpr std::int32_t ProgramFilesCommon = 43;
}  // namespace Csidl

// --- Failure hook: what the routines absorb goes to the sink, if one is set
// (FailureHook.h).
void SetFailureSink(FailureSink* sink);
void ReportFailure(const std::wstring& text);
