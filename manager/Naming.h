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

}  // namespace FileWatch
