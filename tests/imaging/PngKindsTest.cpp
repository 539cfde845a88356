// Every kind of frame through the PNG writer: paletted where the frame has
// at most 256 colours (at the fewest bits that hold them), RGB past that,
// the same bytes for every thread count, and the pixels back exactly by the
// read-back check and, natively, by libpng. Then the read-back check on
// damaged paletted files.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "imaging/PngCheck.h"
#include "imaging/PngPalette.h"
#include "imaging/PngWriter.h"
#include "tests/imaging/PngKinds.h"
#include "tests/support/PngSinks.h"

#if defined(QUARROW_TEST_LIBPNG)
#include <png.h>
#endif

namespace {

// Thread count and band height are separate arguments, so a caller can hold the bands fixed while
// varying the threads and expect equal bytes.
std::vector<std::uint8_t> Encode(const imaging::BmpImage& image, unsigned threads, std::uint32_t bandRows) {
  imagingtest::PngBytes sink;
  imaging::SaveOptions options;
  options.Threads = threads;
  options.BandRows = bandRows;
  imaging::EncodePng(image, options, {}, sink);
  return sink.bytes;
}

// PNG stores its integers high byte first. Each byte is widened before the shift, since a byte of
// 0x80 or more shifted by 24 as an int would reach the sign bit.
std::uint32_t Big32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

struct Chunk {
  std::string type;
  std::vector<std::uint8_t> data;
};

// Expects a well-formed file such as the writer's own, because the stored lengths are followed as
// they stand. CRCs are stepped over, neither kept nor compared.
std::vector<Chunk> Chunks(const std::vector<std::uint8_t>& png) {
  std::vector<Chunk> chunks;
  // Starts after the 8-byte signature. Length, type and CRC take 4 bytes each, so 12 is the size
  // of an empty chunk such as IEND. An IHDR of 13 data bytes takes 25, which puts the next chunk
  // at 33.
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = Big32(&png[at]);
    const auto begin = png.begin() + static_cast<std::ptrdiff_t>(at);
    chunks.push_back({std::string(begin + 4, begin + 8), std::vector<std::uint8_t>(begin + 8, begin + 8 + length)});
    at += 12 + length;
  }
  return chunks;
}

// A file of these chunks, each with a sound CRC.
std::vector<std::uint8_t> Join(const std::vector<Chunk>& chunks) {
  // Chunks drops the signature, so it has to be put back here.
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (const Chunk& c : chunks) {
    // Computing the CRC afresh over edited data means a damaged file is judged by its contents and
    // not turned down for a checksum mismatch.
    const auto chunk = imaging::PngChunk(c.type, c.data);
    png.insert(png.end(), chunk.begin(), chunk.end());
  }
  return png;
}

#if defined(QUARROW_TEST_LIBPNG)
// libpng's own reading, as RGB: another decoder than the check's.
std::vector<std::uint8_t> LibpngRgb(const std::vector<std::uint8_t>& png, std::string& error) {
  // libpng's simplified API needs the structure zeroed and its version set before reading begins.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) {
    error = image.message;
    return {};
  }
  // Must come before the buffer is sized, as PNG_IMAGE_SIZE depends on the format. It also makes
  // libpng expand palette indices to 8-bit RGB, so both kinds of file compare alike.
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
    error = image.message;
    return {};
  }
  return rgb;
}

// Bitmap pixels lie as blue, green, red, hence the reversed order; stepping by BytesPerPixel
// passes over the fourth byte of 32-bit pixels.
std::vector<std::uint8_t> BitmapRgb(const imaging::BmpImage& image) {
  std::vector<std::uint8_t> rgb;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* p = image.Row(y);
    for (std::uint32_t x = 0; x < image.width; ++x, p += image.BytesPerPixel()) rgb.insert(rgb.end(), {p[2], p[1], p[0]});
  }
  return rgb;
}
#endif

TEST(PngKinds, EachKindIsCodedInItsFormAndComesBackExactlyWhateverTheThreads) {
  for (const pngkinds::Kind& k : pngkinds::Kinds()) {
    SCOPED_TRACE(k.name);
    const imaging::BmpImage image = pngkinds::Picture(k);
    const std::vector<std::uint8_t> one = Encode(image, 1, k.bandRows);
    for (const unsigned threads : {2u, 8u}) {
      EXPECT_TRUE(Encode(image, threads, k.bandRows) == one) << threads << " threads wrote other bytes";
    }
    const auto chunks = Chunks(one);
    ASSERT_GE(chunks.size(), 3u);
    ASSERT_EQ(chunks[0].type, "IHDR");
    // IHDR data opens with width and height, 4 bytes each, so the bit depth is byte 8 and the
    // colour type byte 9.
    const std::uint8_t depth = chunks[0].data[8], colourType = chunks[0].data[9];
    if (k.depth > 0) {
      EXPECT_EQ(colourType, 3) << "not paletted";
      EXPECT_EQ(depth, k.depth);
      const auto plte = std::find_if(chunks.begin(), chunks.end(), [](const Chunk& c) { return c.type == "PLTE"; });
      ASSERT_NE(plte, chunks.end());
      // Three bytes a colour, with no padding to the full range of the depth: 200 colours at 8
      // bits give 600 bytes, not 768.
      EXPECT_EQ(plte->data.size(), 3 * std::max(k.colours, 1u));
    } else {
      EXPECT_EQ(colourType, 2) << "not RGB";
      EXPECT_EQ(depth, 8);
    }
    const imaging::PngComparison same = imaging::ComparePngBytes(one, image);
    EXPECT_EQ(same.outcome, imaging::PngMatch::Same) << std::string(same.reason.begin(), same.reason.end());
#if defined(QUARROW_TEST_LIBPNG)
    std::string error;
    const std::vector<std::uint8_t> decoded = LibpngRgb(one, error);
    EXPECT_TRUE(decoded == BitmapRgb(image)) << "libpng reads other pixels " << error;
#endif
  }
}

