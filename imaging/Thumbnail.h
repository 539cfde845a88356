// Thumbnails of the pictures the manager files: a JPEG read by libjpeg's
// scaled decoding, a PNG by our own reader, then a box filter down to a size
// within the asked box, keeping the aspect ratio. Platform-free; nothing is
// ever raised: a picture that cannot be read answers Ok false with a reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "imaging/PngCheck.h"

namespace imaging {

struct Thumbnail {
  bool Ok = false;
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  std::vector<std::uint8_t> Rgb;  // rows from the top, 3 bytes a pixel, no padding
  std::wstring Reason;            // why not, when not Ok
};

struct Size2 {
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  friend bool operator==(const Size2&, const Size2&) = default;
};

// The largest size within box of the picture's aspect ratio, never larger
// than the picture and never below 1x1 (a 65500x2 strip stays visible).
Size2 FitInto(Size2 picture, Size2 box);
// libjpeg-turbo's scale as n/8, 1 to 8: the largest reduction whose output
// is still at least the target in both directions.
unsigned JpegScaleEighths(Size2 picture, Size2 target);

// Files larger than this are not read for a thumbnail.
inline constexpr std::uint64_t MostThumbnailFileBytes = std::uint64_t{512} << 20;

Thumbnail MakeThumbnail(std::span<const std::uint8_t> file, Size2 box);
// Reads through source (a Fault it raises is a failure like any other).
Thumbnail MakeThumbnail(std::uint64_t size, const PngSource& source, Size2 box);
Thumbnail MakeThumbnailOfFile(const std::wstring& path, Size2 box);

}  // namespace imaging
