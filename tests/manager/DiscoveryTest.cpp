/*
 * Runs folder discovery against a fake platform and checks which folders end up watched, under
 * which game and with which target folder. A test first fills the platform with registry values,
 * folders, files and INI texts, then calls Find, which reads it all at once and leaves the answer
 * in found. The table is then compared whole, along with the target folders made and the failures
 * reported. Tests that loop over cases build a new platform for each case, so that nothing made
 * for one can satisfy the next. The AddedFolderNames tests need no platform: they call the Games
 * text functions on which the naming and comparing of folders rests.
 */
#include "tests/manager/ManagerTest.h"

#include <cwchar>

#include "shared/FileUtils.h"
#include "shared/Games.h"

using System::WatchEntry;

namespace {

// Ends in a backslash, so names are appended directly; Store below has none, and what is appended
// to it must begin with one.
const std::wstring Docs = L"C:\\users\\Player\\Documents\\";
const std::wstring Store = L"C:\\users\\Player\\AppData\\Local\\VirtualStore";
// Takes the name as it appears on disk. An added folder named "G:" is therefore expected under
// Target(L"G_"), while its table entry keeps "G:".
std::wstring Target(const std::wstring& game) { return Docs + L"My Games\\" + game + L"\\Screen Shots"; }

}  // namespace

namespace System {

// Leaves are not compared, so a test that compares whole tables says nothing about them; the
// settings test at the end checks them itself. It has to live in namespace System, where
// argument-dependent lookup finds it when std::vector compares its elements.
bool operator==(const WatchEntry& a, const WatchEntry& b) {
  return a.Game == b.Game && a.Folder == b.Folder && a.TargetFolder == b.TargetFolder;
}

// GoogleTest finds this by the argument's namespace and uses it when a comparison fails. Each wide
// character is cut down to a char, which is readable for the ASCII paths used here.
void PrintTo(const WatchEntry& e, std::ostream* out) {
  *out << std::string(e.Game.begin(), e.Game.end()) << " | " << std::string(e.Folder.begin(), e.Folder.end())
       << " | " << std::string(e.TargetFolder.begin(), e.TargetFolder.end());
}

}  // namespace System

// Discovery over a platform, its answer kept to look at.
class DiscoveryTest : public ManagerTest {
 protected:
  // Replaces the whole of found, so results from an earlier call do not linger. The flag it
  // returns tells whether there is something to watch, and added folders alone are enough for
  // that.
  bool Find(Manager::Platform& on) {
    found = System::FindGames(on);
    return found.Found;
  }
  System::Discovered found;
};

// The stored path ends in a backslash and the table's does not. Discovery makes the target folder
// of the game it took and of neither other game, and it leaves no change notification open.
TEST_F(DiscoveryTest, OneGameWithTrailingBackslash) {
  os.InstallGame(L"Oblivion", L"C:\\Games\\Oblivion\\");
  ASSERT_TRUE(Find(os));
  EXPECT_EQ(found.Table, (std::vector<WatchEntry>{{L"Oblivion", L"C:\\Games\\Oblivion", Target(L"Oblivion")}}));
  EXPECT_EQ(os.OpenNotifications(), 0u);
  EXPECT_TRUE(os.HasFolder(Target(L"Oblivion")));
  EXPECT_FALSE(os.HasFolder(Target(L"Morrowind")));
  EXPECT_FALSE(os.HasFolder(Target(L"Skyrim")));
}

