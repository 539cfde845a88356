#include <gtest/gtest.h>

#include "JpegHeader.h"
#include "SourceMark.h"

using namespace FileWatch;

namespace {

std::vector<std::uint8_t> Jpeg(const std::vector<imaging::JpegMarker>& markers) {
  std::vector<std::uint8_t> bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 'J', 'F'};
  for (const auto& m : markers) {
    const std::size_t length = m.data.size() + 2;
    bytes.insert(bytes.end(), {0xFF, m.code, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
    bytes.insert(bytes.end(), m.data.begin(), m.data.end());
  }
  bytes.insert(bytes.end(), {0xFF, 0xDB, 0x00, 0x03, 0x00, 0xFF, 0xC2, 0x00, 0x02, 0xFF, 0xDA});
  return bytes;
}

}  // namespace

TEST(SourceMarkTest, NamesTheBitmapItsSizeTimeAndFolder) {
  const imaging::JpegMarker mark = SourceMarker(0x1234ABCD, L"ScreenShot\u00C612.bmp", 6220854, 129439504290000000ull);
  EXPECT_EQ(mark.code, 0xFE);
  EXPECT_EQ(std::string(mark.data.begin(), mark.data.end()),
            "Made from ScreenShot\xC3\x86" "12.bmp, 6220854 bytes, written 129439504290000000, folder 1234ABCD");
}

TEST(SourceMarkTest, OnlyTheSameBitmapIsRecognised) {
  const imaging::JpegMarker mark = SourceMarker(7, L"ScreenShot1.bmp", 100, 5);
  const imaging::JpegMarker app1{0xE1, {'E', 'x', 'i', 'f', 0, 0}};
  EXPECT_TRUE(CarriesMarker(Jpeg({app1, mark}), mark));
  EXPECT_TRUE(CarriesMarker(Jpeg({mark}), mark));
  for (const auto& other : {SourceMarker(8, L"ScreenShot1.bmp", 100, 5), SourceMarker(7, L"ScreenShot2.bmp", 100, 5),
                            SourceMarker(7, L"ScreenShot1.bmp", 101, 5), SourceMarker(7, L"ScreenShot1.bmp", 100, 6)}) {
    EXPECT_FALSE(CarriesMarker(Jpeg({other}), mark));
  }
  // The same bytes in another kind of segment, after the frame header, or
  // in a file that is no JPEG do not count.
  EXPECT_FALSE(CarriesMarker(Jpeg({imaging::JpegMarker{0xE2, mark.data}}), mark));
  std::vector<std::uint8_t> late = Jpeg({});
  late.insert(late.end() - 2, {0xFF, 0xFE, 0x00, static_cast<std::uint8_t>(mark.data.size() + 2)});
  EXPECT_FALSE(CarriesMarker(late, mark));
  std::vector<std::uint8_t> notJpeg = Jpeg({mark});
  notJpeg[1] = 0xD9;
  EXPECT_FALSE(CarriesMarker(notJpeg, mark));
  EXPECT_FALSE(CarriesMarker({}, mark));
}

TEST(JpegHeaderTest, SegmentsUpToTheFrameAndWhetherTheyAreWhole) {
  const imaging::JpegMarker mark{0xFE, {'h', 'i'}};
  const std::vector<std::uint8_t> jpeg = Jpeg({mark});
  const auto header = imaging::ReadJpegHeader(jpeg);
  ASSERT_TRUE(header);
  EXPECT_TRUE(header->complete);
  ASSERT_EQ(header->segments.size(), 3u);  // APP0, COM, DQT
  EXPECT_EQ(header->segments[1].code, 0xFE);
  EXPECT_EQ(header->segments[1].data, mark.data);
  EXPECT_TRUE(HoldsWholeHead(jpeg));

  // Cut anywhere before the frame header: what is whole so far, incomplete.
  for (std::size_t cut = 2; cut + 5 < jpeg.size(); ++cut) {
    const std::vector<std::uint8_t> part(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(cut));
    const auto partial = imaging::ReadJpegHeader(part);
    ASSERT_TRUE(partial) << cut;
    EXPECT_FALSE(partial->complete) << cut;
    EXPECT_FALSE(HoldsWholeHead(part)) << cut;
  }
  // Malformed: a length below 2, no marker where one belongs.
  EXPECT_FALSE(imaging::ReadJpegHeader(std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x01}));
  EXPECT_FALSE(imaging::ReadJpegHeader(std::vector<std::uint8_t>{0xFF, 0xD8, 0x12, 0x34}));
}
