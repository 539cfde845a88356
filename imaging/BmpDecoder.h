// The BMP reader: headers parsed and checked before anything is allocated,
// pixel data decoded into rows the JPEG encoder takes as they are.
// Platform-free; every failure is a Fault with FaultNumber::InvalidFormat
// (or OutOfMemory for pictures beyond the limits).
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <vector>

namespace imaging {

// Limits checked before any allocation. JPEG cannot hold more than 65500
// pixels a side. Any other picture is taken when its file holds its pixel
// data and the memory can be had (a bad_alloc is a Fault), so a header
// cannot make the reader allocate more than its file backs: the rows as
// they are, or widened to 24 bits (24 times the data for 1-bit pixels).
// Run-length data codes at most 255 pixels in 2 bytes; only its skips (end
// of line, delta) cover more, which no screenshot needs, so a compressed
// picture of more pixels than its data could code as runs is refused
// unless it is small. The pixel and byte limits are for callers that want
// less.
struct BmpLimits {
  std::uint32_t maxWidth = 65500;
  std::uint32_t maxHeight = 65500;
  std::uint64_t maxPixels = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t maxImageBytes = std::numeric_limits<std::size_t>::max();  // decoded rows
  std::uint64_t rlePixelsPerByte = 128;       // of run-length data
  std::uint64_t rleAnyPixels = std::uint64_t{1} << 20;  // taken whatever the data's size
};

// Byte order of one pixel in memory.
enum class PixelFormat { BGR, BGRX };

// A decoded picture. Rows are stride bytes apart; row 0 of the picture is at
// the end of the buffer when bottomUp holds (the file's own order, so 24- and
// 32-bit bitmaps are read straight into place). The rows are size bytes from
// pixels, in memory of the picture's own (data) or within the bitmap file's
// bytes it was decoded from (file), which it then keeps; moving the picture
// moves neither.
struct BmpImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::size_t stride = 0;
  PixelFormat format = PixelFormat::BGR;
  bool bottomUp = false;
  std::size_t size = 0;
  std::uint8_t* pixels = nullptr;
  std::unique_ptr<std::uint8_t[]> data;
  std::vector<std::uint8_t> file;

  std::size_t BytesPerPixel() const noexcept { return format == PixelFormat::BGR ? 3 : 4; }
  const std::uint8_t* Row(std::uint32_t y) const noexcept {
    return pixels + static_cast<std::size_t>(bottomUp ? height - 1 - y : y) * stride;
  }
};

enum class BmpCompression : std::uint32_t { Rgb = 0, Rle8 = 1, Rle4 = 2, BitFields = 3 };

// What the headers say, checked against each other and against the file size.
struct BmpLayout {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool topDown = false;
  std::uint16_t bitCount = 0;
  BmpCompression compression = BmpCompression::Rgb;
  std::uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha (bit-field pixels)
  std::uint32_t paletteCount = 0;
  std::uint8_t palette[256][3] = {};  // blue, green, red
  std::uint64_t pixelOffset = 0;
  std::uint64_t pixelBytes = 0;  // bytes of pixel data to read from pixelOffset
  std::size_t fileStride = 0;    // uncompressed rows only
  bool direct = false;           // the file's rows are usable as they are
};

// Headers and palette lie within the first HeadBytes of every valid file.
inline constexpr std::size_t HeadBytes = 14 + 124 + 12 + 256 * 4;

// head: the first min(fileSize, HeadBytes) bytes of the file.
BmpLayout ParseBmpHeaders(std::span<const std::uint8_t> head, std::uint64_t fileSize, const BmpLimits& limits);

// An image buffer for the layout: the file's rows for direct layouts,
// BGR rows otherwise.
BmpImage AllocateImage(const BmpLayout& layout);

// Decodes pixel data (layout.pixelBytes bytes) into an image made by
// AllocateImage. Direct layouts: the bytes are copied as they are.
void DecodeBmpPixels(const BmpLayout& layout, std::span<const std::uint8_t> pixels, BmpImage& image);

// The whole reader on a file held in memory.
BmpImage DecodeBmp(std::span<const std::uint8_t> file, const BmpLimits& limits = {});

// The same on a file handed over: the picture keeps the file and uses its
// rows in place where the layout allows it (direct layouts), else decodes
// them into rows of its own and lets the file go.
BmpImage DecodeBmp(std::vector<std::uint8_t>&& file, const BmpLimits& limits = {});

}  // namespace imaging
