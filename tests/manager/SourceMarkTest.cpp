/*
 * Checks that a converted picture can later be recognised as made from a particular bitmap,
 * through the record kept in its comment. SourceMarker writes the record as text, ReadSourceRecord
 * splits it into names and content checksum, ReadJpegFound and ReadPngFound collect records and
 * picture size from the start of a file, and MadeFrom compares them with the bitmap. Whether a
 * file is whole is judged separately from its last bytes, so the tests check head and end apart.
 * Small JPEG heads are put together by hand, while PNG files come from the encoder and are then
 * cut or altered.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <functional>
#include <optional>
#include <string>

#include "imaging/BmpDecoder.h"
#include "imaging/Exif.h"
#include "imaging/JpegHeader.h"
#include "imaging/JpegWriter.h"
#include "imaging/PngWriter.h"
#include "tests/support/JpegSinks.h"
#include "tests/support/PngSinks.h"
#include "manager/OutputFormats.h"
#include "manager/SourceMark.h"
#include "tests/support/BmpWriter.h"

using namespace FileWatch;

namespace {

// Builds a JPEG only as far as its head: the start marker, a stub APP0, the given segments in
// their order, a DQT, the frame header up to the picture size, and the scan marker FF DA. No
// pixels and no end marker follow.
std::vector<std::uint8_t> Jpeg(const std::vector<imaging::JpegMarker>& markers) {
  std::vector<std::uint8_t> bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 'J', 'F'};
  for (const auto& m : markers) {
    // A segment's length counts its own two bytes but not the marker before it: the data "hi"
    // gives 4, written high byte first as 00 04. More than 65533 bytes of data would not fit the
    // field.
    const std::size_t length = m.data.size() + 2;
    bytes.insert(bytes.end(), {0xFF, m.code, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
    bytes.insert(bytes.end(), m.data.begin(), m.data.end());
  }
  // The frame header FF C2 announces 17 bytes but stops after the precision, the height 01 E0
  // (480) and the width 02 80 (640). The tests below count back from the end of this tail, so
  // changing its length moves the places where they cut and insert.
  bytes.insert(bytes.end(), {0xFF, 0xDB, 0x00, 0x03, 0x00, 0xFF, 0xC2, 0x00, 0x11, 0x08, 0x01, 0xE0, 0x02, 0x80});
  bytes.insert(bytes.end(), {0xFF, 0xDA});
  return bytes;
}

}  // namespace

TEST(SourceMarkTest, NamesTheBitmapItsSizeTimeFolderAndContent) {
  const imaging::JpegMarker mark =
      SourceMarker(0x1234ABCD, L"ScreenShot\u00C612.bmp", 6220854, 129439504290000000ull, 0x89ABCDEF);
  EXPECT_EQ(mark.code, 0xFE);
  // The literal is split after \x86 because a hex escape takes every hex digit that follows, so
  // the 1 and 2 of the file name would become part of it. C3 86 is U+00C6 in UTF-8.
  EXPECT_EQ(std::string(mark.data.begin(), mark.data.end()),
            "Made from ScreenShot\xC3\x86" "12.bmp, 6220854 bytes, written 129439504290000000, folder 1234ABCD, "
            "content CRC-32 89ABCDEF");
  const auto record = ReadSourceRecord(mark);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->Content, 0x89ABCDEFu);
  // Names is the text up to the checksum part, without the comma before it. It holds name, size,
  // time and folder together, so comparing this one field compares all four.
  EXPECT_EQ(std::string(record->Names.begin(), record->Names.end()),
            "Made from ScreenShot\xC3\x86" "12.bmp, 6220854 bytes, written 129439504290000000, folder 1234ABCD");
}

namespace {

// 0xFE is the code of a JPEG comment segment, the one ReadSourceRecord accepts; the text goes in
// without a closing zero.
imaging::JpegMarker Comment(const std::string& text) { return {0xFE, {text.begin(), text.end()}}; }

}  // namespace

TEST(SourceMarkTest, RecordsReadBack) {
  // The record earlier versions wrote has no content checksum.
  const std::string old = "Made from ScreenShot1.bmp, 100 bytes, written 5, folder 00000007";
  // A checksum counts only as eight upper-case hex digits. With 0000001f or 1F the segment is
  // still a record, but the tail stays in its names and the content is unknown, so it cannot equal
  // the names of a proper record. The opening words are matched by case, and the same text under
  // another marker code is no record.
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
    // Where no record is expected there is nothing further to compare, and reading the empty
    // optional would be undefined.
    if (!record) continue;
    EXPECT_EQ(record->Content, c.content);
    EXPECT_EQ(std::string(record->Names.begin(), record->Names.end()), c.names);
  }
}

TEST(SourceMarkTest, OnlyTheSameBitmapIsRecognised) {
  // The bitmap's own record is obtained by writing a mark and reading it back, so both sides of
  // each comparison below have passed through the same text form.
  const SourceRecord bitmap = *ReadSourceRecord(SourceMarker(7, L"ScreenShot1.bmp", 100, 5, 0xC0FFEE));
  const SourceRecord older{bitmap.Names, std::nullopt};
  const auto with = [](std::vector<SourceRecord> records, std::uint32_t w, std::uint32_t h, bool whole) {
    return PictureFound{std::move(records), w, h, whole};
  };
  // Each case changes one thing against the bitmap's record. With a checksum on both sides, names
  // and content must both agree, and one matching record among several is enough. A record without
  // a checksum is accepted only if the picture also has the bitmap's 64 by 48 size; an unknown
  // size of 0 by 0 does not pass. A file that is not whole fails with either sort of record.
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
  // The Exif segment and the player's comment surround the mark, so the single record found shows
  // that other segments are passed over without ending the search.
  const PictureFound found = ReadJpegFound(Jpeg({app1, mark, Comment("a comment of the player's")}));
  ASSERT_EQ(found.Records.size(), 1u);
  EXPECT_EQ(found.Records[0].Content, 0xC0FFEEu);
  EXPECT_EQ(found.Width, 0x0280u);
  EXPECT_EQ(found.Height, 0x01E0u);
  EXPECT_FALSE(found.Whole);  // the end is not part of the head
  // A record after the frame header, or in a file that is no JPEG, does not count.
  std::vector<std::uint8_t> late = Jpeg({});
  // Inserting two bytes before the end puts the segment between the frame header and FF DA. The
  // high length byte may be a plain zero because the mark's text is 89 bytes long, giving a length
  // of 91. The second insert again counts from the end and so lands right behind these four bytes.
  late.insert(late.end() - 2, {0xFF, 0xFE, 0x00, static_cast<std::uint8_t>(mark.data.size() + 2)});
  late.insert(late.end() - 2, mark.data.begin(), mark.data.end());
  EXPECT_TRUE(ReadJpegFound(late).Records.empty());
  std::vector<std::uint8_t> notJpeg = Jpeg({mark});
  // Turns the start marker FF D8 into FF D9. The record behind it is intact, so only the check of
  // the first bytes can reject it.
  notJpeg[1] = 0xD9;
  EXPECT_TRUE(ReadJpegFound(notJpeg).Records.empty());
  EXPECT_TRUE(ReadJpegFound({}).Records.empty());

  // FF D9 has to be the very last pair: bytes before it do not matter, one byte after it spoils
  // it, and fewer than two bytes are not enough.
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
  // The frame header ends the list and is not a segment in it; it shows up only as width and
  // height.
  ASSERT_EQ(header->segments.size(), 3u);  // APP0, COM, DQT
  EXPECT_EQ(header->segments[1].code, 0xFE);
  EXPECT_EQ(header->segments[1].data, mark.data);
  EXPECT_TRUE(HoldsWholeHead(jpeg));
  EXPECT_EQ(header->width, 640);
  EXPECT_EQ(header->height, 480);
  // Cut inside the frame header: whole, the size unknown.
  const auto cutFrame = imaging::ReadJpegHeader(std::span(jpeg).first(jpeg.size() - 4));
  // Four bytes less removes FF DA and the two width bytes. The frame marker itself has been
  // reached, so reading more could bring no further segments and the head counts as complete.
  ASSERT_TRUE(cutFrame);
  EXPECT_TRUE(cutFrame->complete);
  EXPECT_EQ(cutFrame->width, 0);

  // Cut anywhere before the frame header: what is whole so far, incomplete.
  for (std::size_t cut = 2; cut + 10 < jpeg.size(); ++cut) {
    // The shortest cut is the bare start marker. The longest is 11 bytes short of the end, just
    // before FF C2, since marker, frame bytes and FF DA take 2 + 7 + 2 bytes.
    const std::vector<std::uint8_t> part(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(cut));
    const auto partial = imaging::ReadJpegHeader(part);
    ASSERT_TRUE(partial) << cut;
    // Incomplete differs from malformed: a header is still returned, which tells the caller to
    // read more of the file and try again.
    EXPECT_FALSE(partial->complete) << cut;
    EXPECT_FALSE(HoldsWholeHead(part)) << cut;
  }
  // Malformed: a length below 2, no marker where one belongs.
  EXPECT_FALSE(imaging::ReadJpegHeader(std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xFE, 0x00, 0x01}));
  EXPECT_FALSE(imaging::ReadJpegHeader(std::vector<std::uint8_t>{0xFF, 0xD8, 0x12, 0x34}));
}

namespace {

using imagingtest::PngBytes;

// A PNG as the imaging component writes it for a screenshot: its EXIF,
// title and software texts, and the comments given.
std::vector<std::uint8_t> ScreenshotPng(std::uint32_t w, std::uint32_t h,
                                        const std::vector<imaging::JpegMarker>& comments) {
  bmptest::BmpFields fields;
  fields.width = static_cast<std::int32_t>(w);
  fields.height = static_cast<std::int32_t>(h);
  std::vector<std::uint32_t> values;
  // Gives neighbouring pixels different colours. The product stays within 24 bits up to i = 254,
  // which covers the 37 by 5 and 4 by 3 pictures made here.
  for (std::uint32_t i = 0; i < w * h; ++i) values.push_back(i * 0x010203u);
  fields.pixels = bmptest::PackRows(w, h, 24, values);
  const imaging::BmpImage image = imaging::DecodeBmp(bmptest::WriteBmp(fields));
  imaging::JpegExtras extras = imaging::ScreenshotExtras({LocalTime{{2011, 3, 5, 14, 7, 9}, 60, 0}, L"Oblivion", w, h});
  // The comments go behind the markers every screenshot gets, in the order given, and the tests
  // expect the records back in that order.
  extras.markers.insert(extras.markers.end(), comments.begin(), comments.end());
  PngBytes sink;
  imaging::EncodePng(image, {}, extras, sink);
  return sink.bytes;
}

// PNG stores its numbers high byte first: 00 00 01 2C is 300. Each byte is widened before the
// shift so that a top byte of 0x80 or more does not run into the sign of an int.
std::uint32_t Big32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// A chunk starts with four bytes of length, then four of type. The caller must make sure that at +
// 8 lies within the file.
std::string TypeAt(const std::vector<std::uint8_t>& png, std::size_t at) {
  return {png.begin() + static_cast<std::ptrdiff_t>(at + 4), png.begin() + static_cast<std::ptrdiff_t>(at + 8)};
}

// Where the first chunk of the type starts; the file's size when none.
std::size_t ChunkAt(const std::vector<std::uint8_t>& png, const std::string& type) {
  // Starts behind the 8 signature bytes and steps over length, type and CRC (12 bytes) plus the
  // data. IHDR has 13 bytes of data, so the next chunk begins at 8 + 12 + 13 = 33.
  for (std::size_t at = 8; at + 8 <= png.size(); at += 12 + Big32(&png[at])) {
    if (TypeAt(png, at) == type) return at;
  }
  return png.size();
}

std::vector<std::uint8_t> Cut(const std::vector<std::uint8_t>& bytes, std::size_t size) {
  return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size)};
}

// Where the text starts in the file's bytes.
std::size_t TextAt(const std::vector<std::uint8_t>& png, const std::vector<std::uint8_t>& text) {
  // When the text is absent the search ends at the end of the file, so the result is the file's
  // size, as with ChunkAt.
  return static_cast<std::size_t>(std::search(png.begin(), png.end(), text.begin(), text.end()) - png.begin());
}

}  // namespace

TEST(SourceMarkTest, RecordsAndSizeFromAPngsHead) {
  const imaging::JpegMarker mark = SourceMarker(7, L"ScreenShot1.bmp", 100, 5, 0xC0FFEE);
  // Outside ASCII the writer takes an iTXt chunk.
  const imaging::JpegMarker wide = SourceMarker(7, L"ScreenShot\u00C6\u4E00.bmp", 100, 5, 0xC0FFEF);
  const std::vector<std::uint8_t> png = ScreenshotPng(
      37, 5, {Comment("a comment of the player's"), mark, Comment("made from ScreenShot1.bmp"), wide});
  // Secures the premise: without an iTXt chunk in the file, the second record below would say
  // nothing about reading that kind of text.
  ASSERT_LT(ChunkAt(png, "iTXt"), png.size());

  const PictureFound found = ReadPngFound(png);
  // Four comments went in and two are records: the player's own text does not count, nor does the
  // one beginning with a small m.
  ASSERT_EQ(found.Records.size(), 2u);
  EXPECT_EQ(found.Records[0].Names, ReadSourceRecord(mark)->Names);
  EXPECT_EQ(found.Records[0].Content, 0xC0FFEEu);
  EXPECT_EQ(found.Records[1].Names, ReadSourceRecord(wide)->Names);
  EXPECT_EQ(found.Records[1].Content, 0xC0FFEFu);
  EXPECT_EQ(found.Width, 37u);
  EXPECT_EQ(found.Height, 5u);
  EXPECT_FALSE(found.Whole);  // the end is not part of the head
  EXPECT_TRUE(HoldsWholePngHead(png));
  EXPECT_TRUE(EndsAsPng(png));
  const SourceRecord bitmap = *ReadSourceRecord(mark);
  // Joins the two halves as a caller must: records and size from the head, wholeness from the end.
  // Passing the head's result on unchanged would fail, since its Whole is false.
  EXPECT_TRUE(MadeFrom({found.Records, found.Width, found.Height, EndsAsPng(png)}, bitmap, 37, 5));

  // Cut anywhere before the pixels: what is whole so far, and more to read.
  const std::size_t pixels = ChunkAt(png, "IDAT");
  // The first record's chunk ends with its CRC after the text.
  const std::size_t record = TextAt(png, mark.data) + mark.data.size() + 4;
  ASSERT_LT(record, pixels);
  // The head is known to be over once the length and type of the first IDAT are there, 8 bytes
  // into that chunk. Each shorter cut, down to the empty file, must ask for more.
  for (std::size_t cut = 0; cut < pixels + 8; ++cut) {
    SCOPED_TRACE(cut);
    const std::vector<std::uint8_t> part = Cut(png, cut);
    EXPECT_FALSE(HoldsWholePngHead(part));
    EXPECT_FALSE(EndsAsPng(part));
    const PictureFound partial = ReadPngFound(part);
    // A record counts from the byte that completes its CRC. One byte earlier the text is all there
    // but cannot be checked, so it is left out.
    EXPECT_EQ(partial.Records.empty(), cut < record);
    EXPECT_EQ(partial.Width, cut < 33 ? 0u : 37u);  // signature and IHDR
  }
  // Cut in the pixels or in the end: the head is whole, the file is not.
  for (const std::size_t cut : {pixels + 8, (pixels + png.size()) / 2, png.size() - 12, png.size() - 1}) {
    // The last two cuts drop the whole closing IEND chunk, 12 bytes since it has no data, and then
    // just the final byte of its CRC.
    SCOPED_TRACE(cut);
    EXPECT_TRUE(HoldsWholePngHead(Cut(png, cut)));
    EXPECT_EQ(ReadPngFound(Cut(png, cut)).Records.size(), 2u);
    EXPECT_FALSE(EndsAsPng(Cut(png, cut)));
  }
}

TEST(SourceMarkTest, OnlyASoundPngsOwnRecordsCount) {
  const imaging::JpegMarker mark = SourceMarker(7, L"ScreenShot1.bmp", 100, 5, 0xC0FFEE);
  const std::vector<std::uint8_t> png = ScreenshotPng(4, 3, {mark});
  // The record's chunk: length, type, keyword, text, CRC.
  const std::size_t at = TextAt(png, mark.data) - 8 - sizeof("Comment");
  const std::size_t size = 12 + Big32(&png[at]);
  // The start was found by going back from the text over 8 bytes of length and type and 8 of
  // keyword. sizeof counts the literal's closing zero, which stands for the zero byte between
  // keyword and text.
  ASSERT_EQ(TypeAt(png, at), "tEXt");
  // Swaps the record's chunk for another one, or removes it when given nothing. The offsets come
  // from the unaltered file, so it must run before anything else moves the bytes.
  const auto replaced = [&](std::vector<std::uint8_t>& b, const std::vector<std::uint8_t>& chunk) {
    b.erase(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + size));
    b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), chunk.begin(), chunk.end());
  };
  const auto text = [&](const std::string& keyword) {
    std::vector<std::uint8_t> data(keyword.begin(), keyword.end());
    data.push_back(0);
    data.insert(data.end(), mark.data.begin(), mark.data.end());
    return data;
  };

  struct Case {
    const char* what;
    // Alters a copy of the file in place. Offset at + size - 5 is the last byte of the text, just
    // before the 4 CRC bytes, and offset 16 is the first data byte of IHDR, after 8 bytes of
    // signature and 8 of length and type. Both changes leave the stored CRC as it was, so it no
    // longer fits.
    std::function<void(std::vector<std::uint8_t>&)> spoil;
  } cases[] = {
      {"the record's CRC fails", [&](std::vector<std::uint8_t>& b) { b[at + size - 5] ^= 1; }},
      {"under another keyword",
       [&](std::vector<std::uint8_t>& b) { replaced(b, imaging::PngChunk("tEXt", text("Description"))); }},
      {"in a compressed text",
       [&](std::vector<std::uint8_t>& b) { replaced(b, imaging::PngChunk("zTXt", text("Comment"))); }},
      {"no PNG signature", [](std::vector<std::uint8_t>& b) { b[1] = 'J'; }},
      {"IHDR's CRC fails", [](std::vector<std::uint8_t>& b) { b[16] ^= 1; }},
      {"IHDR not first", [&](std::vector<std::uint8_t>& b) {
         const std::vector<std::uint8_t> chunk(b.begin() + static_cast<std::ptrdiff_t>(at),
                                               b.begin() + static_cast<std::ptrdiff_t>(at + size));
         // Puts a second copy directly behind the signature and leaves the first in its usual
         // place, so neither may count once IHDR is not the first chunk.
         b.insert(b.begin() + 8, chunk.begin(), chunk.end());
       }},
      {"after the pixels", [&](std::vector<std::uint8_t>& b) {
         const std::vector<std::uint8_t> chunk(b.begin() + static_cast<std::ptrdiff_t>(at),
                                               b.begin() + static_cast<std::ptrdiff_t>(at + size));
         // The chunk was copied above because this removes it. The place of the pixels is looked
         // up only afterwards, since everything behind the record has moved forward by its size.
         replaced(b, {});
         const std::size_t pixels = ChunkAt(b, "IDAT");
         b.insert(b.begin() + static_cast<std::ptrdiff_t>(pixels + 12 + Big32(&b[pixels])), chunk.begin(), chunk.end());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> bytes = png;
    c.spoil(bytes);
    EXPECT_TRUE(ReadPngFound(bytes).Records.empty());
    // None of these is told better by reading on.
    EXPECT_TRUE(HoldsWholePngHead(bytes));
  }
  // The unaltered file yields its record, so the empty results above come from the alterations and
  // not from the way the file was made.
  EXPECT_EQ(ReadPngFound(png).Records.size(), 1u);
  EXPECT_TRUE(ReadPngFound({}).Records.empty());
  EXPECT_FALSE(HoldsWholePngHead({}));
  EXPECT_FALSE(EndsAsPng({}));
}

// Each kind's row reads a file of its kind as the imaging component writes
// it: the head holds the record and the size, the row's last bytes close
// the file, and a file cut short is not whole.
TEST(SourceMarkTest, EachKindsRowReadsAFileOfThatKind) {
  bmptest::BmpFields fields;
  fields.width = 19;
  fields.height = 7;
  fields.pixels = bmptest::PackRows(19, 7, 24, std::vector<std::uint32_t>(19 * 7, 0x336699u));
  const imaging::BmpImage image = imaging::DecodeBmp(bmptest::WriteBmp(fields));
  const imaging::JpegMarker mark = SourceMarker(7, L"ScreenShot1.bmp", 100, 5, 0xC0FFEE);
  // Going through the table brings a new kind under this test by itself, but anything other than
  // PNG is written as a JPEG below, so a new kind also needs its own encoder branch.
  for (const imaging::PictureKindRow& row : imaging::PictureKinds) {
    SCOPED_TRACE(std::string(row.Extension, row.Extension + std::wcslen(row.Extension)));
    const OutputFormat& format = FormatOf(row.Kind);
    ASSERT_EQ(format.Kind, row.Kind);
    imagingtest::VectorSink file;
    if (row.Kind == imaging::PictureKind::Png) {
      imaging::EncodePng(image, {}, {{mark}}, file);
    } else {
      imaging::EncodeJpeg(image, {}, {{mark}}, file);
    }
    const std::vector<std::uint8_t>& bytes = file.bytes;
    // Strictly greater, because the slice for a file one byte short begins at size - 1 - EndBytes,
    // which must not fall below zero.
    ASSERT_GT(bytes.size(), format.EndBytes);
    EXPECT_TRUE(format.HoldsHead(bytes));
    const PictureFound found = format.ReadFound(bytes);
    ASSERT_EQ(found.Records.size(), 1u);
    EXPECT_EQ(found.Records[0].Content, 0xC0FFEEu);
    EXPECT_EQ(found.Width, 19u);
    EXPECT_EQ(found.Height, 7u);
    // The last EndBytes bytes of a file that ends at the given size, which is all EndsWhole gets
    // to see.
    const auto end = [&](std::size_t size) {
      return std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(size - format.EndBytes),
                                       bytes.begin() + static_cast<std::ptrdiff_t>(size));
    };
    EXPECT_TRUE(format.EndsWhole(end(bytes.size())));
    EXPECT_FALSE(format.EndsWhole(end(bytes.size() - 1)));

    std::wstring upper = L"D:\\Shots\\Mar 5 2011 14_07_09";
    // Upper-cases the extension to show that the kind is found whatever the case of the letters.
    for (const wchar_t* c = row.Extension; *c != 0; ++c) upper += static_cast<wchar_t>(std::towupper(static_cast<std::wint_t>(*c)));
    EXPECT_EQ(KindOfPath(upper), row.Kind);
  }
  EXPECT_EQ(KindOfPath(L"D:\\Shots\\ScreenShot1.bmp"), std::nullopt);
  // The kinds went in as PNG, JPEG and come back as JPEG, PNG: the result has an order of its own,
  // not the caller's.
  EXPECT_EQ(KindsIn({imaging::PictureKind::Png, imaging::PictureKind::Jpeg}),
            (std::vector<imaging::PictureKind>{imaging::PictureKind::Jpeg, imaging::PictureKind::Png}));
}
