// The BMP reader: every kind it takes gives exactly the expected pixels, in
// memory and from files; every broken kind is refused with nothing written.
#include <gtest/gtest.h>

#include <limits>

#include "imaging/BmpDecoder.h"
#include "imaging/BmpFile.h"
#include "tests/imaging/BmpSamples.h"
#include "shared/Fault.h"
#include "imaging/FileIO.h"
#include "imaging/PhotoObject.h"
#include "tests/imaging/TestFiles.h"

using bmptest::Bgr;
using imagingtest::TempFolder;

namespace {

// Reads through Row and BytesPerPixel instead of walking the buffer, so the result does not depend
// on row padding or on which buffer holds the rows. The order is that of Sample::expected, top row
// first, which lets the tests compare the two vectors directly.
std::vector<Bgr> PixelsOf(const imaging::BmpImage& image) {
  std::vector<Bgr> out;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* row = image.Row(y);
    for (std::uint32_t x = 0; x < image.width; ++x) {
      const std::uint8_t* p = row + x * image.BytesPerPixel();
      // Only blue, green and red are kept; in a BGRX picture the fourth byte of the pixel takes no
      // part in the comparison.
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

// Raises each of these limits to the largest value of its type, so a sample marked unlimited has
// to be refused for what is wrong in the file and not for its size.
imaging::BmpLimits NoLimits() {
  imaging::BmpLimits l;
  l.maxWidth = std::numeric_limits<std::uint32_t>::max();
  l.maxHeight = std::numeric_limits<std::uint32_t>::max();
  l.maxPixels = std::numeric_limits<std::uint64_t>::max();
  l.maxImageBytes = std::numeric_limits<std::uint64_t>::max();
  l.rlePixelsPerByte = std::numeric_limits<std::uint64_t>::max();
  l.rleAnyPixels = std::numeric_limits<std::uint64_t>::max();
  return l;
}

TEST(BmpReader, EveryKindDecodesToTheExpectedPixels) {
  const auto samples = bmptest::ValidSamples();
  // A sample list that came back short would let the loop below pass while checking little or
  // nothing, so the test stops here.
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
      // Caught inside the loop, so one refused kind is reported and the remaining kinds still run.
      // The wide text is narrowed character by character, which is readable only for ASCII.
      ADD_FAILURE() << "refused: " << std::string(f.Text().begin(), f.Text().end());
    }
  }
}

TEST(BmpReader, FilesDecodeLikeMemory) {
  TempFolder folder;
  // One object serves all samples, and the same path is overwritten each round, so every load
  // after the first must also replace the picture before it.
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

// A file's bytes handed over: the same pixels, the rows of 24- and 32-bit
// bitmaps used where they lie in the file (no second copy), the others
// decoded into rows of their own with the file let go; the same JPEG as
// from the file on disk; the same faults.
TEST(BmpReader, HandedOverBytesDecodeLikeFilesAndKeepDirectRowsInPlace) {
  TempFolder folder;
  std::size_t inPlace = 0, decoded = 0;
  for (const auto& s : bmptest::ValidSamples()) {
    SCOPED_TRACE(s.name);
    // DecodeBmp takes this copy over; s.bytes stays intact for the size check and the file written
    // further down.
    std::vector<std::uint8_t> bytes = s.bytes;
    // Taken before the move. Moving a vector hands over its buffer without relocating it, so
    // finding this address in image.file later shows that the bytes were not copied.
    const std::uint8_t* const start = bytes.data();
    const imaging::BmpImage image = imaging::DecodeBmp(std::move(bytes));
    EXPECT_TRUE(PixelsOf(image) == s.expected) << Show(PixelsOf(image));
    // The format alone cannot tell the cases apart, since decoded palette pictures also have three
    // bytes a pixel. The sample's name decides, so a new 24-bit sample needs "24-bit" in its name
    // or it is expected to have rows of its own.
    const bool direct = image.format == imaging::PixelFormat::BGRX || s.name.find("24-bit") != std::string::npos;
    if (direct) {
      ++inPlace;
      EXPECT_EQ(image.file.data(), start);
      EXPECT_EQ(image.data, nullptr);
      EXPECT_GE(image.pixels, start);
      // Together with the line above, this keeps the whole pixel range inside the handed-over file
      // buffer. The length comes from s.bytes because the local vector has been moved from.
      EXPECT_LE(image.pixels + image.size, start + s.bytes.size());
    } else {
      ++decoded;
      EXPECT_TRUE(image.file.empty());
      EXPECT_EQ(image.pixels, image.data.get());
    }

    const std::wstring path = folder / L"ScreenShot1.bmp";
    imagingtest::WriteAll(path, s.bytes);
    PhotoObject fromFile, fromData;
    fromFile.CreateFromBMPFile(path);
    fromData.CreateFromBMPData(s.bytes);
    // Both saves use the same settings, so a difference between the two JPEG files can only come
    // from how the picture was loaded.
    fromFile.Save(imaging::PictureKind::Jpeg, folder / L"file.jpg", {95, false, true, true});
    fromData.Save(imaging::PictureKind::Jpeg, folder / L"data.jpg", {95, false, true, true});
    EXPECT_TRUE(imagingtest::ReadAll(folder / L"file.jpg") == imagingtest::ReadAll(folder / L"data.jpg"));
  }
  // Guards the sorting by name above: if renamed samples all fell into one branch, the other
  // branch's checks would silently stop running.
  EXPECT_GE(inPlace, 4u);
  EXPECT_GE(decoded, 20u);

  PhotoObject photo;
  for (const auto& s : bmptest::MalformedSamples()) {
    SCOPED_TRACE(s.name);
    // A good picture is loaded first, so that HasImage being false at the end shows the failed
    // load dropped it.
    photo.CreateFromBMPData(bmptest::ValidSamples().front().bytes);
    // The reference is what DecodeBmp itself throws for the same bytes; it stays 0 if DecodeBmp
    // accepts them.
    long expected = 0;
    try {
      (void)imaging::DecodeBmp(s.bytes);
    } catch (const Fault& f) {
      expected = f.Number();
    }
    try {
      photo.CreateFromBMPData(s.bytes);
      ADD_FAILURE() << "accepted";
    } catch (const Fault& f) {
      EXPECT_EQ(f.Number(), expected);
      // With a start position of 0, rfind can match only at the beginning, which makes this a
      // prefix test.
      EXPECT_EQ(f.Text().rfind(L"PhotoObject.CreateFromBMPData: ", 0), 0u);
    }
    EXPECT_FALSE(photo.HasImage());
  }
}

// Run-length data codes at most 255 pixels in 2 bytes: a picture larger
// than its data could code as runs is refused before its rows are
// allocated, unless it is small; what real runs code is taken.
TEST(BmpReader, RunLengthPicturesAreTakenUpToWhatTheirDataCanCode) {
  // Rows as runs of 250 pixels, each row ended by an end of line (which
  // skips what the runs leave).
  auto rows = [](std::uint32_t height, unsigned runs, std::uint8_t value) {
    std::vector<std::uint8_t> data;
    for (std::uint32_t y = 0; y < height; ++y) {
      for (unsigned r = 0; r < runs; ++r) data.insert(data.end(), {250, value});
      data.insert(data.end(), {0, 0});
    }
    data.insert(data.end(), {0, 1});
    return data;
  };
  // At 255 pixels per 2 bytes, 8 runs a row give 1000 * 18 + 2 = 18002 bytes, enough for 2295255
  // pixels, so 2000 x 1000 is taken. One run a row gives 4002 bytes, enough for 510255, so the
  // same size is refused. The last case has 2002 bytes, enough for only 255255 of its 1000000
  // pixels, and is taken because the picture is small.
  struct Case {
    const char* name;
    bool four;
    std::uint32_t width, height;
    unsigned runs;
    std::uint32_t sizeImage;
    bool taken;
  } const cases[] = {
      {"RLE8, every pixel in runs", false, 2000, 1000, 8, 0, true},
      {"RLE4, every pixel in runs", true, 2000, 1000, 8, 0, true},
      {"RLE8, every row's end skipped", false, 2000, 1000, 1, 0, false},
      {"RLE4, every row's end skipped", true, 2000, 1000, 1, 0, false},
      {"RLE8, runs, but a size field of 100 bytes", false, 2000, 1000, 8, 100, false},
      {"RLE8, 1 Mpx of skipped rows", false, 1000, 1000, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bmptest::BmpFields f;
    f.width = static_cast<std::int32_t>(c.width);
    f.height = static_cast<std::int32_t>(c.height);
    f.bitCount = c.four ? 4 : 8;
    f.compression = c.four ? 2 : 1;
    f.palette = {{1, 2, 3}, {4, 5, 6}};
    f.clrUsed = 2;
    // An RLE4 value byte holds two palette indexes used in turn, so 0x11 makes every pixel of the
    // run entry 1; an RLE8 value byte is a single index.
    f.pixels = rows(c.height, c.runs, c.four ? 0x11 : 1);  // palette entry 1
    f.sizeImage = c.sizeImage;
    const auto file = bmptest::WriteBmp(f);
    try {
      const imaging::BmpImage image = imaging::DecodeBmp(file);
      EXPECT_TRUE(c.taken) << "accepted";
      EXPECT_EQ(image.width, c.width);
      if (c.runs > 0) {
        // Checks the blue byte of the last pixel in the bottom row, at offset 1999 * 3 for the
        // wide pictures, which the eighth run must reach. Without runs no pixel is coded, so that
        // case is left out.
        EXPECT_EQ(image.Row(c.height - 1)[std::size_t{c.width - 1} * 3], 4);  // palette entry 1
      }
    } catch (const Fault& fault) {
      EXPECT_FALSE(c.taken) << std::string(fault.Text().begin(), fault.Text().end());
      EXPECT_EQ(fault.Number(), FaultNumber::OutOfMemory);
    }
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
      // The exact number is compared, so a sample refused by a different check with another fault
      // number fails too.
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
    // Loaded anew for each sample, so the checks below see a picture being dropped and not an
    // object that was empty all along.
    photo.CreateFromBMPFile(good);
    // The earlier image is gone when a load fails.
    EXPECT_THROW(photo.CreateFromBMPFile(path), Fault);
    EXPECT_FALSE(photo.HasImage());
    EXPECT_EQ(photo.Width(), 0);
    EXPECT_THROW(photo.Save(imaging::PictureKind::Jpeg, folder / L"out.jpg", {90, false, true, false}), Fault);
    // The whole listing is compared, so an out.jpg left by the failed Save, or any other stray
    // file, fails the test.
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
      // The path has to appear in the text, so a user can tell which file could not be loaded.
      EXPECT_NE(f.Text().find(c.path), std::wstring::npos);
    }
    EXPECT_FALSE(photo.HasImage());
  }
}

// Run-length data is not bounded by the picture's size: its buffer is.
TEST(BmpReader, RunLengthDataIsReadOnlyUpToTheLimit) {
  imaging::BmpLimits small;
  // The 4 x 3 picture needs 36 bytes at three a pixel and fits; only the 300 bytes of run-length
  // data exceed this limit.
  small.maxImageBytes = 100;
  bmptest::BmpFields f;
  f.width = 4;
  f.height = 3;
  f.bitCount = 8;
  f.compression = 1;
  f.palette = {{1, 2, 3}, {4, 5, 6}};
  f.clrUsed = 2;
  // A run of four pixels of entry 1, then the end of the bitmap: one row is coded and the other
  // two are not.
  f.pixels = {4, 1, 0, 1};
  f.pixels.resize(300, 0xEE);  // junk after the end marker
  const auto unsized = bmptest::WriteBmp(f);
  const auto image = imaging::DecodeBmp(unsized, small);
  // Rows are stored bottom-up, so the coded row is the last one. The top row was never coded and
  // reads 0, not the blue value 1 of palette entry 0.
  EXPECT_EQ(image.Row(2)[0], 4);
  EXPECT_EQ(image.Row(0)[0], 0);
  // Now the size field itself claims 300 bytes, above the limit of 100, and the file is refused
  // although its end marker still lies within the first four bytes.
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
      // The kinds are looked up by exact name; a renamed sample leaves whole empty and the
      // assertion below stops the test instead of letting it pass with no lengths tried.
      if (s.name == kind) whole = s.bytes;
    }
    ASSERT_FALSE(whole.empty());
    PhotoObject photo;
    // Starts at 0, so the empty file is covered, and ends one byte short of the whole.
    for (std::size_t n = 0; n < whole.size(); ++n) {
      imagingtest::WriteAll(path, std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)));
      EXPECT_THROW(photo.CreateFromBMPFile(path), Fault) << n << " of " << whole.size() << " bytes";
    }
    // Loading the whole file with the same object shows that the earlier refusals were due to the
    // length and that failed loads leave the object usable.
    imagingtest::WriteAll(path, whole);
    EXPECT_NO_THROW(photo.CreateFromBMPFile(path));
  }
}

}  // namespace
