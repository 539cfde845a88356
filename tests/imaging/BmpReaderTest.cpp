// The BMP reader: every kind it takes gives exactly the expected pixels, in
// memory and from files; every broken kind is refused with nothing written.
#include <gtest/gtest.h>

#include <limits>

#include "BmpDecoder.h"
#include "BmpFile.h"
#include "BmpSamples.h"
#include "Fault.h"
#include "FileIO.h"
#include "PhotoObject.h"
#include "TestFiles.h"

using bmptest::Bgr;
using imagingtest::TempFolder;

namespace {

std::vector<Bgr> PixelsOf(const imaging::BmpImage& image) {
  std::vector<Bgr> out;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* row = image.Row(y);
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const std::uint8_t* p = row + x * image.BytesPerPixel();
      out.push_back(Bgr{p[0], p[1], p[2]});
    }
  }
  return out;
}

std::string Show(const std::vector<Bgr>& pixels) {
  std::string s;
  for (const auto& p : pixels) s += "(" + std::to_string(p.b) + "," + std::to_string(p.g) + "," + std::to_string(p.r) + ")";
  return s;
}

imaging::BmpLimits NoLimits() {
  imaging::BmpLimits l;
  l.maxWidth = std::numeric_limits<std::uint32_t>::max();
  l.maxHeight = std::numeric_limits<std::uint32_t>::max();
  l.maxPixels = std::numeric_limits<std::uint64_t>::max();
  l.maxImageBytes = std::numeric_limits<std::uint64_t>::max();
  return l;
}

TEST(BmpReader, EveryKindDecodesToTheExpectedPixels) {
  const auto samples = bmptest::ValidSamples();
  ASSERT_GE(samples.size(), 30u);
  for (const auto& s : samples) {
    SCOPED_TRACE(s.name);
    try {
      const imaging::BmpImage image = imaging::DecodeBmp(s.bytes);
      EXPECT_EQ(image.width, s.width);
      EXPECT_EQ(image.height, s.height);
      const auto pixels = PixelsOf(image);
      EXPECT_TRUE(pixels == s.expected) << "got      " << Show(pixels) << "\nexpected " << Show(s.expected);
    } catch (const Fault& f) {
      ADD_FAILURE() << "refused: " << std::string(f.Text().begin(), f.Text().end());
    }
  }
}

TEST(BmpReader, FilesDecodeLikeMemory) {
  TempFolder folder;
  PhotoObject photo;
  for (const auto& s : bmptest::ValidSamples()) {
    SCOPED_TRACE(s.name);
    const std::wstring path = folder / L"ScreenShot1.bmp";
    imagingtest::WriteAll(path, s.bytes);
    const imaging::BmpImage image = imaging::ReadBmpFile(path);
    EXPECT_TRUE(PixelsOf(image) == s.expected) << Show(PixelsOf(image));
    photo.CreateFromBMPFile(path);
    EXPECT_TRUE(photo.HasImage());
    EXPECT_EQ(photo.Width(), static_cast<std::int32_t>(s.width));
    EXPECT_EQ(photo.Height(), static_cast<std::int32_t>(s.height));
  }
}

TEST(BmpReader, MalformedInputIsRefused) {
  const auto samples = bmptest::MalformedSamples();
  ASSERT_GE(samples.size(), 50u);
  for (const auto& s : samples) {
    SCOPED_TRACE(s.name);
    try {
      (void)imaging::DecodeBmp(s.bytes, s.unlimited ? NoLimits() : imaging::BmpLimits{});
      ADD_FAILURE() << "accepted";
    } catch (const Fault& f) {
      EXPECT_EQ(f.Number(), s.fault) << std::string(f.Text().begin(), f.Text().end());
    }
  }
}

