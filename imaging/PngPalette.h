// A picture's colours when it has few enough for a PNG palette: menus, maps
// and other flat frames often hold no more than 256, and their indices take
// a third of the bytes of RGB, or less at fewer bits a pixel.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "imaging/BmpDecoder.h"

namespace imaging {

// At most 256 colours, in increasing order of 0xRRGGBB, so that the palette
// depends on the pixels alone.
class PngPalette {
 public:
  static constexpr std::size_t MaxColours = 256;

  // Nothing when the picture has more than MaxColours colours. Stops reading
  // at the first colour past them, so a rendered scene costs a few rows.
  static std::optional<PngPalette> Find(const BmpImage& image);

  const std::vector<std::uint32_t>& Colours() const noexcept { return colours_; }
  // 1, 2, 4 or 8: the fewest bits that hold every index.
  std::uint8_t BitDepth() const noexcept;
  // The index of a colour of the picture's (0xRRGGBB).
  std::uint8_t IndexOf(std::uint32_t rgb) const noexcept;

 private:
  // Open addressing, four times the colours: keys are colour + 1 (0 free).
  static constexpr std::size_t Slots = 1024;
  static std::size_t Slot(std::uint32_t rgb) noexcept { return (rgb * 2654435761u) >> 22; }

  std::vector<std::uint32_t> colours_;
  std::array<std::uint32_t, Slots> keys_{};
  std::array<std::uint8_t, Slots> indices_{};
};

}  // namespace imaging
