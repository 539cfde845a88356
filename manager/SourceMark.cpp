/*
 * Builds the comment segment that ties a JPEG to its source bitmap, and reads it back to decide
 * whether a bitmap was already converted. SourceMarker writes one line of text; ReadSourceRecord
 * splits such a line into the naming part and the content checksum. ReadJpegFound collects the
 * records and frame size from a file's first bytes but leaves Whole false, so MadeFrom matches
 * nothing until the caller has set it. Writer and reader share the tag constants, and the
 * comparison is byte for byte, so any change of wording orphans the records in existing JPEGs.
 */
#include "manager/SourceMark.h"

#include <algorithm>
#include <cstdio>

#include "imaging/JpegHeader.h"

namespace FileWatch {
namespace {

void PutUtf8(std::vector<std::uint8_t>& out, std::uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<std::uint8_t>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<std::uint8_t>(0xC0 | c >> 6));
    out.push_back(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<std::uint8_t>(0xE0 | c >> 12));
    out.push_back(static_cast<std::uint8_t>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<std::uint8_t>(0xF0 | c >> 18));
    out.push_back(static_cast<std::uint8_t>(0x80 | (c >> 12 & 0x3F)));
    out.push_back(static_cast<std::uint8_t>(0x80 | (c >> 6 & 0x3F)));
    out.push_back(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
  }
}

void PutText(std::vector<std::uint8_t>& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

}  // namespace

namespace {

constexpr char ContentTag[] = ", content CRC-32 ";
// The terminating zero is not written to the segment, so it is left out of the length: 17 bytes.
constexpr std::size_t TagLength = sizeof(ContentTag) - 1;
constexpr char RecordStart[] = "Made from ";

// Reads exactly eight digits, high one first, and takes capitals only, as %08X writes them:
// "0000001F" gives 31. The caller guarantees that eight bytes are there.
std::optional<std::uint32_t> Hex8(const std::uint8_t* text) {
  std::uint32_t value = 0;
  for (int i = 0; i < 8; ++i) {
    const std::uint8_t c = text[i];
    std::uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value << 4 | digit;
  }
  return value;
}

}  // namespace

imaging::JpegMarker SourceMarker(std::int32_t folderKey, const std::wstring& name, std::uint64_t size,
                                 std::uint64_t lastWrite, std::uint32_t content) {
  imaging::JpegMarker marker;
  marker.code = 0xFE;
  std::vector<std::uint8_t>& out = marker.data;
  PutText(out, RecordStart);
  for (std::size_t i = 0; i < name.size(); ++i) {
    std::uint32_t c = static_cast<std::uint32_t>(name[i]);
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < name.size()) {
      const auto low = static_cast<std::uint32_t>(name[i + 1]);
      if (low >= 0xDC00 && low < 0xE000) {
        // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600. The extra step of i keeps the low half from being written again.
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    PutUtf8(out, c);
  }
  char fields[128];
  // The checksum goes last because ReadSourceRecord finds it by counting back from the end. With
  // both numbers at their longest, 20 digits, the text takes 100 characters and fits the buffer.
  std::snprintf(fields, sizeof(fields), ", %llu bytes, written %llu, folder %08X%s%08X",
                static_cast<unsigned long long>(size), static_cast<unsigned long long>(lastWrite),
                static_cast<std::uint32_t>(folderKey), ContentTag, content);
  PutText(out, fields);
  return marker;
}

std::optional<SourceRecord> ReadSourceRecord(const imaging::JpegMarker& segment) {
  const std::vector<std::uint8_t>& data = segment.data;
  const std::string start = RecordStart;
  if (segment.code != 0xFE || data.size() < start.size() || !std::equal(start.begin(), start.end(), data.begin())) {
    return std::nullopt;
  }
  SourceRecord record{data, std::nullopt};
  // The size check keeps the unsigned subtraction below from wrapping. In a record of 100 bytes
  // the tag must start at 75 and the digits at 92.
  if (data.size() >= TagLength + 8) {
    const std::size_t tag = data.size() - 8 - TagLength;
    if (std::equal(ContentTag, ContentTag + TagLength, data.begin() + static_cast<std::ptrdiff_t>(tag))) {
      if (const auto content = Hex8(data.data() + data.size() - 8)) {
        // Cutting at the tag leaves the same bytes a record without a checksum consists of, so
        // MadeFrom can compare the names of both forms. If the tag or a digit does not fit, the
        // whole text stays as the names.
        record.Names.resize(tag);
        record.Content = content;
      }
    }
  }
  return record;
}

JpegFound ReadJpegFound(const std::vector<std::uint8_t>& jpegStart) {
  JpegFound found;
  const auto header = imaging::ReadJpegHeader(jpegStart);
  if (!header) return found;
  for (const imaging::JpegMarker& segment : header->segments) {
    if (auto record = ReadSourceRecord(segment)) found.Records.push_back(std::move(*record));
  }
  found.Width = header->width;
  found.Height = header->height;
  return found;
}

bool EndsAsJpeg(const std::vector<std::uint8_t>& jpegEnd) {
  return jpegEnd.size() >= 2 && jpegEnd[jpegEnd.size() - 2] == 0xFF && jpegEnd.back() == 0xD9;
}

bool MadeFrom(const JpegFound& jpeg, const SourceRecord& bitmap, std::uint32_t width, std::uint32_t height) {
  if (!jpeg.Whole) return false;
  return std::any_of(jpeg.Records.begin(), jpeg.Records.end(), [&](const SourceRecord& record) {
    if (record.Names != bitmap.Names) return false;
    if (record.Content) return record.Content == bitmap.Content;
    // Written before records carried the content: a picture of another size
    // under the same name, size and time is surely another screenshot.
    return width != 0 && jpeg.Width == width && jpeg.Height == height;
  });
}

bool HoldsWholeHead(const std::vector<std::uint8_t>& jpegStart) {
  const auto header = imaging::ReadJpegHeader(jpegStart);
  // A head that cannot be parsed counts as held too, so a caller reading ever longer pieces stops
  // there.
  return !header || header->complete;
}

}  // namespace FileWatch
