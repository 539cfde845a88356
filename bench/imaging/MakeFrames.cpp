// make_frames KIND WIDTH HEIGHT OUT.bmp: the frames the benchmark measures
// beside the rendered scenes, as 24-bit bottom-up bitmaps like the games'.
//   photo: a photo-like texture, soft shapes under a grain of every pixel
//          (stone, bark, skin at close range);
//   ui:    a menu screen: a dark ground shaded from top to bottom, panels
//          with borders and a gradient across each, title bars, lines of
//          antialiased text, an inventory grid of shaded icons, a map of
//          flat regions and a journal page.
// The same arguments make the same bytes.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/BmpWriter.h"

namespace {

struct Rgb {
  double r = 0, g = 0, b = 0;
};

class Random {
 public:
  explicit Random(std::uint32_t seed) : state_(seed) {}
  std::uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  double Unit() { return static_cast<double>(Next() % 1000000) / 1000000.0; }

 private:
  std::uint32_t state_;
};

class Frame {
 public:
  Frame(std::uint32_t w, std::uint32_t h) : w_(w), h_(h), pixels_(std::size_t{w} * h) {}
  std::uint32_t Width() const { return w_; }
  std::uint32_t Height() const { return h_; }
  Rgb& At(std::uint32_t x, std::uint32_t y) { return pixels_[std::size_t{y} * w_ + x]; }
  void Blend(std::uint32_t x, std::uint32_t y, Rgb c, double alpha) {
    if (x >= w_ || y >= h_ || alpha <= 0) return;
    Rgb& p = At(x, y);
    p.r += (c.r - p.r) * alpha;
    p.g += (c.g - p.g) * alpha;
    p.b += (c.b - p.b) * alpha;
  }
  // A rectangle shaded from top to bottom.
  void Fill(int x0, int y0, int x1, int y1, Rgb top, Rgb bottom) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = std::min(x1, static_cast<int>(w_)), y1 = std::min(y1, static_cast<int>(h_));
    for (int y = y0; y < y1; ++y) {
      const double t = y1 - y0 > 1 ? static_cast<double>(y - y0) / (y1 - y0 - 1) : 0;
      const Rgb c{top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t, top.b + (bottom.b - top.b) * t};
      for (int x = x0; x < x1; ++x) At(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) = c;
    }
  }
  void Border(int x0, int y0, int x1, int y1, int thick, Rgb c) {
    Fill(x0, y0, x1, y0 + thick, c, c);
    Fill(x0, y1 - thick, x1, y1, c, c);
    Fill(x0, y0, x0 + thick, y1, c, c);
    Fill(x1 - thick, y0, x1, y1, c, c);
  }
  std::vector<std::uint8_t> Bmp() const {
    std::vector<std::uint32_t> values;
    values.reserve(pixels_.size());
    auto byte = [](double v) { return static_cast<std::uint32_t>(std::clamp(std::lround(v), 0L, 255L)); };
    for (const Rgb& p : pixels_) values.push_back(byte(p.r) << 16 | byte(p.g) << 8 | byte(p.b));
    bmptest::BmpFields f;
    f.width = static_cast<std::int32_t>(w_);
    f.height = static_cast<std::int32_t>(h_);
    f.bitCount = 24;
    f.pixels = bmptest::PackRows(w_, h_, 24, values);
    return bmptest::WriteBmp(f);
  }

 private:
  std::uint32_t w_, h_;
  std::vector<Rgb> pixels_;
};

// Smooth noise: bilinear between random values on a grid of the given cell.
double ValueNoise(double x, double y, double cell, std::uint32_t seed) {
  auto at = [seed](std::int64_t i, std::int64_t j) {
    std::uint32_t v = static_cast<std::uint32_t>(i * 73856093 ^ j * 19349663) ^ seed;
    v ^= v >> 13;
    v *= 0x5bd1e995;
    v ^= v >> 15;
    return static_cast<double>(v % 10000) / 10000.0;
  };
  const double fx = x / cell, fy = y / cell;
  const auto i = static_cast<std::int64_t>(std::floor(fx)), j = static_cast<std::int64_t>(std::floor(fy));
  const double tx = fx - static_cast<double>(i), ty = fy - static_cast<double>(j);
  const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
  const double top = at(i, j) + (at(i + 1, j) - at(i, j)) * sx;
  const double bottom = at(i, j + 1) + (at(i + 1, j + 1) - at(i, j + 1)) * sx;
  return top + (bottom - top) * sy;
}

void Photo(Frame& frame) {
  Random random(20240611);
  const double scale = frame.Height() / 1080.0;
  for (std::uint32_t y = 0; y < frame.Height(); ++y) {
    for (std::uint32_t x = 0; x < frame.Width(); ++x) {
      const double n = 0.55 * ValueNoise(x, y, 180 * scale, 1) + 0.3 * ValueNoise(x, y, 40 * scale, 2) +
                       0.15 * ValueNoise(x, y, 9 * scale, 3);
      // A sensor's grain: mostly shared by the channels, partly each its own.
      const double grain = (random.Unit() + random.Unit() + random.Unit() - 1.5) * 12;
      auto own = [&random] { return (random.Unit() - 0.5) * 6; };
      frame.At(x, y) = {60 + 150 * n + grain + own(), 50 + 120 * n + grain * 0.9 + own(),
                        35 + 80 * n + grain * 0.8 + own()};
    }
  }
}

