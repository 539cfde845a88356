/*
 * Builds whole BMP files in memory as test input: valid ones paired with the pixels they must
 * decode to, broken ones with the fault number they must raise. Helpers fill a BmpFields, PackRows
 * or EncodeRle or a literal list supplies the pixel bytes, and WriteBmp turns the fields into a
 * file. Expected pixels run from the top row down and come from the palette, the source colours or
 * hand-written values, not from the reader. Broken samples are made by changing fields before
 * writing or by cutting and patching the finished bytes.
 */
#include "tests/imaging/BmpSamples.h"

#include <cstdint>
#include <utility>

#include "shared/Fault.h"

namespace bmptest {
namespace {

// Entry 1 is (19, 249, 48), for example. Blue repeats after 16 entries, but green differs for each
// index below 256, so a wrong index shows up as a wrong colour. Blue is odd in every entry, so
// none can be mistaken for the black of pixels that run-length data skips.
std::vector<Bgr> MakePalette(std::uint32_t count) {
  std::vector<Bgr> palette;
  for (std::uint32_t i = 0; i < count; ++i) {
    palette.push_back(Bgr{static_cast<std::uint8_t>(i * 16 + 3), static_cast<std::uint8_t>(250 - i),
                          static_cast<std::uint8_t>((i * 37 + 11) & 0xFF)});
  }
  return palette;
}

std::vector<Bgr> Lookup(const std::vector<Bgr>& palette, const std::vector<std::uint32_t>& indices) {
  std::vector<Bgr> out;
  for (const auto i : indices) out.push_back(palette.at(i));
  return out;
}

// Blue is the lowest byte, as in the file: 0x010203 gives blue 3, green 2, red 1. The top byte is
// dropped.
Bgr Unpack(std::uint32_t v) {
  return Bgr{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16)};
}

// A palette picture: index (x * 3 + y * 7) mod count.
std::vector<std::uint32_t> Indices(std::uint32_t w, std::uint32_t h, std::uint32_t count) {
  // Top row first. In the 5 x 3 samples the sum reaches 4 * 3 + 2 * 7 = 26, so palettes of up to
  // 20 colours make it wrap, and the modulo keeps the index inside the palette.
  std::vector<std::uint32_t> v;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) v.push_back((x * 3 + y * 7) % count);
  return v;
}

// A true-colour picture with every channel different in every pixel.
std::vector<Bgr> Colours(std::uint32_t w, std::uint32_t h) {
  // Pixel (1, 0) is (40, 2, 190), for example. At 5 x 3 no channel overflows its byte; from a
  // width of 8 on, x * 40 would reach 280 and wrap.
  std::vector<Bgr> v;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      v.push_back(Bgr{static_cast<std::uint8_t>(x * 40 + y), static_cast<std::uint8_t>(y * 60 + x + 1),
                      static_cast<std::uint8_t>(200 - x * 10 - y)});
  return v;
}

// With writeClrUsed false the colour count is written as 0, which stands for the full palette of
// the bit depth, so count must then be 2, 16 or 256. The shorter palettes pass true.
Sample PaletteSample(std::string name, std::uint32_t headerSize, std::uint16_t bits, std::uint32_t count,
                     bool writeClrUsed, bool topDown) {
  const std::uint32_t w = 5, h = 3;
  const auto palette = MakePalette(count);
  const auto indices = Indices(w, h, count);
  BmpFields s;
  s.headerSize = headerSize;
  s.width = static_cast<std::int32_t>(w);
  // A negative height marks rows stored from the top down. The indices stay top row first and
  // PackRows arranges them, so both directions expect the same pixels.
  s.height = topDown ? -static_cast<std::int32_t>(h) : static_cast<std::int32_t>(h);
  s.bitCount = bits;
  s.palette = palette;
  s.clrUsed = writeClrUsed ? count : 0;
  s.pixels = PackRows(w, h, bits, indices, topDown);
  return Sample{std::move(name), WriteBmp(s), w, h, Lookup(palette, indices)};
}

