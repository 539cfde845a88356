// The marker reader and writer that joins the components' scans: pieces
// found where they are, entropy-coded data kept whole whatever bytes it
// holds, and a stream that is not a whole JPEG refused.
#include <gtest/gtest.h>

#include "shared/Fault.h"
#include "imaging/JpegSplice.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The parts are copied in order with nothing put between them, so the sizes of the parts add up to
// the offsets a test expects in the joined stream.
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const Bytes kSoi = {0xFF, 0xD8}, kEoi = {0xFF, 0xD9};
const Bytes kApp0 = {0xFF, 0xE0, 0x00, 0x04, 'J', 'F'};
const Bytes kDht = {0xFF, 0xC4, 0x00, 0x03, 0x00};
// A scan header and data holding a stuffed 0xFF, a restart marker and a
// byte that looks like a length.
const Bytes kScan = {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x02, 0x00, 0x00, 0x3F, 0x00,
                     0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD3, 0x00, 0x05, 0xFF, 0x00};

// Long enough data that the next marker lies past several 8-byte words.
const Bytes kLongScan = Join({{0xFF, 0xDA, 0x00, 0x08, 0x01, 0x03, 0x00, 0x00, 0x3F, 0x00},
                              Bytes(29, 0x7E), {0xFF, 0x00}, Bytes(13, 0xFE)});

TEST(JpegSplice, PiecesCoverTheStreamAndScansKeepTheirData) {
  const Bytes stream = Join({kSoi, kApp0, kDht, kScan, kDht, kScan, kLongScan, kEoi});
  const auto pieces = imaging::SplitJpeg(stream);
  const std::vector<std::uint8_t> markers = {0xD8, 0xE0, 0xC4, 0xDA, 0xC4, 0xDA, 0xDA, 0xD9};
  ASSERT_EQ(pieces.size(), markers.size());
  // The end of the previous piece. Each piece must begin exactly there, and the last must end at
  // the stream's size, so a gap, an overlap or a lost tail fails the test.
  std::size_t at = 0;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pieces[i].marker, markers[i]);
    EXPECT_EQ(pieces[i].begin, at);
    at = pieces[i].end;
  }
  EXPECT_EQ(at, stream.size());
  // Ten header bytes and ten of data make 20. A reader that took the stuffed 0xFF 0x00 or the
  // restart marker 0xFF 0xD3 for the end of the scan would give a shorter piece.
  EXPECT_EQ(pieces[3].end - pieces[3].begin, kScan.size());
  EXPECT_EQ(pieces[6].end - pieces[6].begin, kLongScan.size());
  // The length is the segment's own field, which counts its two bytes but neither the marker nor
  // the entropy-coded data: 8 here, although the piece is 20 bytes long.
  EXPECT_EQ(pieces[3].length, 8u);
  EXPECT_EQ(pieces[1].length, 4u);
}

TEST(JpegSplice, WhatIsNotAWholeStreamIsAFault) {
  // Each stream breaks one rule. The overlong segment, for example, claims 0x40 = 64 bytes where
  // only a few follow, and a length of 1 can't even cover the two bytes of the length field.
  const struct {
    const char* name;
    Bytes stream;
  } cases[] = {
      {"empty", {}},
      {"no start of image", Join({kApp0, kEoi})},
      {"no end of image", Join({kSoi, kApp0})},
      {"scan running to the end", Join({kSoi, kScan})},
      {"segment longer than the stream", Join({kSoi, {0xFF, 0xE1, 0x00, 0x40, 1, 2}, kEoi})},
      {"length below its own size", Join({kSoi, {0xFF, 0xE1, 0x00, 0x01}, kEoi})},
      {"bytes between segments", Join({kSoi, {0x00}, kApp0, kEoi})},
      {"bytes after the end", Join({kSoi, kApp0, kEoi, {0x00}})},
      {"restart outside a scan", Join({kSoi, {0xFF, 0xD0}, kEoi})},
      {"second start of image", Join({kSoi, kSoi, kEoi})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(imaging::SplitJpeg(c.stream), Fault);
  }
}

TEST(JpegSplice, WrittenSegmentsReadBack) {
  Bytes out = kSoi;
  const imaging::FrameComponent components[] = {{1, 2, 2, 0}, {2, 1, 1, 1}, {3, 1, 1, 1}};
  imaging::AppendSegment(out, 0xC2, imaging::ProgressiveFrameData(3840, 2161, components));
  // The longest payload a segment can hold: with the two length bytes it comes to 65535, the
  // largest 16-bit value.
  const Bytes comment(65533, 'c');
  imaging::AppendSegment(out, 0xFE, comment);
  out.insert(out.end(), kEoi.begin(), kEoi.end());
  const auto pieces = imaging::SplitJpeg(out);
  ASSERT_EQ(pieces.size(), 4u);
  const Bytes frame(out.begin() + static_cast<std::ptrdiff_t>(pieces[1].begin), out.begin() + static_cast<std::ptrdiff_t>(pieces[1].end));
  // The length 0x11 is 17: two length bytes, six for precision, size and component count, and
  // three for each of three components. Height comes before width, so 2161 (0x0871) precedes 3840
  // (0x0F00), and sampling factors of 2 and 2 pack into 0x22.
  EXPECT_EQ(frame, (Bytes{0xFF, 0xC2, 0x00, 0x11, 8, 0x08, 0x71, 0x0F, 0x00, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1}));
  EXPECT_EQ(pieces[2].length, 65535u);
  // One byte more makes the length 65536, which no longer fits in its field.
  EXPECT_THROW(imaging::AppendSegment(out, 0xFE, Bytes(65534, 'c')), Fault);
  // Width and height are 16-bit fields too, so 65536 is refused, and so is a height of 0.
  EXPECT_THROW(imaging::ProgressiveFrameData(65536, 1, components), Fault);
  EXPECT_THROW(imaging::ProgressiveFrameData(1, 0, components), Fault);
}

}  // namespace
