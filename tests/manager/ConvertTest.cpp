#include <algorithm>
#include <utility>

#include "tests/manager/ManagerTest.h"

using FileWatch::FileList;

class ConvertTest : public WatchedGameTest {};

TEST_F(ConvertTest, ScreenshotBecomesOneJpegAndGoes) {
  Shot(L"ScreenShot12.BMP");
  Shot(L"Screen Shot13.bmp");
  Shot(L"picture.bmp");
  const FileList list = ScanAndConvert();
  EXPECT_FALSE(Bitmap(L"ScreenShot12.BMP"));
  EXPECT_TRUE(Bitmap(L"Screen Shot13.bmp"));
  EXPECT_TRUE(Bitmap(L"picture.bmp"));
  EXPECT_EQ(os.FilesIn(ShotsDir), (std::vector<std::wstring>{L"Mar 5 2011 14_07_09.jpg"}));
  EXPECT_EQ(os.FindFile(ShotsDir + L"\\Mar 5 2011 14_07_09.jpg")->Content, L"q100 " + GameDir + L"\\ScreenShot12.BMP");
  EXPECT_TRUE(list.Conversions[0].Done);
  EXPECT_FALSE(list.Entries[0].Done);  // only the conversion record changes
  EXPECT_EQ(given->Width(), 0);  // the picture let go
}

// Oblivion's own settings send its screenshots to a folder of the player's:
// there only its numbered bitmaps are its screenshots.
TEST_F(ManagerTest, AGamesOwnFolderGivesItsScreenshotsToTheGame) {
  os.InstallGame(L"Oblivion", GameDir);
  os.AddFolder(L"D:\\Shots");
  os.Inis.Put(L"C:\\users\\Player\\Documents\\My Games\\Oblivion\\Oblivion.ini",
              "[Display]\r\nSScreenShotBaseName=D:\\Shots\\Obl\r\n");
  ASSERT_TRUE(manager->FindGames());
  GivePicture();
  for (const wchar_t* name : {L"Obl3.bmp", L"Oblivion.bmp", L"Obl.bmp", L"ScreenShot1.bmp"}) {
    os.AddFile(std::wstring(L"D:\\Shots\\") + name, {2011, 3, 5, 14, 7, 9});
  }
  FileList list;
  manager->Watching().ScanFolders(list);
  EXPECT_EQ(list.Waiting, 1);
  manager->Conversion().ConvertScreenshots(list);
  EXPECT_EQ(os.FilesIn(L"D:\\Shots"), (std::vector<std::wstring>{L"Obl.bmp", L"Oblivion.bmp", L"ScreenShot1.bmp"}));
  ASSERT_EQ(os.FilesIn(ShotsDir), (std::vector<std::wstring>{L"Mar 5 2011 14_07_09.jpg"}));
  EXPECT_EQ(os.FindFile(ShotsDir + L"\\Mar 5 2011 14_07_09.jpg")->Content, L"q100 D:\\Shots\\Obl3.bmp");
}

TEST_F(ConvertTest, SameSecondGetsSuffixes) {
  Shot(L"ScreenShot1.bmp");
  Shot(L"ScreenShot2.bmp");
  Shot(L"ScreenShot3.bmp");
  ScanAndConvert();
  // The first name has no suffix and the second gets 2. The list is in name order, where a space
  // comes before a dot, so the plain name is last.
  EXPECT_EQ(os.FilesIn(ShotsDir), (std::vector<std::wstring>{L"Mar 5 2011 14_07_09 2.jpg", L"Mar 5 2011 14_07_09 3.jpg",
                                                             L"Mar 5 2011 14_07_09.jpg"}));
  EXPECT_TRUE(os.FilesIn(GameDir).empty());
}

TEST_F(ConvertTest, LocaleMonthNamesAreUsed) {
  // The names count from 0, so index 2 is March.
  os.MonthNames[2] = L"mars";
  Shot(L"ScreenShot1.bmp");
  ScanAndConvert();
  EXPECT_EQ(os.FilesIn(ShotsDir), (std::vector<std::wstring>{L"mars 5 2011 14_07_09.jpg"}));
}