Sample TrueColourSample(std::string name, std::uint32_t headerSize, std::uint16_t bits, bool topDown,
                        std::uint32_t compression = 0, std::array<std::uint32_t, 4> masks = {}) {
  const std::uint32_t w = 5, h = 3;
  const auto colours = Colours(w, h);
  std::vector<std::uint32_t> values;
  std::uint32_t i = 0;
  // In 32-bit pixels the top byte runs through 0, 17, 34 up to 14 * 17 = 238. The expected colours
  // leave it out, so a reader that lets it into the result fails, with or without an alpha mask.
  for (const auto& c : colours) values.push_back(Pack(c) | (bits == 32 ? (i++ * 17u) << 24 : 0u));
  BmpFields s;
  s.headerSize = headerSize;
  s.width = static_cast<std::int32_t>(w);
  s.height = topDown ? -static_cast<std::int32_t>(h) : static_cast<std::int32_t>(h);
  s.bitCount = bits;
  s.compression = compression;
  s.masks = masks;
  // A 40-byte header has no room for masks, so they follow it; the longer headers used with masks
  // here hold them inside.
  s.masksAfterHeader = compression == 3 && headerSize == 40;
  s.pixels = PackRows(w, h, bits, values, topDown);
  return Sample{std::move(name), WriteBmp(s), w, h, colours};
}

// Raw pixel values (3 x 2 picture) through masks, with the colours they
// must give written out by hand.
Sample FieldSample(std::string name, std::uint32_t headerSize, std::uint16_t bits, std::uint32_t compression,
                   std::array<std::uint32_t, 4> masks, const std::vector<std::uint32_t>& values,
                   std::vector<Bgr> expected, bool topDown = false) {
  BmpFields s;
  s.headerSize = headerSize;
  s.width = 3;
  s.height = topDown ? -2 : 2;
  s.bitCount = bits;
  s.compression = compression;
  s.masks = masks;
  s.masksAfterHeader = compression == 3 && headerSize == 40;
  s.pixels = PackRows(3, 2, bits, values, topDown);
  return Sample{std::move(name), WriteBmp(s), 3, 2, std::move(expected)};
}

// The data is given in file order, bottom row first, while expected starts at the top row. Height
// stays positive, because run-length bitmaps may not be stored top-down.
Sample RleSample(std::string name, std::uint32_t w, std::uint32_t h, bool four, std::uint32_t count,
                 std::vector<std::uint8_t> data, std::vector<Bgr> expected) {
  BmpFields s;
  s.width = static_cast<std::int32_t>(w);
  s.height = static_cast<std::int32_t>(h);
  s.bitCount = four ? 4 : 8;
  s.compression = four ? 2 : 1;
  s.palette = MakePalette(count);
  s.clrUsed = count;
  s.pixels = std::move(data);
  s.sizeImage = static_cast<std::uint32_t>(s.pixels.size());
  return Sample{std::move(name), WriteBmp(s), w, h, std::move(expected)};
}

}  // namespace

