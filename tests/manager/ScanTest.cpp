/*
 * Tests how watched folders are scanned into a list of bitmaps, which of those are queued for
 * conversion, and what a repeated scan leaves out. Tests put files into the fake platform, run a
 * scan through the manager and compare the names in the resulting list. ScanFolders alone fills a
 * list and converts nothing, whereas FirstPass and Rescan also convert what they queue and
 * remember the listing for the next pass. Tests that need a bitmap to outlast a pass therefore
 * lock it. The checksum loader is shared by all tests, so a test that swaps it must put it back.
 */
#include <set>

#include "tests/manager/ManagerTest.h"

using FileWatch::FileList;

namespace {

// Takes the count separately because the vectors hold spare slots past the last used one; their
// size would give empty names too.
std::vector<std::wstring> Names(const std::vector<FileWatch::FileEntry>& entries, std::int32_t count) {
  std::vector<std::wstring> names;
  for (std::int32_t i = 0; i < count; ++i) names.push_back(entries[static_cast<std::size_t>(i)].Name);
  return names;
}
std::vector<std::wstring> Listed(const FileList& list) { return Names(list.Entries, list.EntryCount); }
std::vector<std::wstring> Queued(const FileList& list) { return Names(list.Conversions, list.ConversionCount); }

// The checksum list holds exactly one key per entry, then its end marker.
void ExpectChecksumsConsistent(const FileList& list) {
  // One slot more than the entries, so the end marker still fits when every entry slot is used.
  ASSERT_GE(list.Checksums.size(), list.Entries.size() + 1);
  for (std::int32_t i = 0; i < list.EntryCount; ++i) {
    const auto& e = list.Entries[static_cast<std::size_t>(i)];
    EXPECT_EQ(list.Checksums[static_cast<std::size_t>(i)],
              static_cast<std::uint32_t>(FileWatch::ChecksumKey(e.Folder, e.Name)));
    // The lookup must come back to the same index, which for colliding names means that it cannot
    // stop at the first equal key.
    EXPECT_EQ(FileWatch::FindFileEntry(list, e.Folder, e.Name), i);
  }
  // A zero right after the last used key ends the list, wherever the spare slots begin.
  EXPECT_EQ(list.Checksums[static_cast<std::size_t>(list.EntryCount)], 0u);
}

// Screenshot names whose checksum keys in folder all differ: the checksum is
// weak, and colliding names are the subject of their own test.
std::vector<std::wstring> DistinctNames(const std::wstring& folder, int count) {
  std::vector<std::wstring> names;
  std::set<std::int32_t> keys;
  for (int i = 0; static_cast<int>(names.size()) < count; ++i) {
    std::wstring name = L"ScreenShot" + std::to_wstring(i) + L".bmp";
    // insert reports false for a key already taken, so that name is skipped and the loop tries the
    // next number; the numbers in the result can have gaps.
    if (keys.insert(FileWatch::ChecksumKey(folder, name)).second) names.push_back(name);
  }
  return names;
}

// Stands in for a checksum library that cannot be loaded: neither the library nor a function in it
// is ever found.
class FailingLoader final : public ListCrc::Loader {
 public:
  void* Load(const std::wstring&) override { return nullptr; }
  void* Find(void*, const char*) override { return nullptr; }
};

}  // namespace

class ScanTest : public ManagerTest {
 protected:
  void SetUp() override {
    ManagerTest::SetUp();
    Watch(GameDir, ShotsDir);
    GivePicture();
  }
  void Add(const std::wstring& name) { os.AddFile(GameDir + L"\\" + name); }
};

