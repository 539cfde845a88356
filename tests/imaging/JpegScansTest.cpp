// The progressive writer's scans: the same bytes on one thread as on
// several, the very file libjpeg writes for the same scans with its own
// optimized tables, the same pixels as libjpeg's own progression, every
// coefficient bit in some scan, and a failed band of the picture that
// fails the whole save with nothing left behind.
#include <gtest/gtest.h>

#include <string>

#include "imaging/BmpDecoder.h"
#include "tests/support/BmpWriter.h"
#include "shared/Fault.h"
#include "imaging/JpegFaults.h"
#include "imaging/JpegSplice.h"
#include "imaging/JpegWriter.h"
#include "imaging/PhotoObject.h"
#include "tests/imaging/TestFiles.h"

namespace {

using imagingtest::VectorSink;

// Pictures that reach every edge case of the block and MCU grid: one pixel,
// widths and heights that are odd or not whole blocks at 4:2:0, and noise
// (the largest coefficients, 0xFF bytes to stuff) beside smooth ramps.
struct Picture {
  const char* name;
  std::uint32_t width, height;
  std::uint16_t bits;
  bool noise;
};
constexpr Picture kPictures[] = {
    {"1x1", 1, 1, 24, false},           {"17x9 noise", 17, 9, 24, true},
    {"203x121 ramps", 203, 121, 24, false}, {"97x61 noise 32-bit", 97, 61, 32, true},
    {"640x360 noise", 640, 360, 24, true},  {"31x48 ramps top-down", 31, 48, 24, false},
};

imaging::BmpImage MakePicture(const Picture& p) {
  bmptest::BmpFields f;
  f.width = static_cast<std::int32_t>(p.width);
  f.height = p.height == 48 ? -48 : static_cast<std::int32_t>(p.height);
  f.bitCount = p.bits;
  std::vector<std::uint32_t> values;
  std::uint32_t state = 2463534242u;
  for (std::uint32_t y = 0; y < p.height; ++y) {
    for (std::uint32_t x = 0; x < p.width; ++x) {
      if (p.noise) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Noise over a ramp, so that the picture has structure as well.
        const std::uint32_t n = state & 0x3F3F3F;
        values.push_back(((x * 192 / p.width) << 16 | (y * 192 / p.height) << 8 | 0x40) + n);
      } else {
        values.push_back((x * 255 / p.width) << 16 | (y * 255 / p.height) << 8 | ((x + y) * 127 / (p.width + p.height)));
      }
    }
  }
  f.pixels = bmptest::PackRows(p.width, p.height, p.bits, values, f.height < 0);
  return imaging::DecodeBmp(bmptest::WriteBmp(f));
}

// maxStoredBlocks 1: every picture transformed again for each scan, as
// the largest are.
std::vector<std::uint8_t> Encode(const imaging::BmpImage& image, std::int32_t quality, bool greyscale,
                                 unsigned threads, std::uint64_t maxStoredBlocks = 0) {
  VectorSink sink;
  const imaging::SaveOptions options{
      .Quality = quality, .Greyscale = greyscale, .Threads = threads, .MaxStoredBlocks = maxStoredBlocks};
  imaging::EncodeJpeg(image, options, {}, sink);
  return sink.bytes;
}

struct Setting {
  const char* name;
  std::int32_t quality;
  bool greyscale;
};
constexpr Setting kSettings[] = {
    {"quality 100", 100, false}, {"quality 95", 95, false}, {"quality 90", 90, false},
    {"quality 85 (4:2:0)", 85, false}, {"quality 1 (4:2:0)", 1, false}, {"grey at 95", 95, true},
};

