// The real SHOTWARD.exe under Wine: what each JPEG says of its screenshot
// (EXIF date taken with its own UTC offset, game, program, size) and its file
// times, after the start-up pass and after a live conversion.
// Runs with TZ=Europe/Berlin (UTC+1, summer time UTC+2). The JPEGs are copied
// to QUARROW_E2E_EXIF_OUT for exiftool to read them too (e2e-metadata-exiftool).
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

#include "tests/support/E2eSupport.h"
#include "tests/support/ManagerFixture.h"
#include "tests/imaging/ExifRead.h"
#include "QuarrowVersion.h"

using namespace std::chrono_literals;
using namespace e2e;

namespace {

// Both trees are deleted whole after each test, so nothing worth keeping may lie in them.
const std::wstring Root = L"C:\\QuarrowE2E Metadata";
const std::wstring DocumentsHere = L"C:\\QuarrowE2E Metadata Documents";

// The high half is widened before the shift; as a 32-bit value it could not be shifted by 32. The
// result counts steps of 100 nanoseconds, so equal ticks mean exactly the same moment.
std::uint64_t Ticks(const FILETIME& t) { return std::uint64_t{t.dwHighDateTime} << 32 | t.dwLowDateTime; }

struct Times {
  std::uint64_t creation = 0, lastWrite = 0;
};

// Answers zeros when the file cannot be read, which matches no capture moment and so shows up as a
// failure in CheckJpegs.
Times TimesOf(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return {};
  return {Ticks(data.ftCreationTime), Ticks(data.ftLastWriteTime)};
}

// Whether a creation time set apart from the last-write time can be seen.
bool CreationTimeIsKept(const std::wstring& folder) {
  const std::wstring probe = folder + L"\\creation probe.txt";
  // Any file would do; what matters is a last-write time of 2020, far from the creation time of
  // 2001 set below.
  WriteBitmap(probe, 1, 1, UtcTime(2020, 1, 1, 0, 0, 0));
  const FILETIME old = UtcTime(2001, 2, 3, 4, 5, 6);
  bool set = false;
  // The handle lives only for this block, so it is closed before the times are read back.
  if (const UniqueHandle file{CreateFileW(probe.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr)}) {
    // The null arguments leave the access and last-write times as they are.
    set = SetFileTime(file.Get(), &old, nullptr, nullptr) != 0;
  }
  const bool kept = set && TimesOf(probe).creation == Ticks(old);
  DeleteFileW(probe.c_str());
  return kept;
}

// One screenshot: when it was taken and what its JPEG must say.
struct Shot {
  std::wstring bitmap;
  // Given to the bitmap as its last-write time, and later the key by which its JPEG is found
  // again. taken and offset are the same moment in Berlin time.
  FILETIME utc;
  int width, height;
  const char* taken;   // DateTimeOriginal
  const char* offset;  // OffsetTimeOriginal
};

}  // namespace

class MetadataE2eTest : public ManagerFixture {
 protected:
  MetadataE2eTest() : ManagerFixture(DocumentsHere) {}
  void SetUp() override {
    ASSERT_TRUE(InBerlinTime()) << "run with TZ=Europe/Berlin";
    ManagerFixture::SetUp();
    if (HasFatalFailure()) return;
    game_ = Root + L"\\Oblivion";
    InstallOblivion(game_);
    target_ = TargetFolder(L"Oblivion");
  }
  void RemoveLeftovers() override { RemoveTree(Root); }

  // Every JPEG of the target: its EXIF segment and file times as the shots
  // require, JFIF first; a copy for exiftool. Answers the names seen.
  std::set<std::wstring> CheckJpegs(const std::vector<Shot>& shots) {
    // Holds pointers into shots, and one shot per moment: two shots with equal times would hide
    // each other, so each needs its own.
    std::map<std::uint64_t, const Shot*> byMoment;
    for (const Shot& shot : shots) byMoment[Ticks(shot.utc)] = &shot;
    std::set<std::wstring> names;
    for (const std::wstring& name : FilesIn(target_)) {
      SCOPED_TRACE(std::string(name.begin(), name.end()));
      const std::wstring path = target_ + L"\\" + name;
      // Noted before the checks, so the caller sees the name even when the file fails them.
      names.insert(name);
      const Times times = TimesOf(path);
      // Looked up by time and not by name, so finding a shot already proves that the JPEG has the
      // exact capture moment as its last-write time.
      const auto shot = byMoment.find(times.lastWrite);
      if (shot == byMoment.end()) {
        ADD_FAILURE() << "last-write time " << times.lastWrite << " is no capture moment";
        continue;
      }
      const Shot& s = *shot->second;
      const std::vector<std::uint8_t> jpeg = ReadAll(path);
      // The start marker and a plain JFIF segment take 2 + 18 = 20 bytes; the fixed offsets below
      // need at least the first 11.
      if (jpeg.size() < 20) {
        ADD_FAILURE() << "not a JPEG";
        continue;
      }
      // Bytes 0 to 5 are the start marker, the segment marker and its length. The explicit 5 keeps
      // the closing NUL in the comparison.
      EXPECT_EQ(std::string(jpeg.begin() + 6, jpeg.begin() + 11), std::string("JFIF\0", 5));
      // The length is big-endian and counts its own two bytes, so the next marker begins at 4 plus
      // the length: 4 + 16 = 20 for a plain JFIF segment, and byte 21 must be 0xE1.
      const std::size_t app1 = 4 + static_cast<std::size_t>(jpeg[4] << 8 | jpeg[5]);
      EXPECT_EQ(jpeg[app1 + 1], 0xE1) << "EXIF right after JFIF";
      const std::vector<std::uint8_t> segment = exiftest::ExifSegmentOf(jpeg);
      EXPECT_LT(segment.size() + 4, 1024u);
      auto tags = exiftest::ReadExif(segment);
      EXPECT_EQ(tags["DateTimeOriginal"].Text(), s.taken);
      EXPECT_EQ(tags["DateTimeDigitized"].Text(), s.taken);
      EXPECT_EQ(tags["DateTime"].Text(), s.taken);
      EXPECT_EQ(tags["OffsetTimeOriginal"].Text(), s.offset);
      EXPECT_EQ(tags["OffsetTime"].Text(), s.offset);
      // The literals are joined by the compiler, so the version macro must be a string literal.
      EXPECT_EQ(tags["Software"].Text(), "Quarrow Screenshot Manager " QUARROW_VERSION_TEXT);
      EXPECT_EQ(tags["ImageDescription"].Text(), "Oblivion");
      EXPECT_EQ(tags["XPTitle"].Utf16(), u"Oblivion");
      EXPECT_EQ(tags["PixelXDimension"].Number(), static_cast<std::uint32_t>(s.width));
      EXPECT_EQ(tags["PixelYDimension"].Number(), static_cast<std::uint32_t>(s.height));
      // Failed expectations above do not end the loop, so a JPEG with wrong tags is copied as
      // well.
      KeepForExiftool(path, name);
    }
    return names;
  }

