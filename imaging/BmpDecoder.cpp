/*
 * Turns a BMP file into rows of 8-bit pixels in two stages. The headers are parsed and checked
 * first, from the head of the file and its length alone, into a layout; only then is memory
 * allocated and the pixel data decoded as the layout says. The decoders rely on those checks and
 * repeat only what depends on the pixel data. Pixels stored as BGR or BGRX keep the file's rows,
 * padding and row order; others become unpadded BGR rows from the top down. Problems are thrown as
 * Fault: InvalidFormat for a bad file, OutOfMemory for one beyond the limits or the memory.
 */
#include "imaging/BmpDecoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "shared/Fault.h"

namespace imaging {
namespace {

[[noreturn]] void Invalid(const wchar_t* why) { throw Fault(FaultNumber::InvalidFormat, why); }
[[noreturn]] void TooLarge(const wchar_t* why) { throw Fault(FaultNumber::OutOfMemory, why); }

// BMP numbers are little-endian and may lie at odd addresses, so they are put together byte by
// byte.
std::uint16_t U16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t U32(const std::uint8_t* p) {
  // Widened before the shift: a byte of 128 or more moved up by 24 doesn't fit a signed int.
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

struct Channel {
  std::uint32_t mask = 0;
  int shift = 0;
  std::uint32_t max = 0;  // mask >> shift
  int bits = 0;
};

// The mask must not be zero. For 0x7C00 the shift is 10, max is 31 and bits is 5.
Channel MakeChannel(std::uint32_t mask) {
  Channel c;
  c.mask = mask;
  c.shift = std::countr_zero(mask);
  c.max = mask >> c.shift;
  c.bits = std::popcount(mask);
  return c;
}

// Widens a channel of any depth to 8 bits: deeper channels keep their top
// bits, shallower ones are scaled so that full scale stays full scale.
std::uint8_t Scale(const Channel& c, std::uint32_t pixel) {
  const std::uint32_t v = (pixel & c.mask) >> c.shift;
  // The top 8 bits remain: of a 10-bit value 1023, shifted by 2, 255.
  if (c.bits >= 8) return static_cast<std::uint8_t>(v >> (c.bits - 8));
  // Half of max is added to round to the nearest. With 5 bits, 31 gives (7905 + 15) / 31 = 255 and
  // 16 gives (4080 + 15) / 31 = 132.
  return static_cast<std::uint8_t>((v * 255 + c.max / 2) / c.max);
}

// Shifted down, a mask without gaps is all ones, and adding 1 leaves no bit in common: 0x1F & 0x20
// is 0. A gap shows: 5 & 6 is 4. Zero must be kept out, as its shift would be the full 32 bits.
bool Contiguous(std::uint32_t mask) {
  const std::uint32_t v = mask >> std::countr_zero(mask);
  return (v & (v + 1)) == 0;
}

void CheckMasks(const std::uint32_t (&masks)[4], std::uint16_t bitCount) {
  // Computed in 64 bits, since a 32-bit one can't be shifted by 32. For 16 bits a pixel it gives
  // 0xFFFF.
  const std::uint64_t room = (std::uint64_t{1} << bitCount) - 1;
  for (int i = 0; i < 3; ++i) {
    if (masks[i] == 0) Invalid(L"zero colour bit-field mask");
  }
  for (int i = 0; i < 4; ++i) {
    // Only the fourth mask can still be zero here, and it may be.
    if (masks[i] == 0) continue;
    if (masks[i] > room) Invalid(L"bit-field mask wider than the pixel");
    if (!Contiguous(masks[i])) Invalid(L"bit-field mask not contiguous");
    for (int j = i + 1; j < 4; ++j) {
      if ((masks[i] & masks[j]) != 0) Invalid(L"overlapping bit-field masks");
    }
  }
}

}  // namespace

namespace {

// What the headers hold besides the layout, for the later steps.
struct HeaderFields {
  // One of 12, 40, 52, 56, 108 or 124 once ReadHeaders has returned.
  std::uint32_t headerSize = 0;
  bool core = false;  // the 12-byte header of OS/2 bitmaps
  // Zero stands for the full palette of the bit depth.
  std::uint32_t colorsUsed = 0;
  // Used for run-length data only, where zero means the size isn't given; otherwise the size
  // follows from the width and height.
  std::uint32_t sizeImage = 0;
};

bool IsRle(const BmpLayout& L) {
  return L.compression == BmpCompression::Rle8 || L.compression == BmpCompression::Rle4;
}

// The file header and the info header: signature, size, depth, planes and
// compression.
HeaderFields ReadHeaders(std::span<const std::uint8_t> head, std::uint64_t fileSize, BmpLayout& L) {
  if (fileSize == 0) Invalid(L"empty file");
  // The 14 bytes of the file header and the 4 that give the size of the info header, which must be
  // known before the rest can be checked.
  if (head.size() < 18) Invalid(L"truncated headers");
  const std::uint8_t* p = head.data();
  if (p[0] != 'B' || p[1] != 'M') Invalid(L"not a bitmap (no BM signature)");

  HeaderFields f;
  L.pixelOffset = U32(p + 10);
  f.headerSize = U32(p + 14);
  f.core = f.headerSize == 12;
  // Limiting the sizes first also keeps 14 + headerSize below from wrapping.
  if (!(f.core || f.headerSize == 40 || f.headerSize == 52 || f.headerSize == 56 || f.headerSize == 108 ||
        f.headerSize == 124)) {
    Invalid(L"unsupported bitmap header");
  }
  if (head.size() < 14 + f.headerSize) Invalid(L"truncated headers");
  const std::uint8_t* h = p + 14;

  std::uint32_t compression = 0;
  std::uint16_t planes = 0;
  if (f.core) {
    L.width = U16(h + 4);
    L.height = U16(h + 6);
    planes = U16(h + 8);
    L.bitCount = U16(h + 10);
    if (L.bitCount != 1 && L.bitCount != 4 && L.bitCount != 8 && L.bitCount != 24) Invalid(L"unsupported bit depth");
  } else {
    const auto width = static_cast<std::int32_t>(U32(h + 4));
    const auto height = static_cast<std::int32_t>(U32(h + 8));
    planes = U16(h + 12);
    L.bitCount = U16(h + 14);
    compression = U32(h + 16);
    f.sizeImage = U32(h + 20);
    f.colorsUsed = U32(h + 32);
    if (width <= 0) Invalid(L"zero or negative width");
    // The smallest 32-bit number has no positive counterpart, so negating it below would overflow.
    if (height == 0 || height == std::numeric_limits<std::int32_t>::min()) Invalid(L"zero height");
    L.width = static_cast<std::uint32_t>(width);
    // A negative height means that the first stored row is the top one.
    L.topDown = height < 0;
    L.height = L.topDown ? static_cast<std::uint32_t>(-height) : static_cast<std::uint32_t>(height);
    switch (L.bitCount) {
      case 1: case 4: case 8: case 16: case 24: case 32: break;
      default: Invalid(L"unsupported bit depth");
    }
  }
  if (L.width == 0 || L.height == 0) Invalid(L"zero width or height");
  // Also checks the short header, whose plane count was read above.
  if (planes != 1) Invalid(L"plane count not 1");

  switch (compression) {
    case 0: L.compression = BmpCompression::Rgb; break;
    case 1:
      if (L.bitCount != 8) Invalid(L"RLE8 compression needs 8 bits per pixel");
      L.compression = BmpCompression::Rle8;
      break;
    case 2:
      if (L.bitCount != 4) Invalid(L"RLE4 compression needs 4 bits per pixel");
      L.compression = BmpCompression::Rle4;
      break;
    case 3:
      if (L.bitCount != 16 && L.bitCount != 32) Invalid(L"bit fields need 16 or 32 bits per pixel");
      L.compression = BmpCompression::BitFields;
      break;
    default: Invalid(L"unsupported compression");
  }
  // DecodeRle counts its rows from the bottom and has no way for the other order.
  if (IsRle(L) && L.topDown) Invalid(L"top-down bitmap with compression");
  return f;
}

// The colour masks of 16- and 32-bit pixels: the file's bit fields (after an
// info header of 40 bytes, or inside a longer one), or the defaults. Answers
// where the colour table starts.
std::uint64_t ReadMasks(std::span<const std::uint8_t> head, const HeaderFields& f, BmpLayout& L) {
  std::uint64_t tableStart = 14 + std::uint64_t{f.headerSize};
  if (L.compression == BmpCompression::BitFields) {
    // The masks start 40 bytes into the info header. In a 40-byte header that is just behind it,
    // in a longer one inside it, so one address serves both.
    const std::uint8_t* m = head.data() + 14 + 40;
    if (f.headerSize == 40) {
      if (head.size() < 14 + 40 + 12) Invalid(L"truncated headers");
      // Here the three masks lie between header and colour table and push the table back by 12
      // bytes.
      tableStart += 12;
    }
    L.masks[0] = U32(m);
    L.masks[1] = U32(m + 4);
    L.masks[2] = U32(m + 8);
    // A fourth mask exists only in headers of 56 bytes and more; a 52-byte header ends after the
    // third.
    L.masks[3] = f.headerSize >= 56 ? U32(m + 12) : 0;
    CheckMasks(L.masks, L.bitCount);
  } else if (L.bitCount == 16) {
    L.masks[0] = 0x7C00;
    L.masks[1] = 0x03E0;
    L.masks[2] = 0x001F;
  } else if (L.bitCount == 32) {
    L.masks[0] = 0x00FF0000;
    L.masks[1] = 0x0000FF00;
    L.masks[2] = 0x000000FF;
  }
  return tableStart;
}

// The palette of bitmaps up to 8 bits a pixel, and the pixel data's offset
// checked against the headers, the palette and the file's end.
void ReadPalette(std::span<const std::uint8_t> head, std::uint64_t fileSize, const HeaderFields& f,
                 std::uint64_t tableStart, BmpLayout& L) {
  std::uint64_t tableEnd = tableStart;
  if (L.bitCount <= 8) {
    // 2, 16 or 256 colours for 1, 4 or 8 bits.
    const std::uint32_t full = std::uint32_t{1} << L.bitCount;
    const std::uint32_t count = f.colorsUsed == 0 ? full : f.colorsUsed;
    if (count > full) Invalid(L"palette larger than the bit depth allows");
    // The short header's entries are three bytes; the others have a fourth, which is skipped.
    const std::uint64_t entry = f.core ? 3 : 4;
    tableEnd = tableStart + count * entry;
    if (tableEnd > fileSize) Invalid(L"truncated palette");
    if (L.pixelOffset < tableEnd) Invalid(L"pixel data offset points into the headers or palette");
    L.paletteCount = count;
    // The entries are read from head, which must therefore reach tableEnd: at most 14 + 124 + 256
    // * 4 = 1162 bytes. They are kept in the file's order of blue, green, red.
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::uint8_t* e = head.data() + tableStart + i * entry;
      L.palette[i][0] = e[0];
      L.palette[i][1] = e[1];
      L.palette[i][2] = e[2];
    }
  } else if (L.pixelOffset < tableEnd) {
    Invalid(L"pixel data offset points into the headers");
  }
  // SizePixelData subtracts the offset from the file size and relies on this to stay above zero.
  // An offset equal to the size passes here and leaves no data.
  if (L.pixelOffset > fileSize) Invalid(L"pixel data offset past the end of the file");
}

// The picture's size against the limits and the pixel data against the
// file: how many bytes to read and whether the rows are usable as they are.
void SizePixelData(std::uint64_t fileSize, const HeaderFields& f, const BmpLimits& limits, BmpLayout& L) {
  if (L.width > limits.maxWidth || L.height > limits.maxHeight) {
    throw Fault(FaultNumber::OutOfMemory, L"bitmap too large: " + std::to_wstring(L.width) + L" x " +
                                              std::to_wstring(L.height) + L" pixels, more than " +
                                              std::to_wstring(limits.maxWidth) + L" x " +
                                              std::to_wstring(limits.maxHeight));
  }
  // Width and height are below 2^31 and a row holds at most 32 bits a pixel,
  // so none of these 64-bit products can wrap.
  const std::uint64_t pixels = std::uint64_t{L.width} * L.height;
  if (pixels > limits.maxPixels) TooLarge(L"bitmap pixel count beyond the limits");
  const std::uint64_t available = fileSize - L.pixelOffset;

  // These layouts already have blue, green and red in the bytes the output wants, so their rows
  // can be used unconverted. Other masks go through DecodeBitFields.
  L.direct = (L.bitCount == 24) ||
             (L.bitCount == 32 && L.masks[0] == 0x00FF0000 && L.masks[1] == 0x0000FF00 && L.masks[2] == 0x000000FF);
  std::uint64_t imageBytes = 0;
  if (IsRle(L)) {
    if (f.sizeImage > available) Invalid(L"truncated pixel data");
    if (f.sizeImage > limits.maxImageBytes) TooLarge(L"bitmap size beyond the limits");
    const std::uint64_t data = f.sizeImage != 0 ? f.sizeImage : available;
    // At least 1, as it is divided by below.
    const std::uint64_t perByte = std::max<std::uint64_t>(limits.rlePixelsPerByte, 1);
    // Asks whether pixels > data * perByte without a product that could wrap. With 10 bytes at 100
    // pixels each, 1000 pixels give 999 / 100 = 9 and pass; 1001 give 10 and are refused. It keeps
    // a tiny file from claiming a huge picture, since the whole picture is allocated before
    // decoding. Pictures up to rleAnyPixels are exempt.
    if (pixels > limits.rleAnyPixels && (pixels - 1) / perByte >= data) {
      TooLarge(L"run-length bitmap larger than its data can hold");
    }
    // Without a size, the data runs to the end of the file, but no more of
    // it is read than the limit allows: reading stops at the end marker.
    L.pixelBytes = f.sizeImage != 0 ? f.sizeImage : std::min(available, limits.maxImageBytes);
    imageBytes = pixels * 3;
  } else {
    // Rows are padded to whole 4-byte units: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3
    // units, 12 bytes.
    const std::uint64_t stride = (std::uint64_t{L.width} * L.bitCount + 31) / 32 * 4;
    const std::uint64_t bytes = stride * L.height;
    if (bytes > limits.maxImageBytes) TooLarge(L"bitmap size beyond the limits");
    L.fileStride = static_cast<std::size_t>(stride);
    L.pixelBytes = bytes;
    // The decoded picture can be far larger than its data, so it is held against the limit
    // separately. At 1 bit a pixel, 8000 x 8000 takes 8,000,000 bytes in the file and 192,000,000
    // decoded.
    imageBytes = L.direct ? bytes : pixels * 3;
    if (bytes > available) Invalid(L"truncated pixel data");
  }
  if (imageBytes > limits.maxImageBytes) TooLarge(L"bitmap size beyond the limits");
}

}  // namespace

// Needs no pixel data, so a picture can be refused before that is read. The order of the steps is
// fixed: the masks need the compression, the palette needs the table's start, and the sizes need
// the checked pixel offset.
BmpLayout ParseBmpHeaders(std::span<const std::uint8_t> head, std::uint64_t fileSize, const BmpLimits& limits) {
  BmpLayout layout;
  const HeaderFields fields = ReadHeaders(head, fileSize, layout);
  const std::uint64_t tableStart = ReadMasks(head, fields, layout);
  ReadPalette(head, fileSize, fields, tableStart, layout);
  SizePixelData(fileSize, fields, limits, layout);
  return layout;
}

namespace {

// The picture's geometry for the layout, without its rows.
BmpImage Describe(const BmpLayout& layout) {
  BmpImage image;
  image.width = layout.width;
  image.height = layout.height;
  if (layout.direct) {
    image.format = layout.bitCount == 24 ? PixelFormat::BGR : PixelFormat::BGRX;
    image.stride = layout.fileStride;
    image.bottomUp = !layout.topDown;
    // The padding counts, because the rows are taken over as they lie in the file.
    image.size = layout.fileStride * layout.height;
  } else {
    image.format = PixelFormat::BGR;
    // No padding here, so the stride need not be a multiple of 4.
    image.stride = std::size_t{layout.width} * 3;
    image.bottomUp = false;
    image.size = image.stride * layout.height;
  }
  return image;
}

}  // namespace

BmpImage AllocateImage(const BmpLayout& layout) {
  BmpImage image = Describe(layout);
  try {
    if (layout.direct) {
      // Filled by the reader; zeroing it first would only cost time.
      image.data = std::make_unique_for_overwrite<std::uint8_t[]>(image.size);
    } else {
      // Zeroed: pixels that run-length data skips stay black.
      image.data = std::make_unique<std::uint8_t[]>(image.size);
    }
  } catch (const std::bad_alloc&) {
    TooLarge(L"not enough memory for the bitmap");
  }
  image.pixels = image.data.get();
  return image;
}

namespace {

void DecodePalette(const BmpLayout& L, std::span<const std::uint8_t> pixels, BmpImage& image) {
  const unsigned bits = L.bitCount;
  const unsigned perByte = 8 / bits;
  const unsigned mask = (1u << bits) - 1;
  for (std::uint32_t r = 0; r < L.height; ++r) {
    const std::uint8_t* src = pixels.data() + std::size_t{r} * L.fileStride;
    // Rows stored from the bottom up are turned over here, so that the output begins with the top
    // row.
    std::uint8_t* out = image.pixels + std::size_t{L.topDown ? r : L.height - 1 - r} * image.stride;
    for (std::uint32_t x = 0; x < L.width; ++x) {
      const unsigned byte = src[x / perByte];
      // The leftmost pixel sits in the highest bits. At 4 bits a pixel, x = 0 gives shift 4 and x
      // = 1 gives shift 0; at 1 bit, x = 0 gives 7.
      const unsigned shift = 8 - bits * (x % perByte + 1);
      const unsigned index = (byte >> shift) & mask;
      // A palette may be shorter than the depth allows, so an index can point behind its last
      // entry.
      if (index >= L.paletteCount) Invalid(L"colour index outside the palette");
      std::memcpy(out + std::size_t{x} * 3, L.palette[index], 3);
    }
  }
}

void DecodeBitFields(const BmpLayout& L, std::span<const std::uint8_t> pixels, BmpImage& image) {
  const Channel red = MakeChannel(L.masks[0]);
  const Channel green = MakeChannel(L.masks[1]);
  const Channel blue = MakeChannel(L.masks[2]);
  const bool wide = L.bitCount == 32;
  for (std::uint32_t r = 0; r < L.height; ++r) {
    const std::uint8_t* src = pixels.data() + std::size_t{r} * L.fileStride;
    std::uint8_t* out = image.pixels + std::size_t{L.topDown ? r : L.height - 1 - r} * image.stride;
    for (std::uint32_t x = 0; x < L.width; ++x) {
      const std::uint32_t px = wide ? U32(src + std::size_t{x} * 4) : U16(src + std::size_t{x} * 2);
      // Written blue first, the byte order of PixelFormat::BGR.
      out[0] = Scale(blue, px);
      out[1] = Scale(green, px);
      out[2] = Scale(red, px);
      out += 3;
    }
  }
}

// Reads pairs of bytes: a count above zero repeats a colour, and a zero count makes the second
// byte a command, or a number of literal pixels from 3 up. Throughout, i <= n, x <= width and y <=
// height, so the remainders n - i, width - x and height - y never wrap.
void DecodeRle(const BmpLayout& L, std::span<const std::uint8_t> data, BmpImage& image) {
  const bool four = L.compression == BmpCompression::Rle4;
  const std::uint8_t* p = data.data();
  const std::size_t n = data.size();
  std::size_t i = 0;
  std::uint32_t x = 0;
  std::uint32_t y = 0;  // rows counted from the bottom, as stored
  // Checks the colour only; whoever calls it must have made sure that x and y lie inside the
  // picture.
  auto put = [&](unsigned index) {
    if (index >= L.paletteCount) Invalid(L"colour index outside the palette");
    std::uint8_t* out = image.pixels + std::size_t{L.height - 1 - y} * image.stride + std::size_t{x} * 3;
    std::memcpy(out, L.palette[index], 3);
    ++x;
  };
  for (;;) {
    if (n - i < 2) {
      // Data that ends after the last row's end of line lacks only the end
      // marker; anything shorter is a bitmap still being written.
      if (y >= L.height) return;
      Invalid(L"truncated pixel data");
    }
    const unsigned count = p[i];
    const unsigned value = p[i + 1];
    i += 2;
    if (count > 0) {
      // A run may end exactly at the right edge but doesn't go on into the next row: x stays at
      // the width until an end of line or a delta.
      if (y >= L.height || count > L.width - x) Invalid(L"run-length run leaves the image");
      for (unsigned k = 0; k < count; ++k) {
        // With 4 bits the two halves take turns, the high one first: value 0x12 with count 3 gives
        // 1, 2, 1.
        put(four ? ((k & 1) != 0 ? value & 15 : value >> 4) : value);
      }
    } else if (value == 0) {
      // The end of the last row is still allowed and leaves y equal to the height; one more is too
      // many.
      if (y >= L.height) Invalid(L"run-length data past the last row");
      x = 0;
      ++y;
    } else if (value == 1) {
      // The end marker may come early; rows not reached stay black.
      return;
    } else if (value == 2) {
      if (n - i < 2) Invalid(L"truncated pixel data");
      const unsigned dx = p[i];
      const unsigned dy = p[i + 1];
      i += 2;
      // The move may reach the right edge but must stay within the rows. The pixels passed over
      // keep their zeros.
      if (y >= L.height || dx > L.width - x || dy >= L.height - y) Invalid(L"run-length delta leaves the image");
      x += dx;
      y += dy;
    } else {
      // Literal pixels fill whole bytes and then an even number of them: 5 pixels of 4 bits take 3
      // bytes, padded to 4.
      const std::size_t bytes = four ? (value + 1) / 2 : value;
      const std::size_t padded = (bytes + 1) & ~std::size_t{1};
      // The padding must be there too, so that i can't pass the end of the data.
      if (n - i < padded) Invalid(L"truncated pixel data");
      if (y >= L.height || value > L.width - x) Invalid(L"run-length run leaves the image");
      for (unsigned k = 0; k < value; ++k) {
        put(four ? ((k & 1) != 0 ? p[i + k / 2] & 15 : p[i + k / 2] >> 4) : p[i + k]);
      }
      i += padded;
    }
  }
}

}  // namespace

// Expects pixels to start at the layout's pixel offset and image to come from AllocateImage for
// the same layout, as neither is compared here.
void DecodeBmpPixels(const BmpLayout& layout, std::span<const std::uint8_t> pixels, BmpImage& image) {
  if (pixels.size() < layout.pixelBytes) Invalid(L"truncated pixel data");
  if (layout.direct) {
    std::memcpy(image.pixels, pixels.data(), image.size);
  } else if (IsRle(layout)) {
    // Cut to the size from the headers, so that bytes behind the run-length data are never read as
    // part of it.
    DecodeRle(layout, pixels.first(static_cast<std::size_t>(layout.pixelBytes)), image);
  } else if (layout.bitCount <= 8) {
    DecodePalette(layout, pixels, image);
  } else {
    DecodeBitFields(layout, pixels, image);
  }
}

// Leaves the file's bytes with the caller; the picture gets its own memory even where the rows
// need no conversion.
BmpImage DecodeBmp(std::span<const std::uint8_t> file, const BmpLimits& limits) {
  const BmpLayout layout = ParseBmpHeaders(file.first(std::min(file.size(), HeadBytes)), file.size(), limits);
  BmpImage image = AllocateImage(layout);
  DecodeBmpPixels(layout, file.subspan(static_cast<std::size_t>(layout.pixelOffset)), image);
  return image;
}

// Takes over the file's buffer when its rows can be used as they are, which saves a second copy of
// the picture. If the headers or pixels are refused, the caller's vector is still unchanged.
BmpImage DecodeBmp(std::vector<std::uint8_t>&& file, const BmpLimits& limits) {
  const std::span<const std::uint8_t> bytes(file);
  const BmpLayout layout = ParseBmpHeaders(bytes.first(std::min(bytes.size(), HeadBytes)), bytes.size(), limits);
  if (!layout.direct) {
    BmpImage image = AllocateImage(layout);
    DecodeBmpPixels(layout, bytes.subspan(static_cast<std::size_t>(layout.pixelOffset)), image);
    // The file's memory goes as the picture is done with it.
    std::vector<std::uint8_t>().swap(file);
    return image;
  }
  // The headers checked that the file holds every row.
  BmpImage image = Describe(layout);
  image.file = std::move(file);
  // Taken from the vector's new place, after the move. Moving the image later keeps this pointer
  // good, since a moved vector hands on its buffer.
  image.pixels = image.file.data() + layout.pixelOffset;
  return image;
}

}  // namespace imaging
