// Saving: the JPEG's quality, format and sampling, and the rule that a
// file appears complete under its name or not at all.
#include <gtest/gtest.h>

#include <climits>

#include "imaging/BmpDecoder.h"
#include "tests/support/BmpWriter.h"
#include "shared/Fault.h"
#include "imaging/FileIO.h"
#include "tests/support/JpegSinks.h"
#include "imaging/JpegWriter.h"
#include "imaging/PhotoObject.h"
#include "tests/imaging/TestFiles.h"

#ifdef _WIN32
#include <windows.h>

#include "shared/Handles.h"
#endif

using imagingtest::CountingSink;
using imagingtest::Segment;
using imagingtest::TempFolder;

namespace {

// 203 is 12 blocks of 16 plus 11, and 121 is 7 of 16 plus 9, so the right and bottom edges are
// partial with halved chroma as well as with full. The odd width also makes BMP rows need padding:
// 609 bytes at 24 bits round up to 612.
constexpr std::uint32_t kW = 203, kH = 121;  // not whole blocks either way

// Maps 0..n-1 onto 0..255, rounding down: Ramp(101, 203) is 25755 / 202 = 127. n must be at least
// 2, or the division is by zero, and v must stay below n for the result to fit a byte.
std::uint8_t Ramp(std::uint32_t v, std::uint32_t n) { return static_cast<std::uint8_t>(v * 255 / (n - 1)); }

// A smooth picture with red, green and blue running different ways, so that
// a channel or row order mistake costs far more than the 40 dB allow.
std::vector<std::uint32_t> SmoothValues(bool grey) {
  std::vector<std::uint32_t> v;
  for (std::uint32_t y = 0; y < kH; ++y) {
    for (std::uint32_t x = 0; x < kW; ++x) {
      // The grey picture has the same ramp in all three channels and does not change with y, so it
      // cannot show a flipped row order; the colour picture's vertical ramp does that.
      const bmptest::Bgr c = grey ? bmptest::Bgr{Ramp(x, kW), Ramp(x, kW), Ramp(x, kW)}
                                  : bmptest::Bgr{Ramp(kW - 1 - x, kW), Ramp(y, kH), Ramp(x, kW)};
      v.push_back(bmptest::Pack(c));
    }
  }
  return v;
}

std::vector<std::uint8_t> SmoothBmp(std::uint16_t bits, bool topDown, bool grey = false) {
  bmptest::BmpFields s;
  s.width = static_cast<std::int32_t>(kW);
  // A BMP marks rows stored top first by a negative height, so the sign here must agree with the
  // topDown given to PackRows below.
  s.height = topDown ? -static_cast<std::int32_t>(kH) : static_cast<std::int32_t>(kH);
  s.bitCount = bits;
  auto values = SmoothValues(grey);
  // At 16 bits the values are cut down to 5-6-5 to match the masks: 0xFF8040 becomes 0xF800 |
  // 0x0400 | 0x0008 = 0xFC08.
  if (bits == 16) {
    s.compression = 3;
    s.masks = {0xF800, 0x07E0, 0x001F, 0};
    s.masksAfterHeader = true;
    for (auto& v : values) v = ((v >> 8) & 0xF800) | ((v >> 5) & 0x07E0) | ((v >> 3) & 0x001F);
  }
  s.pixels = bmptest::PackRows(kW, kH, bits, values, topDown);
  return bmptest::WriteBmp(s);
}

// The source as the decoder gives it: RGB (or grey from blue), top row first.
std::vector<std::uint8_t> Reference(const std::vector<std::uint8_t>& bmp, bool grey) {
  // Going through the decoder, not SmoothValues, keeps the bits lost in a 5-6-5 source out of the
  // comparison: only what the JPEG step loses counts against it.
  const auto image = imaging::DecodeBmp(bmp);
  std::vector<std::uint8_t> out;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    for (std::uint32_t x = 0; x < image.width; ++x) {
      // Pixels are held blue first, while the decoded JPEG is compared as RGB, hence the reversed
      // order below. For grey one byte is enough, since SmoothBmp made the three equal.
      const std::uint8_t* p = image.Row(y) + x * image.BytesPerPixel();
      if (grey) {
        out.push_back(p[0]);
      } else {
        out.push_back(p[2]);
        out.push_back(p[1]);
        out.push_back(p[0]);
      }
    }
  }
  return out;
}

