// Pictures larger than the reader once took (128 Mpx): a bitmap's bytes
// handed over convert to a progressive JPEG that decodes to the whole
// picture, and pictures JPEG cannot hold are refused before anything is
// allocated for them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "imaging/BmpDecoder.h"
#include "tests/support/BmpWriter.h"
#include "shared/Fault.h"
#include "imaging/PhotoObject.h"
#include "tests/imaging/TestFiles.h"

namespace {

// 64x64 squares of flat colours: cheap to make and to code (no AC
// coefficient at all, so the end-of-band runs cross every band of the
// picture), and exactly known after decoding.
std::uint8_t Square(std::uint32_t x, std::uint32_t y, unsigned channel) {
  return static_cast<std::uint8_t>(((x / 64) * 37 + (y / 64) * 91 + channel * 53) & 0xFF);
}

// A 24-bit bottom-up bitmap file of the squares.
std::vector<std::uint8_t> SquaresBmp(std::uint32_t width, std::uint32_t height) {
  bmptest::BmpFields f;
  f.width = static_cast<std::int32_t>(width);
  f.height = static_cast<std::int32_t>(height);
  std::vector<std::uint8_t> file = bmptest::WriteBmp(f);  // the headers alone
  const std::size_t offset = file.size();
  const std::size_t stride = (std::size_t{width} * 3 + 3) / 4 * 4;
  file.resize(offset + stride * height);
  std::vector<std::uint8_t> row(stride, 0);
  for (std::uint32_t y = 0; y < height; ++y) {
    if (y % 64 == 0) {
      for (std::uint32_t x = 0; x < width; ++x) {
        for (unsigned c = 0; c < 3; ++c) row[std::size_t{x} * 3 + c] = Square(x, y, c);
      }
    }
    std::copy(row.begin(), row.end(), file.begin() + static_cast<std::ptrdiff_t>(offset + (height - 1 - y) * stride));
  }
  return file;
}

TEST(LargePicture, ABitmapAboveTheOld128MpxLimitConvertsWhole) {
  constexpr std::uint32_t kWidth = 12000, kHeight = 11200;  // 134.4 Mpx, 403 MB of rows
  imagingtest::TempFolder folder;
  const std::wstring jpeg = folder / L"large.jpg";
  {
    PhotoObject photo;
    photo.CreateFromBMPData(SquaresBmp(kWidth, kHeight));
    ASSERT_EQ(photo.Width(), static_cast<std::int32_t>(kWidth));
    ASSERT_EQ(photo.Height(), static_cast<std::int32_t>(kHeight));
    // Quality 95 keeps 4:4:4: 6.3 Mi blocks, more than are kept whole.
    photo.SaveAsJPGFile(jpeg, 95, false, true, false);
  }
  const std::vector<std::uint8_t> bytes = imagingtest::ReadAll(jpeg);
  jpeg_decompress_struct cinfo{};
  imagingtest::JumpingError err{};
  cinfo.err = imagingtest::JumpOnError(err);
  if (setjmp(err.jump) != 0) {
    jpeg_destroy_decompress(&cinfo);
    FAIL() << "libjpeg cannot decode the file";
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  EXPECT_TRUE(jpeg_has_multiple_scans(&cinfo)) << "not progressive";
  cinfo.out_color_space = JCS_EXT_BGR;
  jpeg_start_decompress(&cinfo);  // reads every scan
  ASSERT_EQ(cinfo.output_width, kWidth);
  ASSERT_EQ(cinfo.output_height, kHeight);
  std::vector<std::uint8_t> row(std::size_t{kWidth} * 3);
  int worst = 0;
  while (cinfo.output_scanline < cinfo.output_height) {
    const std::uint32_t y = cinfo.output_scanline;
    JSAMPROW rows[1] = {row.data()};
    jpeg_read_scanlines(&cinfo, rows, 1);
    for (std::uint32_t x = y % 61; x < kWidth; x += 61) {
      for (unsigned c = 0; c < 3; ++c) worst = std::max(worst, std::abs(row[std::size_t{x} * 3 + c] - Square(x, y, c)));
    }
  }
  jpeg_finish_decompress(&cinfo);
  EXPECT_EQ(cinfo.err->num_warnings, 0) << "the scans are damaged";
  jpeg_destroy_decompress(&cinfo);
  EXPECT_LE(worst, 3) << "the decoded picture is not the bitmap's";
}

// JPEG holds at most 65500 pixels a side: a larger bitmap is refused from
// its headers alone, before its rows are looked at or allocated (the
// files here hold none), and a bitmap at the limit is taken.
TEST(LargePicture, SidesBeyondWhatJpegHoldsAreRefusedFromTheHeaders) {
  struct Case {
    const char* name;
    std::int32_t width, height;
  } const refused[] = {
      {"65501 x 1", 65501, 1},
      {"1 x 65501", 1, 65501},
      {"1 x 65501 top-down", 1, -65501},
      {"65501 x 65501", 65501, 65501},
      {"65535 x 65535", 65535, 65535},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    bmptest::BmpFields f;
    f.width = c.width;
    f.height = c.height;
    PhotoObject photo;
    try {
      photo.CreateFromBMPData(bmptest::WriteBmp(f));
      ADD_FAILURE() << "accepted";
    } catch (const Fault& fault) {
      EXPECT_EQ(fault.Number(), FaultNumber::OutOfMemory);
      EXPECT_EQ(fault.Text().rfind(L"PhotoObject.CreateFromBMPData: bitmap too large", 0), 0u)
          << std::string(fault.Text().begin(), fault.Text().end());
    }
    EXPECT_FALSE(photo.HasImage());
  }
  for (const auto& [width, height] : {std::pair{65500u, 1u}, std::pair{1u, 65500u}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    PhotoObject photo;
    photo.CreateFromBMPData(SquaresBmp(width, height));
    EXPECT_EQ(photo.Width(), static_cast<std::int32_t>(width));
    EXPECT_EQ(photo.Height(), static_cast<std::int32_t>(height));
  }
}

}  // namespace
