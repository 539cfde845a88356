// The WebP writer: 8-bit RGB, lossless and exact, by libwebp. The EXIF
// segment goes into the extended format's EXIF chunk (the TIFF structure
// alone, as WebP readers expect it) and the source record into a private
// chunk after it, where readers that do not know it skip it. WebP holds at
// most 16383 pixels a side: a larger picture is refused, never cut.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/BmpDecoder.h"

namespace imaging {

inline constexpr std::uint32_t WebpMaxSide = 16383;
// The private chunk that holds the source record.
inline constexpr char WebpSourceChunk[5] = "QSRC";

struct WebpExtras {
  // The EXIF segment's data as ExifMarker makes it ("Exif\0\0" and the TIFF
  // structure; the prefix is dropped) or the TIFF structure alone; no EXIF
  // chunk when empty.
  std::vector<std::uint8_t> exif;
  // The source record's bytes, stored as they are; no chunk when empty.
  std::vector<std::uint8_t> source;
};

struct WebpOptions {
  // libwebp's lossless preset (cwebp's -z), 0 (fastest) to 9 (smallest);
  // -1 chooses (WebpLevelFor).
  int level = -1;
  // A second thread for the encoder's trials, where it makes any.
  bool threaded = true;
};

// The preset chosen for the picture: 4 for flat frames (menus, maps, the
// journal: nine in ten pixels, on a sample of rows, repeat their left
// neighbour), where it makes files a few percent smaller at little cost;
// 2 for the others (rendered scenes, textures), where stronger presets save
// next to nothing and cost most of the time (bench/imaging/WebpBench.cpp).
int WebpLevelFor(const BmpImage& image) noexcept;

// The whole file. Raises a Fault with FaultNumber::InvalidFormat for a
// picture WebP cannot hold or an encoder failure, OutOfMemory when memory
// runs out.
std::vector<std::uint8_t> EncodeWebp(const BmpImage& image, const WebpExtras& extras, const WebpOptions& options = {});

}  // namespace imaging