// One full trip through files: writes the BMP, loads it, saves with overwrite off and reads the
// result back. Each call has its own folder, so repeated saves to out.jpg never meet an earlier
// one.
std::vector<std::uint8_t> Save(const std::vector<std::uint8_t>& bmp, std::int32_t quality, bool greyscale,
                               bool progressive) {
  TempFolder folder;
  imagingtest::WriteAll(folder / L"ScreenShot1.bmp", bmp);
  PhotoObject photo;
  photo.CreateFromBMPFile(folder / L"ScreenShot1.bmp");
  photo.Save(imaging::PictureKind::Jpeg, folder / L"out.jpg", {quality, greyscale, progressive, false});
  return imagingtest::ReadAll(folder / L"out.jpg");
}

// Returns the first segment with this marker, or null. The pointer goes into the caller's vector,
// so that vector must be kept in a variable while the result is used.
const Segment* Find(const std::vector<Segment>& segments, std::uint8_t marker) {
  for (const auto& s : segments) {
    if (s.marker == marker) return &s;
  }
  return nullptr;
}

// Sampling factor bytes of the frame's components.
std::vector<int> Sampling(const std::vector<std::uint8_t>& jpeg) {
  const auto segments = imagingtest::Segments(jpeg);
  // A progressive frame starts with marker 0xC2 and a baseline one with 0xC0. With neither, or a
  // header too short to hold the component count, the list comes back empty and the callers'
  // comparisons fail.
  const Segment* sof = Find(segments, 0xC2);
  if (sof == nullptr) sof = Find(segments, 0xC0);
  std::vector<int> out;
  if (sof == nullptr || sof->data.size() < 6) return out;
  // The payload is one byte of precision, two each of height and width, then the component count
  // at index 5. Three bytes per component follow (id, sampling, table number), so component 1 has
  // its sampling at 6 + 3 + 1 = 10.
  const int n = sof->data[5];
  for (int i = 0; i < n && 6u + 3u * static_cast<unsigned>(i) + 1 < sof->data.size(); ++i) {
    out.push_back(sof->data[6 + 3 * static_cast<unsigned>(i) + 1]);
  }
  return out;
}

// Joins the payloads of all table segments, so the result is the same whether the tables share one
// segment or have one each. Every table keeps its leading id byte.
std::vector<std::uint8_t> QuantTables(const std::vector<std::uint8_t>& jpeg) {
  std::vector<std::uint8_t> out;
  for (const auto& s : imagingtest::Segments(jpeg)) {
    if (s.marker == 0xDB) out.insert(out.end(), s.data.begin(), s.data.end());
  }
  return out;
}

