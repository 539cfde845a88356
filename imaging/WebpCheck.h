// Whether a written WebP holds exactly the picture's pixels: the RIFF
// container checked whole (its size, every chunk within it, one lossless
// image of the picture's size, no animation), the image decoded by libwebp
// and compared with the picture's, alpha included (opaque). WebP carries no
// checksums: damage to its image data shows as a decoder failure or other
// pixels, damage to its metadata chunks is not seen. Before a bitmap goes,
// the answer must be Same; anything else keeps it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "imaging/BmpDecoder.h"

namespace imaging {

enum class WebpMatch {
  Same,        // a whole, valid lossless WebP with exactly these opaque pixels
  Different,   // a valid WebP of another size or kind (lossy, animated), or other pixels
  Unreadable,  // the file is missing, or is no whole, valid WebP
  // The file stands but cannot be opened or read now (another program holds
  // it without sharing it with readers): nothing is known of its pixels yet.
  Unopened,
};

struct WebpComparison {
  WebpMatch outcome = WebpMatch::Unreadable;
  // The first pixel that differs, in rows from the top (Different pixels).
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::wstring reason;  // empty for Same
};

WebpComparison CompareWebpFile(const std::wstring& path, const BmpImage& image);
// The same on the file's bytes in memory.
WebpComparison CompareWebpBytes(std::span<const std::uint8_t> webp, const BmpImage& image);

// The source records (the private chunk's bytes, in file order) of the WebP
// whose bytes are given: the whole file, or its start, where only chunks
// that lie whole within it count. None when the bytes open no WebP.
std::vector<std::vector<std::uint8_t>> ReadWebpSourceRecords(std::span<const std::uint8_t> webp);

}  // namespace imaging