// Names matter to the tests: some are looked up in full, and 24-bit marks rows used in place. The
// first sample also serves as the known good picture.
std::vector<Sample> ValidSamples() {
  std::vector<Sample> v;
  v.push_back(PaletteSample("core 1-bit", 12, 1, 2, false, false));
  v.push_back(PaletteSample("core 4-bit", 12, 4, 16, false, false));
  v.push_back(PaletteSample("core 8-bit", 12, 8, 256, false, false));
  v.push_back(TrueColourSample("core 24-bit", 12, 24, false));
  v.push_back(PaletteSample("info 1-bit", 40, 1, 2, false, false));
  v.push_back(PaletteSample("info 1-bit top-down", 40, 1, 2, true, true));
  v.push_back(PaletteSample("info 4-bit short palette", 40, 4, 6, true, false));
  v.push_back(PaletteSample("info 8-bit full palette", 40, 8, 256, false, false));
  v.push_back(PaletteSample("info 8-bit short palette top-down", 40, 8, 13, true, true));
  v.push_back(TrueColourSample("info 24-bit bottom-up", 40, 24, false));
  v.push_back(TrueColourSample("info 24-bit top-down", 40, 24, true));
  v.push_back(TrueColourSample("info 32-bit", 40, 32, false));
  v.push_back(TrueColourSample("info 32-bit top-down", 40, 32, true));
  v.push_back(TrueColourSample("info 32-bit standard bit fields", 40, 32, false, 3, {0xFF0000, 0xFF00, 0xFF, 0}));
  // Five bits widen to eight: 0x4210 holds 16 in each channel, and 16 * 255 / 31 is 131.6, rounded
  // to 132. Bit 15 belongs to no channel, so 0x8000 is black.
  v.push_back(FieldSample("info 16-bit 5-5-5", 40, 16, 0, {}, {0x7FFF, 0x7C00, 0x03E0, 0x001F, 0x4210, 0x8000},
                          {{255, 255, 255}, {0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {132, 132, 132}, {0, 0, 0}}));
  // Green has six bits here: 0x0400 is green 32, and 32 * 255 / 63 is 129.5, giving 130. 0x0821 is
  // 1 in each channel, which gives 8 for the five-bit channels and 4 for green.
  v.push_back(FieldSample("info 16-bit 5-6-5 bit fields", 40, 16, 3, {0xF800, 0x07E0, 0x001F, 0},
                          {0xFFFF, 0xF800, 0x07E0, 0x0400, 0x0821, 0x0000},
                          {{255, 255, 255}, {0, 0, 255}, {0, 255, 0}, {0, 130, 0}, {8, 4, 8}, {0, 0, 0}}));
  v.push_back(FieldSample("info 32-bit red and blue swapped", 40, 32, 3, {0xFF, 0xFF00, 0xFF0000, 0},
                          {0x000000FF, 0x0000FF00, 0x00FF0000, 0x00102030, 0xFF000000, 0x00FFFFFF},
                          {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {0x10, 0x20, 0x30}, {0, 0, 0}, {255, 255, 255}}));
  // Ten bits narrow to eight: 0x3FF80001 has red 1023, green 512 and blue 1, which become 255, 128
  // and 0.
  v.push_back(FieldSample("info 32-bit 10-10-10", 40, 32, 3, {0x3FF00000, 0x000FFC00, 0x000003FF, 0},
                          {0x3FF00000, 0x000FFC00, 0x000003FF, 0x3FF80001, 0xC0000000, 0x3FFFFFFF},
                          {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {0, 128, 255}, {0, 0, 0}, {255, 255, 255}}));
  v.push_back(FieldSample("V2 16-bit 4-4-4", 52, 16, 3, {0x0F00, 0x00F0, 0x000F, 0},
                          {0x0F00, 0x00F0, 0x000F, 0x0888, 0xF000, 0x0FFF},
                          {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {136, 136, 136}, {0, 0, 0}, {255, 255, 255}}));
  // The alpha bit must not touch the colour: 0xFC00 is red with it set, 0x001F blue without it,
  // and 0x8000 alone is black.
  v.push_back(FieldSample("V3 16-bit 1-5-5-5 with alpha", 56, 16, 3, {0x7C00, 0x03E0, 0x001F, 0x8000},
                          {0xFC00, 0x83E0, 0x001F, 0x0000, 0x8000, 0x7FFF},
                          {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {0, 0, 0}, {0, 0, 0}, {255, 255, 255}}));
  v.push_back(TrueColourSample("V3 32-bit with alpha mask", 56, 32, false, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}));
  v.push_back(TrueColourSample("V4 24-bit", 108, 24, false));
  v.push_back(FieldSample("V4 16-bit 5-6-5 top-down", 108, 16, 3, {0xF800, 0x07E0, 0x001F, 0},
                          {0xFFFF, 0xF800, 0x07E0, 0x0400, 0x0821, 0x0000},
                          {{255, 255, 255}, {0, 0, 255}, {0, 255, 0}, {0, 130, 0}, {8, 4, 8}, {0, 0, 0}}, true));
  // The V4 header has fields for masks, left at zero here. Without compression 3 they must be
  // ignored, not refused as zero masks.
  v.push_back(TrueColourSample("V4 32-bit without bit fields", 108, 32, false));
  v.push_back(TrueColourSample("V5 32-bit top-down", 124, 32, true));
  v.push_back(TrueColourSample("V5 24-bit", 124, 24, false));
  v.push_back(PaletteSample("V5 8-bit", 124, 8, 20, true, false));

  {
    // Runs, repeats and absolute stretches, through the writer's encoder.
    const std::uint32_t w = 9, h = 4;
    // Top row first. The second row is a single run, the third has no two equal neighbours, and
    // the width of 9 leaves RLE4 with half a byte over.
    const std::vector<std::uint32_t> idx = {1, 1, 1, 2, 3, 4, 5, 5, 0,  //
                                            0, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                            3, 1, 4, 1, 5, 9, 2, 6, 5,  //
                                            7, 7, 8, 8, 9, 9, 3, 3, 3};
    const auto palette = MakePalette(10);
    v.push_back(RleSample("RLE8 encoded", w, h, false, 10, EncodeRle(w, h, false, idx), Lookup(palette, idx)));
    v.push_back(RleSample("RLE4 encoded", w, h, true, 10, EncodeRle(w, h, true, idx), Lookup(palette, idx)));
  }
  {
    const auto p = MakePalette(4);
    const Bgr k{0, 0, 0};  // pixels the data skips
    // Bottom row: run of two, then a delta to (3, 1); a run of one; end of
    // line; the top row absolute; end of bitmap.
    v.push_back(RleSample("RLE8 delta and skipped pixels", 4, 3, false, 4,
                          {2, 1, 0, 2, 1, 1, 1, 2, 0, 0, 0, 4, 3, 2, 1, 0, 0, 1},
                          {p[3], p[2], p[1], p[0], k, k, k, p[2], p[1], p[1], k, k}));
    // Bottom row: alternating run; top row: absolute of three nibbles
    // (padded to a word), a run of two, end of bitmap without end of line.
    v.push_back(RleSample("RLE4 alternating run and absolute", 5, 2, true, 3,
                          {5, 0x12, 0, 0, 0, 3, 0x01, 0x20, 2, 0x00, 0, 1},
                          {p[0], p[1], p[2], p[0], p[0], p[1], p[2], p[1], p[2], p[1]}));
    v.push_back(RleSample("RLE8 early end of bitmap", 3, 2, false, 4, {3, 2, 0, 1},
                          {k, k, k, p[2], p[2], p[2]}));
    // The end of line closes the last row, so the missing end marker does no harm; with rows left
    // over, the same ending is refused.
    v.push_back(RleSample("RLE8 without end marker after the last row", 2, 1, false, 4, {2, 1, 0, 0},
                          {p[1], p[1]}));
  }
  {
    // Pixel data further on than the headers end.
    BmpFields s;
    s.width = 2;
    s.height = 1;
    s.pixels = PackRows(2, 1, 24, {0x010203, 0x040506});
    // Pixels start at 118, 64 bytes after the headers end at 54: the reader has to follow the
    // offset field, not the header size.
    s.pixelOffset = 14 + 40 + 64;
    v.push_back(Sample{"info 24-bit with a gap before the pixels", WriteBmp(s), 2, 1, {Unpack(0x010203), Unpack(0x040506)}});
  }
  return v;
}