TEST(JpegSave, SmoothPicturesKeepAtLeast40dBAtQuality95) {
  struct Case {
    const char* name;
    std::uint16_t bits;
    bool topDown;
    bool greyscale;
  } cases[] = {
      {"24-bit bottom-up", 24, false, false}, {"24-bit top-down", 24, true, false},
      {"32-bit", 32, false, false},           {"16-bit bit fields", 16, false, false},
      {"24-bit as greyscale", 24, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // For the greyscale case the source is grey too, so no colour conversion enters the comparison
    // with the reference.
    const auto bmp = SmoothBmp(c.bits, c.topDown, c.greyscale);
    const auto decoded = imagingtest::DecodeJpeg(Save(bmp, 95, c.greyscale, true));
    EXPECT_EQ(decoded.width, kW);
    EXPECT_EQ(decoded.height, kH);
    EXPECT_EQ(decoded.components, c.greyscale ? 1u : 3u);
    const double psnr = imagingtest::Psnr(decoded.samples, Reference(bmp, c.greyscale));
    EXPECT_GE(psnr, 40.0);
  }
}

TEST(JpegSave, FileIsJfifAndProgressiveOrBaselineAsAsked) {
  const auto bmp = SmoothBmp(24, false);
  for (const bool progressive : {true, false}) {
    for (const bool greyscale : {false, true}) {
      SCOPED_TRACE(std::string(progressive ? "progressive" : "baseline") + (greyscale ? " grey" : " colour"));
      const auto jpeg = Save(bmp, 85, greyscale, progressive);
      const auto segments = imagingtest::Segments(jpeg);
      ASSERT_FALSE(segments.empty());
      ASSERT_EQ(segments.front().marker, 0xE0);  // APP0 right after SOI
      ASSERT_GE(segments.front().data.size(), 5u);
      // The length 5 is given because the identifier includes its closing zero; without it the
      // string would end at the F.
      EXPECT_EQ(std::string(segments.front().data.begin(), segments.front().data.begin() + 5), std::string("JFIF\0", 5));
      EXPECT_EQ(Find(segments, 0xC2) != nullptr, progressive);
      EXPECT_EQ(Find(segments, 0xC0) != nullptr, !progressive);
      EXPECT_EQ(Sampling(jpeg).size(), greyscale ? 1u : 3u);
      // Optimized Huffman tables: the luminance DC table is not the
      // library's standard one.
      const Segment* dht = Find(segments, 0xC4);
      ASSERT_NE(dht, nullptr);
      ASSERT_GE(dht->data.size(), 17u);
      // The first byte holds class and number, and 0x00 is DC table 0. The 16 bytes after it count
      // the codes of each length from 1 to 16, which is what gets compared below.
      EXPECT_EQ(dht->data[0], 0x00);
      const std::vector<std::uint8_t> standardDcCounts = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
      EXPECT_NE(std::vector<std::uint8_t>(dht->data.begin() + 1, dht->data.begin() + 17), standardDcCounts);
      EXPECT_EQ(jpeg[jpeg.size() - 2], 0xFF);
      EXPECT_EQ(jpeg[jpeg.size() - 1], 0xD9);  // complete: ends with EOI
    }
  }
}

TEST(JpegSave, ChromaIsFullAtQuality90AndAboveAndHalvedBelow) {
  const auto bmp = SmoothBmp(24, false);
  // Each byte is horizontal factor, then vertical, in four bits each. 0x22 for the first component
  // against 0x11 for the others means chroma has half the samples in both directions.
  const std::vector<int> full = {0x11, 0x11, 0x11}, halved = {0x22, 0x11, 0x11};
  const struct {
    std::int32_t quality;
    std::vector<int> sampling;
  } cases[] = {{1, halved}, {50, halved}, {89, halved}, {90, full}, {95, full}, {100, full}, {0, full}};
  // 89 and 90 fix the edge of the rule. Quality 0 expects full chroma because it is out of range
  // and is encoded as 100, not as the lowest quality.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quality);
    EXPECT_EQ(Sampling(Save(bmp, c.quality, false, true)), c.sampling);
  }
}

TEST(JpegSave, QualityOutsideOneTo100EncodesAt100) {
  const auto bmp = SmoothBmp(24, false);
  const auto at100 = QuantTables(Save(bmp, 100, false, true));
  // Quality 100: every quantizer is 1 (two tables of 64 after their ids).
  ASSERT_EQ(at100.size(), 2u * 65u);
  for (std::size_t i = 0; i < at100.size(); ++i) {
    // Indices 0 and 65 are the id bytes in front of the two tables; the other 128 are quantizers.
    if (i % 65 != 0) {
      EXPECT_EQ(at100[i], 1) << i;
    }
  }
  for (const std::int32_t q : {0, -1, INT_MIN, 101, 1000, INT_MAX}) {
    SCOPED_TRACE(q);
    EXPECT_EQ(QuantTables(Save(bmp, q, false, true)), at100);
  }
  // 99 and 1 are within range and must give other tables, which shows that the comparison above
  // can tell qualities apart and that the valid ends are not replaced by 100.
  EXPECT_NE(QuantTables(Save(bmp, 99, false, true)), at100);
  EXPECT_NE(QuantTables(Save(bmp, 1, false, true)), at100);
}

// A sink that takes some bytes and then refuses, like a disk that fills up.
class FailingSink : public imaging::ByteSink {
 public:
  explicit FailingSink(std::size_t room) : room_(room) {}
  // Takes a write whole or not at all. A refused write leaves room_ as it was, so a smaller one
  // could still succeed afterwards.
  bool Write(const std::uint8_t*, std::size_t size) override {
    if (size > room_) return false;
    room_ -= size;
    return true;
  }

 private:
  std::size_t room_;
};