// Glyphs: strokes on a 5x7 grid, drawn at a size and antialiased by 4x4
// coverage, so that each letter's edge pixels take in-between colours.
using Glyph = std::array<std::uint8_t, 7>;

std::vector<Glyph> Glyphs() {
  Random random(7);
  std::vector<Glyph> glyphs(52);
  for (Glyph& g : glyphs) {
    // A stem and bars, then a few random cells: letter-like, not noise.
    const unsigned stem = random.Next() % 3;
    for (unsigned row = 0; row < 7; ++row) g[row] = static_cast<std::uint8_t>(1u << (4 - stem * 2));
    for (unsigned bar : {0u, 3u, 6u}) {
      if (random.Next() % 2 == 0) g[bar] = 0x1F;
    }
    for (int k = 0; k < 4; ++k) g[random.Next() % 7] |= static_cast<std::uint8_t>(1u << (random.Next() % 5));
  }
  return glyphs;
}

// Draws a glyph whose cells are size pixels wide (in quarters of a pixel
// for the coverage); answers the advance.
int DrawGlyph(Frame& frame, const Glyph& glyph, int x0, int y0, double size, Rgb ink) {
  const int w = static_cast<int>(std::ceil(5 * size)), h = static_cast<int>(std::ceil(7 * size));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int covered = 0;
      for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
          const double gx = (x + (sx + 0.5) / 4) / size, gy = (y + (sy + 0.5) / 4) / size;
          const auto cx = static_cast<unsigned>(gx), cy = static_cast<unsigned>(gy);
          if (cx < 5 && cy < 7 && (glyph[cy] >> (4 - cx) & 1) != 0) ++covered;
        }
      }
      frame.Blend(static_cast<std::uint32_t>(x0 + x), static_cast<std::uint32_t>(y0 + y), ink, covered / 16.0);
    }
  }
  return w + static_cast<int>(std::lround(size * 1.4));
}

void Text(Frame& frame, const std::vector<Glyph>& glyphs, Random& random, int x0, int y0, int x1, int y1,
          double size, Rgb ink) {
  const int line = static_cast<int>(std::lround(size * 11));
  for (int y = y0; y + line <= y1; y += line) {
    int x = x0;
    const int end = x1 - static_cast<int>(random.Next() % static_cast<unsigned>(std::max(1, (x1 - x0) / 3)));
    while (x < end) {
      const unsigned letters = 2 + random.Next() % 8;
      for (unsigned k = 0; k < letters && x < end; ++k) {
        x += DrawGlyph(frame, glyphs[random.Next() % glyphs.size()], x, y, size, ink);
      }
      x += static_cast<int>(std::lround(size * 4));
    }
  }
}

// A panel: border, a gradient across it, a title bar with its title.
void Panel(Frame& frame, const std::vector<Glyph>& glyphs, Random& random, int x0, int y0, int x1, int y1, double s) {
  const int border = std::max(2, static_cast<int>(std::lround(3 * s)));
  const int bar = static_cast<int>(std::lround(34 * s));
  frame.Fill(x0, y0, x1, y1, {58, 48, 36}, {30, 25, 20});
  frame.Border(x0, y0, x1, y1, border, {168, 140, 92});
  frame.Border(x0 + border, y0 + border, x1 - border, y1 - border, 1, {90, 74, 50});
  frame.Fill(x0 + border + 1, y0 + border + 1, x1 - border - 1, y0 + bar, {96, 78, 52}, {96, 78, 52});
  Text(frame, glyphs, random, x0 + bar / 2, y0 + border + 1 + static_cast<int>(3 * s), x1 - bar,
       y0 + bar, 2.4 * s, {236, 220, 180});
}