TEST(JpegScans, OneThreadAndSeveralWriteTheSameBytes) {
  for (const Picture& p : kPictures) {
    const auto image = MakePicture(p);
    for (const Setting& s : kSettings) {
      SCOPED_TRACE(std::string(p.name) + ", " + s.name);
      const auto serial = Encode(image, s.quality, s.greyscale, 1);
      ASSERT_FALSE(serial.empty());
      EXPECT_EQ(Encode(image, s.quality, s.greyscale, 2), serial);
      EXPECT_EQ(Encode(image, s.quality, s.greyscale, 3), serial);
      EXPECT_EQ(Encode(image, s.quality, s.greyscale, 0), serial);
    }
  }
}

// Pictures too large to keep whole as coefficients are coded from bands
// transformed again for every scan and sent a band at a time: the same
// file, whatever the threads (every band boundary falls somewhere else).
TEST(JpegScans, PicturesTransformedAgainForEachScanGiveTheSameBytes) {
  for (const Picture& p : kPictures) {
    const auto image = MakePicture(p);
    for (const Setting& s : kSettings) {
      SCOPED_TRACE(std::string(p.name) + ", " + s.name);
      const auto stored = Encode(image, s.quality, s.greyscale, 1);
      EXPECT_TRUE(Encode(image, s.quality, s.greyscale, 1, 1) == stored) << "the bytes differ on one thread";
      EXPECT_TRUE(Encode(image, s.quality, s.greyscale, 3, 1) == stored) << "the bytes differ on three threads";
    }
  }
}

// The coefficients, the scans, the optimized tables and the entropy coding
// all as libjpeg's: byte for byte what it writes for the same scan script.
TEST(JpegScans, TheFileIsLibjpegsOwnForTheSameScans) {
  for (const Picture& p : kPictures) {
    const auto image = MakePicture(p);
    for (const Setting& s : kSettings) {
      SCOPED_TRACE(std::string(p.name) + ", " + s.name);
      const auto theirs = imagingtest::LibjpegSpectral(image, s.quality, s.greyscale);
      ASSERT_FALSE(theirs.empty());
      EXPECT_TRUE(Encode(image, s.quality, s.greyscale, 3) == theirs) << "the bytes differ";
    }
  }
}

TEST(JpegScans, DecodedPixelsAreThoseOfLibjpegsOwnProgression) {
  for (const Picture& p : kPictures) {
    const auto image = MakePicture(p);
    for (const Setting& s : kSettings) {
      SCOPED_TRACE(std::string(p.name) + ", " + s.name);
      const auto ours = imagingtest::DecodeJpeg(Encode(image, s.quality, s.greyscale, 3));
      const auto theirs = imagingtest::DecodeJpeg(imagingtest::LibjpegProgressive(image, s.quality, s.greyscale));
      ASSERT_EQ(ours.width, p.width);
      ASSERT_EQ(ours.height, p.height);
      EXPECT_EQ(ours.components, theirs.components);
      EXPECT_TRUE(ours.samples == theirs.samples) << "the decoded pixels differ";
    }
  }
}

// The structure that makes the pixels equal at any quality: each scan is one
// component's DC or a band of its AC coefficients sent whole (no successive
// approximation), each with its own optimized table, and together the bands
// of a component cover all 64 coefficients once.
TEST(JpegScans, EveryCoefficientOfEveryComponentIsSentWholeInOneScan) {
  const auto image = MakePicture(kPictures[2]);
  for (const Setting& s : kSettings) {
    SCOPED_TRACE(s.name);
    const auto jpeg = Encode(image, s.quality, s.greyscale, 1);
    const auto pieces = imaging::SplitJpeg(jpeg);
    const std::size_t components = s.greyscale ? 1 : 3;
    std::vector<std::vector<int>> sent(components, std::vector<int>(64, 0));
    bool tableBefore = false;
    int frames = 0;
    for (const auto& p : pieces) {
      if (p.marker == 0xC2) ++frames;
      if (p.marker == 0xC4) tableBefore = true;
      if (p.marker != 0xDA) continue;
      EXPECT_TRUE(tableBefore) << "a scan without a table of its own";
      tableBefore = false;
      const std::uint8_t* sos = jpeg.data() + p.begin + 4;
      ASSERT_EQ(sos[0], 1) << "one component a scan";
      const std::uint8_t id = sos[1];
      ASSERT_GE(id, 1);
      ASSERT_LE(id, components);
      const int ss = sos[3], se = sos[4], approximation = sos[5];
      EXPECT_EQ(approximation, 0);
      for (int k = ss; k <= se; ++k) ++sent[id - 1u][static_cast<std::size_t>(k)];
    }
    EXPECT_EQ(frames, 1);
    for (std::size_t c = 0; c < components; ++c) {
      EXPECT_EQ(sent[c], std::vector<int>(64, 1)) << "component " << c + 1;
    }
  }
}