TEST_F(ConvertTest, BitmapStaysWhenAStepFails) {
  struct Case {
    const char* what;
    std::function<void(fake::FakePlatform&, fake::File&)> spoil;
  } cases[] = {
      {"locked", [](fake::FakePlatform&, fake::File& f) { f.Locked = true; }},
      {"not a valid bitmap", [](fake::FakePlatform&, fake::File& f) { f.Bitmap = false; }},
      {"target folder read-only", [](fake::FakePlatform& p, fake::File&) { p.ReadOnlyFolders.insert(LowerCase(ShotsDir)); }},
      {"target folder gone and cannot be made again",
       [](fake::FakePlatform& p, fake::File&) {
         // Both steps are needed: a folder that is merely gone is made again, and the conversion
         // would succeed.
         p.RemoveFolder(ShotsDir);
         p.MakePathAllowed = [](const std::wstring&) { return false; };
       }},
      {"save answers success but leaves no file", [](fake::FakePlatform& p, fake::File&) { p.SaveLeavesNoFile = true; }},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    // Shot runs before the call, so the spoiler gets a bitmap that is already in place.
    c.spoil(os, Shot(L"ScreenShot1.bmp"));
    const FileList list = ScanAndConvert();
    EXPECT_TRUE(Bitmap(L"ScreenShot1.bmp"));
    EXPECT_FALSE(list.Conversions[0].Done);
    EXPECT_TRUE(os.FilesIn(ShotsDir).empty());
  }
}

TEST_F(ConvertTest, OneFailureDoesNotStopTheBatch) {
  Shot(L"ScreenShot1.bmp").Locked = true;
  // A second later than the locked one, so the JPEG's name tells which of the two was converted.
  Shot(L"ScreenShot2.bmp", {2011, 3, 5, 14, 7, 10});
  ScanAndConvert();
  EXPECT_TRUE(Bitmap(L"ScreenShot1.bmp"));
  EXPECT_FALSE(Bitmap(L"ScreenShot2.bmp"));
  EXPECT_EQ(os.FilesIn(ShotsDir), (std::vector<std::wstring>{L"Mar 5 2011 14_07_10.jpg"}));
}

TEST_F(ConvertTest, TargetFolderDeletedSinceDiscoveryIsMadeAgain) {
  os.RemoveFolder(ShotsDir);
  Shot(L"ScreenShot1.bmp");
  ScanAndConvert();
  EXPECT_FALSE(Bitmap(L"ScreenShot1.bmp"));
  EXPECT_EQ(os.FilesIn(ShotsDir), (std::vector<std::wstring>{L"Mar 5 2011 14_07_09.jpg"}));
}

TEST_F(ConvertTest, BitmapThatCannotBeDeletedIsConvertedOnce) {
  Shot(L"ScreenShot1.bmp").Undeletable = true;
  const FileList first = ScanAndConvert();
  EXPECT_TRUE(first.Conversions[0].Done);
  EXPECT_EQ(first.Waiting, 1);  // its deletion is tried again later
  EXPECT_TRUE(Bitmap(L"ScreenShot1.bmp"));
  // Four scans in all, yet one JPEG and one message: the manager remembers that this picture is
  // converted and that its failed deletion has been told.
  for (int scan = 0; scan < 3; ++scan) ScanAndConvert();
  EXPECT_EQ(os.FilesIn(ShotsDir), (std::vector<std::wstring>{L"Mar 5 2011 14_07_09.jpg"}));
  EXPECT_EQ(os.Failures, (std::vector<std::wstring>{L"FileWatch.ConvertScreenshots: cannot delete " + GameDir +
                                                    L"\\ScreenShot1.bmp"}));

  // Deletable again: deleted, no second JPEG.
  os.FindFile(GameDir + L"\\ScreenShot1.bmp")->Undeletable = false;
  EXPECT_EQ(ScanAndConvert().Waiting, 0);
  EXPECT_FALSE(Bitmap(L"ScreenShot1.bmp"));
  EXPECT_EQ(os.FilesIn(ShotsDir).size(), 1u);

  // Another picture under the same name is another screenshot.
  Shot(L"ScreenShot1.bmp").Undeletable = true;
  // The deletion that succeeded above cleared what was remembered for the name, so this picture is
  // converted anew.
  ScanAndConvert();
  Shot(L"ScreenShot1.bmp").Undeletable = true;
  ScanAndConvert();
  EXPECT_EQ(os.FilesIn(ShotsDir).size(), 3u);
  // Three pictures but two messages: the first had one, and the two that came after the successful
  // deletion share the other.
  EXPECT_EQ(os.Failures.size(), 2u);
}