TEST_F(DiscoveryTest, VirtualStoreTwins) {
  const std::wstring install = L"C:\\Program Files\\Bethesda Softworks\\Oblivion";
  // The twin is the install path without its drive, put behind the VirtualStore folder:
  // "C:\Program Files\X" becomes Store + "\Program Files\X".
  const std::wstring twin = Store + L"\\Program Files\\Bethesda Softworks\\Oblivion";
  struct Case {
    const char* what;
    std::wstring installed;
    // When true, the loop adds the real twin and two decoy folders, whatever the install path is,
    // so a row expecting one entry shows that the twin was refused and not merely absent.
    bool twinExists;
    std::wstring localAppData;
    // The game's own folder comes first, its twin right after it, both with the same target. The
    // twin keeps the spelling of the installed path: "c:\program files" yields a twin with
    // "\program files", although the folder was added as "\Program Files".
    std::vector<WatchEntry> expected;
  } cases[] = {
      {"twin present", install, true, L"C:\\users\\Player\\AppData\\Local",
       {{L"Oblivion", install, Target(L"Oblivion")}, {L"Oblivion", twin, Target(L"Oblivion")}}},
      {"Program Files spelled in other case", L"c:\\program files\\Bethesda Softworks\\Oblivion", true,
       L"C:\\users\\Player\\AppData\\Local",
       {{L"Oblivion", L"c:\\program files\\Bethesda Softworks\\Oblivion", Target(L"Oblivion")},
        {L"Oblivion", Store + L"\\program files\\Bethesda Softworks\\Oblivion", Target(L"Oblivion")}}},
      {"no twin folder", install, false, L"C:\\users\\Player\\AppData\\Local",
       {{L"Oblivion", install, Target(L"Oblivion")}}},
      {"local application data unknown", install, true, L"", {{L"Oblivion", install, Target(L"Oblivion")}}},
      {"outside Program Files", L"D:\\Oblivion", true, L"C:\\users\\Player\\AppData\\Local",
       {{L"Oblivion", L"D:\\Oblivion", Target(L"Oblivion")}}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new platform for each case: the twin made for the first row would otherwise still be there
    // for "no twin folder".
    fake::FakePlatform fresh;
    fresh.LocalAppData = c.localAppData;
    fresh.InstallGame(L"Oblivion", c.installed);
    if (c.twinExists) {
      fresh.AddFolder(twin);
      // Decoys for the row with D:\Oblivion. These are the paths a twin would have if the whole
      // path, or the path without its drive, were appended without first asking whether it lies
      // under Program Files.
      fresh.AddFolder(L"C:\\users\\Player\\AppData\\Local\\VirtualStore\\D:\\Oblivion");
      fresh.AddFolder(Store + L"\\Oblivion");
    }
    EXPECT_TRUE(Find(fresh));
    EXPECT_EQ(found.Table, c.expected);
  }
  FreshManager();
}

// An empty text is a prefix of every path, so the Program Files test passes even for D:\Skyrim.
// Dropping "D:" gives the twin Store + "\Skyrim", which exists and is watched.
TEST_F(DiscoveryTest, EmptyProgramFilesCountsAsEveryBeginning) {
  os.ProgramFiles = L"";
  os.InstallGame(L"Skyrim", L"D:\\Skyrim");
  os.AddFolder(Store + L"\\Skyrim");
  ASSERT_TRUE(Find(os));
  EXPECT_EQ(found.Table, (std::vector<WatchEntry>{{L"Skyrim", L"D:\\Skyrim", Target(L"Skyrim")},
                                                 {L"Skyrim", Store + L"\\Skyrim", Target(L"Skyrim")}}));
}

// The two paths differ only in case and count as one folder. Morrowind comes before Skyrim in
// discovery's order, so the entry is Morrowind's.
TEST_F(DiscoveryTest, SameFolderForTwoGamesIsWatchedOnce) {
  os.InstallGame(L"Morrowind", L"C:\\Games\\Shared");
  os.InstallGame(L"Skyrim", L"c:\\games\\SHARED");
  ASSERT_TRUE(Find(os));
  EXPECT_EQ(found.Table, (std::vector<WatchEntry>{{L"Morrowind", L"C:\\Games\\Shared", Target(L"Morrowind")}}));
  // Both games were taken, so both target folders exist.
  EXPECT_TRUE(os.HasFolder(Target(L"Skyrim")));
}

TEST_F(DiscoveryTest, AllThreeInOrder) {
  // Installed out of order on purpose: the table follows a fixed order of games, not the order in
  // which they were registered.
  os.InstallGame(L"Skyrim", L"C:\\Games\\Skyrim");
  os.InstallGame(L"Morrowind", L"C:\\Games\\Morrowind");
  os.InstallGame(L"Oblivion", L"C:\\Games\\Oblivion");
  ASSERT_TRUE(Find(os));
  // Stops the test here on a wrong size, since the lines below index the table.
  ASSERT_EQ(found.Table.size(), 3u);
  EXPECT_EQ(found.Table[0].Game, L"Morrowind");
  EXPECT_EQ(found.Table[1].Game, L"Oblivion");
  EXPECT_EQ(found.Table[2].Game, L"Skyrim");
}

// Fallout 3 and New Vegas come after the three, under the same rules: the
// name their installers register under names their target folder too.
TEST_F(DiscoveryTest, AllFiveInOrderWithTheFalloutGamesLast) {
  const std::wstring nv = L"C:\\Program Files\\Bethesda Softworks\\FalloutNV";
  const std::wstring nvTwin = Store + L"\\Program Files\\Bethesda Softworks\\FalloutNV";
  // The trailing backslash must be gone before the twin is built, as both FalloutNV entries are
  // expected without one.
  os.InstallGame(L"FalloutNV", nv + L"\\");
  os.AddFolder(nvTwin);
  os.InstallGame(L"Fallout3", L"D:\\Steam\\steamapps\\common\\Fallout 3 goty");
  os.InstallGame(L"Skyrim", L"C:\\Games\\Skyrim");
  os.InstallGame(L"Oblivion", L"C:\\Games\\Oblivion");
  os.InstallGame(L"Morrowind", L"C:\\Games\\Morrowind");
  ASSERT_TRUE(Find(os));
  EXPECT_EQ(found.Table, (std::vector<WatchEntry>{
                            {L"Morrowind", L"C:\\Games\\Morrowind", Target(L"Morrowind")},
                            {L"Oblivion", L"C:\\Games\\Oblivion", Target(L"Oblivion")},
                            {L"Skyrim", L"C:\\Games\\Skyrim", Target(L"Skyrim")},
                            {L"Fallout3", L"D:\\Steam\\steamapps\\common\\Fallout 3 goty", Target(L"Fallout3")},
                            {L"FalloutNV", nv, Target(L"FalloutNV")},
                            {L"FalloutNV", nvTwin, Target(L"FalloutNV")},
                        }));
  EXPECT_TRUE(os.HasFolder(Docs + L"My Games\\Fallout3\\Screen Shots"));
  EXPECT_TRUE(os.HasFolder(Docs + L"My Games\\FalloutNV\\Screen Shots"));
}

TEST_F(DiscoveryTest, TheFalloutGamesAreReadFromTheirOwnKeys) {
  // Written straight into the registry map, with "|" between key and value name, so that the exact
  // key and value names are tested and not just what InstallGame writes.
  os.Registry[L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Bethesda Softworks\\Fallout3|Installed Path"] = L"D:\\F3";
  os.Registry[L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Bethesda Softworks\\FalloutNV|Installed Path"] = L"D:\\NV";
  // Only Fallout 3's folder is made. FalloutNV has a value but no folder, so it is left out and
  // gets no target folder either.
  os.AddFolder(L"D:\\F3");
  ASSERT_TRUE(Find(os));
  EXPECT_EQ(found.Table, (std::vector<WatchEntry>{{L"Fallout3", L"D:\\F3", Target(L"Fallout3")}}));
  EXPECT_FALSE(os.HasFolder(Target(L"FalloutNV")));
}

TEST_F(DiscoveryTest, GamesThatAreSkipped) {
  struct Case {
    const char* what;
    // Prepares the platform so that its one game must be refused. Passing false to InstallGame
    // writes the value without making the folder.
    std::function<void(fake::FakePlatform&)> setUp;
  } cases[] = {
      {"no key at all", [](fake::FakePlatform&) {}},
      {"value naming a deleted folder", [](fake::FakePlatform& p) { p.InstallGame(L"Oblivion", L"C:\\Gone", false); }},
      {"value of one character", [](fake::FakePlatform& p) { p.InstallGame(L"Oblivion", L"C", false); }},
      {"empty value", [](fake::FakePlatform& p) { p.InstallGame(L"Oblivion", L"", false); }},
      {"text after a NUL is not part of the path",
       [](fake::FakePlatform& p) {
         p.AddFolder(L"C:\\Games\\Oblivion");
         // The length is given because a wstring built from the pointer alone would end at the
         // NUL: "C", the NUL and the 17 characters of the path make 19. The folder behind the NUL
         // exists, so reading past it would find a game; stopping there leaves "C", which is too
         // short to be a path.
         p.InstallGame(L"Oblivion", std::wstring(L"C\0C:\\Games\\Oblivion", 19), false);
       }},
      {"documents folder unknown",
       [](fake::FakePlatform& p) {
         // Without a documents folder no target path can be formed, so even a game whose folder
         // exists is skipped.
         p.Documents = L"";
         p.InstallGame(L"Oblivion", L"C:\\Games\\Oblivion");
       }},
      {"installed path names a file",
       [](fake::FakePlatform& p) {
         p.AddFolder(L"C:\\Games\\Oblivion");
         // The path exists but is a file, so it is not enough for discovery to ask whether
         // something is there.
         p.AddFile(L"C:\\Games\\Oblivion\\Oblivion.exe");
         p.InstallGame(L"Oblivion", L"C:\\Games\\Oblivion\\Oblivion.exe", false);
       }},
      {"target folder cannot be made",
       [](fake::FakePlatform& p) {
         p.MakePathAllowed = [](const std::wstring&) { return false; };
         p.InstallGame(L"Oblivion", L"C:\\Games\\Oblivion");
       }},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake::FakePlatform fresh;
    c.setUp(fresh);
    EXPECT_FALSE(Find(fresh));
    EXPECT_TRUE(found.Table.empty());
    // A refused game leaves nothing behind, not even the parent of the target folders.
    EXPECT_FALSE(fresh.HasFolder(Docs + L"My Games"));
  }
  FreshManager();
}

// The game that fails comes first in discovery's order, which shows that the search goes on after
// it.
TEST_F(DiscoveryTest, MissingFolderSkipsOnlyThatGame) {
  os.InstallGame(L"Morrowind", L"C:\\Games\\Morrowind", false);
  os.InstallGame(L"Skyrim", L"C:\\Games\\Skyrim");
  ASSERT_TRUE(Find(os));
  EXPECT_EQ(found.Table, (std::vector<WatchEntry>{{L"Skyrim", L"C:\\Games\\Skyrim", Target(L"Skyrim")}}));
  EXPECT_FALSE(os.HasFolder(Target(L"Morrowind")));
}

TEST_F(DiscoveryTest, AddWatchRefusals) {
  os.AddFolder(L"C:\\A");
  os.AddFolder(L"C:\\T");
  // Of the four calls before the table is checked, one has a missing folder, one a missing target,
  // one a file as folder and one a file as target. Each must be refused; the target has to exist
  // already, as it is not made here.
  System::AddWatchEntry(found.Table, os, {L"Oblivion", L"C:\\Missing", L"C:\\T", L"Oblivion"}, true);
  System::AddWatchEntry(found.Table, os, {L"Oblivion", L"C:\\A", L"C:\\MissingTarget", L"Oblivion"}, true);
  os.AddFile(L"C:\\T\\file");
  System::AddWatchEntry(found.Table, os, {L"Oblivion", L"C:\\T\\file", L"C:\\T", L"Oblivion"}, true);
  System::AddWatchEntry(found.Table, os, {L"Oblivion", L"C:\\A", L"C:\\T\\file", L"Oblivion"}, true);
  EXPECT_TRUE(found.Table.empty());
  System::AddWatchEntry(found.Table, os, {L"Oblivion", L"C:\\A", L"C:\\T", L"Oblivion"}, true);
  // The same folder in other case is refused though the game differs, so the first entry stands.
  System::AddWatchEntry(found.Table, os, {L"Skyrim", L"c:\\a", L"C:\\T", L"Skyrim"}, true);
  EXPECT_EQ(found.Table, (std::vector<WatchEntry>{{L"Oblivion", L"C:\\A", L"C:\\T"}}));
}

// --- Folders the player adds

TEST(AddedFolderNames, WhatAFileNameCannotHoldIsCleaned) {
  // Forbidden and control characters become "_", trailing dots and spaces go, and an empty result
  // becomes "_". A device name before the first dot gets a "_" after it: "Nul.txt" gives
  // "Nul_.txt". Spaces before that dot do not hide a device, so "con .x" gives "con _.x". "Prn:"
  // gets a single "_", because replacing the colon already leaves a name that is no device. COM0,
  // COM10 and CONSOLE stay as they are.
  const struct {
    std::wstring name, clean;
  } cases[] = {
      {L"Fallout 3", L"Fallout 3"},
      {L"a<b>c:d\"e/f\\g|h?i*j", L"a_b_c_d_e_f_g_h_i_j"},
      {L"tab\there\x1f", L"tab_here_"},
      {L"Trailing. . ", L"Trailing"},
      {L" leading kept", L" leading kept"},
      {L"...", L"_"},
      {L"", L"_"},
      {L"CON", L"CON_"},
      {L"aux", L"aux_"},
      {L"Nul.txt", L"Nul_.txt"},
      {L"con .x", L"con _.x"},
      {L"COM1", L"COM1_"},
      {L"lpt9.log", L"lpt9_.log"},
      {L"COM0", L"COM0"},
      {L"COM10", L"COM10"},
      {L"CONSOLE", L"CONSOLE"},
      {L"Prn:", L"Prn_"},
      // The superscript ports and the console's own names are devices too.
      {L"COM\u00B9", L"COM\u00B9_"},
      {L"lpt\u00B2.txt", L"lpt\u00B2_.txt"},
      {L"Com\u00B3 .x", L"Com\u00B3 _.x"},
      {L"COM\u2074", L"COM\u2074"},
      {L"CONIN$", L"CONIN$_"},
      {L"conout$.log", L"conout$_.log"},
      {L"CONIN$X", L"CONIN$X"},
      {L"CONIN", L"CONIN"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Games::FileNameFor(c.name), c.clean) << std::string(c.name.begin(), c.name.end());
  }
}

TEST(AddedFolderNames, FoldersCompareAsWindowsComparesThem) {
  // Case and trailing backslashes do not count, however many there are, and "C:" equals "C:\". The
  // whole text must match: Shots is not Shots2, and a root is not the same as a folder in it.
  const struct {
    const wchar_t *a, *b;
    bool same;
  } cases[] = {
      {L"C:\\Games\\Shots", L"c:\\games\\SHOTS", true},
      {L"C:\\Games\\Shots\\", L"C:\\Games\\Shots", true},
      {L"C:\\Games\\Shots\\\\", L"c:\\games\\shots", true},
      {L"C:\\Games\\Shots", L"C:\\Games\\Shots2", false},
      {L"C:\\Games\\Shots", L"D:\\Games\\Shots", false},
      {L"C:\\", L"c:\\", true},
      {L"C:\\", L"C:\\\\", true},
      {L"C:", L"C:\\", true},
      {L"C:\\", L"D:\\", false},
      {L"C:\\", L"C:\\Games", false},
  };
  for (const auto& c : cases) {
    const std::wstring a = c.a, b = c.b;
    EXPECT_EQ(Games::SameFolder(a, b), c.same) << std::string(a.begin(), a.end());
  }
}

// "C:" alone is the drive's current folder: a root, whether installed or
// added, keeps its backslash, and its bitmaps' paths get no second one.
TEST(AddedFolderNames, ADrivesRootKeepsItsBackslash) {
  // From the text as stored to the folder watched and the name taken from it. Trailing backslashes
  // are dropped, then a bare drive gets one back: "C:\\" and "C:\" both give "C:\", and "q:" gives
  // "q:\". The last part of a root is the drive with its colon. A lone backslash leaves nothing in
  // either.
  const struct {
    const wchar_t *stored, *folder, *last;
  } cases[] = {
      {L"C:\\", L"C:\\", L"C:"},
      {L"C:\\\\", L"C:\\", L"C:"},
      {L"q:", L"q:\\", L"q:"},
      {L"C:\\Games\\", L"C:\\Games", L"Games"},
      {L"\\\\nas\\share\\", L"\\\\nas\\share", L"share"},
      {L"\\", L"", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.stored, c.stored + std::wcslen(c.stored)));
    EXPECT_EQ(Games::FolderText(c.stored), c.folder);
    EXPECT_EQ(Games::LastPart(c.stored), c.last);
  }
  // The root already ends in a backslash, so AddBackslash must not add a second one.
  EXPECT_EQ(AddBackslash(Games::FolderText(L"C:\\")) + L"ScreenShot1.bmp", L"C:\\ScreenShot1.bmp");
}

TEST_F(DiscoveryTest, ADriveRootIsWatchedAsTheRootWhetherInstalledOrAdded) {
  os.AddFolder(L"D:\\");
  os.AddFolder(L"E:\\");
  // The roots are added by hand above and only the values are written here, because Skyrim's "E:"
  // has to lead to the folder "E:\".
  os.InstallGame(L"Oblivion", L"D:\\", false);
  os.InstallGame(L"Skyrim", L"E:", false);
  os.AddFolder(L"F:\\");
  os.AddFolder(L"G:\\");
  os.AddedFolders = {{L"Root", L"F:\\"}, {L"", L"G:\\\\"}, {L"Root again", L"f:"}, {L"Skyrim by hand", L"e:\\"}};
  ASSERT_TRUE(Find(os));
  EXPECT_EQ(found.Table, (std::vector<WatchEntry>{{L"Oblivion", L"D:\\", Target(L"Oblivion")},
                                                 {L"Skyrim", L"E:\\", Target(L"Skyrim")},
                                                 {L"G:", L"G:\\", Target(L"G_")},
                                                 {L"Root", L"F:\\", Target(L"Root")}}));
  EXPECT_TRUE(os.Failures.empty());
}

TEST_F(DiscoveryTest, AddedFoldersComeAfterTheGamesUnderTheirCleanedNames) {
  os.InstallGame(L"Skyrim", L"C:\\Games\\Skyrim");
  os.AddFolder(L"D:\\Indie\\Shots");
  os.AddFolder(L"D:\\Other");
  // The table keeps each name as given, and only the target folder uses the cleaned one: "My:
  // Game?" is stored under "My_ Game_", and CON under "CON_".
  os.AddedFolders = {{L"My: Game?", L"D:\\Indie\\Shots\\"}, {L"CON", L"D:\\Other"}};
  ASSERT_TRUE(Find(os));
  // By name, whatever the registry's order.
  EXPECT_EQ(found.Table, (std::vector<WatchEntry>{{L"Skyrim", L"C:\\Games\\Skyrim", Target(L"Skyrim")},
                                                 {L"CON", L"D:\\Other", Target(L"CON_")},
                                                 {L"My: Game?", L"D:\\Indie\\Shots", Target(L"My_ Game_")}}));
  EXPECT_TRUE(os.HasFolder(Target(L"My_ Game_")));
  EXPECT_TRUE(os.Failures.empty());
}

TEST_F(DiscoveryTest, AddedFoldersAloneAreEnoughToWatch) {
  const std::wstring install = L"C:\\Program Files\\Indie";
  os.AddFolder(install);
  os.AddFolder(Store + L"\\Program Files\\Indie");
  os.AddFolder(L"E:\\Shots");
  // No game is installed. The nameless entry is sorted by the name it gets from its folder: as
  // "Shots" it follows "Indie", where an empty name would come first.
  os.AddedFolders = {{L"Indie", install}, {L"", L"E:\\Shots\\"}};
  ASSERT_TRUE(Find(os));
  // The twin as for a game; a value without a name is named after its folder.
  EXPECT_EQ(found.Table, (std::vector<WatchEntry>{{L"Indie", install, Target(L"Indie")},
                                                 {L"Indie", Store + L"\\Program Files\\Indie", Target(L"Indie")},
                                                 {L"Shots", L"E:\\Shots", Target(L"Shots")}}));
}

TEST_F(DiscoveryTest, AFolderNamedTwiceIsWatchedOnce) {
  os.InstallGame(L"Oblivion", L"C:\\Games\\Oblivion");
  os.AddFolder(L"D:\\Shots");
  // Taken by name, First comes before Second and Third and keeps the folder; the game was taken
  // before them all. The other entries are dropped without a failure. Unlike a second game on a
  // shared folder, a repeated added folder does not get a target folder.
  os.AddedFolders = {{L"First", L"D:\\Shots"},
                     {L"Second", L"d:\\SHOTS\\"},
                     {L"Oblivion by hand", L"c:\\games\\oblivion\\"},
                     {L"Third", L"D:\\Shots"}};
  ASSERT_TRUE(Find(os));
  EXPECT_EQ(found.Table, (std::vector<WatchEntry>{{L"Oblivion", L"C:\\Games\\Oblivion", Target(L"Oblivion")},
                                                 {L"First", L"D:\\Shots", Target(L"First")}}));
  EXPECT_FALSE(os.HasFolder(Target(L"Second")));
  EXPECT_FALSE(os.HasFolder(Target(L"Oblivion by hand")));
  EXPECT_TRUE(os.Failures.empty());
}

TEST_F(DiscoveryTest, AnAddedFolderThatCannotBeWatchedIsReportedAndTheRestGoOn) {
  os.InstallGame(L"Morrowind", L"C:\\Games\\Morrowind");
  os.AddFolder(L"D:\\Good");
  os.AddFile(L"D:\\Good\\notes.txt");
  // Four of the five entries cannot be watched, but "Gone" and "Gone again" name the same folder
  // and share one report, which makes three.
  os.AddedFolders = {{L"Gone", L"D:\\Gone"},
                     {L"Gone again", L"d:\\gone\\"},
                     {L"A file", L"D:\\Good\\notes.txt"},
                     {L"Nothing", L""},
                     {L"Good", L"D:\\Good"}};
  ASSERT_TRUE(Find(os));
  EXPECT_EQ(found.Table, (std::vector<WatchEntry>{{L"Morrowind", L"C:\\Games\\Morrowind", Target(L"Morrowind")},
                                                 {L"Good", L"D:\\Good", Target(L"Good")}}));
  // One report per folder, naming it.
  ASSERT_EQ(os.Failures.size(), 3u);
  // Reports follow the order of the names: "A file", "Gone", "Nothing". The last has an empty
  // path, so its report can only be recognised by the entry's name.
  EXPECT_NE(os.Failures[0].find(L"D:\\Good\\notes.txt"), std::wstring::npos);
  EXPECT_NE(os.Failures[1].find(L"D:\\Gone"), std::wstring::npos);
  EXPECT_NE(os.Failures[2].find(L"Nothing"), std::wstring::npos);
  EXPECT_FALSE(os.HasFolder(Target(L"Gone")));
}

TEST_F(DiscoveryTest, AnAddedFolderWhoseTargetCannotBeMadeIsReported) {
  os.AddFolder(L"D:\\Shots");
  os.AddedFolders = {{L"Shots", L"D:\\Shots"}};
  os.MakePathAllowed = [](const std::wstring&) { return false; };
  EXPECT_FALSE(Find(os));
  EXPECT_TRUE(found.Table.empty());
  ASSERT_EQ(os.Failures.size(), 1u);
  // The report names the target folder that could not be made, since the watched folder itself is
  // there.
  EXPECT_NE(os.Failures[0].find(L"My Games\\Shots"), std::wstring::npos);
}

// --- Where the games' own settings send their screenshots

TEST_F(DiscoveryTest, EachGamesOwnSettingsSayWhereItsScreenshotsLand) {
  // Oblivion and Skyrim keep their INI under the documents folder, while Morrowind's row below
  // puts it in the install folder.
  const std::wstring oblivionIni = Docs + L"My Games\\Oblivion\\Oblivion.ini";
  const std::wstring skyrimIni = Docs + L"My Games\\Skyrim\\Skyrim.ini";
  const std::wstring obl = L"C:\\Games\\Oblivion";
  using Leaves = std::vector<std::wstring>;
  struct Watched {
    std::wstring folder;
    // The beginnings of the bitmap names taken in this folder. A base name is split at its last
    // backslash: "D:\Shots\Oblivion" gives folder D:\Shots and leaf "Oblivion". "Shots\Obl" is
    // resolved against the install folder, and "Vvardenfell" alone adds a leaf to it. The install
    // folder keeps "ScreenShot" in every case.
    Leaves leaves;
  };
  struct Case {
    const char* what;
    std::vector<std::wstring> games;  // installed under C:\Games besides Oblivion
    std::vector<std::pair<std::wstring, std::string>> inis;
    std::vector<std::wstring> folders;  // made besides the install folders
    std::vector<Watched> expected;
    // Reports expected. A missing folder named by an INI counts as one but still gets its entry,
    // whereas a missing folder added by the player is reported and left out.
    std::size_t failures;
  } cases[] = {
      {"no INI: the defaults", {}, {}, {}, {{obl, {L"ScreenShot"}}}, 0},
      {"a folder outside the install folder",
       {},
       {{oblivionIni, "[Display]\r\nSScreenShotBaseName=D:\\Shots\\Oblivion\r\n"}},
       {L"D:\\Shots"},
       {{obl, {L"ScreenShot"}}, {L"D:\\Shots", {L"Oblivion"}}},
       0},
      {"a folder relative to the install folder",
       {},
       {{oblivionIni, "[Display]\nSScreenShotBaseName=Shots\\Obl\n"}},
       {obl + L"\\Shots"},
       {{obl, {L"ScreenShot"}}, {obl + L"\\Shots", {L"Obl"}}},
       0},
      {"a prefix alone: the install folder takes both",
       {},
       {{oblivionIni, "[Display]\r\nSScreenShotBaseName=Vvardenfell\r\n"}},
       {},
       {{obl, {L"ScreenShot", L"Vvardenfell"}}},
       0},
      {"Morrowind's file in its install folder, its own section and key",
       {L"Morrowind"},
       {{L"C:\\Games\\Morrowind\\Morrowind.ini", "[General]\r\nScreen Shot Base Name=D:\\MW\\Vvar\r\n"}},
       {L"D:\\MW"},
       {{obl, {L"ScreenShot"}}, {L"C:\\Games\\Morrowind", {L"ScreenShot"}}, {L"D:\\MW", {L"Vvar"}}},
       0},
      {"a folder that is missing: watched, and told",
       {},
       {{oblivionIni, "[Display]\r\nSScreenShotBaseName=D:\\Nowhere\\Obl\r\n"}},
       {},
       {{obl, {L"ScreenShot"}}, {L"D:\\Nowhere", {L"Obl"}}},
       1},
      {"one folder named by two games: watched once, under the first",
       {L"Skyrim"},
       {{oblivionIni, "[Display]\r\nSScreenShotBaseName=D:\\Shots\\Obl\r\n"},
        {skyrimIni, "[Display]\r\nSScreenShotBaseName=d:\\shots\\Sky\r\n"}},
       {L"D:\\Shots"},
       {{obl, {L"ScreenShot"}}, {L"D:\\Shots", {L"Obl", L"Sky"}}, {L"C:\\Games\\Skyrim", {L"ScreenShot"}}},
       0},
      {"the install folder named as a folder",
       {},
       {{oblivionIni, "[Display]\r\nSScreenShotBaseName=C:\\Games\\Oblivion\\Pic\r\n"}},
       {},
       {{obl, {L"ScreenShot", L"Pic"}}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake::FakePlatform fresh;
    fresh.InstallGame(L"Oblivion", obl);
    for (const std::wstring& game : c.games) fresh.InstallGame(game, L"C:\\Games\\" + game);
    for (const auto& [path, text] : c.inis) fresh.Inis.Put(path, text);
    for (const std::wstring& folder : c.folders) fresh.AddFolder(folder);
    ASSERT_TRUE(Find(fresh));
    // Folder and leaves are compared as pairs because the equality of WatchEntry leaves the leaves
    // out.
    std::vector<std::pair<std::wstring, Leaves>> got, expected;
    for (const WatchEntry& e : found.Table) {
      got.emplace_back(e.Folder, e.Leaves);
      EXPECT_EQ(e.TargetFolder, Target(e.Game));
    }
    for (const Watched& w : c.expected) expected.emplace_back(w.folder, w.leaves);
    // Sorting both sides makes the order of the entries irrelevant here. The order of leaves
    // within an entry still counts: the folder shared by two games must list "Obl" before "Sky".
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(fresh.Failures.size(), c.failures);
  }
  FreshManager();
}