void Ui(Frame& frame) {
  Random random(1302);
  const std::vector<Glyph> glyphs = Glyphs();
  const double s = frame.Height() / 1080.0;
  const int W = static_cast<int>(frame.Width()), H = static_cast<int>(frame.Height());
  auto px = [s](double v) { return static_cast<int>(std::lround(v * s)); };
  frame.Fill(0, 0, W, H, {24, 22, 26}, {10, 9, 12});

  // The inventory: a grid of slots, each with a round shaded icon.
  const int invX = px(40), invY = px(60), invX1 = W / 2 - px(20), invY1 = H - px(360);
  Panel(frame, glyphs, random, invX, invY, invX1, invY1, s);
  const int slot = px(88);
  for (int y = invY + px(56); y + slot <= invY1 - px(16); y += slot + px(8)) {
    for (int x = invX + px(20); x + slot <= invX1 - px(20); x += slot + px(8)) {
      frame.Fill(x, y, x + slot, y + slot, {44, 38, 30}, {36, 31, 25});
      frame.Border(x, y, x + slot, y + slot, std::max(1, px(2)), {110, 92, 62});
      if (random.Next() % 4 == 0) continue;  // an empty slot
      const Rgb hue{80.0 + random.Next() % 150, 60.0 + random.Next() % 150, 40.0 + random.Next() % 120};
      const double cx = x + slot / 2.0, cy = y + slot / 2.0, radius = slot * 0.32;
      for (int iy = y + 2; iy < y + slot - 2; ++iy) {
        for (int ix = x + 2; ix < x + slot - 2; ++ix) {
          const double d = std::hypot(ix + 0.5 - cx, iy + 0.5 - cy);
          const double coverage = std::clamp(radius - d + 0.5, 0.0, 1.0);
          const double light = 1.25 - 0.6 * (iy - (cy - radius)) / (2 * radius);
          frame.Blend(static_cast<std::uint32_t>(ix), static_cast<std::uint32_t>(iy),
                      {hue.r * light, hue.g * light, hue.b * light}, coverage);
        }
      }
    }
  }

  // The item's description and the character's figures under it.
  Panel(frame, glyphs, random, invX, H - px(340), invX1, H - px(40), s);
  Text(frame, glyphs, random, invX + px(24), H - px(290), invX1 - px(24), H - px(60), 2.2 * s, {214, 200, 166});

  // The map: flat regions with outlines, roads and place names.
  const int mapX = W / 2, mapY = px(60), mapX1 = W - px(40), mapY1 = H / 2 + px(40);
  Panel(frame, glyphs, random, mapX, mapY, mapX1, mapY1, s);
  const std::array<Rgb, 5> land = {{{86, 104, 62}, {120, 112, 76}, {62, 86, 110}, {140, 132, 100}, {98, 90, 70}}};
  const int ix0 = mapX + px(14), iy0 = mapY + px(40), ix1 = mapX1 - px(14), iy1 = mapY1 - px(14);
  for (int y = iy0; y < iy1; ++y) {
    for (int x = ix0; x < ix1; ++x) {
      const double n = ValueNoise(x, y, 160 * s, 9) + 0.25 * ValueNoise(x, y, 30 * s, 10);
      const auto region = static_cast<std::size_t>(std::clamp(n * 4.0 - 0.5, 0.0, 4.0));
      const double m = ValueNoise(x + 1, y, 160 * s, 9) + 0.25 * ValueNoise(x + 1, y, 30 * s, 10);
      const auto right = static_cast<std::size_t>(std::clamp(m * 4.0 - 0.5, 0.0, 4.0));
      frame.At(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) =
          region != right ? Rgb{40, 34, 26} : land[region];
    }
  }
  for (int k = 0; k < 12; ++k) {
    const int x = ix0 + static_cast<int>(random.Next() % static_cast<unsigned>(ix1 - ix0 - px(200)));
    const int y = iy0 + static_cast<int>(random.Next() % static_cast<unsigned>(iy1 - iy0 - px(40)));
    frame.Fill(x - px(5), y + px(6), x + px(5), y + px(16), {200, 40, 30}, {200, 40, 30});
    Text(frame, glyphs, random, x + px(12), y, x + px(200), y + px(26), 2.0 * s, {20, 16, 12});
  }

  // The journal: a page shaded across, lines of text, a rule under the title.
  const int jX = W / 2, jY = H / 2 + px(60), jX1 = W - px(40), jY1 = H - px(40);
  Panel(frame, glyphs, random, jX, jY, jX1, jY1, s);
  frame.Fill(jX + px(14), jY + px(40), jX1 - px(14), jY1 - px(14), {222, 206, 170}, {196, 178, 138});
  frame.Fill(jX + px(40), jY + px(84), jX1 - px(40), jY + px(86), {120, 90, 60}, {120, 90, 60});
  Text(frame, glyphs, random, jX + px(40), jY + px(50), jX1 - px(40), jY + px(82), 2.6 * s, {70, 40, 20});
  Text(frame, glyphs, random, jX + px(40), jY + px(100), jX1 - px(40), jY1 - px(30), 1.8 * s, {46, 34, 24});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: make_frames photo|ui WIDTH HEIGHT OUT.bmp\n");
    return 2;
  }
  const std::string kind = argv[1];
  const auto w = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
  const auto h = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
  if (w < 640 || h < 360 || w > 16384 || h > 16384 || (kind != "photo" && kind != "ui")) {
    std::fprintf(stderr, "make_frames: photo or ui, 640x360 to 16384x16384\n");
    return 2;
  }
  Frame frame(w, h);
  if (kind == "photo") {
    Photo(frame);
  } else {
    Ui(frame);
  }
  const std::vector<std::uint8_t> bmp = frame.Bmp();
  std::FILE* out = std::fopen(argv[4], "wb");
  if (out == nullptr) return 1;
  const bool written = std::fwrite(bmp.data(), 1, bmp.size(), out) == bmp.size();
  return std::fclose(out) == 0 && written ? 0 : 1;
}
