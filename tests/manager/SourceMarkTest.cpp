#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "imaging/JpegHeader.h"
#include "manager/SourceMark.h"

using namespace FileWatch;

namespace {

std::vector<std::uint8_t> Jpeg(const std::vector<imaging::JpegMarker>& markers) {
  std::vector<std::uint8_t> bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 'J', 'F'};
  for (const auto& m : markers) {
    const std::size_t length = m.data.size() + 2;
    bytes.insert(bytes.end(), {0xFF, m.code, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
    bytes.insert(bytes.end(), m.data.begin(), m.data.end());
  }
  bytes.insert(bytes.end(), {0xFF, 0xDB, 0x00, 0x03, 0x00, 0xFF, 0xC2, 0x00, 0x11, 0x08, 0x01, 0xE0, 0x02, 0x80});
  bytes.insert(bytes.end(), {0xFF, 0xDA});
  return bytes;
}

}  // namespace

TEST(SourceMarkTest, NamesTheBitmapItsSizeTimeFolderAndContent) {
  const imaging::JpegMarker mark =
      SourceMarker(0x1234ABCD, L"ScreenShot\u00C612.bmp", 6220854, 129439504290000000ull, 0x89ABCDEF);
  EXPECT_EQ(mark.code, 0xFE);
  EXPECT_EQ(std::string(mark.data.begin(), mark.data.end()),
            "Made from ScreenShot\xC3\x86" "12.bmp, 6220854 bytes, written 129439504290000000, folder 1234ABCD, "
            "content CRC-32 89ABCDEF");
  const auto record = ReadSourceRecord(mark);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->Content, 0x89ABCDEFu);
  EXPECT_EQ(std::string(record->Names.begin(), record->Names.end()),
            "Made from ScreenShot\xC3\x86" "12.bmp, 6220854 bytes, written 129439504290000000, folder 1234ABCD");
}

namespace {

imaging::JpegMarker Comment(const std::string& text) { return {0xFE, {text.begin(), text.end()}}; }

}  // namespace