namespace {

// A valid base for broken samples. At 3 x 2, rows of 9 bytes are padded to 12, so the file is 54 +
// 24 = 78 bytes. Changes made to the fields afterwards leave these 24 pixel bytes as they are.
BmpFields Plain24(std::int32_t w, std::int32_t h) {
  BmpFields s;
  s.width = w;
  s.height = h;
  std::vector<std::uint32_t> values(static_cast<std::size_t>(w) * static_cast<std::size_t>(h < 0 ? -h : h), 0x336699);
  s.pixels = PackRows(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h < 0 ? -h : h), 24, values, h < 0);
  return s;
}

// index goes into the bottom right pixel alone. The second pixel uses 1 % paletteCount, which
// falls back to 0 for a one-colour palette; paletteCount must not be 0.
BmpFields Plain8(std::uint32_t paletteCount, std::uint32_t index) {
  BmpFields s;
  s.width = 3;
  s.height = 2;
  s.bitCount = 8;
  s.palette = MakePalette(paletteCount);
  s.clrUsed = paletteCount;
  s.pixels = PackRows(3, 2, 8, {0, 1 % paletteCount, 0, 0, 0, index});
  return s;
}

BmpFields Rle(bool four, std::int32_t w, std::int32_t h, std::vector<std::uint8_t> data, std::uint32_t count = 4) {
  BmpFields s;
  s.width = w;
  s.height = h;
  s.bitCount = four ? 4 : 8;
  s.compression = four ? 2 : 1;
  s.palette = MakePalette(count);
  s.clrUsed = count;
  s.pixels = std::move(data);
  return s;
}