TEST_F(ScanTest, CollidingNamesCountAsTwoFiles) {
  // Ordinary screenshot names share checksum keys in any folder.
  for (const auto& [a, b] : std::vector<std::pair<std::wstring, std::wstring>>{
           {L"ScreenShot142.bmp", L"ScreenShot214.bmp"},
           {L"ScreenShot106.bmp", L"ScreenShot250.bmp"},
           {L"ScreenShot1030.bmp", L"ScreenShot1102.bmp"}}) {
    SCOPED_TRACE(std::string(a.begin(), a.end()));
    Restart();
    Watch(GameDir, ShotsDir);
    GivePicture();
    // Guards the premise: if the two keys differed, the rest would pass without testing a
    // collision.
    ASSERT_EQ(FileWatch::ChecksumKey(GameDir, a), FileWatch::ChecksumKey(GameDir, b));
    // Held by the game: listed by the start-up pass and left there.
    Add(a);
    Add(b);
    os.FindFile(GameDir + L"\\" + a)->Locked = true;
    os.FindFile(GameDir + L"\\" + b)->Locked = true;
    const FileList both = manager->Watching().FirstPass();
    EXPECT_EQ(Listed(both), (std::vector<std::wstring>{a, b}));
    ExpectChecksumsConsistent(both);

    // One known from the previous scan does not hide the other.
    Restart();
    Watch(GameDir, ShotsDir);
    GivePicture();
    Add(a);
    os.FindFile(GameDir + L"\\" + a)->Locked = true;
    const FileList known = manager->Watching().FirstPass();
    Add(b);
    FileList list;
    // The known list holds only a, whose key equals b's. A scan that compared keys alone would
    // take b for known and list nothing.
    manager->Watching().ScanFolders(list);
    EXPECT_EQ(Listed(list), (std::vector<std::wstring>{b}));
    EXPECT_EQ(FileWatch::FindFileEntry(known, GameDir, b), -1);
    // The lookup ignores case in both folder and name, as Windows paths do.
    EXPECT_EQ(FileWatch::FindFileEntry(known, L"c:\\games\\OBLIVION", LowerCase(a)), 0);
  }
}

TEST_F(ScanTest, LettersWithAZeroLowByteDoNotMergeAFoldersKeys) {
  // U+4E00 and U+0100: the checksum would stop reading at them, and every
  // bitmap of the folder would share one key.
  for (const std::wstring folder : {L"C:\\Games\\\u4E00\\Oblivion", L"C:\\Games\\\u0100blivion"}) {
    // The trace shows the path's length, 19 or 17 characters, which is enough to tell the two
    // folders apart.
    SCOPED_TRACE(folder.size());
    Restart();
    Watch(folder, ShotsDir);
    GivePicture();
    for (auto name : {L"ScreenShot1.bmp", L"ScreenShot2.bmp", L"picture.bmp"}) os.AddFile(folder + L"\\" + name);
    FileList list;
    manager->Watching().ScanFolders(list);
    EXPECT_EQ(Listed(list), (std::vector<std::wstring>{L"ScreenShot1.bmp", L"ScreenShot2.bmp", L"picture.bmp"}));
    manager->Conversion().ConvertScreenshots(list);
    // The plain bitmap was listed but never queued, so it alone stays behind.
    EXPECT_EQ(os.FilesIn(folder), (std::vector<std::wstring>{L"picture.bmp"}));
  }
}

TEST_F(ScanTest, StartUpPassListsBitmapsAndQueuesScreenshots) {
  for (auto name : {L"ScreenShot1.bmp", L"ScreenShot2.bmp", L"notes.txt", L"picture.bmp", L"ScreenShot3.BMP",
                    L"shot.Bmp", L"ScreenShot4.bmpx", L"ScreenShot5.dib", L"screenshot6.bmp"}) {
    Add(name);
  }
  // A scan does not descend: this name would qualify in the watched folder itself, yet it must not
  // appear below.
  os.AddFile(GameDir + L"\\Data\\ScreenShot9.bmp");  // in a sub-folder
  FileList list;
  manager->Watching().ScanFolders(list);
  // The order is by character code, not by the order of adding: capital S comes before p, and p
  // before small s.
  EXPECT_EQ(Listed(list), (std::vector<std::wstring>{L"ScreenShot1.bmp", L"ScreenShot2.bmp", L"ScreenShot3.BMP",
                                                     L"picture.bmp", L"screenshot6.bmp", L"shot.Bmp"}));
  // Queued needs both the ScreenShot beginning and the .bmp ending, each in any case; picture.bmp
  // and shot.Bmp have only the ending.
  EXPECT_EQ(Queued(list), (std::vector<std::wstring>{L"ScreenShot1.bmp", L"ScreenShot2.bmp", L"ScreenShot3.BMP",
                                                     L"screenshot6.bmp"}));
  for (std::int32_t i = 0; i < list.EntryCount; ++i) {
    EXPECT_EQ(list.Entries[static_cast<std::size_t>(i)].Folder, GameDir);
    EXPECT_EQ(list.Entries[static_cast<std::size_t>(i)].TargetFolder, ShotsDir);
    EXPECT_FALSE(list.Entries[static_cast<std::size_t>(i)].Done);
  }
  ExpectChecksumsConsistent(list);
}

