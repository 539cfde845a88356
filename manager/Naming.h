// Name rules of the manager: which files are bitmaps and screenshots, the
// pictures' name stamps and their collision suffixes. Platform-free.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shared/DateTime.h"
#include "shared/OutputSettings.h"

namespace FileWatch {

// The last four characters, lower-cased, are ".bmp".
bool IsBitmapName(const std::wstring& name);
// A bitmap whose first ten characters are "ScreenShot" in any case, as
// Windows compares names: SCREENSHOT1.BMP names the same file.
bool IsScreenshotName(const std::wstring& name);
// A screenshot of a game whose base name ends in one of leaves:
// "<leaf><digits>.bmp" in any case. The default leaf "ScreenShot" keeps the
// rule above, which has always taken any ScreenShot*.bmp; no leaves at all
// means that default alone.
bool IsScreenshotName(const std::wstring& name, const std::vector<std::wstring>& leaves);

// "mmm d yyyy hh_mm_ss" with the given abbreviated month names.
std::wstring FormatStamp(const DateTime& time, const std::array<std::wstring, 12>& monthNames);
// "yyyy-mm-dd hh-mm-ss": names that sort by the time they stand for.
std::wstring FormatSortableStamp(const DateTime& time);
// The stamp of the naming chosen.
std::wstring FormatStamp(const DateTime& time, OutputSettings::Naming naming,
                         const std::array<std::wstring, 12>& monthNames);

inline constexpr std::int32_t HighestSuffix = 999999;

// The stamp, or the stamp with " n" for the first n from 2 whose file of the
// extension (".jpg", ".png") does not exist in the folder prefix; unchanged
// when every name up to HighestSuffix is taken. Each extension has its own
// walk: a PNG beside a JPEG of the same name takes nothing from it.
std::wstring ChooseStamp(const std::wstring& prefix, const std::wstring& stamp,
                         const std::function<bool(const std::wstring&)>& exists,
                         const std::wstring& extension = L".jpg");

// The same walk over the names taken, ending early at one whose file ours
// accepts (made from the bitmap at hand): Existing then tells that the
// stamp names that file.
struct StampChoice {
  std::wstring Stamp;
  bool Existing = false;
  std::int32_t Suffix = 1;  // 1 for the stamp alone
};
StampChoice FindOrChooseStamp(const std::wstring& prefix, const std::wstring& stamp,
                              const std::function<bool(const std::wstring&)>& exists,
                              const std::function<bool(const std::wstring&)>& ours,
                              const std::wstring& extension = L".jpg");

// How far one batch has walked the names of one stamp in one folder: every
// name below Next was found taken (and handed to ours). A burst or backlog
// of one second then asks about each name once, not once per screenshot.
struct StampWalk {
  std::int32_t Next = 1;
};
// The same walk from walk.Next on; walk.Next is left at the name chosen, so
// that a name taken meanwhile is still seen. After a save under the choice,
// Taken(choice) moves past it.
StampChoice ContinueStamp(const std::wstring& prefix, const std::wstring& stamp,
                          const std::function<bool(const std::wstring&)>& exists,
                          const std::function<bool(const std::wstring&)>& ours, StampWalk& walk,
                          const std::wstring& extension = L".jpg");
inline void Taken(StampWalk& walk, const StampChoice& choice) { walk.Next = choice.Suffix + 1; }

// The same walk for the files of one screenshot, one per extension, so that
// its JPEG and PNG share a name: at each name from walk.Next, an existing
// file of an extension not found yet is handed to ours(path, extension
// index), and found there when ours accepts it; the name chosen is the first
// free for every extension not found. Found[i] tells which were; Stamp and
// Suffix name the choice, or the stamp alone when every name is taken.
struct StampChoices {
  std::wstring Stamp;
  std::int32_t Suffix = 1;
  std::vector<bool> Found;
};
StampChoices ContinueStamps(const std::wstring& prefix, const std::wstring& stamp,
                            const std::function<bool(const std::wstring&)>& exists,
                            const std::function<bool(const std::wstring&, std::size_t)>& ours, StampWalk& walk,
                            const std::vector<std::wstring>& extensions);
inline void Taken(StampWalk& walk, const StampChoices& choice) { walk.Next = choice.Suffix + 1; }

// A temporary file the imaging component writes beside a picture before its
// final rename: "<name>.jpg.<process id>-<attempt>.tmp", or any other
// kind's extension in place of ".jpg".
bool IsLeftoverTempName(const std::wstring& name);

}  // namespace FileWatch
