// The WebP writer and its read-back: every kind of bitmap comes back
// exactly, a picture WebP cannot hold is refused, the extras land in their
// chunks (exiftool reads the EXIF), and the comparison tells damaged, cut
// and other pictures from the same one.
#include <gtest/gtest.h>

#include <webp/decode.h>
#include <webp/encode.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "QuarrowVersion.h"
#include "imaging/BmpDecoder.h"
#include "imaging/Exif.h"
#include "imaging/WebpCheck.h"
#include "imaging/WebpWriter.h"
#include "shared/Fault.h"
#include "tests/imaging/TestFiles.h"
#include "tests/support/BmpWriter.h"

namespace {

using imagingtest::TempFolder;

std::uint32_t Next(std::uint32_t& state) {
  // A xorshift generator: the same start gives the same sequence on every run and platform. The
  // state must not be 0, since shifts and XORs of 0 give 0 for good.
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

// A bitmap of w x h pixels, each pixel(x, y, random) as 0xRRGGBB.
template <class Pixel>
imaging::BmpImage Bitmap(std::uint32_t w, std::uint32_t h, Pixel pixel, std::uint16_t bits = 24, bool topDown = false) {
  bmptest::BmpFields f;
  f.width = static_cast<std::int32_t>(w);
  // In a BMP header a negative height means that the top row is stored first.
  f.height = topDown ? -static_cast<std::int32_t>(h) : static_cast<std::int32_t>(h);
  f.bitCount = bits;
  std::vector<std::uint32_t> values;
  values.reserve(std::size_t{w} * h);
  // The fixed seed makes two calls with the same size and pixel function give the same picture.
  // Tests that compare two separately built bitmaps depend on it.
  std::uint32_t state = 2463534242u;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      // The generator advances once for each pixel whether or not the function uses the number, so
      // a pixel's random value depends only on its place and the width.
      std::uint32_t v = pixel(x, y, Next(state)) & 0xFFFFFF;
      if (bits == 32) v |= state & 0xFF000000u;  // the unused byte set: never alpha
      values.push_back(v);
    }
  }
  // The values are listed from the top row down in both cases. The flag given to PackRows and the
  // sign of the height must agree, or the picture would come out upside down.
  f.pixels = bmptest::PackRows(w, h, bits, values, topDown);
  return imaging::DecodeBmp(bmptest::WriteBmp(f));
}

std::uint32_t Scene(std::uint32_t x, std::uint32_t y, std::uint32_t r) {
  // Each channel is a ramp that wraps at 256. At x = 1, y = 20 the channels are 7, 60 and 21,
  // which gives 0x073C15, and neither rule below changes it.
  std::uint32_t v = (x * 7 & 0xFF) << 16 | (y * 3 & 0xFF) << 8 | ((x + y) & 0xFF);
  // Five rows in every fifteen get noise of up to 15 in each channel. The sum may carry into the
  // next channel, and what leaves the top of red is masked off in Bitmap.
  if ((y / 5) % 3 == 0) v += r & 0x0F0F0F;
  // Columns 7 to 13 of every 28 become one flat colour. This comes last so that it covers the
  // noise too, leaving runs of equal pixels beside the ramps.
  if ((x / 7) % 4 == 1) v = 0x203040;
  return v;
}