// The library's errors come back as Faults (never an exit), and the
// encoder is as good as new afterwards. The picture takes more than one
// 64 KiB output buffer, so the refusal comes both mid-stream and at the end.
TEST(JpegSave, WriteErrorsInsideTheEncoderAreFaults) {
  bmptest::BmpFields noise;
  noise.width = 400;
  noise.height = 300;
  std::vector<std::uint32_t> values;
  std::uint32_t state = 12345;
  // A fixed seed and wrapping unsigned arithmetic give the same noise on every run; the shift
  // leaves 24 bits per pixel. Noise compresses badly, which is what pushes the output past one
  // buffer.
  for (int i = 0; i < 400 * 300; ++i) values.push_back((state = state * 1103515245u + 12345u) >> 8);
  noise.pixels = bmptest::PackRows(400, 300, 24, values);
  const auto image = imaging::DecodeBmp(bmptest::WriteBmp(noise));
  CountingSink whole;
  imaging::EncodeJpeg(image, {}, {}, whole);
  ASSERT_GT(whole.bytes, 64u * 1024u);
  // Room 0 refuses the first bytes, 64 KiB takes one full buffer and refuses what follows, and one
  // byte short of the whole is refused only near the end. The last depends on the size measured by
  // the same encode into CountingSink.
  for (const std::size_t room : {std::size_t{0}, std::size_t{64 * 1024}, whole.bytes - 1}) {
    SCOPED_TRACE(room);
    FailingSink sink(room);
    EXPECT_THROW(imaging::EncodeJpeg(image, {}, {}, sink), Fault);
  }
  FailingSink roomy(std::size_t{1} << 30);
  EXPECT_NO_THROW(imaging::EncodeJpeg(image, {.Quality = 95}, {}, roomy));
}

// Each test starts with a folder holding only ScreenShot7.bmp and with that picture loaded. The
// expected name lists therefore include the BMP, and a temporary file left by a save would show up
// as an extra name.
class SaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    imagingtest::WriteAll(bmp_, SmoothBmp(24, false));
    photo_.CreateFromBMPFile(bmp_);
  }
  std::vector<std::wstring> Names() const { return folder_.Names(); }

  // Must be declared before bmp_, whose initializer uses it: members are initialized in order of
  // declaration.
  TempFolder folder_;
  std::wstring bmp_ = folder_ / L"ScreenShot7.bmp";
  PhotoObject photo_;
};

TEST_F(SaveTest, AnExistingFileIsAFaultAndStaysAsItWas) {
  const std::wstring target = folder_ / L"Mar 5 2011 14_07_09.jpg";
  const std::vector<std::uint8_t> before = {'k', 'e', 'e', 'p', 0, 0xFF, 0xD8};
  imagingtest::WriteAll(target, before);
  try {
    photo_.Save(imaging::PictureKind::Jpeg, target, {90, false, true, false});
    ADD_FAILURE() << "saved over an existing file";
  } catch (const Fault& f) {
    EXPECT_EQ(f.Number(), FaultNumber::FileAlreadyExists);
    // The message must name the path that was in the way, not just report the kind of fault.
    EXPECT_NE(f.Text().find(target), std::wstring::npos);
  }
  EXPECT_EQ(imagingtest::ReadAll(target), before);
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"Mar 5 2011 14_07_09.jpg", L"ScreenShot7.bmp"}));
}

TEST_F(SaveTest, OverwriteReplacesAndTheImageStaysForTheNextSave) {
  const std::wstring target = folder_ / L"a.jpg";
  imagingtest::WriteAll(target, {'o', 'l', 'd'});
  photo_.Save(imaging::PictureKind::Jpeg, target, {90, false, true, true});
  const auto replaced = imagingtest::ReadAll(target);
  ASSERT_GE(replaced.size(), 2u);
  EXPECT_EQ(replaced[0], 0xFF);
  EXPECT_EQ(replaced[1], 0xD8);
  photo_.Save(imaging::PictureKind::Jpeg, folder_ / L"b.jpg", {90, false, true, false});
  // Equal bytes show both that the first save did not use up or change the image and that encoding
  // is repeatable.
  EXPECT_EQ(imagingtest::ReadAll(folder_ / L"b.jpg"), replaced);
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"ScreenShot7.bmp", L"a.jpg", L"b.jpg"}));
}

