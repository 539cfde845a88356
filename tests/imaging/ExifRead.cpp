/*
 * Takes EXIF data apart so that it can be checked. ExifSegmentOf cuts the APP1 payload out of a
 * whole JPEG, and ReadExif gives such a payload to libexif and copies the entries out under their
 * tag names. Entry then turns the copied bytes into text or numbers, taking the low byte first.
 */
#include "tests/imaging/ExifRead.h"

#include <libexif/exif-data.h>

#include <cstring>

namespace exiftest {

std::string Entry::Text() const {
  std::string text(bytes.begin(), bytes.end());
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

std::uint32_t Entry::Number() const {
  std::uint32_t value = 0;
  // Starts from the last byte, the highest: 01 02 gives 2, then 2 << 8 | 1 = 0x0201.
  for (std::size_t i = bytes.size(); i-- > 0;) value = value << 8 | bytes[i];
  return value;
}

std::u16string Entry::Utf16() const {
  std::u16string text;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) text += static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
  while (!text.empty() && text.back() == u'\0') text.pop_back();
  return text;
}

std::map<std::string, Entry> ReadExif(const std::vector<std::uint8_t>& segment) {
  std::map<std::string, Entry> entries;
  ExifData* data = exif_data_new_from_data(segment.data(), static_cast<unsigned int>(segment.size()));
  if (data == nullptr) return entries;
  for (int ifd = 0; ifd < EXIF_IFD_COUNT; ++ifd) {
    const ExifContent* content = data->ifd[ifd];
    for (unsigned int i = 0; content != nullptr && i < content->count; ++i) {
      const ExifEntry* e = content->entries[i];
      const char* name = exif_tag_get_name_in_ifd(e->tag, static_cast<ExifIfd>(ifd));
      // A tag found again in a later folder replaces the earlier entry.
      entries[name ? name : std::to_string(e->tag)] =
          Entry{exif_ifd_get_name(static_cast<ExifIfd>(ifd)), e->format,
                std::vector<std::uint8_t>(e->data, e->data + e->size)};
    }
  }
  // Frees libexif's own memory; the entries hold copies of their bytes.
  exif_data_unref(data);
  return entries;
}

std::vector<std::uint8_t> ExifSegmentOf(const std::vector<std::uint8_t>& jpeg) {
  // Starts behind the two SOI bytes. A length counts its own two bytes but not the marker's, hence
  // the step of 2 + length.
  std::size_t at = 2;
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF && jpeg[at + 1] != 0xDA) {
    const std::size_t length = static_cast<std::size_t>(jpeg[at + 2] << 8 | jpeg[at + 3]);
    if (jpeg[at + 1] == 0xE1 && length >= 8 && at + 2 + length <= jpeg.size() &&
        std::memcmp(&jpeg[at + 4], "Exif\0\0", 6) == 0) {
      return std::vector<std::uint8_t>(jpeg.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                       jpeg.begin() + static_cast<std::ptrdiff_t>(at + 2 + length));
    }
    at += 2 + length;
  }
  return {};
}

}  // namespace exiftest
