// The PNG writer and the read-back comparison: the pixels of every kind of
// bitmap come back exactly, the bytes do not depend on the thread count,
// the extras land in their chunks, and the comparison tells a changed pixel,
// a damaged or cut file and another picture from the same one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "imaging/BmpDecoder.h"
#include "tests/support/BmpWriter.h"
#include "imaging/Exif.h"
#include "shared/Fault.h"
#include "imaging/PhotoObject.h"
#include "imaging/PngCheck.h"
#include "imaging/PngWriter.h"
#include "tests/support/PngSinks.h"
#include "QuarrowVersion.h"
#include "tests/imaging/TestFiles.h"

namespace {

using imagingtest::TempFolder;

using imagingtest::PngBytes;

// A picture with noise, flat runs and edges, so that every filter is chosen
// somewhere.
std::vector<std::uint8_t> PictureBmp(std::uint32_t w, std::uint32_t h, std::uint16_t bits, bool topDown) {
  bmptest::BmpFields f;
  f.width = static_cast<std::int32_t>(w);
  // The direction goes in twice, as the sign of the height here and as PackRows' last argument
  // below; the two must agree or the rows would come back upside down.
  f.height = topDown ? -static_cast<std::int32_t>(h) : static_cast<std::int32_t>(h);
  f.bitCount = bits;
  std::vector<std::uint32_t> values;
  // A fixed seed gives the same picture on each run. It must not be zero, because the shifts and
  // XORs below would then yield nothing but zeros.
  std::uint32_t state = 2463534242u;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      // The value is 0xRRGGBB: red grows to the right, green downwards, blue along the diagonal.
      // In a picture 5 wide, x = 4 gives red 4 * 255 / 5 = 204.
      std::uint32_t v = (x * 255 / std::max(w, 1u)) << 16 | (y * 255 / std::max(h, 1u)) << 8 | ((x + y) & 0xFF);
      // Rows 0 to 4 of every 15 get up to 15 added to each colour. A sum past 255 carries into the
      // next colour, which does not matter here: the tests compare with the decoded bitmap, not
      // with these values.
      if ((y / 5) % 3 == 0) v += state & 0x0F0F0F;          // noise
      // Columns 7 to 13 of every 28. Coming after the noise, this keeps those columns flat in the
      // noisy rows too.
      if ((x / 7) % 4 == 1) v = 0x203040;                      // flat columns
      // Has to follow the flat colour, whose plain assignment would clear the fourth byte again.
      if (bits == 32) v |= (state & 0xFF000000u);              // unused byte set
      values.push_back(v);
    }
  }
  f.pixels = bmptest::PackRows(w, h, bits, values, topDown);
  return bmptest::WriteBmp(f);
}

std::vector<std::uint8_t> Encode(const imaging::BmpImage& image, const imaging::SaveOptions& options,
                                 const imaging::JpegExtras& extras = {}) {
  PngBytes sink;
  imaging::EncodePng(image, options, extras, sink);
  return sink.bytes;
}

struct Chunk {
  std::string type;
  std::vector<std::uint8_t> data;
};

// PNG stores its numbers with the most significant byte first. The bytes are widened before the
// shift, as a promoted int would overflow at 0x80 << 24.
std::uint32_t Big32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Splits a complete PNG into its chunks. The walk starts behind the 8-byte signature; a chunk is 4
// bytes of length, 4 of type, the data and a 4-byte CRC, which is skipped unchecked. The length is
// taken as it stands, so pass whole files from the writer and not damaged ones.
std::vector<Chunk> Chunks(const std::vector<std::uint8_t>& png) {
  std::vector<Chunk> chunks;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = Big32(&png[at]);
    chunks.push_back({std::string(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                  png.begin() + static_cast<std::ptrdiff_t>(at + 8)),
                      std::vector<std::uint8_t>(png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                                                png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length))});
    // After IHDR with its 13 bytes of data, at goes from 8 to 8 + 12 + 13 = 33.
    at += 12 + length;
  }
  return chunks;
}

std::string Text(const std::vector<std::uint8_t>& data) { return std::string(data.begin(), data.end()); }

