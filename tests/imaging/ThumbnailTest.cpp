// The thumbnail maker on our own JPEGs and PNGs of odd sizes, on damaged
// and cut files, and on a file that goes while it is read.
#include "imaging/Thumbnail.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "imaging/BmpDecoder.h"
#include "imaging/FileIO.h"
#include "imaging/JpegWriter.h"
#include "imaging/PngWriter.h"
#include "tests/imaging/TestFiles.h"
#include "tests/support/PngSinks.h"

namespace {

using imaging::MakeThumbnail;
using imaging::Size2;
using imaging::Thumbnail;

// Red on the left half, blue on the right: what a thumbnail keeps of it
// shows whether the columns were averaged in their places.
imaging::BmpImage TwoHalves(std::uint32_t width, std::uint32_t height) {
  // The image owns its bytes through data, and pixels points into that same heap block, so the
  // pointer stays good when the finished image is handed to the caller.
  imaging::BmpImage image;
  image.width = width;
  image.height = height;
  image.format = imaging::PixelFormat::BGR;
  // Rows are packed with no padding. A width of 13 gives a stride of 39 bytes, where the rows of a
  // BMP file would be rounded up to 40.
  image.stride = std::size_t{width} * 3;
  image.size = image.stride * height;
  image.data = std::make_unique<std::uint8_t[]>(image.size);
  image.pixels = image.data.get();
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint8_t* row = image.pixels + y * image.stride;
    for (std::uint32_t x = 0; x < width; ++x) {
      // A width of 1 needs its own rule: 1 / 2 is 0, so the only column would otherwise count as
      // right and come out blue. Odd widths give the extra column to blue, so of 7 columns 0 to 2
      // are red and 3 to 6 blue.
      const bool left = width == 1 || x < width / 2;
      row[x * 3 + 0] = left ? 0 : 255;  // B
      row[x * 3 + 1] = 0;
      row[x * 3 + 2] = left ? 255 : 0;  // R
    }
  }
  return image;
}

std::vector<std::uint8_t> Jpeg(const imaging::BmpImage& image) {
  imagingtest::VectorSink sink;
  imaging::SaveOptions options;
  // A high quality keeps the solid colours near their original values, as the colour test accepts
  // a drift of at most 24 in each channel.
  options.Quality = 95;
  imaging::EncodeJpeg(image, options, {}, sink);
  return sink.bytes;
}

std::vector<std::uint8_t> Png(const imaging::BmpImage& image) {
  imagingtest::PngBytes sink;
  imaging::EncodePng(image, {}, {}, sink);
  return sink.bytes;
}

// An 8-bit RGB PNG of the picture, rows unfiltered: our writer makes a
// palette of so few colours, and older PNGs of ours are RGB.
std::vector<std::uint8_t> RgbPng(const imaging::BmpImage& image) {
  std::vector<std::uint8_t> rows;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    // Each PNG row begins with its filter type; 0 means that the bytes after it are the samples
    // themselves.
    rows.push_back(0);
    const std::uint8_t* p = image.Row(y);
    // The bitmap holds blue first and PNG wants red first, so the three bytes are swapped here.
    // Stepping by BytesPerPixel skips a fourth byte where the bitmap has one.
    for (std::uint32_t x = 0; x < image.width; ++x, p += image.BytesPerPixel()) rows.insert(rows.end(), {p[2], p[1], p[0]});
  }
  // compressBound gives the worst case for this input, so the output buffer cannot be too small.
  // The size passed to compress2 is the room on the way in and the length written on the way out,
  // hence the resize afterwards.
  std::vector<std::uint8_t> deflated(compressBound(static_cast<uLong>(rows.size())));
  uLongf size = static_cast<uLongf>(deflated.size());
  if (compress2(deflated.data(), &size, rows.data(), static_cast<uLong>(rows.size()), 1) != Z_OK) return {};
  deflated.resize(size);
  std::vector<std::uint8_t> ihdr;
  // PNG stores its integers with the highest byte first: 3840 is 0x0F00 and becomes 00 00 0F 00.
  for (const std::uint32_t v : {image.width, image.height}) {
    for (int shift = 24; shift >= 0; shift -= 8) ihdr.push_back(static_cast<std::uint8_t>(v >> shift));
  }
  // Eight bits a sample, colour type 2 for RGB, then the standard's only compression and filter
  // methods and no interlacing.
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (const auto& chunk : {imaging::PngChunk("IHDR", ihdr), imaging::PngChunk("IDAT", deflated),
                            imaging::PngChunk("IEND", {})}) {
    png.insert(png.end(), chunk.begin(), chunk.end());
  }
  return png;
}

