// The kinds of frame the PNG writer codes each its own way, as small
// bitmaps: few colours (a palette at 1, 2, 4 and 8 bits), one colour past a
// palette, flat panels with text, noise, gradients, and the extreme shapes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "imaging/BmpDecoder.h"
#include "imaging/PngWriter.h"
#include "tests/support/BmpWriter.h"

namespace pngkinds {

struct Kind {
  const char* name;
  std::uint32_t w, h;
  std::uint16_t bits;   // of the bitmap: 24 or 32
  unsigned colours;     // distinct colours asked for; 0: as many as come
  bool flat;            // panels and text rather than noise
  std::uint8_t depth;   // the PNG's bit depth expected: 1-8 paletted, 0 RGB
  std::uint32_t bandRows;
};

inline const std::vector<Kind>& Kinds() {
  static const std::vector<Kind> kinds = {
      {"two colours, odd width", 13, 9, 24, 2, true, 1, 0},
      {"four colours, rows of five bands", 37, 25, 24, 4, true, 2, 5},
      {"sixteen colours, 32-bit bitmap", 61, 17, 32, 16, true, 4, 3},
      {"256 colours", 120, 40, 24, 256, false, 8, 7},
      {"257 colours", 120, 40, 24, 257, false, 0, 7},
      {"flat panels and text, many bands", 300, 120, 24, 0, true, 0, 4},
      {"noise", 90, 50, 24, 0, false, 0, 6},
      {"gradients", 256, 64, 24, 0, false, 0, 5},
      {"one pixel", 1, 1, 24, 1, false, 1, 0},
      {"65500x2 paletted", 65500, 2, 24, 200, false, 8, 1},
      {"65500x2 RGB", 65500, 2, 24, 0, false, 0, 1},
  };
  return kinds;
}

// 0xRRGGBB of the picture's pixel at x, y.
inline std::uint32_t Pixel(const Kind& k, std::uint32_t x, std::uint32_t y, std::uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  const std::uint32_t i = y * k.w + x;
  if (k.colours > 0) {
    // Every colour at least once, spread over the channels.
    const std::uint32_t c = (k.flat ? (x / 4 + y / 3) : (i < k.colours ? i : state)) % k.colours;
    return (c * 0x9E3779u) & 0xFFFFFF;
  }
  if (k.flat) {
    // Panels with borders, a gradient across each, and antialiased-looking
    // strokes in between: mostly zeros once filtered, over 256 colours.
    const std::uint32_t panel = x / 40;
    if (x % 40 < 2 || y % 60 < 2) return 0xA88C5C;
    if ((y % 60) > 10 && (y % 60) < 18 && (x * 7 + y) % 9 < 3) return 0x202020 + ((x + panel) % 5) * 0x101010;
    return 0x3A3024 + (y % 60) * 0x010101 + panel * 0x030000;
  }
  if (k.w == 65500) return (x * 0x010203u + y * 0x30) & 0xFFFFFF;
  if (k.h == 64) return (x & 0xFF) << 16 | (y * 4) << 8 | ((x + y) & 0xFF);
  return state & 0xFFFFFF;
}

inline imaging::BmpImage Picture(const Kind& k) {
  bmptest::BmpFields f;
  f.width = static_cast<std::int32_t>(k.w);
  f.height = static_cast<std::int32_t>(k.h);
  f.bitCount = k.bits;
  std::vector<std::uint32_t> values;
  values.reserve(std::size_t{k.w} * k.h);
  std::uint32_t state = 2463534242u;
  for (std::uint32_t y = 0; y < k.h; ++y) {
    for (std::uint32_t x = 0; x < k.w; ++x) {
      std::uint32_t v = Pixel(k, x, y, state);
      if (k.bits == 32) v |= 0xFF000000u;  // the unused byte set
      values.push_back(v);
    }
  }
  f.pixels = bmptest::PackRows(k.w, k.h, k.bits, values);
  return imaging::DecodeBmp(bmptest::WriteBmp(f));
}

}  // namespace pngkinds