TEST(JpegScans, ABandThatFailsFailsTheWholeFileBeforeAByteIsWritten) {
  const auto image = MakePicture(kPictures[4]);
  struct Case {
    unsigned threads;
    int band;
  };
  for (const Case c : {Case{1, 0}, Case{3, 0}, Case{3, 1}, Case{3, 2}}) {
    SCOPED_TRACE("band " + std::to_string(c.band) + ", threads " + std::to_string(c.threads));
    imaging::testing::failBand = c.band;
    VectorSink sink;
    const imaging::SaveOptions options{.Threads = c.threads};
    try {
      imaging::EncodeJpeg(image, options, {}, sink);
      ADD_FAILURE() << "encoded although a band failed";
    } catch (const Fault& f) {
      EXPECT_NE(f.Text().find(L"JPEG encoder"), std::wstring::npos);
    }
    imaging::testing::failBand = -1;
    EXPECT_TRUE(sink.bytes.empty());
  }
  VectorSink sink;
  EXPECT_NO_THROW(imaging::EncodeJpeg(image, {}, {}, sink));
  EXPECT_FALSE(sink.bytes.empty());
}

// Transformed again for each scan, the file goes out scan by scan: a band
// that fails in any pass still fails the whole save.
TEST(JpegScans, ABandThatFailsFailsAPictureTransformedAgainForEachScan) {
  const auto image = MakePicture(kPictures[4]);
  for (const unsigned threads : {1u, 3u}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    imaging::testing::failBand = 0;
    VectorSink sink;
    const imaging::SaveOptions options{.Threads = threads, .MaxStoredBlocks = 1};
    try {
      imaging::EncodeJpeg(image, options, {}, sink);
      ADD_FAILURE() << "encoded although a band failed";
    } catch (const Fault& f) {
      EXPECT_NE(f.Text().find(L"JPEG encoder"), std::wstring::npos);
    }
    imaging::testing::failBand = -1;
  }
}

TEST(JpegScans, AFailedBandLeavesNoFileBehind) {
  imagingtest::TempFolder folder;
  const std::wstring bmp = folder / L"ScreenShot3.bmp";
  bmptest::BmpFields f;
  f.width = 640;
  f.height = 480;
  std::vector<std::uint32_t> values(640u * 480u);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<std::uint32_t>(i * 2654435761u) >> 8;
  f.pixels = bmptest::PackRows(640, 480, 24, values);
  imagingtest::WriteAll(bmp, bmptest::WriteBmp(f));
  PhotoObject photo;
  photo.CreateFromBMPFile(bmp);
  imaging::testing::failBand = 0;
  EXPECT_THROW(photo.Save(imaging::PictureKind::Jpeg, folder / L"x.jpg", {100, false, true, false}), Fault);
  imaging::testing::failBand = -1;
  EXPECT_EQ(folder.Names(), (std::vector<std::wstring>{L"ScreenShot3.bmp"}));
  photo.Save(imaging::PictureKind::Jpeg, folder / L"x.jpg", {100, false, true, false});
  EXPECT_EQ(imagingtest::DecodeJpeg(imagingtest::ReadAll(folder / L"x.jpg")).width, 640u);
}

}  // namespace