// With 50 files the last store is at index 49 and 51 slots suffice. The 51st goes to index 50,
// where the last index 50 is below 51, so the list grows to last index 200, or 201 slots. The
// 201st file, at index 200, brings 351 in the same way, and the 351st brings 501.
TEST_F(ScanTest, ListsGrowPastTheirFirstSlots) {
  // 51 fresh slots; storing at index c with the last index below c + 1 grows
  // the list to the last index c + 150.
  struct Case {
    int files;
    std::size_t slots;
  } cases[] = {{50, 51}, {51, 201}, {60, 201}, {200, 201}, {201, 351}, {400, 501}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files);
    // A platform for each case, so that no files carry over and the counts start from zero.
    fake::FakePlatform fresh;
    manager = std::make_unique<Manager::Shotward>(fresh);
    fresh.AddFolder(GameDir);
    fresh.AddFolder(ShotsDir);
    manager->AddWatch(L"Oblivion", GameDir, ShotsDir);
    const std::vector<std::wstring> names = DistinctNames(GameDir, c.files);
    for (const std::wstring& name : names) fresh.AddFile(GameDir + L"\\" + name);
    FileList list;
    manager->Watching().ScanFolders(list);
    ASSERT_EQ(list.EntryCount, c.files);
    EXPECT_EQ(list.ConversionCount, c.files);
    EXPECT_EQ(list.Entries.size(), c.slots);
    EXPECT_EQ(list.Conversions.size(), c.slots);
    EXPECT_EQ(list.Checksums.size(), c.slots + 1);
    EXPECT_EQ(Queued(list), (std::vector<std::wstring>(fresh.FilesIn(GameDir))));
    ExpectChecksumsConsistent(list);
  }
  // The managers above were built on platforms local to the loop, so the test must not end with
  // one of them in place.
  FreshManager();
}

TEST_F(ScanTest, ConversionsGrowOnTheirOwn) {
  // Many plain bitmaps and few screenshots: the entry list grows, the
  // conversion list keeps its fresh size.
  for (int i = 0; i < 70; ++i) Add(L"a" + std::to_wstring(100 + i) + L".bmp");
  Add(L"ScreenShot1.bmp");
  FileList list;
  manager->Watching().ScanFolders(list);
  EXPECT_EQ(list.EntryCount, 71);
  // The 51st entry triggered one growth, and 71 entries fit in it.
  EXPECT_EQ(list.Entries.size(), 201u);
  EXPECT_EQ(list.ConversionCount, 1);
  EXPECT_EQ(list.Conversions.size(), 51u);
  ExpectChecksumsConsistent(list);
}

