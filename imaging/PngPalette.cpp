/*
 * Gathers a picture's distinct colours through a hash table, gives up when there are too many,
 * then sorts them and stores each one's rank in its slot, where later look-ups find it.
 */
#include "imaging/PngPalette.h"

#include <algorithm>

namespace imaging {
namespace {

inline std::uint32_t PixelRgb(const std::uint8_t* p) noexcept {
  return std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
}

}  // namespace

std::optional<PngPalette> PngPalette::Find(const BmpImage& image) {
  PngPalette palette;
  auto& keys = palette.keys_;
  std::size_t found = 0;
  const std::size_t step = image.BytesPerPixel();
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* p = image.Row(y);
    // Flat frames are runs: the colour just seen needs no look-up.
    std::uint32_t last = PixelRgb(p) + 1;
    // A row's first pixel equals last by construction; this flag still sends it through the table.
    bool lastKnown = false;
    for (std::uint32_t x = 0; x < image.width; ++x, p += step) {
      const std::uint32_t key = PixelRgb(p) + 1;
      if (key == last && lastKnown) continue;
      last = key;
      lastKnown = true;
      std::size_t slot = Slot(key - 1);
      while (keys[slot] != 0 && keys[slot] != key) slot = (slot + 1) % Slots;
      if (keys[slot] == key) continue;
      // The 257th colour returns unstored, so at least 768 slots stay free and the probe for a new
      // colour ends.
      if (++found > MaxColours) return std::nullopt;
      keys[slot] = key;
      palette.colours_.push_back(key - 1);
    }
  }
  std::sort(palette.colours_.begin(), palette.colours_.end());
  // Sorting left the keys where they were, so each colour is probed again for its slot.
  for (std::size_t i = 0; i < palette.colours_.size(); ++i) {
    std::size_t slot = Slot(palette.colours_[i]);
    while (keys[slot] != palette.colours_[i] + 1) slot = (slot + 1) % Slots;
    palette.indices_[slot] = static_cast<std::uint8_t>(i);
  }
  return palette;
}

std::uint8_t PngPalette::BitDepth() const noexcept {
  const std::size_t n = colours_.size();
  // PNG has no 3-bit depth: 5 colours take 4 bits, 17 take 8.
  return n <= 2 ? 1 : n <= 4 ? 2 : n <= 16 ? 4 : 8;
}

std::uint8_t PngPalette::IndexOf(std::uint32_t rgb) const noexcept {
  std::size_t slot = Slot(rgb);
  // Every colour asked for is in the table, so the probe ends.
  while (keys_[slot] != rgb + 1) slot = (slot + 1) % Slots;
  return indices_[slot];
}

}  // namespace imaging
