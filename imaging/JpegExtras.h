// What a saved JPEG carries besides the picture. Free of libjpeg, so that
// callers which only pass these along need not see the encoder.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace imaging {

// A segment written right after the JFIF header, in the order given: an
// application segment (APP1 to APP15, 0xE1 to 0xEF) or a comment (0xFE).
// The data excludes the marker and its length field: at most 65533 bytes.
struct JpegMarker {
  std::uint8_t code = 0;
  std::vector<std::uint8_t> data;
};

struct JpegExtras {
  std::vector<JpegMarker> markers;
  // The file's creation and last-write time (UTC, 100-ns ticks since 1601),
  // set before it appears under its name; the platform's own times when none.
  std::optional<std::uint64_t> fileTime = std::nullopt;
};

// Answers whether the encoder can write the marker as it stands.
bool IsWritableMarker(const JpegMarker& marker) noexcept;

}  // namespace imaging
