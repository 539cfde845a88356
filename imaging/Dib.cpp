/*
 * Packs a decoded picture into one block of memory: a DIB header, then 24-bit rows, bottom row
 * first, whatever the source's row order or pixel size.
 */
#include "imaging/Dib.h"

#include <cstring>

namespace imaging {

namespace {

void Put32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

std::vector<std::uint8_t> PackedDib(const BmpImage& image) {
  if (image.width == 0 || image.height == 0 || image.pixels == nullptr) return {};
  // Rows are padded to a multiple of 4 bytes: width 5 needs 15, and (15 + 3) / 4 * 4 gives 16. The
  // zeroed buffer leaves the padding 0.
  const std::size_t stride = (static_cast<std::size_t>(image.width) * 3 + 3) / 4 * 4;
  const std::size_t bits = stride * image.height;
  std::vector<std::uint8_t> dib(DibHeaderBytes + bits, 0);
  std::uint8_t* head = dib.data();
  Put32(head, DibHeaderBytes);
  Put32(head + 4, image.width);
  Put32(head + 8, image.height);  // positive: bottom-up
  head[12] = 1;                   // planes
  head[14] = 24;                  // bits per pixel; BI_RGB is 0
  Put32(head + 20, static_cast<std::uint32_t>(bits));
  const std::size_t step = image.BytesPerPixel();
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* from = image.Row(y);
    // Row counts from the top, so with height 3, y = 0 lands in slot 2.
    std::uint8_t* to = dib.data() + DibHeaderBytes + static_cast<std::size_t>(image.height - 1 - y) * stride;
    if (step == 3) {
      std::memcpy(to, from, static_cast<std::size_t>(image.width) * 3);
    } else {
      // Copies blue, green and red, skipping each pixel's fourth byte.
      for (std::uint32_t x = 0; x < image.width; ++x, from += step, to += 3) std::memcpy(to, from, 3);
    }
  }
  return dib;
}

}  // namespace imaging