TEST(PngPalette, HoldsEachColourOnceInOrderUpTo256) {
  for (const pngkinds::Kind& k : pngkinds::Kinds()) {
    // These kinds ask for no particular number of colours, so there is no count to hold the
    // palette to.
    if (k.colours == 0) continue;
    SCOPED_TRACE(k.name);
    const imaging::BmpImage image = pngkinds::Picture(k);
    const auto palette = imaging::PngPalette::Find(image);
    if (k.colours > imaging::PngPalette::MaxColours) {
      EXPECT_FALSE(palette.has_value());
      continue;
    }
    ASSERT_TRUE(palette.has_value());
    const auto& colours = palette->Colours();
    EXPECT_EQ(colours.size(), k.colours);
    EXPECT_TRUE(std::is_sorted(colours.begin(), colours.end()));
    // is_sorted accepts equal neighbours; only the size of the set shows that no colour is held
    // twice.
    EXPECT_EQ(std::set<std::uint32_t>(colours.begin(), colours.end()).size(), colours.size());
    for (std::size_t i = 0; i < colours.size(); ++i) EXPECT_EQ(palette->IndexOf(colours[i]), i);
  }
}

// A paletted file's read-back: a palette entry changed tells other pixels;
// an index past the palette, no palette, a palette after the data or of
// broken entries is no sound file.
TEST(PngCheck, TellsAPalettedFileFromADamagedOne) {
  // Picked by position, so the order in Kinds() matters. Its four colours use every 2-bit index
  // from 0 to 3, which the shortened palette below relies on.
  const pngkinds::Kind four = pngkinds::Kinds()[1];
  const imaging::BmpImage image = pngkinds::Picture(four);
  const auto chunks = Chunks(Encode(image, 1, 0));
  const auto find = [&chunks](const char* type) {
    // A missing type gives chunks.size(). The two assertions on plte and idat catch that before
    // either is used as an index.
    return static_cast<std::size_t>(
        std::find_if(chunks.begin(), chunks.end(), [type](const Chunk& c) { return c.type == type; }) - chunks.begin());
  };
  const std::size_t plte = find("PLTE"), idat = find("IDAT");
  ASSERT_LT(plte, idat);
  ASSERT_EQ(idat + 2, chunks.size()) << "one IDAT and IEND";
  // The untouched chunks must survive splitting and joining first, so that each later result comes
  // from the edit alone.
  ASSERT_EQ(imaging::ComparePngBytes(Join(chunks), image).outcome, imaging::PngMatch::Same);

  auto changed = chunks;
  // Byte 4 is the green of the second entry. The file stays well formed, so the outcome is
  // Different and not Unreadable.
  changed[plte].data[4] ^= 1;
  const auto differs = imaging::ComparePngBytes(Join(changed), image);
  EXPECT_EQ(differs.outcome, imaging::PngMatch::Different);

  const struct {
    const char* name;
    std::vector<Chunk> chunks;
  } unreadable[] = {
      {"a palette of three colours for indices up to four", [&] {
         auto c = chunks;
         // Nine bytes leave entries 0 to 2, and pixels with index 3 point past them.
         c[plte].data.resize(9);
         return c;
       }()},
      {"no palette", [&] {
         auto c = chunks;
         c.erase(c.begin() + static_cast<std::ptrdiff_t>(plte));
         return c;
       }()},
      {"the palette after the data", [&] {
         auto c = chunks;
         // Copied before the erase, after which c[plte] is the chunk that followed.
         const Chunk moved = c[plte];
         c.erase(c.begin() + static_cast<std::ptrdiff_t>(plte));
         // IEND is last, so this lands between the data and the end.
         c.insert(c.end() - 1, moved);
         return c;
       }()},
      {"two palettes", [&] {
         auto c = chunks;
         // Inserting an element of the same vector is allowed: insert must work even when its
         // argument refers into the container.
         c.insert(c.begin() + static_cast<std::ptrdiff_t>(plte), c[plte]);
         return c;
       }()},
      {"a palette of a broken entry", [&] {
         auto c = chunks;
         // Four entries take 12 bytes; 13 no longer divides by three.
         c[plte].data.push_back(0);
         return c;
       }()},
      {"a palette of 257 entries", [&] {
         auto c = chunks;
         // The added bytes are zeros and 771 still divides by three, so the number of entries is
         // what is wrong.
         c[plte].data.resize(257 * 3);
         return c;
       }()},
      {"a bit depth of 3", [&] {
         auto c = chunks;
         // PNG allows 1, 2, 4 or 8 bits for a palette index.
         c[0].data[8] = 3;
         return c;
       }()},
  };
  for (const auto& c : unreadable) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(imaging::ComparePngBytes(Join(c.chunks), image).outcome, imaging::PngMatch::Unreadable);
  }
}

}  // namespace
