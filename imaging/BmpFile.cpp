/*
 * Parses the head and checks it against the file size before the picture is allocated, then reads
 * the pixel data by its offset, either straight into the picture's rows or through a temporary
 * buffer that DecodeBmpPixels turns into rows.
 */
#include "imaging/BmpFile.h"

#include <algorithm>
#include <vector>

#include "imaging/FileIO.h"

namespace imaging {

BmpImage ReadBmpFile(const std::wstring& path, const BmpLimits& limits) {
  InputFile file(path);
  const std::uint64_t size = file.Size();
  // Read faults on a short file, so a 500-byte file asks for 500 bytes, not HeadBytes.
  std::vector<std::uint8_t> head(static_cast<std::size_t>(std::min<std::uint64_t>(size, HeadBytes)));
  file.Read(0, head.data(), head.size());
  const BmpLayout layout = ParseBmpHeaders(head, size, limits);
  BmpImage image = AllocateImage(layout);
  if (layout.direct) {
    file.Read(layout.pixelOffset, image.pixels, image.size);
  } else {
    const auto bytes = static_cast<std::size_t>(layout.pixelBytes);
    auto raw = std::make_unique_for_overwrite<std::uint8_t[]>(bytes);
    file.Read(layout.pixelOffset, raw.get(), bytes);
    DecodeBmpPixels(layout, std::span<const std::uint8_t>(raw.get(), bytes), image);
  }
  return image;
}

}  // namespace imaging
