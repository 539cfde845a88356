// What the manager writes into each JPEG besides the picture: the EXIF
// segment (capture time with its own offset, game, size) and the file time.
#include "tests/imaging/ExifRead.h"
#include "tests/manager/ManagerTest.h"

using FileWatch::FileList;

namespace {

class MetadataTest : public ManagerTest {
 protected:
  void SetUp() override {
    ManagerTest::SetUp();
    GivePicture();
  }
  void ScanAndConvert() {
    FileList list;
    manager->Watching().ScanFolders(list);
    manager->Conversion().ConvertScreenshots(list);
  }
  // The EXIF entries of the n-th save.
  std::map<std::string, exiftest::Entry> Saved(std::size_t n) {
    const imaging::JpegExtras& extras = os.SavedExtras.at(n);
    // The EXIF segment, then the record of the bitmap it was made from.
    EXPECT_EQ(extras.markers.size(), 2u);
    if (extras.markers.empty()) return {};
    EXPECT_EQ(extras.markers[0].code, 0xE1);
    EXPECT_EQ(extras.markers.back().code, 0xFE);
    return exiftest::ReadExif(extras.markers[0].data);
  }
};

TEST_F(MetadataTest, EachJpegSaysWhenAndInWhichGameItWasTaken) {
  const std::wstring game = L"C:\\Games\\Oblivion", target = L"C:\\Shots\\Oblivion";
  Watch(game, target);
  fake::File& shot = os.AddFile(game + L"\\ScreenShot1.bmp", {2011, 7, 5, 22, 30, 1});
  shot.CreatedOffset = 120;
  shot.Width = 1920;
  shot.Height = 1080;
  ScanAndConvert();
  ASSERT_EQ(os.FilesIn(target), (std::vector<std::wstring>{L"Jul 5 2011 22_30_01.jpg"}));
  auto tags = Saved(0);
  EXPECT_EQ(tags["DateTimeOriginal"].Text(), "2011:07:05 22:30:01");
  EXPECT_EQ(tags["OffsetTimeOriginal"].Text(), "+02:00");
  EXPECT_EQ(tags["ImageDescription"].Text(), "Oblivion");
  EXPECT_EQ(tags["XPTitle"].Utf16(), u"Oblivion");
  EXPECT_EQ(tags["PixelXDimension"].Number(), 1920u);
  EXPECT_EQ(tags["PixelYDimension"].Number(), 1080u);
  EXPECT_EQ(os.SavedExtras[0].fileTime, UtcTicks({2011, 7, 5, 20, 30, 1}));
}

// The local hour 02:30 comes twice when summer time ends: both get that
// stamp (the second one with its suffix), each with its own offset.
TEST_F(MetadataTest, TheSameLocalTimeTwiceKeepsEachOffset) {
  const std::wstring game = L"C:\\Games\\Oblivion", target = L"C:\\Shots\\Oblivion";
  Watch(game, target);
  os.AddFile(game + L"\\ScreenShot1.bmp", {2011, 10, 30, 2, 30, 0}).CreatedOffset = 120;
  os.AddFile(game + L"\\ScreenShot2.bmp", {2011, 10, 30, 2, 30, 0}).CreatedOffset = 60;
  ScanAndConvert();
  EXPECT_EQ(os.FilesIn(target),
            (std::vector<std::wstring>{L"Oct 30 2011 02_30_00 2.jpg", L"Oct 30 2011 02_30_00.jpg"}));
  ASSERT_EQ(os.SavedExtras.size(), 2u);
  EXPECT_EQ(Saved(0)["OffsetTimeOriginal"].Text(), "+02:00");
  EXPECT_EQ(Saved(1)["OffsetTimeOriginal"].Text(), "+01:00");
  EXPECT_EQ(*os.SavedExtras[1].fileTime - *os.SavedExtras[0].fileTime, 3600 * TicksPerSecond);
}

// Each folder's files carry their own game's name, letters beyond ASCII too.
TEST_F(MetadataTest, TheGameOfTheWatchEntryEvenBeyondAscii) {
  const std::wstring title = L"\u00D6blivion \u00C6r\u00F8 \u65E5\u672C";
  os.AddFolder(L"C:\\Games\\A");
  os.AddFolder(L"C:\\Shots\\A");
  os.AddFolder(L"C:\\Games\\B");
  manager->AddWatch(title, L"C:\\Games\\A", L"C:\\Shots\\A");
  manager->AddWatch(L"Skyrim", L"C:\\Games\\B", L"C:\\Shots\\A");
  os.AddFile(L"C:\\Games\\A\\ScreenShot1.bmp");
  os.AddFile(L"C:\\Games\\B\\ScreenShot2.bmp", {2012, 1, 1, 9, 5, 4});
  ScanAndConvert();
  ASSERT_EQ(os.SavedExtras.size(), 2u);
  EXPECT_EQ(Saved(0)["XPTitle"].Utf16(), u"\u00D6blivion \u00C6r\u00F8 \u65E5\u672C");
  EXPECT_EQ(Saved(0)["ImageDescription"].Text(), "\xC3\x96" "blivion \xC3\x86r\xC3\xB8 \xE6\x97\xA5\xE6\x9C\xAC");
  EXPECT_EQ(Saved(1)["XPTitle"].Utf16(), u"Skyrim");
}

}  // namespace
