// Reads an EXIF segment back with libexif's loader, for the tests: each
// entry by its tag name ("DateTimeOriginal") with its folder and bytes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace exiftest {

struct Entry {
  std::string folder;  // "IFD0", "EXIF", ...
  int format = 0;      // libexif's format number
  std::vector<std::uint8_t> bytes;

  std::string Text() const;        // an ASCII value without its end
  std::uint32_t Number() const;    // a SHORT or LONG value (Intel order)
  std::u16string Utf16() const;    // an XP tag's UTF-16 text without its end
};

// The entries of an APP1 segment's data (starting "Exif\0\0"); empty when
// libexif cannot read it.
std::map<std::string, Entry> ReadExif(const std::vector<std::uint8_t>& segment);

// The APP1 EXIF segment's data of a JPEG file's bytes; empty when none.
std::vector<std::uint8_t> ExifSegmentOf(const std::vector<std::uint8_t>& jpeg);

}  // namespace exiftest
