// The clipboard's packed DIB of every kind of bitmap the reader takes: the
// same pixels, as 24-bit bottom-up rows padded to four bytes.
#include <gtest/gtest.h>

#include "imaging/BmpDecoder.h"
#include "imaging/Dib.h"
#include "tests/imaging/BmpSamples.h"

namespace {

std::uint32_t Get32(const std::vector<std::uint8_t>& b, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= std::uint32_t{b[at + i]} << (8 * i);
  return value;
}

TEST(PackedDib, HoldsEverySamplesPixelsBottomUp) {
  for (const bmptest::Sample& sample : bmptest::ValidSamples()) {
    SCOPED_TRACE(sample.name);
    const std::vector<std::uint8_t> dib = imaging::PackedDib(imaging::DecodeBmp(sample.bytes));
    const std::size_t stride = (sample.width * 3 + 3) / 4 * 4;
    ASSERT_EQ(dib.size(), imaging::DibHeaderBytes + stride * sample.height);
    EXPECT_EQ(Get32(dib, 0), 40u);
    EXPECT_EQ(Get32(dib, 4), sample.width);
    EXPECT_EQ(Get32(dib, 8), sample.height);  // positive: bottom-up
    EXPECT_EQ(Get32(dib, 12), 1u | 24u << 16);  // one plane, 24 bits a pixel
    EXPECT_EQ(Get32(dib, 16), 0u);  // BI_RGB
    EXPECT_EQ(Get32(dib, 20), stride * sample.height);
    for (std::uint32_t y = 0; y < sample.height; ++y) {
      const std::size_t row = imaging::DibHeaderBytes + (sample.height - 1 - y) * stride;
      for (std::uint32_t x = 0; x < sample.width; ++x) {
        const bmptest::Bgr want = sample.expected[y * sample.width + x];
        const std::size_t at = row + x * 3;
        ASSERT_EQ((bmptest::Bgr{dib[at], dib[at + 1], dib[at + 2]}), want) << x << "," << y;
      }
      // Padding is zero, so the same picture always gives the same bytes.
      for (std::size_t pad = row + sample.width * 3; pad < row + stride; ++pad) ASSERT_EQ(dib[pad], 0) << y;
    }
  }
}

TEST(PackedDib, NoPictureGivesNothing) { EXPECT_TRUE(imaging::PackedDib(imaging::BmpImage{}).empty()); }

}  // namespace
