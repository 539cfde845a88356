#include "SourceMark.h"

#include <algorithm>
#include <cstdio>

#include "JpegHeader.h"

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

imaging::JpegMarker SourceMarker(std::int32_t folderKey, const std::wstring& name, std::uint64_t size,
                                 std::uint64_t lastWrite) {
  imaging::JpegMarker marker;
  marker.code = 0xFE;
  std::vector<std::uint8_t>& out = marker.data;
  PutText(out, "Made from ");
  for (std::size_t i = 0; i < name.size(); ++i) {
    std::uint32_t c = static_cast<std::uint32_t>(name[i]);
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < name.size()) {
      const auto low = static_cast<std::uint32_t>(name[i + 1]);
      if (low >= 0xDC00 && low < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    PutUtf8(out, c);
  }
  char fields[96];
  std::snprintf(fields, sizeof(fields), ", %llu bytes, written %llu, folder %08X", static_cast<unsigned long long>(size),
                static_cast<unsigned long long>(lastWrite), static_cast<std::uint32_t>(folderKey));
  PutText(out, fields);
  // A segment holds at most 65533 bytes; names are far shorter.
  if (out.size() > 65533) out.resize(65533);
  return marker;
}

bool CarriesMarker(const std::vector<std::uint8_t>& jpegStart, const imaging::JpegMarker& marker) {
  const auto header = imaging::ReadJpegHeader(jpegStart);
  if (!header) return false;
  return std::any_of(header->segments.begin(), header->segments.end(), [&](const imaging::JpegMarker& segment) {
    return segment.code == marker.code && segment.data == marker.data;
  });
}

bool HoldsWholeHead(const std::vector<std::uint8_t>& jpegStart) {
  const auto header = imaging::ReadJpegHeader(jpegStart);
  return !header || header->complete;
}

}  // namespace FileWatch
