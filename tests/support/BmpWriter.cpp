/*
 * Builds BMP files in memory for the tests. WriteBmp lays out file header, info header, masks,
 * palette and pixels in that order from the fields it is given, without checking that they agree.
 * PackRows and EncodeRle produce the pixel bytes that a caller puts into those fields,
 * uncompressed or run-length encoded.
 */
#include "tests/support/BmpWriter.h"

#include <algorithm>
#include <cstdint>

namespace bmptest {
namespace {

// Low byte first, as BMP stores its numbers; Put32 builds on it with the low half first.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

}  // namespace

std::uint32_t Pack(const Bgr& c) {
  // For example r 0x11, g 0x22 and b 0x33 give 0x00112233.
  return std::uint32_t{c.b} | (std::uint32_t{c.g} << 8) | (std::uint32_t{c.r} << 16);
}

std::vector<std::uint8_t> WriteBmp(const BmpFields& fields) {
  // The 12-byte header has 16-bit sizes, no compression fields and palette entries of three bytes
  // instead of four.
  const bool core = fields.headerSize == 12;
  const std::size_t entry = core ? 3 : 4;
  const std::size_t tables = (fields.masksAfterHeader ? 12 : 0) + fields.palette.size() * entry;
  const std::size_t natural = 14 + fields.headerSize + tables;
  // An offset beyond the natural end is reached with zero bytes. A smaller one is written into the
  // header as given, but the pixels still follow the tables; the file size covers both cases.
  const std::size_t offset = fields.pixelOffset.value_or(static_cast<std::uint32_t>(natural));
  std::vector<std::uint8_t> out;
  out.push_back('B');
  out.push_back('M');
  Put32(out, static_cast<std::uint32_t>(std::max(offset, natural) + fields.pixels.size()));
  Put32(out, 0);
  Put32(out, static_cast<std::uint32_t>(offset));
  Put32(out, fields.headerSize);
  if (core) {
    Put16(out, static_cast<std::uint32_t>(fields.width));
    Put16(out, static_cast<std::uint32_t>(fields.height));
    Put16(out, fields.planes);
    Put16(out, fields.bitCount);
  } else {
    Put32(out, static_cast<std::uint32_t>(fields.width));
    // A negative height keeps its bits in the cast and so marks a top-down picture.
    Put32(out, static_cast<std::uint32_t>(fields.height));
    Put16(out, fields.planes);
    Put16(out, fields.bitCount);
    Put32(out, fields.compression);
    Put32(out, fields.sizeImage);
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, fields.clrUsed);
    Put32(out, 0);
    if (fields.headerSize >= 52) {
      Put32(out, fields.masks[0]);
      Put32(out, fields.masks[1]);
      Put32(out, fields.masks[2]);
    }
    if (fields.headerSize >= 56) Put32(out, fields.masks[3]);
    if (fields.headerSize >= 108) {
      Put32(out, 0x73524742);  // 'sRGB'
      // With the four bytes before it this takes the header from 56 to 108 bytes; the four numbers
      // of the next step take it to 124.
      out.insert(out.end(), 36 + 12, 0);
    }
    if (fields.headerSize >= 124) {
      Put32(out, 4);
      Put32(out, 0);
      Put32(out, 0);
      Put32(out, 0);
    }
    // Any other header size: fill it so the file is as long as it says.
    while (out.size() < 14 + fields.headerSize) out.push_back(0);
  }
  if (fields.masksAfterHeader) {
    Put32(out, fields.masks[0]);
    Put32(out, fields.masks[1]);
    Put32(out, fields.masks[2]);
  }
  for (const auto& c : fields.palette) {
    out.push_back(c.b);
    out.push_back(c.g);
    out.push_back(c.r);
    if (!core) out.push_back(0);
  }
  while (out.size() < offset) out.push_back(0);
  out.insert(out.end(), fields.pixels.begin(), fields.pixels.end());
  return out;
}

