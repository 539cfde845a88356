// The EXIF segment: read back by libexif's own loader, its size, its place
// after the JFIF header, and the file times a save sets.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "tests/support/BmpWriter.h"
#include "imaging/Exif.h"
#include "tests/imaging/ExifRead.h"
#include "shared/Fault.h"
#include "imaging/PhotoObject.h"
#include "QuarrowVersion.h"
#include "tests/imaging/TestFiles.h"

#ifdef _WIN32
#include <windows.h>

#include "shared/Handles.h"
#else
#include <sys/stat.h>
#endif

using imagingtest::TempFolder;

namespace {

// Counted in 100 ns steps since 1601: 12954371401 seconds, which less 11644473600 is Unix time
// 1309897801. It is the same instant as the local 22:30:01 at +120 minutes that the tests pair it
// with.
constexpr std::uint64_t Summer = 129543714010000000;  // 5 July 2011 20:30:01 UTC

// Cuts each UTF-16 unit down to one char, so letters beyond ASCII come out garbled. That does no
// harm to a failure message; the comparison itself is made on the full text.
std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

// Both times use the scale of Summer, 100 ns steps since 1601, on every platform. Zero stands for
// a time that could not be read or that the platform does not give.
struct FileTimes {
  std::uint64_t creation = 0, lastWrite = 0;
};


// A file that cannot be queried gives zeros rather than an error, so a missing file shows up as a
// failed time comparison in the caller.
FileTimes TimesOf(const std::wstring& path) {
#ifdef _WIN32
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return {};
  // The high half is widened to 64 bits before the shift; shifting a 32-bit value by 32 would be
  // undefined.
  auto ticks = [](const FILETIME& t) { return std::uint64_t{t.dwHighDateTime} << 32 | t.dwLowDateTime; };
  return {ticks(data.ftCreationTime), ticks(data.ftLastWriteTime)};
#else
  struct stat st {};
  if (::stat(imagingtest::P(path).c_str(), &st) != 0) return {};
  // Moves Unix time to the 1601 epoch and then to 100 ns steps: 1309897801 + 11644473600 =
  // 12954371401 seconds, times 10,000,000 gives Summer. The nanoseconds lose what is finer than
  // 100 ns.
  const auto ticks = static_cast<std::uint64_t>(st.st_mtim.tv_sec + 11644473600) * 10'000'000 +
                     static_cast<std::uint64_t>(st.st_mtim.tv_nsec / 100);
  return {0, ticks};
#endif
}

// Whether a creation time set apart from the last-write time can be seen.
bool CreationTimeIsKept(const TempFolder& folder) {
#ifdef _WIN32
  const std::wstring probe = folder / L"probe.txt";
  imagingtest::WriteAll(probe, {1});
  // The low half comes first, so this is 0x01C0000000000000, a moment in August 2000. It lies far
  // from the last-write time the probe has just been given, so the two cannot be mistaken for each
  // other.
  const FILETIME old{0, 0x01C00000};
  bool set = false;
  // The handle's scope ends before the probe is read back and deleted. It is opened with no
  // sharing, so a delete while it was still open would be refused.
  if (const UniqueHandle file{CreateFileW(probe.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr)}) {
    // Only the creation time is passed; the null pointers leave the last-access and last-write
    // times as they are.
    set = SetFileTime(file.Get(), &old, nullptr, nullptr) != 0;
  }
  // A successful SetFileTime is not enough: where the creation time is answered from the
  // last-write time, the call may succeed and the value read back still differs.
  const bool kept = set && TimesOf(probe).creation == 0x01C0000000000000;
  DeleteFileW(probe.c_str());
  return kept;
#else
  (void)folder;
  return false;
#endif
}

}  // namespace

