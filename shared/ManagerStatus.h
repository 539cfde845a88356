// What the manager last did and what stops it, kept by the manager for the
// settings window to read: the last picture saved, the count since the
// manager started and the problems that stand now. The record and its text
// form are platform-free; its store (ManagerStatusWin.h) is Win32 only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/DateTime.h"

namespace ManagerStatus {

enum class ProblemKind {
  NoGame,            // no supported game or added folder to watch
  GameFolder,        // a game's folder missing or unreadable
  TargetNotFolder,   // the target "Screen Shots" is a file
  TargetNotWritable,
  DiskFull,
  BitmapRefused,     // too large or malformed; kept
  BitmapWaiting,     // tried again and again without success
  Other,             // a kind this build does not know, from a newer manager
};

// The causes the manager gives, in the player's words.
namespace Cause {
inline constexpr wchar_t NoGame[] = L"No supported game found";
inline constexpr wchar_t GameFolder[] = L"A game folder is missing or cannot be read";
inline constexpr wchar_t TargetNotFolder[] = L"The Screen Shots folder is a file";
inline constexpr wchar_t TargetNotWritable[] = L"The Screen Shots folder cannot be written";
inline constexpr wchar_t DiskFull[] = L"The disk of the Screen Shots folder is full";
inline constexpr wchar_t BitmapRefused[] = L"A screenshot is too large or damaged and was kept";
inline constexpr wchar_t BitmapTooLarge[] = L"A screenshot is too large to convert and was kept";
inline constexpr wchar_t BitmapDamaged[] = L"A screenshot is damaged or unreadable and was kept";
inline constexpr wchar_t BitmapWaiting[] = L"A screenshot still waits after several tries";
// Its PNG read back did not hold its picture; tried again later.
inline constexpr wchar_t PngDiffers[] = L"A screenshot was kept: its PNG did not match it";
// Its picture stands, but the bitmap may not be deleted (read-only, held).
inline constexpr wchar_t BitmapUndeletable[] = L"A screenshot was converted, but it cannot be deleted";
// The same of a folder the player chose for the pictures.
inline constexpr wchar_t ChosenNotFolder[] = L"The folder chosen for screenshots is a file";
inline constexpr wchar_t ChosenNotWritable[] = L"The folder chosen for screenshots cannot be made or written";
inline constexpr wchar_t ChosenDiskFull[] = L"The disk of the folder chosen for screenshots is full";
// Found so at the start, the game is left out until the next one.
inline constexpr wchar_t TargetNotFolderAtStart[] = L"The Screen Shots folder is a file; restart once it is not";
inline constexpr wchar_t TargetNotMadeAtStart[] = L"The Screen Shots folder cannot be made; restart once it can";
inline constexpr wchar_t Other[] = L"Something stops the manager";
// The folders' notifications failed (told with the kind Other): they are
// made anew, and meanwhile each pass scans.
inline constexpr wchar_t WatchFailed[] = L"The game folders cannot be watched; scanning instead";
// The manager's own log (its subject the file's name).
inline constexpr wchar_t LogNotWritten[] = L"The manager's log cannot be written";
inline constexpr wchar_t LogNotRotated[] = L"The manager's log is full: its older file cannot be replaced";
}  // namespace Cause
inline constexpr const wchar_t* AllCauses[] = {
    Cause::NoGame,        Cause::GameFolder,    Cause::TargetNotFolder,        Cause::TargetNotWritable,
    Cause::DiskFull,      Cause::BitmapRefused, Cause::BitmapTooLarge,         Cause::BitmapDamaged,
    Cause::BitmapWaiting, Cause::PngDiffers,    Cause::ChosenNotFolder,        Cause::ChosenNotWritable,
    Cause::ChosenDiskFull, Cause::TargetNotFolderAtStart, Cause::TargetNotMadeAtStart, Cause::Other,
    Cause::BitmapUndeletable,
    Cause::WatchFailed,
    Cause::LogNotWritten, Cause::LogNotRotated};

struct Problem {
  ProblemKind Kind = ProblemKind::Other;
  std::wstring Subject;  // the folder or file it concerns
  std::wstring Cause;    // in plain words, for the player
  friend bool operator==(const Problem&, const Problem&) = default;
};

struct Picture {
  std::wstring Game;  // as shown
  std::wstring Path;  // the picture file (the JPEG when there are both)
  DateTime Captured;  // local time
  friend bool operator==(const Picture&, const Picture&) = default;
};

struct Status {
  bool Running = false;
  DateTime Started;  // local time the manager started
  std::optional<Picture> Last;
  std::uint32_t SavedSinceStart = 0;
  std::vector<Problem> Problems;
  friend bool operator==(const Status&, const Status&) = default;
};

// The encoder keeps no more problems than this; the decoder refuses more.
inline constexpr std::size_t MostProblems = 32;
// Longer records are refused whole.
inline constexpr std::size_t MostChars = 32 * 1024;

// Lines of text, ending in a line that counts what came before it, so a
// record cut anywhere is seen as such. A time Decode cannot read (a year
// outside 1601-9999) is written as the nearest one it can.
std::wstring Encode(const Status& status);
// Nothing for a record that is torn, too long or not one.
std::optional<Status> Decode(const std::wstring& text);

// Where the store keeps it: HKEY_CURRENT_USER\Software\SHOTWARD\<Section>,
// value <Value>, beside the settings and removed with them.
inline constexpr wchar_t Section[] = L"Status";
inline constexpr wchar_t Value[] = L"Value";

}  // namespace ManagerStatus
