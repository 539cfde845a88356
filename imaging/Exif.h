// The EXIF segment of the JPEGs: when the screenshot was taken (local time
// and its UTC offset), in which game, by which program, and the picture's
// size. Built as a standard TIFF structure by libexif.
#pragma once

#include <cstdint>
#include <string>

#include "shared/DateTime.h"
#include "imaging/JpegExtras.h"

namespace imaging {

struct ExifFields {
  LocalTime Taken;
  std::wstring Title;  // the game's name; no title tags when empty
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
};

// "Quarrow Screenshot Manager <version>"
std::wstring SoftwareName();

// "YYYY:MM:DD HH:MM:SS" and "+HH:MM" as EXIF writes them.
std::string ExifDateText(const DateTime& time);
std::string ExifOffsetText(std::int32_t minutes);

// The APP1 segment that holds those fields; a Fault when memory runs out.
JpegMarker ExifMarker(const ExifFields& fields);

// What a screenshot's JPEG carries: that segment, and the capture moment as
// the file's times, so that programs sorting by file time agree with it.
JpegExtras ScreenshotExtras(const ExifFields& fields);

}  // namespace imaging