TEST(Exif, IndependentReaderSeesEveryField) {
  // The fields go in, the rest is what the reader must find. The rows cover an offset with a half
  // hour on each side of UTC (-210 is "-03:30"), a year that needs a leading zero, and sizes above
  // 65535, which a 16-bit SHORT could not hold.
  struct Case {
    const char* what;
    imaging::ExifFields fields;
    const char* taken;
    const char* offset;
    std::u16string title;  // empty: no title tags
    // The title as UTF-8, or null when no title tag may be present. The last row splits its
    // literal after \x96 because the "b" that follows is a hex digit and would be read as part of
    // the escape.
    const char* description;
  } cases[] = {
      {"summer in Berlin", {{{2011, 7, 5, 22, 30, 1}, 120, Summer}, L"Oblivion", 3840, 2160},
       "2011:07:05 22:30:01", "+02:00", u"Oblivion", "Oblivion"},
      {"west of UTC, to the half hour", {{{2012, 1, 1, 9, 5, 3}, -210, 0}, L"Skyrim", 1, 1},
       "2012:01:01 09:05:03", "-03:30", u"Skyrim", "Skyrim"},
      {"no title", {{{999, 12, 31, 23, 59, 59}, 0, 0}, L"", 65536, 70000}, "0999:12:31 23:59:59", "+00:00", u"",
       nullptr},
      {"letters beyond ASCII", {{{2020, 2, 29, 0, 0, 0}, 330, 0}, L"\u00D6blivion \u00C6r\u00F8 \u65E5\u672C", 64, 48},
       "2020:02:29 00:00:00", "+05:30", u"\u00D6blivion \u00C6r\u00F8 \u65E5\u672C",
       "\xC3\x96" "blivion \xC3\x86r\xC3\xB8 \xE6\x97\xA5\xE6\x9C\xAC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const imaging::JpegMarker marker = imaging::ExifMarker(c.fields);
    EXPECT_EQ(marker.code, 0xE1);
    EXPECT_TRUE(imaging::IsWritableMarker(marker));
    // Marker and length field included, the segment stays under 1 KB.
    EXPECT_LT(marker.data.size() + 4, 1024u);
    // 14 bytes are the 6 of "Exif\0\0" and the 8 of a TIFF header. The check has to stop the test,
    // as the next line reads the first 10 without looking at the size.
    ASSERT_GE(marker.data.size(), 14u);
    // The length is given because the text holds zero bytes, at the first of which a plain literal
    // would end. "II*\0" marks Intel byte order.
    EXPECT_EQ(std::string(marker.data.begin(), marker.data.begin() + 10), std::string("Exif\0\0II*\0", 10));

    // Not const, since operator[] adds an empty entry for a tag that is missing; the comparison
    // then fails instead of crashing. For the same reason, a tag expected to be absent has to be
    // asked for with count() and not looked up by [] beforehand.
    auto tags = exiftest::ReadExif(marker.data);
    ASSERT_FALSE(tags.empty());
    for (const char* name : {"DateTime", "DateTimeOriginal", "DateTimeDigitized"}) EXPECT_EQ(tags[name].Text(), c.taken) << name;
    for (const char* name : {"OffsetTime", "OffsetTimeOriginal", "OffsetTimeDigitized"})
      EXPECT_EQ(tags[name].Text(), c.offset) << name;
    EXPECT_EQ(tags["DateTimeOriginal"].folder, "EXIF");
    EXPECT_EQ(tags["DateTime"].folder, "0");
    EXPECT_EQ(tags["Software"].Text(), "Quarrow Screenshot Manager " QUARROW_VERSION_TEXT);
    EXPECT_EQ(tags["PixelXDimension"].Number(), c.fields.Width);
    EXPECT_EQ(tags["PixelYDimension"].Number(), c.fields.Height);
    EXPECT_EQ(tags["ColorSpace"].Number(), 1u);   // sRGB
    EXPECT_EQ(tags["Orientation"].Number(), 1u);  // top-left
    // Version 2.31 is the one that brought in the OffsetTime tags.
    EXPECT_EQ(tags["ExifVersion"].Text(), "0231");
    if (c.description == nullptr) {
      EXPECT_EQ(tags.count("ImageDescription"), 0u);
      EXPECT_EQ(tags.count("XPTitle"), 0u);
    } else {
      EXPECT_EQ(tags["ImageDescription"].Text(), c.description);
      EXPECT_EQ(tags["XPTitle"].Utf16(), c.title) << Narrow(tags["XPTitle"].Utf16());
      // "Oblivion" has 8 units, so 18 bytes.
      EXPECT_EQ(tags["XPTitle"].bytes.size(), (c.title.size() + 1) * 2);  // ends in a zero unit
    }
  }
}

// The sign belongs to the whole offset, not to its hours: -30 has zero hours and must still read
// "-00:30". 345 splits into 5 hours and 45 minutes.
TEST(Exif, OffsetAndDateTexts) {
  EXPECT_EQ(imaging::ExifOffsetText(0), "+00:00");
  EXPECT_EQ(imaging::ExifOffsetText(60), "+01:00");
  EXPECT_EQ(imaging::ExifOffsetText(-30), "-00:30");
  EXPECT_EQ(imaging::ExifOffsetText(-720), "-12:00");
  EXPECT_EQ(imaging::ExifOffsetText(840), "+14:00");
  EXPECT_EQ(imaging::ExifOffsetText(345), "+05:45");
  EXPECT_EQ(imaging::ExifDateText({2011, 10, 30, 2, 30, 0}), "2011:10:30 02:30:00");
}

// Time fields at the ends of their types (the most negative offset has no
// positive twin in 32 bits): what does not fit EXIF's digits is written as
// EXIF writes an unknown date or offset, and the segment is built.
TEST(Exif, ExtremeTimeFieldsGiveUnknownTextsWithoutOverflow) {
  constexpr const char* kUnknownDate = "    :  :     :  :  ";
  // Each row that expects the unknown text has just one field out of range, so a missing check on
  // that field cannot hide behind another. Years 0 and 9999 are the ends that still fit four
  // digits.
  const struct DateCase {
    DateTime time;
    const char* text;
  } dates[] = {
      {{INT_MIN, 1, 1, 0, 0, 0}, kUnknownDate},
      {{INT_MAX, 1, 1, 0, 0, 0}, kUnknownDate},
      {{2011, INT_MIN, 1, 0, 0, 0}, kUnknownDate},
      {{2011, 1, INT_MIN, 0, 0, 0}, kUnknownDate},
      {{2011, 1, 1, INT_MIN, 0, 0}, kUnknownDate},
      {{2011, 1, 1, 0, INT_MIN, 0}, kUnknownDate},
      {{2011, 1, 1, 0, 0, INT_MIN}, kUnknownDate},
      {{2011, 1, 1, 0, 0, INT_MAX}, kUnknownDate},
      {{10000, 1, 1, 0, 0, 0}, kUnknownDate},
      {{-1, 1, 1, 0, 0, 0}, kUnknownDate},
      {{0, 1, 1, 0, 0, 0}, "0000:01:01 00:00:00"},
      {{9999, 12, 31, 23, 59, 59}, "9999:12:31 23:59:59"},
  };
  for (const DateCase& c : dates) {
    SCOPED_TRACE(std::to_string(c.time.Year) + "-" + std::to_string(c.time.Month) + "-" + std::to_string(c.time.Day) +
                 " " + std::to_string(c.time.Hour) + ":" + std::to_string(c.time.Minute) + ":" +
                 std::to_string(c.time.Second));
    EXPECT_EQ(imaging::ExifDateText(c.time), c.text);
  }
  // 99 * 60 + 59 = 5999 minutes is the last offset with two hour digits; 6000 would need three.
  const struct OffsetCase {
    std::int32_t minutes;
    const char* text;
  } offsets[] = {
      {INT32_MIN, "   :  "}, {INT32_MAX, "   :  "},   {-(99 * 60 + 59), "-99:59"},
      {99 * 60 + 59, "+99:59"}, {100 * 60, "   :  "}, {-100 * 60, "   :  "},
  };
  for (const OffsetCase& c : offsets) {
    SCOPED_TRACE(c.minutes);
    EXPECT_EQ(imaging::ExifOffsetText(c.minutes), c.text);
  }
  const imaging::JpegMarker marker =
      imaging::ExifMarker({{{INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN}, INT32_MIN, 0}, L"Morrowind", 1, 1});
  auto tags = exiftest::ReadExif(marker.data);
  EXPECT_EQ(tags["DateTimeOriginal"].Text(), kUnknownDate);
  EXPECT_EQ(tags["OffsetTime"].Text(), "   :  ");
}

// A segment holds 65533 bytes of data: a title that cannot fit is refused
// before anything is allocated for it, and so is a segment that the
// fields together make too long.
TEST(Exif, FieldsLongerThanASegmentAreRefused) {
  // Each letter x costs about three bytes, one in the UTF-8 description and two in the UTF-16
  // title. 20000 letters take 20001 + 40002 = 60003 bytes and fit; 21800 take 21801 + 43602 =
  // 65403, which leaves only 130 for all the other fields; 40000 need 80002 for the UTF-16 copy
  // alone.
  const struct Case {
    const char* name;
    std::size_t letters;
    bool fits;
  } cases[] = {
      {"a title of 20000 letters", 20000, true},
      {"a title of 21800 letters (each field fits, the segment not)", 21800, false},
      {"a title of 40000 letters (its UTF-16 copy too long)", 40000, false},
      {"a title of 70000 letters", 70000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const imaging::ExifFields fields{{{2011, 7, 5, 22, 30, 1}, 120, Summer}, std::wstring(c.letters, L'x'), 1, 1};
    // Either way out meets an expectation, so a wrong acceptance and a wrong refusal both fail. An
    // exception of another type is not caught here and fails the test too.
    try {
      const imaging::JpegMarker marker = imaging::ExifMarker(fields);
      EXPECT_TRUE(c.fits) << "built";
      EXPECT_TRUE(imaging::IsWritableMarker(marker));
    } catch (const Fault& f) {
      EXPECT_FALSE(c.fits) << "refused";
      EXPECT_EQ(f.Number(), FaultNumber::InvalidFormat);
    }
  }
}

TEST(Exif, SaveWritesItAfterTheJfifHeaderAndSetsTheFileTimes) {
  TempFolder folder;
  bmptest::BmpFields bmp;
  bmp.width = 40;
  bmp.height = 30;
  bmp.bitCount = 24;
  bmp.pixels = bmptest::PackRows(40, 30, 24, std::vector<std::uint32_t>(40 * 30, 0x336699), false);
  imagingtest::WriteAll(folder / L"ScreenShot1.bmp", bmptest::WriteBmp(bmp));
  PhotoObject photo;
  photo.CreateFromBMPFile(folder / L"ScreenShot1.bmp");

  imaging::JpegExtras extras;
  extras.markers.push_back(imaging::ExifMarker({{{2011, 7, 5, 22, 30, 1}, 120, Summer}, L"Oblivion", 40, 30}));
  extras.fileTime = Summer + 1234567;  // parts of a second too
  photo.Save(imaging::PictureKind::Jpeg, folder / L"with.jpg", {90, false, true, false}, extras);
  // The same picture and settings without extras: the baseline for the size and file time checks
  // below.
  photo.Save(imaging::PictureKind::Jpeg, folder / L"without.jpg", {90, false, true, false});
  // The full list of names also shows that saving leaves no temporary file behind.
  EXPECT_EQ(folder.Names(), (std::vector<std::wstring>{L"ScreenShot1.bmp", L"with.jpg", L"without.jpg"}));

  const auto with = imagingtest::ReadAll(folder / L"with.jpg");
  const auto segments = imagingtest::Segments(with);
  ASSERT_GE(segments.size(), 3u);
  EXPECT_EQ(segments[0].marker, 0xE0);
  EXPECT_EQ(std::string(segments[0].data.begin(), segments[0].data.begin() + 5), std::string("JFIF\0", 5));
  EXPECT_EQ(segments[1].marker, 0xE1);
  EXPECT_EQ(segments[1].data, extras.markers[0].data);
  EXPECT_EQ(exiftest::ExifSegmentOf(with), extras.markers[0].data);
  EXPECT_EQ(imagingtest::DecodeJpeg(with).width, 40u);
  // The 4 are the two marker bytes and the two length bytes. Equality means the marker adds its
  // segment and changes the size of nothing else.
  EXPECT_EQ(with.size() - imagingtest::ReadAll(folder / L"without.jpg").size(), extras.markers[0].data.size() + 4);

  // File times to the 100 ns on Windows, to the microsecond or better here.
  const FileTimes times = TimesOf(folder / L"with.jpg");
  // Doubles of this size lie 16 apart, so the tolerance of 10 asks both to round to the same one.
  // The time asked for ends in 1234567 and its microsecond cut in 1234560; both become
  // 129543714011234560. Another fraction could round apart.
  EXPECT_NEAR(static_cast<double>(times.lastWrite), static_cast<double>(*extras.fileTime), 10.0);
  // With no time asked for, the file keeps the moment it was written, which must be over a year
  // past Summer; the machine's clock has to be roughly right for this.
  EXPECT_GT(TimesOf(folder / L"without.jpg").lastWrite, *extras.fileTime + 10'000'000ull * 3600 * 24 * 365);
}

TEST(Exif, SaveSetsTheCreationTimeToo) {
  TempFolder folder;
  if (!CreationTimeIsKept(folder)) {
    GTEST_SKIP() << "this platform keeps no creation time apart from the last-write time (Wine answers the Linux "
                    "modification time; POSIX files have none to set)";
  }
  bmptest::BmpFields bmp;
  bmp.width = 4;
  bmp.height = 4;
  bmp.bitCount = 24;
  bmp.pixels = bmptest::PackRows(4, 4, 24, std::vector<std::uint32_t>(16, 0x336699), false);
  imagingtest::WriteAll(folder / L"ScreenShot1.bmp", bmptest::WriteBmp(bmp));
  PhotoObject photo;
  photo.CreateFromBMPFile(folder / L"ScreenShot1.bmp");
  imaging::JpegExtras extras;
  extras.fileTime = Summer;
  // The extras hold a time but no markers, so the time has to be applied without an EXIF segment.
  photo.Save(imaging::PictureKind::Jpeg, folder / L"with.jpg", {90, false, true, false}, extras);
  EXPECT_EQ(TimesOf(folder / L"with.jpg").creation, Summer);
}
