// Pictures larger than the reader once took (128 Mpx): a bitmap's bytes
// handed over convert to a progressive JPEG that decodes to the whole
// picture, and pictures JPEG cannot hold are refused before anything is
// allocated for them. The widest bitmap the reader takes, 402 MB of rows,
// saves as a PNG that reads back the same within memory of a few dozen
// bands.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <jpeglib.h>

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#endif

#include "imaging/BmpDecoder.h"
#include "tests/support/BmpWriter.h"
#include "shared/Fault.h"
#include "imaging/PhotoObject.h"
#include "imaging/PngCheck.h"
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

// The most memory the process has held at once, in bytes.
std::uint64_t PeakMemory() {
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.PeakWorkingSetSize;
#else
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word == "VmHWM:") {
      std::uint64_t kib = 0;
      status >> kib;
      return kib * 1024;
    }
  }
  return 0;
#endif
}

// Squares with a stripe of rows of small repeating patterns across the
// whole width, so that both of the writer's coders meet rows of the
// largest size; one band is one such row.
std::vector<std::uint8_t> SquaresAndPatternsBmp(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> file = SquaresBmp(width, height);
  const std::size_t stride = (std::size_t{width} * 3 + 3) / 4 * 4;
  const std::size_t offset = file.size() - stride * height;
  std::uint32_t state = 2463534242u;
  for (std::uint32_t y = height / 2; y < height / 2 + 64; ++y) {
    std::uint8_t tile[7 * 3];
    for (std::uint8_t& b : tile) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      b = static_cast<std::uint8_t>(state);
    }
    std::uint8_t* row = &file[offset + (height - 1 - y) * stride];
    for (std::size_t i = 0; i < std::size_t{width} * 3; ++i) row[i] = tile[i % sizeof tile];
  }
  return file;
}

// First in the file, so that the peak before the save is the bitmap's and
// not an earlier test's.
TEST(LargePicture, TheWidestBitmapSavesAsAPngThatReadsBackTheSame) {
  constexpr std::uint32_t kWidth = 65500, kHeight = 2048;  // 134 Mpx, 402 MB of rows
  imagingtest::TempFolder folder;
  const std::wstring png = folder / L"large.png";
  PhotoObject photo;
  photo.CreateFromBMPData(SquaresAndPatternsBmp(kWidth, kHeight));
  ASSERT_EQ(photo.Width(), static_cast<std::int32_t>(kWidth));
  const std::uint64_t before = PeakMemory();
  ASSERT_GT(before, std::uint64_t{kWidth} * kHeight * 3) << "the peak memory cannot be read";
  photo.Save(imaging::PictureKind::Png, png, {});
  EXPECT_EQ(photo.ReadBack(imaging::PictureKind::Png, png).outcome, imaging::PngMatch::Same);
  // A batch of bands and the threads' own: far below the picture's rows,
  // which a writer holding the filtered picture or its whole file would add.
  const std::uint64_t grown = PeakMemory() - before;
  EXPECT_LT(grown, std::uint64_t{128} << 20) << grown / (1 << 20) << " MiB more for the save";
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
    photo.Save(imaging::PictureKind::Jpeg, jpeg, {95, false, true, false});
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