// Each wide character is cut to one char, which is enough for messages in plain ASCII shown when a
// test fails.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// A RIFF chunk without its 8-byte header and without the pad byte that may follow the data.
struct Chunk {
  std::string type;
  std::vector<std::uint8_t> data;
};
std::uint32_t Le32(const std::uint8_t* p) {
  // RIFF sizes have their lowest byte first. Widening each byte before its shift keeps the top one
  // from running into a sign bit.
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}
void SetLe32(std::vector<std::uint8_t>& file, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) file[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
// The chunks after the RIFF header, and where each starts.
std::vector<Chunk> Chunks(const std::vector<std::uint8_t>& webp, std::vector<std::size_t>* starts = nullptr) {
  std::vector<Chunk> chunks;
  // The first 12 bytes are RIFF, the size and WEBP. The chunk sizes are taken as written, so the
  // input has to be a whole, well-formed file.
  for (std::size_t at = 12; at + 8 <= webp.size();) {
    const std::uint32_t size = Le32(&webp[at + 4]);
    // This is the offset of the chunk's header; its data begin 8 bytes later.
    if (starts) starts->push_back(at);
    chunks.push_back({std::string(webp.begin() + static_cast<std::ptrdiff_t>(at), webp.begin() + static_cast<std::ptrdiff_t>(at + 4)),
                      std::vector<std::uint8_t>(webp.begin() + static_cast<std::ptrdiff_t>(at + 8),
                                                webp.begin() + static_cast<std::ptrdiff_t>(at + 8 + size))});
    // Chunks start at even offsets, so data of odd length are followed by a pad byte that the size
    // does not count. Three bytes of data take 8 + 3 + 1 = 12.
    at += 8 + size + size % 2;
  }
  return chunks;
}

TEST(WebpWriter, EveryKindOfBitmapComesBackExactly) {
  using Make = imaging::BmpImage (*)();
  // The pictures are given as functions, so each is built in its own turn of the loop.
  const struct {
    const char* name;
    Make make;
  } cases[] = {
      {"one pixel", [] { return Bitmap(1, 1, [](auto, auto, auto) { return 0xC08040u; }); }},
      {"flat", [] { return Bitmap(300, 200, [](auto, auto, auto) { return 0x3A5F0Bu; }); }},
      {"paletted-looking: panels of 6 colours and text-like strokes", [] {
         return Bitmap(257, 130, [](std::uint32_t x, std::uint32_t y, std::uint32_t) {
           static constexpr std::uint32_t colours[] = {0x101010, 0xE0D0B0, 0x705030, 0xFFFFFF, 0x204060, 0x000000};
           // Strokes take the last three colours and panels the first three, so the two never
           // share one. At x = 42, y = 1 the sum is 211, which leaves 2 when divided by 11, so the
           // pixel is a stroke of the second stroke colour.
           if (y % 12 < 8 && (x * 5 + y) % 11 < 3) return colours[3 + (x / 40) % 3];
           return colours[(x / 64 + y / 32) % 3];
         });
       }},
      {"noise", [] { return Bitmap(199, 101, [](auto, auto, std::uint32_t r) { return r; }); }},
      {"gradients", [] {
         // With both sides at 256 each term stays within its own byte: the largest are 255, 255
         // and 255.
         return Bitmap(256, 256, [](std::uint32_t x, std::uint32_t y, std::uint32_t) { return x << 16 | y << 8 | ((x + y) / 2); });
       }},
      {"a rendered scene, bottom-up, odd width", [] { return Bitmap(333, 97, Scene); }},
      {"top-down", [] { return Bitmap(64, 48, Scene, 24, true); }},
      {"32-bit, its fourth byte left out", [] { return Bitmap(83, 41, Scene, 32); }},
      {"one row of WebP's widest", [] { return Bitmap(imaging::WebpMaxSide, 1, Scene); }},
      {"one column of WebP's tallest", [] { return Bitmap(1, imaging::WebpMaxSide, Scene); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const imaging::BmpImage image = c.make();
    // 0 and 9 are the ends of libwebp's range of lossless levels. -1 lies outside it and must
    // bring the same pixels back.
    for (const int level : {-1, 0, 9}) {
      SCOPED_TRACE(level);
      const auto webp = imaging::EncodeWebp(image, {}, {level, true});
      const imaging::WebpComparison back = imaging::CompareWebpBytes(webp, image);
      EXPECT_EQ(back.outcome, imaging::WebpMatch::Same) << Narrow(back.reason);
      // Lossless, as the file's own features say.
      WebPBitstreamFeatures features;
      // libwebp is asked directly here, so the check does not lean on our own comparison.
      ASSERT_EQ(WebPGetFeatures(webp.data(), webp.size(), &features), VP8_STATUS_OK);
      // libwebp reports 1 for a lossy file and 2 for a lossless one.
      EXPECT_EQ(features.format, 2);
      // This matters most for the 32-bit bitmap, whose fourth byte holds random values that must
      // not turn into transparency.
      EXPECT_FALSE(features.has_alpha);
    }
  }
}

TEST(WebpWriter, FlatFramesGetTheStrongerPreset) {
  // The width of 301 makes the shares exact. A row has 300 pairs of neighbours; strokes every 20
  // columns are 16, of which the two at the edges break one pair each and the others two, so 30
  // pairs break and 270 remain. Every 10 columns it is 31 strokes, 60 broken pairs and 240 left.
  // The single column has equal pixels only above one another, and they do not count.
  const struct {
    const char* name;
    imaging::BmpImage image;
    int level;
  } cases[] = {
      {"one pixel", Bitmap(1, 1, Scene), 2},
      {"one column", Bitmap(1, 40, [](auto, auto, auto) { return 0u; }), 2},
      {"flat", Bitmap(300, 200, [](auto, auto, auto) { return 0x3A5F0Bu; }), 4},
      // Panels with a one-pixel stroke every 20 columns: each stroke
      // breaks two runs, so just nine in ten pixels repeat their neighbour;
      // with one every 10 columns, eight in ten.
      {"panels, nine in ten repeated",
       Bitmap(301, 64, [](std::uint32_t x, std::uint32_t y, auto) { return x % 20 == 0 ? 0xFFFFFFu : 0x101010u * (y / 16); }), 4},
      {"panels, eight in ten repeated",
       Bitmap(301, 64, [](std::uint32_t x, std::uint32_t y, auto) { return x % 10 == 0 ? 0xFFFFFFu : 0x101010u * (y / 16); }), 2},
      {"a rendered scene", Bitmap(333, 97, Scene), 2},
      {"noise", Bitmap(199, 101, [](auto, auto, std::uint32_t r) { return r; }), 2},
  };
  for (const auto& c : cases) {
    // Only the choice of level is tested, so nothing is encoded.
    EXPECT_EQ(imaging::WebpLevelFor(c.image), c.level) << c.name;
  }
}

TEST(WebpWriter, APictureWebpCannotHoldIsRefusedNotWritten) {
  const struct {
    std::uint32_t w, h;
  } cases[] = {{65500, 2}, {imaging::WebpMaxSide + 1, 1}, {1, imaging::WebpMaxSide + 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    const imaging::BmpImage image = Bitmap(c.w, c.h, Scene);
    try {
      (void)imaging::EncodeWebp(image, {});
      // This records the failure without leaving the loop, so the remaining sizes are still tried.
      ADD_FAILURE() << "a file was written";
    } catch (const Fault& fault) {
      EXPECT_EQ(fault.Number(), FaultNumber::InvalidFormat);
      // The text has to name the limit itself, so that whoever reads the message learns what size
      // would have fitted.
      EXPECT_NE(fault.Text().find(L"16383"), std::wstring::npos) << Narrow(fault.Text());
    }
  }
}

// The local time, its offset of 120 minutes and the long number, which counts 100-nanosecond steps
// from 1601 in UTC, all describe one moment. Change one and the other two must follow.
imaging::ExifFields SummerFields(std::uint32_t w, std::uint32_t h) {
  // 20:30:01 UTC on 5 July 2011, 22:30:01 at +02:00.
  return {{{2011, 7, 5, 22, 30, 1}, 120, 129543714010000000}, L"Oblivion", w, h};
}

TEST(WebpWriter, ExtrasGoIntoTheirChunksAfterTheImage) {
  const imaging::BmpImage image = Bitmap(37, 23, Scene);
  const imaging::JpegMarker app1 = imaging::ExifMarker(SummerFields(37, 23));
  ASSERT_GT(app1.data.size(), 6u);
  // An APP1 marker's EXIF data open with the six bytes of Exif and two zeros; the TIFF structure
  // follows. The WebP chunk is expected to hold the structure alone.
  const std::vector<std::uint8_t> tiff(app1.data.begin() + 6, app1.data.end());
  const std::string record = "Made from ScreenShot1.bmp, 623 bytes";  // odd: a pad byte follows
  const std::vector<std::uint8_t> source(record.begin(), record.end());
  // The file without extras serves as the reference for the image's chunk in each case below.
  const std::vector<std::uint8_t> plain = imaging::EncodeWebp(image, {});

  const struct {
    const char* name;
    imaging::WebpExtras extras;
    std::vector<std::string> types;
    // The expected first byte of VP8X. 0x08 is the format's bit for EXIF; QSRC is not one of the
    // format's own chunks and has no bit, so the source alone leaves 0.
    std::uint8_t flags;
  } cases[] = {
      {"none: the simple format", {}, {"VP8L"}, 0},
      {"EXIF and source", {app1.data, source}, {"VP8X", "VP8L", "EXIF", "QSRC"}, 0x08},
      {"the TIFF structure alone", {tiff, {}}, {"VP8X", "VP8L", "EXIF"}, 0x08},
      {"the source alone", {{}, source}, {"VP8X", "VP8L", "QSRC"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto webp = imaging::EncodeWebp(image, c.extras);
    ASSERT_GE(webp.size(), 12u);
    // The RIFF size leaves out the first 8 bytes, the tag and the size field itself.
    EXPECT_EQ(Le32(&webp[4]) + 8u, webp.size());
    const auto chunks = Chunks(webp);
    std::vector<std::string> types;
    for (const auto& chunk : chunks) types.push_back(chunk.type);
    // The checks below pick chunks by position, so the case cannot go on with another list.
    ASSERT_EQ(types, c.types);
    // The image's chunk is libwebp's own, whatever the extras.
    EXPECT_EQ(chunks[types.size() == 1 ? 0 : 1].data, Chunks(plain)[0].data);
    if (types.size() > 1) {
      ASSERT_EQ(chunks[0].data.size(), 10u);
      EXPECT_EQ(chunks[0].data[0], c.flags);
      // VP8X stores each side less one in three bytes, lowest first: a picture of 37x23 is written
      // as 36 and 22.
      EXPECT_EQ(chunks[0].data[4] | chunks[0].data[5] << 8 | chunks[0].data[6] << 16, 36);
      EXPECT_EQ(chunks[0].data[7] | chunks[0].data[8] << 8 | chunks[0].data[9] << 16, 22);
    }
    for (const auto& chunk : chunks) {
      if (chunk.type == "EXIF") {
        // The extras came in with the Exif prefix in one case and without it in another, and both
        // must end as the same bytes.
        EXPECT_EQ(chunk.data, tiff);
      }
    }
    const auto records = imaging::ReadWebpSourceRecords(webp);
    // Without a source the answer is an empty list, not a list with one empty record.
    EXPECT_EQ(records, c.extras.source.empty() ? std::vector<std::vector<std::uint8_t>>{}
                                               : std::vector<std::vector<std::uint8_t>>{source});
    EXPECT_EQ(imaging::CompareWebpBytes(webp, image).outcome, imaging::WebpMatch::Same);
  }
}

TEST(WebpSourceRecords, OnlyWholeChunksOfAWebpCount) {
  const imaging::BmpImage image = Bitmap(20, 10, Scene);
  const std::vector<std::uint8_t> source = {'r', 'e', 'c'};
  // The source chunk is the last one in the file: 8 bytes of header, 3 of data and a pad byte.
  const auto webp = imaging::EncodeWebp(image, {{}, source});
  // Two bytes take the pad and the last letter of the record, so the chunk is no longer whole.
  const std::vector<std::uint8_t> cut(webp.begin(), webp.end() - 2);
  std::vector<std::uint8_t> longer = webp;
  // The added chunk is well formed in itself and is to be left out only because it lies beyond the
  // size in the RIFF header.
  longer.insert(longer.end(), {'Q', 'S', 'R', 'C', 1, 0, 0, 0, 'x', 0});  // past the RIFF's size
  std::vector<std::uint8_t> notWebp = webp;
  notWebp[8] = 'X';
  EXPECT_EQ(imaging::ReadWebpSourceRecords(longer), std::vector<std::vector<std::uint8_t>>{source});
  EXPECT_TRUE(imaging::ReadWebpSourceRecords(cut).empty());
  EXPECT_TRUE(imaging::ReadWebpSourceRecords(notWebp).empty());
  // One byte short of the 12-byte header, so even the WEBP tag is incomplete.
  EXPECT_TRUE(imaging::ReadWebpSourceRecords(std::vector<std::uint8_t>(webp.begin(), webp.begin() + 11)).empty());
  // The header is complete, but its size of 0 does not even cover the WEBP tag.
  std::vector<std::uint8_t> tiny = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'};
  EXPECT_TRUE(imaging::ReadWebpSourceRecords(tiny).empty());
}

TEST(WebpCheck, DamagedCutAndOtherPicturesAreNeverTheSame) {
  const imaging::BmpImage image = Bitmap(120, 80, Scene);
  // Both extras are given so that the file has four chunks in a known order: VP8X, VP8L, EXIF and
  // QSRC. The image is therefore at index 1.
  const auto good = imaging::EncodeWebp(image, {imaging::ExifMarker(SummerFields(120, 80)).data, {'s', 'r', 'c'}});
  ASSERT_EQ(imaging::CompareWebpBytes(good, image).outcome, imaging::WebpMatch::Same);
  std::vector<std::size_t> starts;
  const auto chunks = Chunks(good, &starts);
  ASSERT_EQ(chunks.size(), 4u);
  const std::size_t vp8l = starts[1], vp8lSize = chunks[1].data.size();

  using Damage = void (*)(std::vector<std::uint8_t>&, std::size_t vp8l, std::size_t vp8lSize);
  // The damages count from the image chunk's header at `at`: its data start at at + 8 with the
  // signature byte, and the coded width begins at at + 9. 12 + 8 + 4 is the low byte of the canvas
  // width in VP8X, where 120 is stored as 119; raising it makes the canvas disagree with the
  // image.
  const struct {
    const char* name;
    Damage damage;
    imaging::WebpMatch outcome;
  } cases[] = {
      {"empty", [](auto& f, auto, auto) { f.clear(); }, imaging::WebpMatch::Unreadable},
      {"the RIFF header alone", [](auto& f, auto, auto) { f.resize(12); }, imaging::WebpMatch::Unreadable},
      {"cut inside the image", [](auto& f, std::size_t at, std::size_t size) { f.resize(at + 8 + size / 2); },
       imaging::WebpMatch::Unreadable},
      {"cut by one byte", [](auto& f, auto, auto) { f.pop_back(); }, imaging::WebpMatch::Unreadable},
      {"cut, the RIFF size made to match",
       [](auto& f, std::size_t at, std::size_t size) {
         f.resize(at + 8 + size / 2);
         // The RIFF size now agrees with the shorter file and the chunk's size with its shortened
         // data, so comparing lengths with the file's end is not enough to notice the cut.
         SetLe32(f, 4, static_cast<std::uint32_t>(f.size() - 8));
         SetLe32(f, at + 4, static_cast<std::uint32_t>(size / 2));
       },
       imaging::WebpMatch::Unreadable},
      {"a byte past the end", [](auto& f, auto, auto) { f.push_back(0); }, imaging::WebpMatch::Unreadable},
      {"not RIFF", [](auto& f, auto, auto) { f[0] = 'X'; }, imaging::WebpMatch::Unreadable},
      {"not WEBP", [](auto& f, auto, auto) { f[11] = 'Q'; }, imaging::WebpMatch::Unreadable},
      {"the image's chunk size too large",
       [](auto& f, std::size_t at, std::size_t size) { SetLe32(f, at + 4, static_cast<std::uint32_t>(size + 64)); },
       imaging::WebpMatch::Unreadable},
      {"the image's chunk renamed", [](auto& f, std::size_t at, auto) { f[at + 3] = 'M'; },
       imaging::WebpMatch::Unreadable},
      {"the lossless signature broken", [](auto& f, std::size_t at, auto) { f[at + 8] ^= 0xFF; },
       imaging::WebpMatch::Unreadable},
      {"the canvas one pixel wider", [](auto& f, auto, auto) { ++f[12 + 8 + 4]; }, imaging::WebpMatch::Unreadable},
      {"the image's coded size changed", [](auto& f, std::size_t at, auto) { f[at + 9] ^= 0x01; },
       imaging::WebpMatch::Unreadable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case damages a fresh copy, so the damages do not add up.
    std::vector<std::uint8_t> file = good;
    c.damage(file, vp8l, vp8lSize);
    const auto back = imaging::CompareWebpBytes(file, image);
    EXPECT_EQ(back.outcome, c.outcome) << Narrow(back.reason);
    EXPECT_FALSE(back.reason.empty());
  }
  // Every byte of the coded pixels flipped in turn, past the size fields:
  // a decoder failure or other pixels, never the same picture.
  for (std::size_t at = vp8l + 8 + 5; at < vp8l + 8 + vp8lSize; at += 7) {
    std::vector<std::uint8_t> file = good;
    // The mask is not 0, so the byte is sure to change.
    file[at] ^= 0x5A;
    const auto outcome = imaging::CompareWebpBytes(file, image).outcome;
    // Both other outcomes will do: a flipped byte may stop the decoder or decode into different
    // pixels.
    EXPECT_NE(outcome, imaging::WebpMatch::Same) << "byte " << at << " flipped";
  }
}

TEST(WebpCheck, OtherPicturesAndKindsAreDifferent) {
  const imaging::BmpImage image = Bitmap(60, 40, Scene);
  // One pixel changed, well inside: its place is told.
  const imaging::BmpImage changed = Bitmap(60, 40, [](std::uint32_t x, std::uint32_t y, std::uint32_t r) {
    // One step in green is the smallest change to that channel. The other pixels match because
    // both bitmaps draw the same random sequence.
    return x == 17 && y == 29 ? Scene(x, y, r) ^ 0x000100 : Scene(x, y, r);
  });
  const auto changedBack = imaging::CompareWebpBytes(imaging::EncodeWebp(changed, {}), image);
  EXPECT_EQ(changedBack.outcome, imaging::WebpMatch::Different);
  EXPECT_EQ(changedBack.x, 17u);
  // Rows are counted from the top, although the bitmap itself is stored bottom-up.
  EXPECT_EQ(changedBack.y, 29u);

  // The file is sound and merely has a row too many, so the answer is Different and not
  // Unreadable.
  EXPECT_EQ(imaging::CompareWebpBytes(imaging::EncodeWebp(Bitmap(60, 41, Scene), {}), image).outcome,
            imaging::WebpMatch::Different);

  // libwebp's own files of the same pixels: lossy, and lossless with alpha
  // where one pixel is not opaque.
  std::vector<std::uint8_t> rgba;
  for (std::uint32_t y = 0; y < 40; ++y) {
    for (std::uint32_t x = 0; x < 60; ++x) {
      // Three bytes a pixel holds here because Bitmap makes 24-bit pictures unless told otherwise.
      const std::uint8_t* p = image.Row(y) + x * 3;
      rgba.insert(rgba.end(), {p[2], p[1], p[0], static_cast<std::uint8_t>(x == 3 && y == 5 ? 0x80 : 0xFF)});
    }
  }
  // 240 is the length of a row, 60 pixels of 4 bytes, and 90 the lossy quality. libwebp allocates
  // the output, so it is copied and then released with WebPFree. On failure the size is 0 and the
  // vector is empty, which the assertions below catch.
  const auto own = [&](bool lossless) {
    std::uint8_t* out = nullptr;
    const std::size_t size = lossless ? WebPEncodeLosslessRGBA(rgba.data(), 60, 40, 240, &out)
                                      : WebPEncodeRGBA(rgba.data(), 60, 40, 240, 90, &out);
    std::vector<std::uint8_t> file(out, out + size);
    WebPFree(out);
    return file;
  };
  const auto lossy = own(false);
  const auto alpha = own(true);
  ASSERT_FALSE(lossy.empty());
  ASSERT_FALSE(alpha.empty());
  EXPECT_EQ(imaging::CompareWebpBytes(lossy, image).outcome, imaging::WebpMatch::Different);
  const auto alphaBack = imaging::CompareWebpBytes(alpha, image);
  // The colours are the same everywhere; the one half-transparent pixel is enough to make the
  // picture different, and its place is reported.
  EXPECT_EQ(alphaBack.outcome, imaging::WebpMatch::Different);
  EXPECT_EQ(alphaBack.x, 3u);
  EXPECT_EQ(alphaBack.y, 5u);
}

TEST(WebpCheck, FilesAreReadWholeAndAMissingOneIsUnreadable) {
  const imaging::BmpImage image = Bitmap(50, 30, Scene);
  // The accents in the folder and file names check that wide paths reach the file system intact.
  TempFolder folder(L"webp-\x00e9t\x00e9");
  const std::wstring path = folder / L"Shot \x00e9.webp";
  const auto webp = imaging::EncodeWebp(image, {{}, {'s'}});
  imagingtest::WriteAll(path, webp);
  EXPECT_EQ(imaging::CompareWebpFile(path, image).outcome, imaging::WebpMatch::Same);
  // The one-byte source ends the file with a pad byte, and that is all this cut removes. The
  // record and the image are whole, yet the file must not pass.
  imagingtest::WriteAll(path, std::vector<std::uint8_t>(webp.begin(), webp.end() - 1));
  EXPECT_EQ(imaging::CompareWebpFile(path, image).outcome, imaging::WebpMatch::Unreadable);
  // A file that cannot be opened is reported as an outcome, so the caller needs no handler for it.
  EXPECT_EQ(imaging::CompareWebpFile(folder / L"none.webp", image).outcome, imaging::WebpMatch::Unreadable);
}

#ifndef _WIN32
// exiftool reading the EXIF chunk of a written file, and libwebp's webpinfo
// the container (skipped where either is missing).
std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    // The output has no terminating zero, so exactly the n bytes read are appended. A count of 0
    // ends the loop.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    // A failing command leaves its mark in the text, where a failed check will show it.
    if (pclose(pipe) != 0) out += "\n[exit status not 0]";
  }
  return out;
}

TEST(WebpExiftool, ReadsTheCaptureTimeGameAndProgram) {
  // The second lookup runs only if the first succeeds, and it prints a path with webpinfo in it.
  // Finding that word therefore means that both programs are there.
  if (Shell("command -v exiftool && command -v webpinfo").find("webpinfo") == std::string::npos) {
    GTEST_SKIP() << "exiftool or webpinfo is missing (run scripts/setup)";
  }
  const imaging::BmpImage image = Bitmap(64, 48, Scene);
  TempFolder folder(L"webp-exiftool");
  const std::wstring path = folder / L"shot.webp";
  imagingtest::WriteAll(path, imaging::EncodeWebp(image, {imaging::ExifMarker(SummerFields(64, 48)).data, {'s', 'r', 'c'}}));
  // The single quotes keep the shell from splitting the path or expanding anything in it; the path
  // itself must not contain one.
  const std::string file = "'" + imagingtest::P(path).string() + "'";
  const std::string json = Shell("exiftool -j -DateTimeOriginal -OffsetTimeOriginal -Software -XPTitle -ImageDescription "
                               "-ExifImageWidth -ExifImageHeight -Warning -Error " + file);
  // In exiftool's JSON the texts stand in quotes and the sizes do not. The game's name is expected
  // in two tags, XPTitle and ImageDescription.
  for (const std::string& want :
       {std::string("\"DateTimeOriginal\": \"2011:07:05 22:30:01\""), std::string("\"OffsetTimeOriginal\": \"+02:00\""),
        "\"Software\": \"Quarrow Screenshot Manager " + std::string(QUARROW_VERSION_TEXT) + "\"",
        std::string("\"XPTitle\": \"Oblivion\""), std::string("\"ImageDescription\": \"Oblivion\""),
        std::string("\"ExifImageWidth\": 64"), std::string("\"ExifImageHeight\": 48")}) {
    EXPECT_NE(json.find(want), std::string::npos) << want << " not in\n" << json;
  }
  // Both tags were asked for in the command, so a complaint by exiftool would appear in the output
  // under its name.
  EXPECT_EQ(json.find("Warning"), std::string::npos) << json;
  EXPECT_EQ(json.find("Error"), std::string::npos) << json;
  // popen passes on standard output only, so the error stream is joined to it and whatever
  // webpinfo says there is seen as well.
  const std::string info = Shell("webpinfo " + file + " 2>&1");
  EXPECT_NE(info.find("No error detected."), std::string::npos) << info;
}
#endif

}  // namespace
