#include "imaging/JpegHeader.h"

namespace imaging {
namespace {

// Frame headers (SOF0 to SOF15 but for DHT, JPG and DAC), the scan header
// and the end of the image: no more header segments after them.
bool EndsTheHead(std::uint8_t code) {
  if (code >= 0xC0 && code <= 0xCF) return code != 0xC4 && code != 0xC8 && code != 0xCC;
  return code == 0xDA || code == 0xD9;
}

// Markers that stand alone, without a length field.
bool StandsAlone(std::uint8_t code) { return code == 0x01 || (code >= 0xD0 && code <= 0xD7); }

}  // namespace

std::optional<JpegHeader> ReadJpegHeader(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8) return std::nullopt;
  JpegHeader header;
  std::size_t at = 2;
  while (true) {
    if (at < bytes.size() && bytes[at] != 0xFF) return std::nullopt;
    while (at + 1 < bytes.size() && bytes[at + 1] == 0xFF) ++at;  // fill bytes
    if (at + 2 > bytes.size()) return header;
    const std::uint8_t code = bytes[at + 1];
    if (code == 0x00) return std::nullopt;
    if (EndsTheHead(code)) {
      header.complete = true;
      // A frame header: length, precision, then height and width.
      if (code != 0xDA && code != 0xD9 && at + 9 <= bytes.size()) {
        header.height = static_cast<std::uint16_t>(bytes[at + 5] << 8 | bytes[at + 6]);
        header.width = static_cast<std::uint16_t>(bytes[at + 7] << 8 | bytes[at + 8]);
      }
      return header;
    }
    if (StandsAlone(code)) {
      at += 2;
      continue;
    }
    if (at + 4 > bytes.size()) return header;
    const std::size_t length = static_cast<std::size_t>(bytes[at + 2]) << 8 | bytes[at + 3];
    if (length < 2) return std::nullopt;
    if (at + 2 + length > bytes.size()) return header;
    header.segments.push_back(JpegMarker{code, std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                                                         bytes.begin() + static_cast<std::ptrdiff_t>(at + 2 + length))});
    at += 2 + length;
  }
}

}  // namespace imaging