// The name checked free before encoding may be taken by the time the file
// is renamed: the rename itself must refuse it.
TEST_F(SaveTest, ANameTakenDuringTheWriteIsNotReplaced) {
  const std::wstring temp = folder_ / L"x.jpg.tmp";
  const std::wstring target = folder_ / L"x.jpg";
  imagingtest::WriteAll(temp, {1, 2, 3});
  imagingtest::WriteAll(target, {4, 5});
  try {
    // Calling CommitFile directly skips the check made before encoding, so only the rename itself
    // can refuse here.
    imaging::CommitFile(temp, target, false);
    ADD_FAILURE() << "replaced";
  } catch (const Fault& f) {
    EXPECT_EQ(f.Number(), FaultNumber::FileAlreadyExists);
  }
  EXPECT_EQ(imagingtest::ReadAll(target), (std::vector<std::uint8_t>{4, 5}));
  // The refused commit must have left the temporary file whole, since this second one moves the
  // same bytes to a free name. Afterwards the temporary name is gone: it was moved, not copied.
  imaging::CommitFile(temp, folder_ / L"y.jpg", false);
  EXPECT_EQ(imagingtest::ReadAll(folder_ / L"y.jpg"), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_FALSE(imaging::PathExists(temp));
}

TEST_F(SaveTest, FailedSavesLeaveNothingBehind) {
  const std::wstring sub = folder_ / L"sub";
  std::filesystem::create_directory(imagingtest::P(sub));
  struct Case {
    const char* name;
    std::wstring target;
    bool overwrite;
  } cases[] = {
      {"folder missing", folder_ / L"gone" + L"\\x.jpg", false},
      {"target is a folder, overwrite on", sub, true},
      {"target is a folder", sub, false},
  };
#ifndef _WIN32
  // Outside Windows a backslash is an ordinary character in a name, so the first case would just
  // be a file in the existing folder and the save would succeed. A slash makes it a missing folder
  // again.
  cases[0].target = folder_ / L"gone/x.jpg";
#endif
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(photo_.Save(imaging::PictureKind::Jpeg, c.target, {90, false, true, c.overwrite}), Fault);
    // Checked after every case, so leftovers are pinned on the save that made them. The folder
    // used as a target must also survive, still empty, even with overwrite on.
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"ScreenShot7.bmp", L"sub"}));
    EXPECT_TRUE(std::filesystem::is_empty(imagingtest::P(sub)));
  }
}

TEST_F(SaveTest, NoImageLoadedIsAFault) {
  PhotoObject empty;
  EXPECT_FALSE(empty.HasImage());
  EXPECT_THROW(empty.Save(imaging::PictureKind::Jpeg, folder_ / L"x.jpg", {90, false, true, false}), Fault);
  EXPECT_EQ(Names(), (std::vector<std::wstring>{L"ScreenShot7.bmp"}));
}

// Metadata segments sit between the JFIF header and the tables, in the
// order given; one the format cannot hold fails the save with nothing left.
TEST_F(SaveTest, ExtraMarkersFollowTheJfifHeader) {
  const std::vector<std::uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M'};
  const std::vector<std::uint8_t> comment = {'s', 'o', 'u', 'r', 'c', 'e'};
  const std::wstring target = folder_ / L"x.jpg";
  photo_.Save(imaging::PictureKind::Jpeg, target, {90, false, true, false}, {{{0xE1, exif}, {0xFE, comment}}});
  const auto segments = imagingtest::Segments(imagingtest::ReadAll(target));
  // Stops the test here if segments are missing, as the lines below index up to 3.
  ASSERT_GE(segments.size(), 4u);
  EXPECT_EQ(segments[0].marker, 0xE0);
  EXPECT_EQ(segments[1].marker, 0xE1);
  EXPECT_EQ(segments[1].data, exif);
  EXPECT_EQ(segments[2].marker, 0xFE);
  EXPECT_EQ(segments[2].data, comment);
  // The quantization tables come directly after the last extra marker, so nothing else was put in
  // between.
  EXPECT_EQ(segments[3].marker, 0xDB);
  EXPECT_EQ(imagingtest::DecodeJpeg(imagingtest::ReadAll(target)).width, kW);

  struct Case {
    const char* name;
    imaging::JpegMarker marker;
  } cases[] = {
      {"APP0 is the JFIF header's own", {0xE0, exif}},
      {"not a metadata marker", {0xDB, exif}},
      {"longer than a segment holds", {0xE1, std::vector<std::uint8_t>(65534, 1)}},
  };
  // A segment's 16-bit length counts its own two bytes, so the payload may be at most 65535 - 2 =
  // 65533. The 65534 bytes above are one too many, and the save after this loop takes exactly
  // 65533.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(photo_.Save(imaging::PictureKind::Jpeg, folder_ / L"y.jpg", {90, false, true, false}, {{c.marker}}), Fault);
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"ScreenShot7.bmp", L"x.jpg"}));
  }
  const std::vector<std::uint8_t> largest(65533, 2);
  photo_.Save(imaging::PictureKind::Jpeg, folder_ / L"z.jpg", {90, false, true, false}, {{{0xEF, largest}}});
  EXPECT_EQ(imagingtest::Segments(imagingtest::ReadAll(folder_ / L"z.jpg"))[1].data, largest);
}

