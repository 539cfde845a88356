// The tests' one BMP writer: every header version, bit depth and
// compression the reader takes, and every field settable so that broken
// files are easy to make.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace bmptest {

struct Bgr {
  std::uint8_t b = 0, g = 0, r = 0;
  friend bool operator==(const Bgr&, const Bgr&) = default;
};

struct BmpFields {
  std::uint32_t headerSize = 40;  // 12, 40, 52, 56, 108 or 124
  std::int32_t width = 0;
  std::int32_t height = 0;  // negative: top-down
  std::uint16_t planes = 1;
  std::uint16_t bitCount = 24;
  std::uint32_t compression = 0;
  std::uint32_t sizeImage = 0;  // written as given
  std::uint32_t clrUsed = 0;
  std::vector<Bgr> palette;                 // written as given (3 bytes an entry in core headers)
  std::array<std::uint32_t, 4> masks{};     // red, green, blue, alpha
  bool masksAfterHeader = false;            // the three masks after a 40-byte header
  std::vector<std::uint8_t> pixels;         // pixel data as stored
  std::optional<std::uint32_t> pixelOffset;  // default: right after headers and palette
};

std::vector<std::uint8_t> WriteBmp(const BmpFields& fields);

// Pixel data of uncompressed rows. values: picture order (top row first),
// each a palette index (1, 4, 8 bits) or the pixel's little-endian value
// (16, 24, 32 bits). Rows are stored bottom-up unless topDown.
std::vector<std::uint8_t> PackRows(std::uint32_t width, std::uint32_t height, std::uint16_t bitCount,
                                   const std::vector<std::uint32_t>& values, bool topDown = false);

// RLE8 (four false) or RLE4 pixel data of palette indices in picture order:
// runs, absolute runs, an end of line per row and the end marker.
std::vector<std::uint8_t> EncodeRle(std::uint32_t width, std::uint32_t height, bool four,
                                    const std::vector<std::uint32_t>& indices);

std::uint32_t Pack(const Bgr& c);  // 0x00RRGGBB

}  // namespace bmptest