TEST(SourceMarkTest, RecordsReadBack) {
  // The record earlier versions wrote has no content checksum.
  const std::string old = "Made from ScreenShot1.bmp, 100 bytes, written 5, folder 00000007";
  struct Case {
    imaging::JpegMarker segment;
    bool record;
    std::optional<std::uint32_t> content;
    std::string names;
  } cases[] = {
      {Comment(old), true, std::nullopt, old},
      {Comment(old + ", content CRC-32 0000001F"), true, 0x1F, old},
      {Comment(old + ", content CRC-32 0000001f"), true, std::nullopt, old + ", content CRC-32 0000001f"},
      {Comment(old + ", content CRC-32 1F"), true, std::nullopt, old + ", content CRC-32 1F"},
      {Comment("made from ScreenShot1.bmp"), false, std::nullopt, ""},
      {imaging::JpegMarker{0xE2, Comment(old).data}, false, std::nullopt, ""},
      {Comment(""), false, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    const std::string text(c.segment.data.begin(), c.segment.data.end());
    SCOPED_TRACE(text);
    const auto record = ReadSourceRecord(c.segment);
    ASSERT_EQ(record.has_value(), c.record);
    if (!record) continue;
    EXPECT_EQ(record->Content, c.content);
    EXPECT_EQ(std::string(record->Names.begin(), record->Names.end()), c.names);
  }
}

TEST(SourceMarkTest, OnlyTheSameBitmapIsRecognised) {
  const SourceRecord bitmap = *ReadSourceRecord(SourceMarker(7, L"ScreenShot1.bmp", 100, 5, 0xC0FFEE));
  const SourceRecord older{bitmap.Names, std::nullopt};
  const auto with = [](std::vector<SourceRecord> records, std::uint32_t w, std::uint32_t h, bool whole) {
    return PictureFound{std::move(records), w, h, whole};
  };
  struct Case {
    const char* what;
    PictureFound jpeg;
    bool madeFrom;
  } cases[] = {
      {"the same record", with({bitmap}, 64, 48, true), true},
      {"the same record beside another", with({*ReadSourceRecord(SourceMarker(8, L"a.bmp", 1, 1, 1)), bitmap}, 64, 48, true), true},
      {"the same names, another content", with({*ReadSourceRecord(SourceMarker(7, L"ScreenShot1.bmp", 100, 5, 0xC0FFEF))}, 64, 48, true), false},
      {"another folder", with({*ReadSourceRecord(SourceMarker(8, L"ScreenShot1.bmp", 100, 5, 0xC0FFEE))}, 64, 48, true), false},
      {"another name", with({*ReadSourceRecord(SourceMarker(7, L"ScreenShot2.bmp", 100, 5, 0xC0FFEE))}, 64, 48, true), false},
      {"another size", with({*ReadSourceRecord(SourceMarker(7, L"ScreenShot1.bmp", 101, 5, 0xC0FFEE))}, 64, 48, true), false},
      {"another time", with({*ReadSourceRecord(SourceMarker(7, L"ScreenShot1.bmp", 100, 6, 0xC0FFEE))}, 64, 48, true), false},
      {"not whole", with({bitmap}, 64, 48, false), false},
      {"no record", with({}, 64, 48, true), false},
      {"an older record, the same picture size", with({older}, 64, 48, true), true},
      {"an older record, another width", with({older}, 65, 48, true), false},
      {"an older record, another height", with({older}, 64, 49, true), false},
      {"an older record, the frame size unknown", with({older}, 0, 0, true), false},
      {"an older record, not whole", with({older}, 64, 48, false), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MadeFrom(c.jpeg, bitmap, 64, 48), c.madeFrom);
  }
}

TEST(SourceMarkTest, RecordsAndFrameSizeFromTheHead) {
  const imaging::JpegMarker mark = SourceMarker(7, L"ScreenShot1.bmp", 100, 5, 0xC0FFEE);
  const imaging::JpegMarker app1{0xE1, {'E', 'x', 'i', 'f', 0, 0}};
  const PictureFound found = ReadJpegFound(Jpeg({app1, mark, Comment("a comment of the player's")}));
  ASSERT_EQ(found.Records.size(), 1u);
  EXPECT_EQ(found.Records[0].Content, 0xC0FFEEu);
  EXPECT_EQ(found.Width, 0x0280u);
  EXPECT_EQ(found.Height, 0x01E0u);
  EXPECT_FALSE(found.Whole);  // the end is not part of the head
  // A record after the frame header, or in a file that is no JPEG, does not count.
  std::vector<std::uint8_t> late = Jpeg({});
  late.insert(late.end() - 2, {0xFF, 0xFE, 0x00, static_cast<std::uint8_t>(mark.data.size() + 2)});
  late.insert(late.end() - 2, mark.data.begin(), mark.data.end());
  EXPECT_TRUE(ReadJpegFound(late).Records.empty());
  std::vector<std::uint8_t> notJpeg = Jpeg({mark});
  notJpeg[1] = 0xD9;
  EXPECT_TRUE(ReadJpegFound(notJpeg).Records.empty());
  EXPECT_TRUE(ReadJpegFound({}).Records.empty());

  EXPECT_TRUE(EndsAsJpeg({0x12, 0xFF, 0xD9}));
  EXPECT_FALSE(EndsAsJpeg({0xFF, 0xD9, 0x00}));
  EXPECT_FALSE(EndsAsJpeg({0xD9}));
  EXPECT_FALSE(EndsAsJpeg({}));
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
  EXPECT_EQ(header->width, 640);
  EXPECT_EQ(header->height, 480);
  // Cut inside the frame header: whole, the size unknown.
  const auto cutFrame = imaging::ReadJpegHeader(std::span(jpeg).first(jpeg.size() - 4));
  ASSERT_TRUE(cutFrame);
  EXPECT_TRUE(cutFrame->complete);
  EXPECT_EQ(cutFrame->width, 0);

  // Cut anywhere before the frame header: what is whole so far, incomplete.
  for (std::size_t cut = 2; cut + 10 < jpeg.size(); ++cut) {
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