TEST(BmpReader, MalformedFilesFaultAndNothingIsWritten) {
  TempFolder folder;
  const std::wstring good = folder / L"good.bmp";
  imagingtest::WriteAll(good, bmptest::ValidSamples().front().bytes);
  for (const auto& s : bmptest::MalformedSamples()) {
    SCOPED_TRACE(s.name);
    const std::wstring path = folder / L"ScreenShot2.bmp";
    imagingtest::WriteAll(path, s.bytes);
    PhotoObject photo;
    photo.CreateFromBMPFile(good);
    // The earlier image is gone when a load fails.
    EXPECT_THROW(photo.CreateFromBMPFile(path), Fault);
    EXPECT_FALSE(photo.HasImage());
    EXPECT_EQ(photo.Width(), 0);
    EXPECT_THROW(photo.SaveAsJPGFile(folder / L"out.jpg", 90, false, true, false), Fault);
    EXPECT_EQ(folder.Names(), (std::vector<std::wstring>{L"ScreenShot2.bmp", L"good.bmp"}));
  }
}

TEST(BmpReader, FileLevelFaults) {
  TempFolder folder;
  PhotoObject photo;
  const std::wstring empty = folder / L"empty.bmp";
  imagingtest::WriteAll(empty, {});
  struct Case {
    const wchar_t* name;
    std::wstring path;
    long number;
  } cases[] = {
      {L"missing file", folder / L"missing.bmp", FaultNumber::FileNotFound},
      {L"empty file", empty, FaultNumber::InvalidFormat},
      {L"folder", folder.Path(), FaultNumber::PermissionDenied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::wcslen(c.name)));
    try {
      photo.CreateFromBMPFile(c.path);
      ADD_FAILURE() << "accepted";
    } catch (const Fault& f) {
      EXPECT_EQ(f.Number(), c.number);
      // The text names the routine and the file.
      EXPECT_EQ(f.Text().rfind(L"PhotoObject.CreateFromBMPFile: ", 0), 0u);
      EXPECT_NE(f.Text().find(c.path), std::wstring::npos);
    }
    EXPECT_FALSE(photo.HasImage());
  }
}

// Run-length data is not bounded by the picture's size: its buffer is.
TEST(BmpReader, RunLengthDataIsReadOnlyUpToTheLimit) {
  imaging::BmpLimits small;
  small.maxImageBytes = 100;
  bmptest::BmpFields f;
  f.width = 4;
  f.height = 3;
  f.bitCount = 8;
  f.compression = 1;
  f.palette = {{1, 2, 3}, {4, 5, 6}};
  f.clrUsed = 2;
  f.pixels = {4, 1, 0, 1};
  f.pixels.resize(300, 0xEE);  // junk after the end marker
  const auto unsized = bmptest::WriteBmp(f);
  const auto image = imaging::DecodeBmp(unsized, small);
  EXPECT_EQ(image.Row(2)[0], 4);
  EXPECT_EQ(image.Row(0)[0], 0);
  f.sizeImage = 300;
  try {
    (void)imaging::DecodeBmp(bmptest::WriteBmp(f), small);
    ADD_FAILURE() << "accepted";
  } catch (const Fault& fault) {
    EXPECT_EQ(fault.Number(), FaultNumber::OutOfMemory);
  }
}

// A bitmap still being written: every length short of the whole file is
// refused, the whole file is taken.
TEST(BmpReader, EveryTruncationOfAFileIsRefused) {
  TempFolder folder;
  const std::wstring path = folder / L"ScreenShot3.bmp";
  for (const char* kind : {"info 24-bit bottom-up", "V5 8-bit", "RLE8 encoded", "RLE4 encoded"}) {
    SCOPED_TRACE(kind);
    std::vector<std::uint8_t> whole;
    for (const auto& s : bmptest::ValidSamples()) {
      if (s.name == kind) whole = s.bytes;
    }
    ASSERT_FALSE(whole.empty());
    PhotoObject photo;
    for (std::size_t n = 0; n < whole.size(); ++n) {
      imagingtest::WriteAll(path, std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)));
      EXPECT_THROW(photo.CreateFromBMPFile(path), Fault) << n << " of " << whole.size() << " bytes";
    }
    imagingtest::WriteAll(path, whole);
    EXPECT_NO_THROW(photo.CreateFromBMPFile(path));
  }
}

}  // namespace