// Rows of small repeating patterns, which long matches code in a fraction
// of their size and which taken byte by byte look like noise: a random
// tile of 7 x 4 pixels repeated across, a new tile every 4 rows. The rows
// chosen by noisyRow are noise throughout instead, which nothing shrinks.
std::vector<std::uint8_t> PatternBmp(std::uint32_t w, std::uint32_t h, bool (*noisyRow)(std::uint32_t y)) {
  bmptest::BmpFields f;
  f.width = static_cast<std::int32_t>(w);
  f.height = static_cast<std::int32_t>(h);
  std::uint32_t state = 88172645u;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state & 0xFFFFFF;
  };
  std::vector<std::uint32_t> values, tile(7 * 4);
  for (std::uint32_t y = 0; y < h; ++y) {
    if (y % 4 == 0) {
      for (auto& v : tile) v = next();
    }
    for (std::uint32_t x = 0; x < w; ++x) values.push_back(noisyRow(y) ? next() : tile[(y % 4) * 7 + x % 7]);
  }
  f.pixels = bmptest::PackRows(w, h, 24, values, false);
  return bmptest::WriteBmp(f);
}

TEST(PngWriter, EveryKindOfBitmapComesBackExactlyWhateverTheThreads) {
  const auto scenes = [](std::uint32_t w, std::uint32_t h, std::uint16_t bits, bool topDown) {
    return PictureBmp(w, h, bits, topDown);
  };
  const struct {
    const char* name;
    std::uint32_t w, h;
    std::uint16_t bits;
    bool topDown;
    std::uint32_t bandRows;
    std::vector<std::uint8_t> (*make)(std::uint32_t w, std::uint32_t h, std::uint16_t bits, bool topDown);
    // The file's size at most, as a share of the rows', where matching
    // must have paid (0: not checked).
    double share;
  } cases[] = {
      {"one pixel", 1, 1, 24, false, 0, scenes, 0},
      {"one row, one column", 97, 1, 24, false, 0, scenes, 0},
      {"one column", 1, 50, 24, false, 3, scenes, 0},
      {"24-bit bottom-up, odd width, bands of 7 rows", 101, 64, 24, false, 7, scenes, 0},
      {"24-bit top-down, one band", 64, 48, 24, true, 0, scenes, 0},
      {"32-bit, its fourth byte left out", 83, 41, 32, false, 4, scenes, 0},
      {"more bands than one batch", 40, 333, 24, false, 1, scenes, 0},
      {"rows of the chosen band size", 1920, 40, 24, false, 0, scenes, 0},
      // ISA-L's bands, each but the last ended by a full flush.
      {"repeating patterns, bands of 16 rows", 640, 100, 24, false, 16,
       [](std::uint32_t w, std::uint32_t h, std::uint16_t, bool) {
         return PatternBmp(w, h, [](std::uint32_t) { return false; });
       },
       0.2},
      // Each band's last rows noise, which ISA-L's coding ends on.
      {"patterns, each band ending in noise", 1000, 192, 24, false, 64,
       [](std::uint32_t w, std::uint32_t h, std::uint16_t, bool) {
         return PatternBmp(w, h, [](std::uint32_t y) { return y % 64 >= 40; });
       },
       0.5},
      // Noise throughout: ISA-L tried and left for zlib.
      {"noise", 200, 60, 24, false, 16,
       [](std::uint32_t w, std::uint32_t h, std::uint16_t, bool) {
         return PatternBmp(w, h, [](std::uint32_t) { return true; });
       },
       0},
      // Noise in bands long enough that ISA-L is first tried on their first
      // rows alone, and left there.
      {"noise, bands past ISA-L's trial", 1000, 150, 24, false, 64,
       [](std::uint32_t w, std::uint32_t h, std::uint16_t, bool) {
         return PatternBmp(w, h, [](std::uint32_t) { return true; });
       },
       0},
      // Bands of patterns and of rendered scenes one after another: the
      // two coders' streams joined both ways.
      {"patterns and scenes in turn", 300, 120, 24, false, 8,
       [](std::uint32_t w, std::uint32_t h, std::uint16_t, bool) {
         const imaging::BmpImage scene = imaging::DecodeBmp(PictureBmp(w, h, 24, false));
         const imaging::BmpImage pattern = imaging::DecodeBmp(PatternBmp(w, h, [](std::uint32_t) { return false; }));
         bmptest::BmpFields f;
         f.width = static_cast<std::int32_t>(w);
         f.height = static_cast<std::int32_t>(h);
         std::vector<std::uint32_t> values;
         for (std::uint32_t y = 0; y < h; ++y) {
           const std::uint8_t* row = (y / 8) % 2 == 0 ? pattern.Row(y) : scene.Row(y);
           for (std::uint32_t x = 0; x < w; ++x) {
             values.push_back(std::uint32_t{row[x * 3 + 2]} << 16 | std::uint32_t{row[x * 3 + 1]} << 8 | row[x * 3]);
           }
         }
         f.pixels = bmptest::PackRows(w, h, 24, values, false);
         return bmptest::WriteBmp(f);
       },
       0.75},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const imaging::BmpImage image = imaging::DecodeBmp(c.make(c.w, c.h, c.bits, c.topDown));
    const auto one = Encode(image, {.Threads = 1, .BandRows = c.bandRows});
    const imaging::PngComparison back = imaging::ComparePngBytes(one, image);
    EXPECT_EQ(back.outcome, imaging::PngMatch::Same) << std::string(back.reason.begin(), back.reason.end());
    if (c.share > 0) {
      EXPECT_LT(static_cast<double>(one.size()), c.share * (c.w * 3.0 + 1) * c.h) << one.size() << " bytes";
    }
    for (const unsigned threads : {2u, 3u, 8u}) {
      EXPECT_TRUE(Encode(image, {.Threads = threads, .BandRows = c.bandRows}) == one) << threads << " threads wrote other bytes";
    }
  }
}

