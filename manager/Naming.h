// Name rules of the manager: which files are bitmaps and screenshots, the
// JPEG name stamp and its collision suffixes. Platform-free.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "DateTime.h"

namespace FileWatch {

// The last four characters, lower-cased, are ".bmp".
bool IsBitmapName(const std::wstring& name);
// A bitmap whose first ten characters are exactly "ScreenShot".
bool IsScreenshotName(const std::wstring& name);

// "mmm d yyyy hh_mm_ss" with the given abbreviated month names.
std::wstring FormatStamp(const DateTime& time, const std::array<std::wstring, 12>& monthNames);

inline constexpr std::int32_t HighestSuffix = 999999;

// The stamp, or the stamp with " n" for the first n from 2 whose JPEG does not
// exist in the folder prefix; unchanged when every name up to HighestSuffix
// is taken.
std::wstring ChooseStamp(const std::wstring& prefix, const std::wstring& stamp,
                         const std::function<bool(const std::wstring&)>& exists);

// The same walk over the names taken, ending early at one whose JPEG ours
// accepts (made from the bitmap at hand): Existing then tells that the
// stamp names that JPEG.
struct StampChoice {
  std::wstring Stamp;
  bool Existing = false;
};
StampChoice FindOrChooseStamp(const std::wstring& prefix, const std::wstring& stamp,
                              const std::function<bool(const std::wstring&)>& exists,
                              const std::function<bool(const std::wstring&)>& ours);

// A temporary file the imaging component writes beside a JPEG before its
// final rename: "<name>.jpg.<process id>-<attempt>.tmp".
bool IsLeftoverTempName(const std::wstring& name);

}  // namespace FileWatch