TEST_F(ConvertTest, ABitmapWhoseJpegStandsIsOnlyDeleted) {
  // A run ended after the JPEG was written and before the bitmap was
  // deleted (here: it could not be); the next run finds the JPEG by the
  // record it carries.
  const std::wstring stamp = L"Mar 5 2011 14_07_09";
  struct Case {
    const char* what;
    bool stampTaken;  // by a JPEG of something else
    bool rewritten;   // the bitmap is another picture by the next run
    std::vector<std::wstring> jpegs;
  } cases[] = {
      {"its JPEG under the stamp", false, false, {stamp + L".jpg"}},
      {"its JPEG under a suffix", true, false, {stamp + L" 2.jpg", stamp + L".jpg"}},
      {"rewritten since", false, true, {stamp + L" 2.jpg", stamp + L".jpg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    if (c.stampTaken) os.AddFile(ShotsDir + L"\\" + stamp + L".jpg").Bitmap = false;
    Shot(L"ScreenShot1.bmp").Undeletable = true;
    ScanAndConvert();
    // A new process on the same machine: nothing remembered.
    FreshManager();
    manager->AddWatch(L"Oblivion", GameDir, ShotsDir);
    GivePicture();
    if (c.rewritten) {
      Shot(L"ScreenShot1.bmp").Size = 200;
    } else {
      os.FindFile(GameDir + L"\\ScreenShot1.bmp")->Undeletable = false;
    }
    ScanAndConvert();
    EXPECT_EQ(os.FilesIn(ShotsDir), c.jpegs);
    EXPECT_FALSE(Bitmap(L"ScreenShot1.bmp"));
  }
}

TEST_F(ConvertTest, RewrittenWhileConvertedItStaysAndIsConvertedOnItsOwn) {
  // Another picture written under the same name while the first one is
  // converted: only the content that was converted may be deleted.
  struct Case {
    const char* what;
    bool duringTheSave;  // else: while it is read
    std::size_t jpegsAfterTheFirstScan;
  } cases[] = {
      // What was read through the hold is one whole picture: it gets its JPEG.
      {"once it is read", false, 1},
      {"while its JPEG is written", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    Shot(L"ScreenShot.bmp");
    bool once = true;
    const auto rewrite = [&](const std::wstring&) {
      // The hook runs after each load or save. Without this flag the second scan's picture would
      // be replaced as well and would never be deleted.
      if (!std::exchange(once, false)) return;
      Shot(L"ScreenShot.bmp", {2011, 3, 5, 14, 8, 0});
    };
    if (c.duringTheSave) {
      os.AfterSave = rewrite;
    } else {
      os.AfterLoad = rewrite;
    }
    const FileList first = ScanAndConvert();
    EXPECT_TRUE(Bitmap(L"ScreenShot.bmp"));
    EXPECT_EQ(os.FilesIn(ShotsDir).size(), c.jpegsAfterTheFirstScan);
    // The new picture is left for the next scan, which names its JPEG after its own time,
    // 14_08_00.
    EXPECT_EQ(first.Waiting, 1);
    ScanAndConvert();
    EXPECT_FALSE(Bitmap(L"ScreenShot.bmp"));
    EXPECT_TRUE(os.HasFile(ShotsDir + L"\\Mar 5 2011 14_08_00.jpg"));
    EXPECT_EQ(os.FilesIn(ShotsDir).size(), c.jpegsAfterTheFirstScan + 1);
  }
}

TEST_F(ConvertTest, BitmapGoneBeforeItsTimeIsReadIsNamedAfterTheCurrentTime) {
  Shot(L"ScreenShot1.bmp");
  FileList list;
  manager->Watching().ScanFolders(list);
  // The picture is loaded, then the file disappears: the capture time falls
  // back to the current time, never to a made-up date.
  struct Vanishing final : Manager::Picture {
    fake::FakePlatform& os;
    std::unique_ptr<Manager::Picture> inner;
    Vanishing(fake::FakePlatform& p, std::unique_ptr<Manager::Picture> i) : os(p), inner(std::move(i)) {}
    void CreateFromBMPData(std::vector<std::uint8_t> f) override {
      inner->CreateFromBMPData(std::move(f));
      os.EraseFile(GameDir + L"\\ScreenShot1.bmp");
    }
    void Save(Manager::PictureKind k, const std::wstring& f, const Manager::SaveOptions& o,
              const imaging::JpegExtras& x) override {
      inner->Save(k, f, o, x);
    }
    imaging::PngComparison ReadBack(Manager::PictureKind k, const std::wstring& f) const override {
      return inner->ReadBack(k, f);
    }
    void Release() noexcept override { inner->Release(); }
    std::vector<std::uint8_t> CopyAsDib() const override { return inner->CopyAsDib(); }
    std::int32_t Width() const noexcept override { return inner->Width(); }
    std::int32_t Height() const noexcept override { return inner->Height(); }
  };
  manager->Conversion().UsePicture(std::make_unique<Vanishing>(os, os.CreateImager()));
  manager->Conversion().ConvertScreenshots(list);
  EXPECT_EQ(os.FilesIn(ShotsDir), (std::vector<std::wstring>{L"Dec 18 2026 17_00_00.jpg"}));
}

TEST_F(ConvertTest, EmptyBatchDoesNotReadTheQuality) {
  Shot(L"picture.bmp");
  ScanAndConvert();
  // A scan that finds no screenshot must not touch the settings at all.
  EXPECT_EQ(os.SettingReads, 0);
  Shot(L"ScreenShot1.bmp");
  ScanAndConvert();
  EXPECT_EQ(std::count(os.Log.begin(), os.Log.end(), L"ReadQuality"), 1);
}

TEST_F(ConvertTest, QualityReading) {
  // stored text -> quality used by the batch, what is stored after it: a
  // valid value stays as it was stored, anything else means and becomes 100
  // (the rule's whole table is tests/shared/QualityTest.cpp)
  struct Case {
    std::optional<std::wstring> stored;
    std::int32_t used;
    std::optional<std::wstring> after;
  } cases[] = {
      {L"150", 100, L"100"},
      {L"85.5", 86, L"85.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.value_or(L"(missing)").c_str());
    Restart();
    if (c.stored) os.Settings[L"Quality"] = *c.stored;
    Shot(L"ScreenShot1.bmp");
    ScanAndConvert();
    ASSERT_EQ(os.SavedQualities.size(), 1u);
    EXPECT_EQ(os.SavedQualities[0], c.used);
    auto stored = os.Settings.find(L"Quality");
    EXPECT_EQ(stored == os.Settings.end() ? std::nullopt : std::optional<std::wstring>(stored->second), c.after);
    // Only what is no quality is written over, and only once.
    const auto writes = std::count_if(os.Log.begin(), os.Log.end(),
                                      [](const std::wstring& line) { return line.starts_with(L"SaveSetting Quality"); });
    EXPECT_EQ(writes, c.stored == c.after ? 0 : 1);
  }
}

TEST_F(ConvertTest, OutOfRangeQualityMeansTheDefaultNotTheOneBefore) {
  os.Settings[L"Quality"] = L"70";
  Shot(L"ScreenShot1.bmp");
  ScanAndConvert();
  // With 70 remembered from the batch before, a fallback to the last valid value would save at 70
  // here. The expected 100 rules that out.
  os.Settings[L"Quality"] = L"150";
  Shot(L"ScreenShot2.bmp", {2011, 3, 5, 14, 7, 11});
  ScanAndConvert();
  os.Settings[L"Quality"] = L"70";
  Shot(L"ScreenShot3.bmp", {2011, 3, 5, 14, 7, 12});
  ScanAndConvert();
  EXPECT_EQ(os.SavedQualities, (std::vector<std::int32_t>{70, 100, 70}));
  EXPECT_EQ(os.Settings[L"Quality"], L"70");
}

TEST_F(ConvertTest, StopRequestTexts) {
  struct Case {
    std::optional<std::wstring> stored;
    bool stop;
  } cases[] = {{L"Y", true}, {std::nullopt, false}, {L"", false}, {L"y", false},
               {L"Yes", false}, {L" Y", false}, {L"Y ", false}, {L"N", false}};
  for (const Case& c : cases) {
    os.Settings.erase(L"Quit");
    if (c.stored) os.Settings[L"Quit"] = *c.stored;
    EXPECT_EQ(FileWatch::StopRequested(os), c.stop) << c.stored.value_or(L"(missing)").c_str();
  }
}

TEST_F(ConvertTest, ANewPictureUnderAnOldNameSizeAndTimeIsConvertedOnItsOwn) {
  // A game that takes the first free number writes ScreenShot0.bmp again
  // once the folder is empty; on FAT32 or exFAT its time may be the first
  // one's to the tick, and its size is the same.
  fake::File& first = Shot(L"ScreenShot0.bmp");
  // Copied now, because the scan deletes the file and the reference to it ends there.
  const std::uint64_t written = first.Written, size = first.Size;
  ScanAndConvert();
  ASSERT_FALSE(Bitmap(L"ScreenShot0.bmp"));
  fake::File& second = Shot(L"ScreenShot0.bmp");
  // Name, size and time are now the same as before, so nothing but a look at the picture can tell
  // the two apart. Skipping it as already converted would lose it.
  second.Written = written;
  second.Size = size;
  ScanAndConvert();
  EXPECT_FALSE(Bitmap(L"ScreenShot0.bmp"));
  EXPECT_EQ(os.FilesIn(ShotsDir), (std::vector<std::wstring>{L"Mar 5 2011 14_07_09 2.jpg", L"Mar 5 2011 14_07_09.jpg"}));
}

TEST_F(ConvertTest, AJpegOfAnEarlierVersionCountsOnlyForTheSamePicture) {
  // Its record names the bitmap, its size, time and folder, but not the
  // content: it is trusted only whole and for a picture of its own size.
  const std::wstring stamp = L"Mar 5 2011 14_07_09";
  struct Case {
    const char* what;
    std::int32_t width;  // of the bitmap now
    bool truncated;      // the JPEG
    std::vector<std::wstring> jpegs;
  } cases[] = {
      {"the same size", 64, false, {stamp + L".jpg"}},
      {"another size", 80, false, {stamp + L" 2.jpg", stamp + L".jpg"}},
      {"the JPEG cut short", 64, true, {stamp + L" 2.jpg", stamp + L".jpg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    fake::File& bitmap = Shot(L"ScreenShot1.bmp");
    // The JPEG below keeps the fake's default width, which is 64. A bitmap of 80 can therefore not
    // be its source, though the record names it.
    bitmap.Width = c.width;
    const std::string older = "Made from ScreenShot1.bmp, " + std::to_string(bitmap.Size) + " bytes, written " +
                              std::to_string(bitmap.Written) + ", folder " + [] {
                                char hex[9];
                                // Eight hex digits and the closing zero fill the nine chars.
                                std::snprintf(hex, sizeof(hex), "%08X",
                                              static_cast<std::uint32_t>(FileWatch::ChecksumKey(GameDir, L"")));
                                return std::string(hex);
                              }();
    fake::File& jpeg = os.AddFile(ShotsDir + L"\\" + stamp + L".jpg");
    jpeg.Bitmap = false;
    jpeg.Content = L"earlier";
    jpeg.Truncated = c.truncated;
    // 0xFE is the comment segment of a JPEG, where the record is kept as plain text.
    jpeg.Markers = {imaging::JpegMarker{0xFE, {older.begin(), older.end()}}};
    ScanAndConvert();
    EXPECT_EQ(os.FilesIn(ShotsDir), c.jpegs);
    EXPECT_FALSE(Bitmap(L"ScreenShot1.bmp"));
    // Whatever is decided about the record, the older JPEG is neither replaced nor changed; a new
    // one goes to suffix 2.
    EXPECT_EQ(os.FindFile(ShotsDir + L"\\" + stamp + L".jpg")->Content, L"earlier");
  }
}

TEST_F(ConvertTest, ALinkIsLeftAloneAndToldOnce) {
  // The link is neither converted nor deleted, while the ordinary bitmap beside it is handled as
  // usual.
  Shot(L"ScreenShot1.bmp").Link = true;
  Shot(L"ScreenShot2.bmp", {2011, 3, 5, 14, 7, 10});
  FileList list = ScanAndConvert();
  // Three scans in all, and still a single message.
  for (int scan = 0; scan < 2; ++scan) list = ScanAndConvert();
  EXPECT_TRUE(Bitmap(L"ScreenShot1.bmp"));
  EXPECT_EQ(list.Waiting, 0);  // nothing to try again
  EXPECT_EQ(os.FilesIn(ShotsDir), (std::vector<std::wstring>{L"Mar 5 2011 14_07_10.jpg"}));
  EXPECT_EQ(os.Failures, (std::vector<std::wstring>{
                             L"FileWatch.ConvertScreenshots: left alone, a link or outside its folder: " + GameDir +
                             L"\\ScreenShot1.bmp"}));
}

TEST_F(ConvertTest, ABitmapThatCannotBeConvertedIsKeptAndToldOnce) {
  // Below the size of the fake's bitmaps, so each of the three scans refuses the picture. It stays
  // waiting, since a later attempt may work.
  os.LargestPicture = 32;
  Shot(L"ScreenShot1.bmp");
  for (int scan = 0; scan < 3; ++scan) EXPECT_EQ(ScanAndConvert().Waiting, 1);
  EXPECT_TRUE(Bitmap(L"ScreenShot1.bmp"));
  EXPECT_EQ(os.Failures, (std::vector<std::wstring>{L"FileWatch.ConvertScreenshots: cannot convert " + GameDir +
                                                    L"\\ScreenShot1.bmp: bitmap dimensions beyond the limits"}));
  // Once it converts, a later refusal is told again.
  os.LargestPicture = 65500;
  ScanAndConvert();
  EXPECT_FALSE(Bitmap(L"ScreenShot1.bmp"));
  os.LargestPicture = 32;
  // The success in between cleared the memory of the refusal, so the same name brings a second
  // message.
  Shot(L"ScreenShot1.bmp", {2011, 3, 5, 14, 8, 0});
  ScanAndConvert();
  EXPECT_EQ(os.Failures.size(), 2u);
}

TEST_F(ConvertTest, ABacklogOfOneSecondAsksAboutEachNameOnce) {
  // Copied in, or a burst: every bitmap has the same capture second.
  struct Case {
    const char* what;
    bool sameSecond;
  } cases[] = {{"distinct seconds", false}, {"one second", true}};
  std::vector<int> queries;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    constexpr int count = 300;
    for (int i = 0; i < count; ++i) {
      // For distinct seconds i is split into minutes and seconds: 299 gives 10:04:59.
      const DateTime when = c.sameSecond ? DateTime{2011, 3, 5, 14, 7, 9}
                                         : DateTime{2011, 3, 5, 10 + i / 3600, i / 60 % 60, i % 60};
      Shot(L"ScreenShot" + std::to_wstring(i) + L".bmp", when);
    }
    // Set to 0 after the files are added, so that just the scan and the conversion are counted.
    os.ExistsQueries = 0;
    ScanAndConvert();
    EXPECT_TRUE(os.FilesIn(GameDir).empty());
    EXPECT_EQ(os.FilesIn(ShotsDir).size(), static_cast<std::size_t>(count));
    if (c.sameSecond) {
      // The first has no suffix and the second gets 2, so the last of 300 gets 300.
      EXPECT_TRUE(os.HasFile(ShotsDir + L"\\Mar 5 2011 14_07_09 300.jpg"));
    }
    queries.push_back(os.ExistsQueries);
  }
  // The same few queries per screenshot either way, not one per name taken.
  EXPECT_LE(queries[1], queries[0] + 5);
}