// Png: our writer's, paletted for these two colours; RgbPng: 8-bit RGB.
enum class Kind { Jpeg, Png, RgbPng };

std::vector<std::uint8_t> Encode(Kind kind, std::uint32_t width, std::uint32_t height) {
  const imaging::BmpImage image = TwoHalves(width, height);
  switch (kind) {
    case Kind::Jpeg: return Jpeg(image);
    case Kind::Png: return Png(image);
    // This case leaves the switch instead of returning in it, so that the function ends in a
    // return whatever value it is given.
    case Kind::RgbPng: break;
  }
  return RgbPng(image);
}

bool Near(const std::uint8_t* rgb, int r, int g, int b, int tolerance) {
  // The bytes are promoted to int before the subtraction, so a sample below the wanted value gives
  // a negative difference that abs can handle. A tolerance of 0 demands an exact match.
  return std::abs(rgb[0] - r) <= tolerance && std::abs(rgb[1] - g) <= tolerance && std::abs(rgb[2] - b) <= tolerance;
}

TEST(ThumbnailSize, FitsTheBoxKeepingTheAspectAndNeverGrows) {
  struct Case {
    const char* what;
    Size2 picture, box, fitted;
  };
  // The tighter side sets the scale and the other is rounded: 1920 to 120 is 1/16, and 1080 / 16 =
  // 67.5 becomes 68. A side that would round to 0 is kept at 1, as for the strip of 65500x2, but a
  // box with an empty side gives 0x0.
  const Case cases[] = {
      {"4K into 160x120", {3840, 2160}, {160, 120}, {160, 90}},
      {"portrait", {1080, 1920}, {160, 120}, {68, 120}},
      {"already small", {7, 5}, {160, 120}, {7, 5}},
      {"exactly the box", {160, 120}, {160, 120}, {160, 120}},
      {"a strip keeps a row", {65500, 2}, {160, 120}, {160, 1}},
      {"a column keeps a column", {2, 65500}, {160, 120}, {1, 120}},
      {"one pixel", {1, 1}, {160, 120}, {1, 1}},
      {"no box", {100, 100}, {0, 120}, {0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(imaging::FitInto(c.picture, c.box), c.fitted) << c.what;
}

TEST(ThumbnailSize, JpegScaleIsTheLargestReductionStillCoveringTheTarget) {
  struct Case {
    const char* what;
    Size2 picture, target;
    unsigned eighths;
  };
  // The answer is the smallest number of eighths at which both sides still reach the target. For
  // 800x600, one eighth gives 100x75, short of 160x120, and two give 200x150. A fraction of a
  // pixel counts as a whole one: the strip's 2 rows at 1/8 still cover its single target row.
  const Case cases[] = {
      {"4K to 160x90: 1/8 gives 480x270", {3840, 2160}, {160, 90}, 1},
      {"1/8 too small, 1/4 not", {800, 600}, {160, 120}, 2},
      {"3/8 exactly", {400, 300}, {150, 112}, 3},
      {"just under half", {320, 240}, {159, 119}, 4},
      {"no reduction", {161, 121}, {160, 120}, 8},
      {"strip", {65500, 2}, {160, 1}, 1},
      {"one pixel", {1, 1}, {1, 1}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(imaging::JpegScaleEighths(c.picture, c.target), c.eighths) << c.what;
}

TEST(Thumbnail, OurPicturesOfOddSizesShrinkWithTheirColoursInPlace) {
  struct Case {
    const char* what;
    Kind kind;
    Size2 picture;
    Size2 thumbnail;
  };
  const Case cases[] = {
      {"JPEG 1x1", Kind::Jpeg, {1, 1}, {1, 1}},
      {"PNG 1x1", Kind::Png, {1, 1}, {1, 1}},
      {"JPEG 7x5, smaller than the box", Kind::Jpeg, {7, 5}, {7, 5}},
      {"PNG 7x5, smaller than the box", Kind::Png, {7, 5}, {7, 5}},
      {"JPEG 65500x2", Kind::Jpeg, {65500, 2}, {160, 1}},
      {"PNG 65500x2", Kind::Png, {65500, 2}, {160, 1}},
      {"JPEG 3840x2160", Kind::Jpeg, {3840, 2160}, {160, 90}},
      {"PNG 3840x2160", Kind::Png, {3840, 2160}, {160, 90}},
      {"paletted PNG 13x3, rows ending inside an index byte", Kind::Png, {13, 3}, {13, 3}},
      {"RGB PNG 1x1", Kind::RgbPng, {1, 1}, {1, 1}},
      {"RGB PNG 7x5", Kind::RgbPng, {7, 5}, {7, 5}},
      {"RGB PNG 3840x2160", Kind::RgbPng, {3840, 2160}, {160, 90}},
  };
  for (const Case& c : cases) {
    const std::vector<std::uint8_t> file = Encode(c.kind, c.picture.Width, c.picture.Height);
    // IHDR's colour type: the two PNG kinds are what their rows say.
    if (c.kind != Kind::Jpeg) {
      // Offset 25 is the signature's 8 bytes, the chunk's length and type, width and height at 4
      // bytes each, and the depth byte. The assertion keeps the read below inside the file.
      ASSERT_GT(file.size(), 25u) << c.what;
      EXPECT_EQ(file[25], c.kind == Kind::Png ? 3 : 2) << c.what;
    }
    const Thumbnail t = MakeThumbnail(file, {160, 120});
    // The case must stop here on a failure, because the checks below point into pixels that a
    // failed thumbnail does not have.
    ASSERT_TRUE(t.Ok) << c.what << ": " << std::string(t.Reason.begin(), t.Reason.end());
    EXPECT_TRUE(t.Reason.empty()) << c.what;
    ASSERT_EQ((Size2{t.Width, t.Height}), c.thumbnail) << c.what;
    // Three bytes a pixel and no padding between rows: 160x90 takes 43200 bytes. The corner
    // pointers below rely on this.
    ASSERT_EQ(t.Rgb.size(), std::size_t{t.Width} * t.Height * 3) << c.what;
    // Chroma of a JPEG blurs across the edge; the ends stay clear.
    const int tolerance = c.kind == Kind::Jpeg ? 24 : 0;
    const std::uint8_t* firstRow = t.Rgb.data();
    // For a thumbnail of one row this is the first row again, so the strips simply have the same
    // ends checked twice.
    const std::uint8_t* lastRow = t.Rgb.data() + (t.Height - 1) * t.Width * 3;
    EXPECT_TRUE(Near(firstRow, 255, 0, 0, tolerance)) << c.what << ": top left red";
    EXPECT_TRUE(Near(lastRow, 255, 0, 0, tolerance)) << c.what << ": bottom left red";
    // A picture one pixel wide is red throughout and has no blue end to look for.
    if (c.picture.Width > 1) {
      EXPECT_TRUE(Near(firstRow + (t.Width - 1) * 3, 0, 0, 255, tolerance)) << c.what << ": top right blue";
      EXPECT_TRUE(Near(lastRow + (t.Width - 1) * 3, 0, 0, 255, tolerance)) << c.what << ": bottom right blue";
    }
  }
}

// Mends a chunk's CRC after a test changed its bytes, so that only the
// change itself is wrong.
void FixCrc(std::vector<std::uint8_t>& png, std::size_t chunkAt) {
  const std::uint32_t length = std::uint32_t{png[chunkAt]} << 24 | std::uint32_t{png[chunkAt + 1]} << 16 |
                               std::uint32_t{png[chunkAt + 2]} << 8 | png[chunkAt + 3];
  // The CRC covers the chunk's type and data but not its length field. For the IHDR at 8, with 13
  // bytes of data, that is the 17 bytes from 12 to 28, and the result goes to 29.
  const auto crc = static_cast<std::uint32_t>(crc32(0, png.data() + chunkAt + 4, length + 4));
  for (std::size_t i = 0; i < 4; ++i) png[chunkAt + 8 + length + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
}

void Big32At(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  // The highest byte goes first, as PNG wants it: 100000 is 0x000186A0 and is written as 00 01 86
  // A0. The CRC is stale after this until FixCrc has run.
  for (std::size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

TEST(Thumbnail, DamagedAndCutFilesAnswerAFailureWithAReason) {
  const std::vector<std::uint8_t> jpeg = Encode(Kind::Jpeg, 64, 48);
  const std::vector<std::uint8_t> png = Encode(Kind::Png, 64, 48);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"text", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}});
  cases.push_back({"JPEG cut in half", {jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2)}});
  // Only the two bytes of the end marker go. The coded picture is still complete, yet the file has
  // to be refused.
  cases.push_back({"JPEG without its end marker", {jpeg.begin(), jpeg.end() - 2}});
  cases.push_back({"JPEG signature alone", {0xFF, 0xD8, 0xFF}});
  {
    // SOF with no lines: libjpeg refuses an empty picture.
    std::vector<std::uint8_t> noLines = jpeg;
    for (std::size_t i = 2; i + 9 < noLines.size(); ++i) {
      // The frame header is C0 in a baseline file and C2 in a progressive one, so the search
      // serves both.
      if (noLines[i] == 0xFF && (noLines[i + 1] == 0xC0 || noLines[i + 1] == 0xC2)) {
        // The height follows the marker's two bytes, two of length and one of precision, so it
        // lies at 5 and 6.
        noLines[i + 5] = 0;
        noLines[i + 6] = 0;
        break;
      }
    }
    cases.push_back({"JPEG of no lines", noLines});
  }
  cases.push_back({"PNG cut in half", {png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2)}});
  // An IEND chunk carries no data, so it is 12 bytes in all: length, type and CRC.
  cases.push_back({"PNG without IEND", {png.begin(), png.end() - 12}});
  {
    std::vector<std::uint8_t> flipped = png;
    // No CRC is mended here, unlike in the cases below, so the stored checksum no longer agrees
    // with the contents.
    flipped[flipped.size() / 2] ^= 0x40;
    cases.push_back({"PNG with a damaged byte", flipped});
  }
  {
    // The IHDR chunk starts at 8; width at 16, height at 20, depth at 24.
    std::vector<std::uint8_t> wide = png;
    Big32At(wide, 16, 100000);
    // With the CRC right again, a refusal has to come from the width and not from the checksum.
    FixCrc(wide, 8);
    cases.push_back({"PNG wider than any screenshot", wide});
    std::vector<std::uint8_t> sixteen = png;
    sixteen[24] = 16;
    FixCrc(sixteen, 8);
    cases.push_back({"PNG of 16-bit samples", sixteen});
    // Our writer's PNG above is paletted; the same of an RGB one.
    std::vector<std::uint8_t> sixteenRgb = Encode(Kind::RgbPng, 64, 48);
    // PNG does not allow 16 bits with a palette but does allow them with RGB, so this header is a
    // legal one and must be refused for its depth all the same.
    sixteenRgb[24] = 16;
    FixCrc(sixteenRgb, 8);
    cases.push_back({"RGB PNG of 16-bit samples", sixteenRgb});
    std::vector<std::uint8_t> tall = png;
    // The header now asks for 49 rows while the compressed data still hold 48, so the shortage
    // shows only once the rows run out.
    Big32At(tall, 20, 49);
    FixCrc(tall, 8);
    cases.push_back({"PNG claiming a row more than it holds", tall});
  }
  for (const Case& c : cases) {
    const Thumbnail t = MakeThumbnail(c.file, {160, 120});
    EXPECT_FALSE(t.Ok) << c.what;
    EXPECT_FALSE(t.Reason.empty()) << c.what;
    EXPECT_TRUE(t.Rgb.empty()) << c.what;
  }
}

TEST(ThumbnailFile, ReadsAFileAndFailsForOneMissingOrGoneWhileRead) {
  imagingtest::TempFolder folder;
  for (const Kind kind : {Kind::Jpeg, Kind::Png}) {
    const std::wstring path = folder / (kind == Kind::Jpeg ? L"Shot \u00e9.jpg" : L"Shot \u00e9.png");
    imagingtest::WriteAll(path, Encode(kind, 640, 480));
    // 640x480 has the box's own proportions, so a quarter of each side fills 160x120 exactly.
    const Thumbnail read = imaging::MakeThumbnailOfFile(path, {160, 120});
    EXPECT_TRUE(read.Ok);
    EXPECT_EQ((Size2{read.Width, read.Height}), (Size2{160, 120}));

    // Gone after the first read: each later read opens the name again, as a
    // reader that lost its file sees it.
    const std::uint64_t size = imagingtest::ReadAll(path).size();
    bool removed = false;
    // The size is told up front and the bytes come through the callback, so the loss of the file
    // can show only in a read. The callback reports it by letting InputFile's exception pass,
    // which has to come back as a failed thumbnail and not escape.
    const Thumbnail gone = MakeThumbnail(
        size,
        [&](std::uint64_t offset, std::uint8_t* dest, std::size_t count) {
          if (removed) {
            imaging::InputFile again(path);  // raises: the file is not there
            again.Read(offset, dest, count);
            return true;
          }
          {
            // The inner braces end this InputFile before the file is removed, as Windows may
            // refuse to delete a file that is still open.
            imaging::InputFile file(path);
            file.Read(offset, dest, count);
          }
          imaging::RemoveFile(path);
          removed = true;
          return true;
        },
        {160, 120});
    // This shows that the first read took place. The failure checked next then needs a second one,
    // since the first succeeded.
    EXPECT_TRUE(removed);
    EXPECT_FALSE(gone.Ok);
    EXPECT_NE(gone.Reason.find(L"cannot be read"), std::wstring::npos);

    // The callback has already deleted the file, so the same path now serves as the missing one.
    const Thumbnail missing = imaging::MakeThumbnailOfFile(path, {160, 120});
    EXPECT_FALSE(missing.Ok);
    EXPECT_FALSE(missing.Reason.empty());
  }
}

}  // namespace
