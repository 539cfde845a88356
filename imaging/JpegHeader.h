// The segments at the head of a JPEG file, read back: everything between the
// start of the image and its first frame, scan or end marker. Platform-free.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "imaging/JpegExtras.h"

namespace imaging {

struct JpegHeader {
  // In file order; each without its marker and length field.
  std::vector<JpegMarker> segments;
  // The head ended inside the bytes given: a longer read would add nothing.
  bool complete = false;
  // The frame's size in pixels, when the head ended at a frame header that
  // the bytes hold; 0 otherwise.
  std::uint16_t width = 0;
  std::uint16_t height = 0;
};

// Nothing when the bytes do not start a JPEG or a segment is malformed.
std::optional<JpegHeader> ReadJpegHeader(std::span<const std::uint8_t> bytes);

}  // namespace imaging