TEST(PngWriter, ExtrasGoIntoTheirChunksBeforeTheImageData) {
  const imaging::BmpImage image = imaging::DecodeBmp(PictureBmp(5, 3, 24, false));
  // 20:30:01 UTC on 5 July 2011, 22:30:01 at +02:00.
  const std::uint64_t summer = 129543714010000000;
  const imaging::ExifFields fields{{{2011, 7, 5, 22, 30, 1}, 120, summer}, L"Oblivion", 5, 3};
  imaging::JpegExtras extras = imaging::ScreenshotExtras(fields);
  const std::string record = "Made from ScreenShot1.bmp, 62 bytes";
  extras.markers.push_back({0xFE, std::vector<std::uint8_t>(record.begin(), record.end())});
  const auto chunks = Chunks(Encode(image, {}, extras));
  std::vector<std::string> types;
  for (const auto& c : chunks) types.push_back(c.type);
  // Five by three pixels have few colours: a palette, after the extras.
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "eXIf", "tIME", "tEXt", "tEXt", "tEXt", "PLTE", "IDAT", "IEND"}));
  ASSERT_EQ(chunks.size(), types.size());

  // The EXIF segment without its "Exif\0\0" head: a TIFF structure.
  const auto& exif = extras.markers[0].data;
  EXPECT_TRUE(chunks[1].data == std::vector<std::uint8_t>(exif.begin() + 6, exif.end()));
  EXPECT_EQ(Text(std::vector<std::uint8_t>(chunks[1].data.begin(), chunks[1].data.begin() + 4)), std::string("II*\0", 4));
  EXPECT_EQ(chunks[2].data, (std::vector<std::uint8_t>{2011 >> 8, 2011 & 0xFF, 7, 5, 20, 30, 1}));
  EXPECT_EQ(Text(chunks[3].data), std::string("Software\0Quarrow Screenshot Manager ", 36) + QUARROW_VERSION_TEXT);
  EXPECT_EQ(Text(chunks[4].data), std::string("Title\0Oblivion", 14));
  EXPECT_EQ(Text(chunks[5].data), std::string("Comment\0", 8) + record);
}

