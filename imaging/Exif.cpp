#include "imaging/Exif.h"

#include <libexif/exif-data.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "shared/Fault.h"
#include "QuarrowVersion.h"
#include "shared/Utilities.h"

namespace imaging {
namespace {

constexpr std::uint8_t App1 = 0xE1;

[[noreturn]] void OutOfMemory() { throw Fault(FaultNumber::OutOfMemory, L"Exif: not enough memory"); }

// The data of one JPEG segment: no field or segment may be larger.
constexpr std::size_t kSegmentData = 65533;
[[noreturn]] void TooLong() { throw Fault(FaultNumber::InvalidFormat, L"Exif: a field longer than a JPEG segment"); }

struct DataRelease {
  void operator()(ExifData* data) const noexcept { exif_data_unref(data); }
};
struct EntryRelease {
  void operator()(ExifEntry* entry) const noexcept { exif_entry_unref(entry); }
};
struct MemRelease {
  void operator()(ExifMem* mem) const noexcept { exif_mem_unref(mem); }
};
struct FreeRelease {
  void operator()(unsigned char* bytes) const noexcept { std::free(bytes); }
};
using Data = std::unique_ptr<ExifData, DataRelease>;
using Entry = std::unique_ptr<ExifEntry, EntryRelease>;

// Places the entry in the folder (IFD), instead of one the fix-up made.
void Place(ExifData* data, ExifIfd ifd, ExifEntry* entry) {
  ExifContent* folder = data->ifd[ifd];
  if (ExifEntry* made = exif_content_get_entry(folder, entry->tag)) exif_content_remove_entry(folder, made);
  exif_content_add_entry(folder, entry);
}

// An entry with the tag's standard format and default value.
ExifEntry* AddStandard(ExifData* data, ExifIfd ifd, ExifTag tag) {
  Entry entry(exif_entry_new());
  if (!entry) OutOfMemory();
  entry->tag = tag;
  Place(data, ifd, entry.get());
  exif_entry_initialize(entry.get(), tag);
  if (entry->data == nullptr) OutOfMemory();
  // The folder holds it now; through a plain pointer, as clang 14 takes a
  // pointer from a local owner for one into the stack.
  ExifEntry* const held = entry.get();
  return held;
}

// An entry with the given bytes as its value.
void AddBytes(ExifData* data, ExifIfd ifd, ExifTag tag, ExifFormat format, const void* bytes, std::size_t size) {
  // Checked before the narrowing to libexif's 32-bit sizes below.
  if (size > kSegmentData) TooLong();
  const std::unique_ptr<ExifMem, MemRelease> mem(exif_mem_new_default());
  if (!mem) OutOfMemory();
  Entry entry(exif_entry_new_mem(mem.get()));
  if (!entry) OutOfMemory();
  entry->data = static_cast<unsigned char*>(exif_mem_alloc(mem.get(), static_cast<ExifLong>(size)));
  if (entry->data == nullptr) OutOfMemory();
  std::memcpy(entry->data, bytes, size);
  entry->size = static_cast<unsigned int>(size);
  entry->tag = tag;
  entry->format = format;
  entry->components = static_cast<unsigned long>(size / exif_format_get_size(format));
  Place(data, ifd, entry.get());
}

void AddText(ExifData* data, ExifIfd ifd, ExifTag tag, const std::string& text) {
  AddBytes(data, ifd, tag, EXIF_FORMAT_ASCII, text.c_str(), text.size() + 1);
}

void SetShort(ExifData* data, ExifIfd ifd, ExifTag tag, ExifShort value) {
  ExifEntry* entry = AddStandard(data, ifd, tag);
  exif_set_short(entry->data, exif_data_get_byte_order(data), value);
}

void SetLong(ExifData* data, ExifIfd ifd, ExifTag tag, ExifLong value) {
  ExifEntry* entry = AddStandard(data, ifd, tag);
  exif_set_long(entry->data, exif_data_get_byte_order(data), value);
}

// value from 0 to 10^width - 1, with leading zeros.
std::string Digits(std::int64_t value, int width) {
  std::string text = std::to_string(value);
  while (static_cast<int>(text.size()) < width) text.insert(text.begin(), '0');
  return text;
}

bool Within(std::int64_t value, std::int64_t low, std::int64_t high) { return value >= low && value <= high; }

}  // namespace

std::wstring SoftwareName() { return L"Quarrow Screenshot Manager " QUARROW_VERSION_WTEXT; }

// Fields that do not fit their digits are written as EXIF writes an
// unknown date and offset: blanks but for the colons.
std::string ExifDateText(const DateTime& time) {
  if (!Within(time.Year, 0, 9999) || !Within(time.Month, 1, 12) || !Within(time.Day, 1, 31) ||
      !Within(time.Hour, 0, 23) || !Within(time.Minute, 0, 59) || !Within(time.Second, 0, 60)) {
    return "    :  :     :  :  ";
  }
  return Digits(time.Year, 4) + ":" + Digits(time.Month, 2) + ":" + Digits(time.Day, 2) + " " + Digits(time.Hour, 2) +
         ":" + Digits(time.Minute, 2) + ":" + Digits(time.Second, 2);
}

std::string ExifOffsetText(std::int32_t minutes) {
  // In 64 bits: the most negative offset has no positive twin in 32.
  const std::int64_t magnitude = minutes < 0 ? -std::int64_t{minutes} : std::int64_t{minutes};
  if (magnitude > 99 * 60 + 59) return "   :  ";
  return std::string(minutes < 0 ? "-" : "+") + Digits(magnitude / 60, 2) + ":" + Digits(magnitude % 60, 2);
}

JpegMarker ExifMarker(const ExifFields& fields) {
  Data data(exif_data_new());
  if (!data) OutOfMemory();
  exif_data_set_byte_order(data.get(), EXIF_BYTE_ORDER_INTEL);
  exif_data_set_data_type(data.get(), EXIF_DATA_TYPE_COMPRESSED);
  // The mandatory entries first (resolution, version, components ...), so
  // that the fix-up cannot touch ours.
  exif_data_fix(data.get());

  const std::string taken = ExifDateText(fields.Taken.Time);
  const std::string offset = ExifOffsetText(fields.Taken.UtcOffsetMinutes);
  AddText(data.get(), EXIF_IFD_0, EXIF_TAG_SOFTWARE, Utf8Text(SoftwareName()));
  AddText(data.get(), EXIF_IFD_0, EXIF_TAG_DATE_TIME, taken);
  SetShort(data.get(), EXIF_IFD_0, EXIF_TAG_ORIENTATION, 1);
  if (!fields.Title.empty()) {
    AddText(data.get(), EXIF_IFD_0, EXIF_TAG_IMAGE_DESCRIPTION, Utf8Text(fields.Title));
    // UTF-16 little-endian with its terminating zero, as Windows writes it.
    std::string utf16;
    for (const char16_t unit : Utf16Text(fields.Title)) {
      utf16 += static_cast<char>(unit & 0xFF);
      utf16 += static_cast<char>(unit >> 8);
    }
    utf16.append(2, '\0');
    AddBytes(data.get(), EXIF_IFD_0, EXIF_TAG_XP_TITLE, EXIF_FORMAT_BYTE, utf16.data(), utf16.size());
  }
  AddBytes(data.get(), EXIF_IFD_EXIF, EXIF_TAG_EXIF_VERSION, EXIF_FORMAT_UNDEFINED, "0231", 4);
  AddText(data.get(), EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL, taken);
  AddText(data.get(), EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_DIGITIZED, taken);
  AddText(data.get(), EXIF_IFD_EXIF, EXIF_TAG_OFFSET_TIME, offset);
  AddText(data.get(), EXIF_IFD_EXIF, EXIF_TAG_OFFSET_TIME_ORIGINAL, offset);
  AddText(data.get(), EXIF_IFD_EXIF, EXIF_TAG_OFFSET_TIME_DIGITIZED, offset);
  SetShort(data.get(), EXIF_IFD_EXIF, EXIF_TAG_COLOR_SPACE, 1);  // sRGB
  SetLong(data.get(), EXIF_IFD_EXIF, EXIF_TAG_PIXEL_X_DIMENSION, fields.Width);
  SetLong(data.get(), EXIF_IFD_EXIF, EXIF_TAG_PIXEL_Y_DIMENSION, fields.Height);

  unsigned char* bytes = nullptr;
  unsigned int size = 0;
  exif_data_save_data(data.get(), &bytes, &size);
  if (bytes == nullptr) OutOfMemory();
  const std::unique_ptr<unsigned char, FreeRelease> saved(bytes);
  // The fields together may still pass one segment.
  if (size > kSegmentData) TooLong();
  return JpegMarker{App1, std::vector<std::uint8_t>(bytes, bytes + size)};
}

JpegExtras ScreenshotExtras(const ExifFields& fields) {
  JpegExtras extras;
  extras.markers.push_back(ExifMarker(fields));
  extras.fileTime = fields.Taken.Utc;
  return extras;
}

}  // namespace imaging
