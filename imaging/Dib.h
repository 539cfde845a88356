// A decoded picture as a packed device-independent bitmap, the form the
// clipboard's CF_DIB holds: a 40-byte BITMAPINFOHEADER and 24-bit rows,
// bottom-up, each padded to four bytes. Platform-free.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/BmpDecoder.h"

namespace imaging {

inline constexpr std::size_t DibHeaderBytes = 40;

// Empty for a picture with no pixels.
std::vector<std::uint8_t> PackedDib(const BmpImage& image);

}  // namespace imaging