// Run-length data of bytes bytes that skips over most of a large picture:
// a run, an end of line on every row, a delta down the rest.
BmpFields RleOfSkips(bool four, std::int32_t w, std::int32_t h, std::size_t bytes) {
  // For 1024 bytes the loop stops at 1016 and the tail makes 1022, which could code 511 * 255 =
  // 130305 pixels of the 134212225 declared. In RLE8 0x11 is index 17, outside the four-colour
  // palette, so the expected OutOfMemory also needs the size to be judged before runs are decoded.
  std::vector<std::uint8_t> data;
  while (data.size() + 8 < bytes) data.insert(data.end(), {255, 0x11, 0, 0});
  data.insert(data.end(), {0, 2, 0, 255, 0, 1});
  return Rle(four, w, h, std::move(data));
}

BmpFields Fields16(std::array<std::uint32_t, 4> masks, std::uint32_t headerSize = 40) {
  BmpFields s;
  s.headerSize = headerSize;
  s.width = 2;
  s.height = 2;
  s.bitCount = 16;
  s.compression = 3;
  s.masks = masks;
  s.masksAfterHeader = headerSize == 40;
  s.pixels = PackRows(2, 2, 16, {1, 2, 3, 4});
  return s;
}

// Takes s by value and returns the changed copy, so good can be the base of several samples. It
// serves both BmpFields, before writing, and finished bytes, for cuts and patches.
template <class T, class F>
T With(T s, F change) {
  change(s);
  return s;
}

}  // namespace

