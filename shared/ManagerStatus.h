// What the manager last did and what stops it, kept by the manager for the
// settings window to read: the last picture saved, the count since the
// manager started and the problems that stand now. The record and its text
// form are platform-free; its store (ManagerStatusWin.h) is Win32 only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

// Why a problem stands, as a code: the window shows each in the player's
// language, the log in English. A record keeps the code's name, so a window
// told a code it does not know (from a newer manager) shows its kind's text.
enum class CauseCode {
  Unknown,
  NoGame,
  GameFolder,
  TargetNotFolder,
  TargetNotWritable,
  DiskFull,
  BitmapRefused,
  BitmapTooLarge,
  BitmapDamaged,
  BitmapWaiting,
  PngDiffers,         // its PNG read back did not hold its picture; tried again later
  WebpDiffers,        // the same of its WebP
  BitmapUndeletable,  // its picture stands, but the bitmap may not be deleted (read-only, held)
  ChosenNotFolder,    // the folder the player chose for the pictures...
  ChosenNotWritable,
  ChosenDiskFull,
  TargetNotFolderAtStart,  // found so at the start, the game is left out until the next one
  TargetNotMadeAtStart,
  Other,
  WatchFailed,    // the folders' notifications failed (kind Other): made anew, each pass scans meanwhile
  LogNotWritten,  // the manager's own log (its subject the file's name)
  LogNotRotated,
};
// Every code a manager gives (all but Unknown).
inline constexpr CauseCode AllCauses[] = {
    CauseCode::NoGame, CauseCode::GameFolder, CauseCode::TargetNotFolder, CauseCode::TargetNotWritable,
    CauseCode::DiskFull, CauseCode::BitmapRefused, CauseCode::BitmapTooLarge, CauseCode::BitmapDamaged,
    CauseCode::BitmapWaiting, CauseCode::PngDiffers, CauseCode::WebpDiffers, CauseCode::BitmapUndeletable,
    CauseCode::ChosenNotFolder, CauseCode::ChosenNotWritable, CauseCode::ChosenDiskFull,
    CauseCode::TargetNotFolderAtStart, CauseCode::TargetNotMadeAtStart, CauseCode::Other, CauseCode::WatchFailed,
    CauseCode::LogNotWritten, CauseCode::LogNotRotated};
// The cause in English, for the log and whoever reads it to help.
const wchar_t* EnglishCause(CauseCode code);
// The general code of a kind, for a cause not given or not known.
CauseCode KindCause(ProblemKind kind);
// The stable name a record keeps ("png-differs"), and back: Unknown for a
// name this build does not know.
const wchar_t* CauseName(CauseCode code);
CauseCode CauseOf(std::wstring_view name);

struct Problem {
  ProblemKind Kind = ProblemKind::Other;
  std::wstring Subject;  // the folder or file it concerns
  CauseCode Cause = CauseCode::Unknown;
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