std::vector<std::uint8_t> PackRows(std::uint32_t width, std::uint32_t height, std::uint16_t bitCount,
                                   const std::vector<std::uint32_t>& values, bool topDown) {
  // Rows are padded to a multiple of four bytes: three pixels of 24 bits are 72 bits, which gives
  // 12 bytes.
  const std::size_t stride = (std::size_t{width} * bitCount + 31) / 32 * 4;
  std::vector<std::uint8_t> out(stride * height, 0);
  for (std::uint32_t r = 0; r < height; ++r) {
    const std::uint32_t y = topDown ? r : height - 1 - r;
    std::uint8_t* row = out.data() + r * stride;
    for (std::uint32_t x = 0; x < width; ++x) {
      // The checked access throws when too few values were passed.
      const std::uint32_t v = values.at(std::size_t{y} * width + x);
      if (bitCount <= 8) {
        const std::size_t bit = std::size_t{x} * bitCount;
        // The leftmost pixel takes the highest bits: at 4 bits, pixel 0 is shifted by 4 and pixel
        // 1 by 0. A value too large for its bits would spill into its neighbour.
        row[bit / 8] = static_cast<std::uint8_t>(row[bit / 8] | (v << (8 - bitCount - bit % 8)));
      } else {
        const std::size_t bytes = bitCount / 8;
        for (std::size_t k = 0; k < bytes; ++k) row[x * bytes + k] = static_cast<std::uint8_t>(v >> (8 * k));
      }
    }
  }
  return out;
}

std::vector<std::uint8_t> EncodeRle(std::uint32_t width, std::uint32_t height, bool four,
                                    const std::vector<std::uint32_t>& indices) {
  std::vector<std::uint8_t> out;
  for (std::uint32_t r = 0; r < height; ++r) {
    const std::uint32_t* row = indices.data() + std::size_t{height - 1 - r} * width;
    std::uint32_t x = 0;
    while (x < width) {
      std::uint32_t run = 1;
      while (x + run < width && run < 255 && row[x + run] == row[x]) ++run;
      // An absolute run needs at least three pixels, since the counts 0, 1 and 2 after a zero byte
      // are escape codes. Shorter rests therefore go out as runs, if need be of length one.
      if (run >= 2 || width - x < 3) {
        out.push_back(static_cast<std::uint8_t>(run));
        out.push_back(static_cast<std::uint8_t>(four ? (row[x] << 4) | row[x] : row[x]));
        x += run;
        continue;
      }
      // Absolute run up to the next repeat.
      std::uint32_t n = 1;
      while (x + n < width && n < 254 && !(x + n + 1 < width && row[x + n] == row[x + n + 1])) ++n;
      // A repeat may begin sooner than that, so the run takes some of it along: the row 1 2 2 3 in
      // RLE8 becomes 00 03 01 02 02 00, then 01 03.
      if (n < 3) n = std::min<std::uint32_t>(3, width - x);
      out.push_back(0);
      out.push_back(static_cast<std::uint8_t>(n));
      std::size_t bytes = 0;
      if (four) {
        for (std::uint32_t k = 0; k < n; k += 2) {
          const std::uint32_t hi = row[x + k];
          const std::uint32_t lo = k + 1 < n ? row[x + k + 1] : 0;
          out.push_back(static_cast<std::uint8_t>((hi << 4) | lo));
          ++bytes;
        }
      } else {
        for (std::uint32_t k = 0; k < n; ++k) out.push_back(static_cast<std::uint8_t>(row[x + k]));
        bytes = n;
      }
      // Absolute runs must fill whole 16-bit words, or the decoder would read the next pair one
      // byte off.
      if (bytes % 2 != 0) out.push_back(0);
      x += n;
    }
    out.push_back(0);
    out.push_back(0);
  }
  out.push_back(0);
  out.push_back(1);
  return out;
}

}  // namespace bmptest