TEST(PngWriter, TextsBeyondAsciiGoIntoInternationalChunks) {
  const imaging::BmpImage image = imaging::DecodeBmp(PictureBmp(2, 2, 24, false));
  const imaging::ExifFields fields{{{2013, 5, 1, 12, 0, 0}, 120, 130118328000000000}, L"\u00D6blivion \u65E5", 2, 2};
  const auto chunks = Chunks(Encode(image, {}, imaging::ScreenshotExtras(fields)));
  const auto title = std::find_if(chunks.begin(), chunks.end(), [](const Chunk& c) { return c.type == "iTXt"; });
  // Ends the test before the end iterator could be dereferenced.
  ASSERT_NE(title, chunks.end());
  // Five NULs follow the keyword in iTXt: its terminator, compression flag 0, compression method
  // 0, an empty language tag and an empty translated keyword. The rest is UTF-8. The literal is
  // split before "blivion" because b is a hex digit and would be read as part of \x96.
  EXPECT_EQ(Text(title->data), std::string("Title\0\0\0\0\0", 10) + "\xC3\x96" "blivion \xE6\x97\xA5");
}

TEST(PngWriter, ExtrasAPngCannotCarryAreFaultsAndNothingIsWritten) {
  const imaging::BmpImage image = imaging::DecodeBmp(PictureBmp(2, 2, 24, false));
  const struct {
    const char* name;
    imaging::JpegMarker marker;
  } cases[] = {
      {"an application segment other than EXIF", {0xE2, {'I', 'C', 'C'}}},
      {"a comment holding a NUL", {0xFE, {'a', 0, 'b'}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PngBytes sink;
    try {
      imaging::EncodePng(image, {}, {{c.marker}, std::nullopt}, sink);
      ADD_FAILURE() << "written";
    } catch (const Fault& f) {
      EXPECT_EQ(f.Number(), FaultNumber::InvalidFormat);
    }
    EXPECT_TRUE(sink.bytes.empty());
  }
}

class RefusingSink : public imaging::ByteSink {
 public:
  bool Write(const std::uint8_t*, std::size_t) override { return false; }
};

TEST(PngWriter, ASinkThatRefusesIsAFault) {
  const imaging::BmpImage image = imaging::DecodeBmp(PictureBmp(4, 4, 24, false));
  RefusingSink sink;
  EXPECT_THROW(imaging::EncodePng(image, {}, {}, sink), Fault);
}

TEST(PngCheck, TellsTheSamePictureFromAnyOtherAndADamagedFile) {
  const auto bmp = PictureBmp(37, 29, 24, false);
  const imaging::BmpImage image = imaging::DecodeBmp(bmp);
  const auto png = Encode(image, {.Threads = 2, .BandRows = 4});
  ASSERT_EQ(imaging::ComparePngBytes(png, image).outcome, imaging::PngMatch::Same);

  // One colour of one pixel changed in the picture compared against.
  imaging::BmpImage changed = imaging::DecodeBmp(bmp);
  const std::uint32_t x = 30, y = 17;
  const_cast<std::uint8_t*>(changed.Row(y))[x * 3 + 1] ^= 1;
  const imaging::PngComparison differs = imaging::ComparePngBytes(png, changed);
  EXPECT_EQ(differs.outcome, imaging::PngMatch::Different);
  EXPECT_EQ(differs.x, x);
  EXPECT_EQ(differs.y, y);

  const imaging::BmpImage other = imaging::DecodeBmp(PictureBmp(37, 28, 24, false));
  EXPECT_EQ(imaging::ComparePngBytes(png, other).outcome, imaging::PngMatch::Different);

  const auto chunks = Chunks(png);
  const std::size_t firstIdat = 8 + 12 + 13 + 8;  // after the signature, IHDR and the IDAT's length and type
  ASSERT_EQ(chunks[1].type, "IDAT");
  std::vector<std::uint8_t> flipped = png;
  flipped[firstIdat + 40] ^= 0x10;
  std::vector<std::uint8_t> badType = png;
  badType[12] = 'i';
  std::vector<std::uint8_t> interlaced = png;
  interlaced[8 + 8 + 12] = 1;
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } broken[] = {
      {"a bit of the image data flipped", flipped},
      {"cut before IEND", std::vector<std::uint8_t>(png.begin(), png.end() - 12)},
      {"cut inside the image data", std::vector<std::uint8_t>(png.begin(), png.begin() + 200)},
      {"no signature", std::vector<std::uint8_t>(png.begin() + 1, png.end())},
      {"the first chunk renamed", badType},
      {"the header changed under its CRC", interlaced},
      {"empty", {}},
  };
  for (const auto& c : broken) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(imaging::ComparePngBytes(c.bytes, image).outcome, imaging::PngMatch::Unreadable);
  }
}