std::vector<BadSample> MalformedSamples() {
  // bad is for files that contradict themselves or use an unsupported form, big for pictures
  // refused for their size. With unlimited set, a sample must be refused even when the limits are
  // lifted.
  constexpr long bad = FaultNumber::InvalidFormat;
  constexpr long big = FaultNumber::OutOfMemory;
  std::vector<BadSample> v;
  auto add = [&](std::string name, std::vector<std::uint8_t> bytes, long fault, bool unlimited = false) {
    v.push_back(BadSample{std::move(name), std::move(bytes), fault, unlimited});
  };
  auto addFields = [&](std::string name, const BmpFields& s, long fault, bool unlimited = false) {
    add(std::move(name), WriteBmp(s), fault, unlimited);
  };
  const auto good = WriteBmp(Plain24(3, 2));

  add("empty file", {}, bad, true);
  add("no BM signature", With(good, [](auto& b) { b[0] = 'X'; }), bad, true);
  add("truncated file header", std::vector<std::uint8_t>(good.begin(), good.begin() + 10), bad, true);
  add("truncated info header", std::vector<std::uint8_t>(good.begin(), good.begin() + 30), bad, true);
  addFields("unsupported header size", With(Plain24(3, 2), [](auto& s) { s.headerSize = 64; }), bad, true);
  addFields("zero width", With(Plain24(3, 2), [](auto& s) { s.width = 0; }), bad, true);
  addFields("negative width", With(Plain24(3, 2), [](auto& s) { s.width = -3; }), bad, true);
  addFields("zero height", With(Plain24(3, 2), [](auto& s) { s.height = 0; }), bad, true);
  // -2147483648 has no positive counterpart in 32 bits, so taking its absolute value there would
  // overflow.
  addFields("most negative height", With(Plain24(3, 2), [](auto& s) { s.height = INT32_MIN; }), bad, true);
  addFields("core zero height", With(Plain24(3, 2), [](auto& s) { s.headerSize = 12; s.height = 0; }), bad, true);
  addFields("two planes", With(Plain24(3, 2), [](auto& s) { s.planes = 2; }), bad, true);
  addFields("2 bits per pixel", With(Plain24(3, 2), [](auto& s) { s.bitCount = 2; }), bad, true);
  addFields("0 bits per pixel", With(Plain24(3, 2), [](auto& s) { s.bitCount = 0; }), bad, true);
  addFields("core 16 bits per pixel", With(Plain24(3, 2), [](auto& s) { s.headerSize = 12; s.bitCount = 16; }), bad, true);
  addFields("JPEG compression", With(Plain24(3, 2), [](auto& s) { s.compression = 4; }), bad, true);
  addFields("bit fields on 24 bits", With(Plain24(3, 2), [](auto& s) {
            s.compression = 3; s.masksAfterHeader = true; s.masks = {0xFF0000, 0xFF00, 0xFF, 0}; }), bad, true);
  addFields("RLE8 on 4 bits", With(Rle(true, 2, 1, {2, 0x11, 0, 1}), [](auto& s) { s.compression = 1; }), bad, true);
  addFields("RLE4 on 8 bits", With(Rle(false, 2, 1, {2, 1, 0, 1}), [](auto& s) { s.compression = 2; }), bad, true);
  addFields("huge dimensions", With(Plain24(3, 2), [](auto& s) { s.width = 70000; s.height = 70000; }), big);
  // Within JPEG's sides: refused because the file holds a fraction of its rows.
  addFields("pixel count beyond the limit", With(Plain24(3, 2), [](auto& s) { s.width = 60000; s.height = 60000; }), bad,
            true);
  addFields("one pixel wider than JPEG allows", With(Plain24(3, 2), [](auto& s) { s.width = 65501; s.height = 1; }), big);
  addFields("one pixel taller than JPEG allows, top-down",
            With(Plain24(3, 2), [](auto& s) { s.width = 1; s.height = -65501; }), big);
  // 65536 x 65536 x 3 bytes is 2^32 * 3: zero in 32-bit arithmetic.
  addFields("width x height x bits overflowing 32 bits",
          With(Plain24(3, 2), [](auto& s) { s.width = 65536; s.height = 65536; }), big);
  // With the limits lifted the length check has to catch it: a 32-bit product would come to 0 and
  // seem satisfied by the 24 bytes present.
  addFields("width x height x bits overflowing 32 bits, no limits",
          With(Plain24(3, 2), [](auto& s) { s.width = 65536; s.height = 65536; }), bad, true);
  // 0x7FFFFFFF x 32 bits overflows a 32-bit row stride.
  addFields("row stride overflow", With(Plain24(3, 2), [](auto& s) { s.width = INT32_MAX; s.bitCount = 32; }), big);
  // The rows would take 2^64 - 2^34 + 4 bytes, which just fits an unsigned 64-bit number; counted
  // in bits the product would not.
  addFields("row stride overflow, no limits",
          With(Plain24(3, 2), [](auto& s) { s.width = INT32_MAX; s.height = INT32_MAX; s.bitCount = 32; }), bad, true);
  addFields("RLE picture beyond the limits", With(Rle(false, 2, 1, {0, 1}), [](auto& s) {
            s.width = 40000; s.height = 40000; }), big);
  // 1 KB of runs cannot code 134 Mpx, which would take 400 MB of rows.
  addFields("RLE8 of 1 KB declaring 11585 x 11585", RleOfSkips(false, 11585, 11585, 1024), big);
  addFields("RLE4 of 1 KB declaring 11585 x 11585", RleOfSkips(true, 11585, 11585, 1024), big);
  // Byte 53 is the last of the headers; 54 is the first offset possible here.
  addFields("pixel offset into the headers", With(Plain24(3, 2), [](auto& s) { s.pixelOffset = 14 + 39; }), bad, true);
  addFields("pixel offset into the bit-field masks", With(Fields16({0xF800, 0x07E0, 0x1F, 0}), [](auto& s) {
            s.pixelOffset = 14 + 40 + 8; }), bad, true);
  addFields("pixel offset into the palette", With(Plain8(4, 0), [](auto& s) { s.pixelOffset = 14 + 40 + 12; }), bad, true);
  add("pixel offset past the end", With(good, [](auto& b) {
        const auto n = static_cast<std::uint32_t>(b.size() + 1);
        b[10] = static_cast<std::uint8_t>(n); b[11] = static_cast<std::uint8_t>(n >> 8); b[12] = 0; b[13] = 0; }),
      bad, true);
  add("truncated bit-field masks", With(WriteBmp(Fields16({0xF800, 0x07E0, 0x1F, 0})), [](auto& b) { b.resize(14 + 40 + 6); }),
      bad, true);
  add("truncated palette", With(WriteBmp(Plain8(200, 0)), [](auto& b) { b.resize(14 + 40 + 100); }), bad, true);
  // The byte lost is row padding, yet the data counts as too short.
  add("truncated pixel data", With(good, [](auto& b) { b.pop_back(); }), bad, true);
  add("pixel data missing", With(good, [](auto& b) { b.resize(14 + 40); }), bad, true);
  addFields("palette index beyond the palette", Plain8(4, 5), bad, true);
  addFields("1-bit index beyond a one-colour palette", With(Plain8(1, 0), [](auto& s) {
            s.bitCount = 1; s.pixels = PackRows(3, 2, 1, {0, 0, 0, 0, 1, 0}); }), bad, true);
  addFields("palette larger than the bit depth", With(Plain8(3, 0), [](auto& s) {
            s.bitCount = 1; s.pixels = PackRows(3, 2, 1, {0, 0, 0, 0, 1, 0}); }), bad, true);
  addFields("zero red mask", Fields16({0, 0x07E0, 0x1F, 0}), bad, true);
  addFields("zero blue mask", Fields16({0xF800, 0x07E0, 0, 0}), bad, true);
  // 0xFC00 and 0x07E0 share bit 10.
  addFields("overlapping masks", Fields16({0xFC00, 0x07E0, 0x1F, 0}), bad, true);
  addFields("alpha mask overlapping green", Fields16({0x7C00, 0x03E0, 0x1F, 0x0200}, 56), bad, true);
  addFields("mask wider than 16 bits", Fields16({0x1F800, 0x07E0, 0x1F, 0}), bad, true);
  // 0xD800 lacks bit 13 between bits 14 and 12.
  addFields("mask with a hole", Fields16({0xD800, 0x07E0, 0x1F, 0}), bad, true);
  addFields("RLE8 run leaving the row", Rle(false, 3, 2, {4, 1, 0, 0, 3, 1, 0, 1}), bad, true);
  // Either run fits the row of 3 and their sum of 4 does not, so the check must start from the
  // column already reached.
  addFields("RLE8 runs adding up past the row", Rle(false, 3, 2, {2, 1, 2, 1, 0, 1}), bad, true);
  addFields("RLE4 run leaving the row", Rle(true, 3, 1, {4, 0x11, 0, 1}), bad, true);
  addFields("RLE8 absolute run leaving the row", Rle(false, 3, 1, {0, 4, 1, 2, 3, 1, 0, 1}), bad, true);
  addFields("RLE4 absolute run leaving the row", Rle(true, 3, 1, {0, 4, 0x12, 0x31, 0, 1}), bad, true);
  addFields("RLE8 delta past the right edge", Rle(false, 3, 2, {0, 2, 4, 0, 0, 1}), bad, true);
  // From the first row, 2 further on is row 2, one past the last of rows 0 and 1.
  addFields("RLE8 delta below the last row", Rle(false, 3, 2, {0, 2, 0, 2, 0, 1}), bad, true);
  addFields("RLE8 rows past the last row", Rle(false, 3, 1, {3, 1, 0, 0, 0, 0, 3, 1, 0, 1}), bad, true);
  // The end of line after the last row is fine by itself; the run of one that follows has no row
  // to go to.
  addFields("RLE8 run after the last row", Rle(false, 3, 1, {3, 1, 0, 0, 1, 1, 0, 1}), bad, true);
  addFields("RLE8 index beyond the palette", Rle(false, 3, 1, {3, 7, 0, 1}), bad, true);
  addFields("RLE4 absolute index beyond the palette", Rle(true, 3, 1, {0, 3, 0x05, 0x10, 0, 1}), bad, true);
  // One of two rows is there; the valid sample without an end marker differs in having no rows
  // left.
  addFields("RLE8 truncated: rows left, no end marker", Rle(false, 3, 2, {3, 1, 0, 0}), bad, true);
  addFields("RLE8 truncated absolute run", Rle(false, 8, 1, {0, 8, 1, 2, 3}), bad, true);
  addFields("RLE8 truncated delta", Rle(false, 3, 2, {0, 2, 1}), bad, true);
  addFields("RLE8 size field beyond the file", With(Rle(false, 3, 1, {3, 1, 0, 1}), [](auto& s) { s.sizeImage = 100; }),
          bad, true);
  // The data is well formed for one row of three, so the negative height is the sole reason for
  // refusal.
  addFields("RLE8 top-down", Rle(false, 3, -1, {3, 1, 0, 1}), bad, true);
  addFields("RLE4 top-down", Rle(true, 3, -1, {3, 0x11, 0, 1}), bad, true);
  return v;
}

}  // namespace bmptest