// A pass leaves out what the pass just before it listed, and only that. The first pass lists both
// files, scan 1 leaves them out and so remembers an empty list, scan 2 finds them new again, and
// so on in turn.
TEST_F(ScanTest, ABitmapThatStaysIsListedEverySecondScan) {
  Add(L"picture.bmp");
  Add(L"ScreenShot1.bmp");
  os.FindFile(GameDir + L"\\ScreenShot1.bmp")->Locked = true;
  EXPECT_EQ(Listed(manager->Watching().FirstPass()), (std::vector<std::wstring>{L"ScreenShot1.bmp", L"picture.bmp"}));

  const std::vector<std::wstring> both{L"ScreenShot1.bmp", L"picture.bmp"};
  const std::vector<std::wstring> none;
  for (int scan = 1; scan <= 4; ++scan) {
    SCOPED_TRACE(scan);
    const FileList& listed = manager->Watching().Rescan();
    EXPECT_EQ(Listed(listed), scan % 2 == 1 ? none : both);
    EXPECT_EQ(Queued(listed),
              scan % 2 == 1 ? none : std::vector<std::wstring>{L"ScreenShot1.bmp"});
  }
  // Released: queued again at the next listing and converted.
  os.FindFile(GameDir + L"\\ScreenShot1.bmp")->Locked = false;
  // Scan 4 listed both files, so this one leaves them out even though the lock is gone; the
  // conversion comes with the pass after it.
  EXPECT_TRUE(Queued(manager->Watching().Rescan()).empty());
  manager->Watching().Rescan();
  EXPECT_FALSE(os.HasFile(GameDir + L"\\ScreenShot1.bmp"));
  EXPECT_TRUE(os.HasFile(ShotsDir + L"\\Jan 1 2012 09_05_03.jpg"));
}

TEST_F(ScanTest, RescanListsOnlyWhatIsNew) {
  Add(L"ScreenShot1.bmp");
  Add(L"ScreenShot2.bmp");
  manager->Watching().FirstPass();
  // Nothing is locked here, so the first pass has already converted both screenshots and removed
  // their bitmaps.
  EXPECT_TRUE(os.FilesIn(GameDir).empty());
  EXPECT_EQ(manager->Watching().Rescan().EntryCount, 0);
  Add(L"ScreenShot3.bmp");
  EXPECT_EQ(Listed(manager->Watching().Rescan()), (std::vector<std::wstring>{L"ScreenShot3.bmp"}));
}

TEST_F(ScanTest, FolderFaultsStayInTheirFolder) {
  const std::wstring other = L"C:\\Games\\Other";
  os.AddFolder(other);
  manager->AddWatch(L"Skyrim", other, ShotsDir);
  Add(L"ScreenShot1.bmp");
  Add(L"ScreenShot2.bmp");
  Add(L"ScreenShot3.bmp");
  os.AddFile(other + L"\\ScreenShot9.bmp");
  // The fault strikes in the middle of the first folder: ScreenShot1 is already listed and stays,
  // ScreenShot3 is never reached, and the scan goes on with the other folder.
  os.OnListFile = [](const std::wstring& name) {
    if (name == L"ScreenShot2.bmp") throw Fault(57, L"Device I/O error");
  };
  FileList list;
  manager->Watching().ScanFolders(list);
  EXPECT_EQ(Listed(list), (std::vector<std::wstring>{L"ScreenShot1.bmp", L"ScreenShot9.bmp"}));

  // A watched folder gone at scan time lists nothing; the others still do.
  os.OnListFile = nullptr;
  os.RemoveFolder(GameDir);
  // The same list is passed again and is refilled from the start: ScreenShot1 from the earlier
  // scan is gone, and ScreenShot9 is not held back for having been in it.
  manager->Watching().ScanFolders(list);
  EXPECT_EQ(Listed(list), (std::vector<std::wstring>{L"ScreenShot9.bmp"}));
}

TEST_F(ScanTest, WithoutTheChecksumLibraryNothingIsListed) {
  ListCrc::UseLoader(std::make_unique<FailingLoader>());
  Add(L"ScreenShot1.bmp");
  FileList list;
  manager->Watching().ScanFolders(list);
  EXPECT_EQ(list.EntryCount, 0);
  // Converting the empty list must leave the bitmap alone: without checksums a screenshot waits in
  // its folder and is not lost.
  manager->Conversion().ConvertScreenshots(list);
  EXPECT_TRUE(os.HasFile(GameDir + L"\\ScreenShot1.bmp"));
  // The loader outlives this test's manager, so later tests would list nothing without this. The
  // checks above are EXPECT, which do not leave the test on failure, so this line is still
  // reached.
  ListCrc::UseLoader(ListCrc::MakePlatformLoader());
}