TEST_F(SaveTest, ALeftoverTemporaryFileIsLeftAlone) {
  const std::wstring target = folder_ / L"x.jpg";
  // The leftover carries the target's name, this process's id and a 0, as if from an earlier
  // process that had the same id.
  const std::wstring leftover = target + L"." + std::to_wstring(imaging::CurrentProcessId()) + L"-0.tmp";
  imagingtest::WriteAll(leftover, {9, 9});
  photo_.Save(imaging::PictureKind::Jpeg, target, {90, false, true, false});
  EXPECT_EQ(imagingtest::ReadAll(leftover), (std::vector<std::uint8_t>{9, 9}));
  // The three are the BMP, the leftover and the new JPEG, so the save's own temporary file is
  // gone.
  EXPECT_EQ(Names().size(), 3u);
  EXPECT_TRUE(imaging::PathExists(target));
}

TEST(PhotoObjectFiles, NamesOutsideAsciiWork) {
  TempFolder folder(L"Bilder \u00FC \u65E5\u672C");
  const std::wstring bmp = folder / L"ScreenShot \u00F1.bmp";
  const std::wstring jpg = folder / L"M\u00E4r 5 2011 14_07_09 \u0436.jpg";
  imagingtest::WriteAll(bmp, SmoothBmp(24, false));
  PhotoObject photo;
  photo.CreateFromBMPFile(bmp);
  photo.Save(imaging::PictureKind::Jpeg, jpg, {80, false, true, false});
  EXPECT_EQ(imagingtest::DecodeJpeg(imagingtest::ReadAll(jpg)).width, kW);
  // Listing the folder checks the names as stored on disk. Reading the file back through the same
  // path would not notice a name altered the same way on both sides.
  EXPECT_EQ(folder.Names(), (std::vector<std::wstring>{L"M\u00E4r 5 2011 14_07_09 \u0436.jpg", L"ScreenShot \u00F1.bmp"}));
}

#ifdef _WIN32
// A game that still holds its bitmap open (for writing, or without sharing)
// keeps it until it lets go.
TEST(PhotoObjectFiles, AFileHeldOpenByAnotherProgramIsRefused) {
  TempFolder folder;
  const std::wstring bmp = folder / L"ScreenShot9.bmp";
  imagingtest::WriteAll(bmp, SmoothBmp(24, false));
  // Windows checks sharing both ways. The first two holders deny a reader or are writing; the
  // third permits everything, so the refusal there has to come from the loader's own open not
  // allowing other writers.
  struct Case {
    const char* name;
    DWORD access, share;
  } cases[] = {
      {"held without sharing", GENERIC_READ, 0},
      {"held for writing", GENERIC_WRITE, FILE_SHARE_READ},
      {"held for writing with full sharing", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
  };
  PhotoObject photo;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UniqueHandle held(CreateFileW(bmp.c_str(), c.access, c.share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held.Valid());
    try {
      photo.CreateFromBMPFile(bmp);
      ADD_FAILURE() << "read a file held open";
    } catch (const Fault& f) {
      EXPECT_EQ(f.Number(), FaultNumber::PermissionDenied);
    }
    // From the second round on, photo still holds the picture loaded at the end of the round
    // before, so this also checks that a failed load drops the earlier image.
    EXPECT_FALSE(photo.HasImage());
    // The handle must be closed before the retry, which shows that the refusal lasted only as long
    // as the file was held.
    held.Reset();
    EXPECT_NO_THROW(photo.CreateFromBMPFile(bmp));
  }
}
#endif

}  // namespace
