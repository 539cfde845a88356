// Whether a written PNG holds exactly the picture's pixels: the file is read
// back, every chunk's CRC checked, its zlib stream inflated (Adler-32
// included), each row unfiltered and compared with the picture's, in
// memory of a few rows. Before a bitmap goes, the answer must be Same;
// anything else keeps it.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "imaging/BmpDecoder.h"

namespace imaging {

enum class PngMatch {
  Same,        // a whole, valid 8-bit RGB or paletted PNG with exactly these pixels
  Different,   // a valid PNG of another size or kind, or other pixels
  Unreadable,  // the file is missing, or is no whole, valid PNG
  // The file stands but cannot be opened or read now (another program holds
  // it without sharing it with readers): nothing is known of its pixels yet.
  Unopened,
};

struct PngComparison {
  PngMatch outcome = PngMatch::Unreadable;
  // The first pixel that differs, in rows from the top (Different pixels).
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::wstring reason;  // empty for Same
};

// The decoding the comparison walks, for other readers of our PNGs (the
// thumbnails): 8-bit RGB or paletted (1, 2, 4 or 8 bits) without interlace,
// one row at a time, paletted rows looked up into RGB.
// Reads size bytes at an offset; false when the source holds fewer. May
// raise a Fault, which reaches the caller.
using PngSource = std::function<bool(std::uint64_t offset, std::uint8_t* dest, std::size_t size)>;
enum class PngDecodeOutcome {
  Done,        // every row given
  Unreadable,  // no whole, valid PNG
  OtherKind,   // a valid PNG but none of those kinds
  Stopped,     // a callback declined (the chunk it stopped in was whole)
};
struct PngDecoded {
  PngDecodeOutcome outcome = PngDecodeOutcome::Unreadable;
  std::wstring reason;
};
// header(width, height) before any row, false to stop; row(y, rgb) for each
// row from the top, 3 bytes a pixel, false to stop.
PngDecoded DecodePngRows(const PngSource& read,
                         const std::function<bool(std::uint32_t width, std::uint32_t height)>& header,
                         const std::function<bool(std::uint32_t y, const std::uint8_t* rgb)>& row);

PngComparison ComparePngFile(const std::wstring& path, const BmpImage& image);
// The same on the file's bytes in memory.
PngComparison ComparePngBytes(std::span<const std::uint8_t> png, const BmpImage& image);

}  // namespace imaging