  void KeepForExiftool(const std::wstring& path, const std::wstring& name) {
    EXPECT_TRUE(KeepForCheck(L"QUARROW_E2E_EXIF_OUT", path, name));
  }

  std::wstring game_, target_;
};

TEST_F(MetadataE2eTest, StartUpPassAndLiveConversionTellTheCaptureMoment) {
  wchar_t out[MAX_PATH] = {};
  if (GetEnvironmentVariableW(L"QUARROW_E2E_EXIF_OUT", out, MAX_PATH) != 0) RemoveTree(out);
  // The summer one is named in winter and the winter one would be named in
  // summer: neither takes today's offset. 02:30 comes twice on 30 October.
  const std::vector<Shot> waiting = {
      {L"ScreenShot1.bmp", UtcTime(2011, 7, 5, 20, 30, 1), 320, 200, "2011:07:05 22:30:01", "+02:00"},
      {L"ScreenShot2.bmp", UtcTime(2012, 1, 10, 8, 0, 0), 64, 48, "2012:01:10 09:00:00", "+01:00"},
      {L"ScreenShot3.bmp", UtcTime(2011, 10, 30, 0, 30, 0), 33, 17, "2011:10:30 02:30:00", "+02:00"},
      {L"ScreenShot4.bmp", UtcTime(2011, 10, 30, 1, 30, 0), 17, 33, "2011:10:30 02:30:00", "+01:00"},
  };
  for (const Shot& shot : waiting) WriteBitmap(game_ + L"\\" + shot.bitmap, shot.width, shot.height, shot.utc);
  manager.Start();
  ASSERT_TRUE(WaitUntil([&] { return FilesIn(game_).empty() && FilesIn(target_).size() == waiting.size(); }, 20s));
  const std::set<std::wstring> first = CheckJpegs(waiting);
  EXPECT_EQ(first, (std::set<std::wstring>{L"Jul 5 2011 22_30_01.jpg", L"Jan 10 2012 09_00_00.jpg",
                                           L"Oct 30 2011 02_30_00.jpg", L"Oct 30 2011 02_30_00 2.jpg"}));
  for (const auto& name : first) DeleteFileW((target_ + L"\\" + name).c_str());

  // While it watches: the first second of summer time.
  const std::vector<Shot> live = {
      {L"ScreenShot5.bmp", UtcTime(2011, 3, 27, 1, 0, 0), 64, 48, "2011:03:27 03:00:00", "+02:00"},
  };
  std::this_thread::sleep_for(1500ms);
  WriteBitmap(game_ + L"\\" + live[0].bitmap, live[0].width, live[0].height, live[0].utc);
  ASSERT_TRUE(WaitUntil([&] { return FilesIn(game_).empty() && Exists(target_ + L"\\Mar 27 2011 03_00_00.jpg"); },
                        15s));
  EXPECT_EQ(CheckJpegs(live), std::set<std::wstring>{L"Mar 27 2011 03_00_00.jpg"});
  ASSERT_TRUE(manager.Stop().has_value());
}

TEST_F(MetadataE2eTest, TheJpegIsCreatedAtTheCaptureMomentToo) {
  if (!CreationTimeIsKept(Root)) {
    GTEST_SKIP() << "Wine keeps no creation time apart from the last-write time (it answers the Linux "
                    "modification time): the JPEG's creation time can be told apart only on Windows";
  }
  const FILETIME taken = UtcTime(2011, 7, 5, 20, 30, 1);
  WriteBitmap(game_ + L"\\ScreenShot1.bmp", 64, 48, taken);
  {
    const UniqueHandle file(CreateFileW((game_ + L"\\ScreenShot1.bmp").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                                        OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(file.Valid());
    SetFileTime(file.Get(), &taken, nullptr, nullptr);  // the name stamp's time
  }
  manager.Start();
  const std::wstring jpeg = target_ + L"\\Jul 5 2011 22_30_01.jpg";
  ASSERT_TRUE(WaitUntil([&] { return Exists(jpeg) && FilesIn(game_).empty(); }, 20s));
  EXPECT_EQ(TimesOf(jpeg).creation, Ticks(taken));
  EXPECT_EQ(TimesOf(jpeg).lastWrite, Ticks(taken));
  ASSERT_TRUE(manager.Stop().has_value());
}