// A stream whose Adler-32 is wrong but whose chunk CRCs were made to match:
// only the inflate check can tell.
TEST(PngCheck, AWrongAdlerIsUnreadableEvenWithGoodCrcs) {
  const imaging::BmpImage image = imaging::DecodeBmp(PictureBmp(8, 8, 24, false));
  const auto chunks = Chunks(Encode(image, {}));
  // The signature is put back by hand, since Chunks leaves it out.
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (auto c : chunks) {
    // A zlib stream ends with its Adler-32, so the last byte of the image data belongs to the
    // checksum and the pixels still inflate correctly.
    if (c.type == "IDAT") c.data.back() ^= 0x01;
    const auto framed = imaging::PngChunk(c.type, c.data);
    png.insert(png.end(), framed.begin(), framed.end());
  }
  const imaging::PngComparison back = imaging::ComparePngBytes(png, image);
  EXPECT_EQ(back.outcome, imaging::PngMatch::Unreadable);
}

TEST(PngFiles, SavedLikeAJpegAndComparedFromTheFile) {
  TempFolder folder;
  const std::wstring bmp = folder / L"ScreenShot3.bmp";
  imagingtest::WriteAll(bmp, PictureBmp(300, 200, 24, false));
  PhotoObject photo;
  photo.CreateFromBMPFile(bmp);
  const std::wstring target = folder / L"Jul 5 2011 22_30_01.png";
  imaging::JpegExtras extras;
  extras.fileTime = 129543714010000000;
  photo.Save(imaging::PictureKind::Png, target, {}, extras);
  EXPECT_EQ(folder.Names(), (std::vector<std::wstring>{L"Jul 5 2011 22_30_01.png", L"ScreenShot3.bmp"}));
  EXPECT_EQ(photo.ReadBack(imaging::PictureKind::Png, target).outcome, imaging::PngMatch::Same);
  // Only a lossless kind can vouch for the pixels, whatever the file holds.
  EXPECT_EQ(photo.ReadBack(imaging::PictureKind::Jpeg, target).outcome, imaging::PngMatch::Different);

  // Never over an existing file.
  const std::vector<std::uint8_t> keep = {'k', 'e', 'e', 'p'};
  imagingtest::WriteAll(folder / L"taken.png", keep);
  try {
    photo.Save(imaging::PictureKind::Png, folder / L"taken.png", {});
    ADD_FAILURE() << "saved over an existing file";
  } catch (const Fault& f) {
    EXPECT_EQ(f.Number(), FaultNumber::FileAlreadyExists);
  }
  EXPECT_EQ(imagingtest::ReadAll(folder / L"taken.png"), keep);
  EXPECT_EQ(photo.ReadBack(imaging::PictureKind::Png, folder / L"taken.png").outcome, imaging::PngMatch::Unreadable);
  EXPECT_EQ(photo.ReadBack(imaging::PictureKind::Png, folder / L"missing.png").outcome, imaging::PngMatch::Unreadable);

  // A failed save leaves nothing, not even its temporary file.
  EXPECT_THROW(photo.Save(imaging::PictureKind::Png, folder / L"x.png", {}, {{{0xE3, {1}}}, std::nullopt}), Fault);
  EXPECT_EQ(folder.Names(),
            (std::vector<std::wstring>{L"Jul 5 2011 22_30_01.png", L"ScreenShot3.bmp", L"taken.png"}));

  PhotoObject empty;
  EXPECT_THROW(empty.Save(imaging::PictureKind::Png, folder / L"y.png", {}), Fault);
  EXPECT_EQ(empty.ReadBack(imaging::PictureKind::Png, target).outcome, imaging::PngMatch::Different);
}

}  // namespace
