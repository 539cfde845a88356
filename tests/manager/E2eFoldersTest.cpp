// The real SHOTWARD.exe under Wine watching the Fallout games, the folders
// the player adds and the folders the games' own settings name: each
// screenshot converted into its own game's folder with its own title.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "tests/support/E2eSupport.h"
#include "tests/support/ManagerFixture.h"
#include "tests/imaging/ExifRead.h"
#include "shared/Handles.h"
#include "shared/ManagerStatus.h"

using namespace std::chrono_literals;
using namespace e2e;

namespace {

const std::wstring Root = L"C:\\QuarrowE2E Folders";
const std::wstring DocumentsHere = L"C:\\QuarrowE2E Folders Documents";
const std::wstring InProgramFiles = L"QuarrowE2E Folders FalloutNV";
const std::wstring FoldersKey = L"Software\\SHOTWARD\\Folders";

std::vector<std::wstring> Jpegs(const std::wstring& folder) {
  std::vector<std::wstring> jpegs;
  for (const auto& name : FilesIn(folder)) {
    if (name.size() > 4 && name.substr(name.size() - 4) == L".jpg") jpegs.push_back(name);
  }
  return jpegs;
}

// The title the manager wrote into the JPEG's EXIF segment, both ways it
// writes it; empty when there is none.
std::u16string TitleOf(const std::wstring& jpeg) {
  auto tags = exiftest::ReadExif(exiftest::ExifSegmentOf(ReadAll(jpeg)));
  const std::string ascii = tags["ImageDescription"].Text();
  const std::u16string wide = tags["XPTitle"].Utf16();
  if (std::u16string(ascii.begin(), ascii.end()) != wide) return u"(titles differ: " + wide + u")";
  return wide;
}

}  // namespace

class FoldersE2eTest : public ManagerFixture {
 protected:
  FoldersE2eTest() : ManagerFixture(DocumentsHere) {}
  void RemoveLeftovers() override {
    RemoveTree(Root);
    RemoveTree(ProgramFiles() + L"\\" + InProgramFiles);
    RemoveTree(LocalAppData() + L"\\VirtualStore\\" + ProgramFiles().substr(3) + L"\\" + InProgramFiles);
    RemoveTree(Documents() + L"\\My Games");
  }
  void AddFolder(const std::wstring& name, const std::wstring& folder) {
    ASSERT_TRUE(WriteText(HKEY_CURRENT_USER, FoldersKey, name.c_str(), folder));
  }
  // Waits until the bitmap is gone and the target holds one JPEG; answers
  // its path, or nothing.
  std::optional<std::wstring> ConvertedInto(const std::wstring& bitmap, const std::wstring& target) {
    std::optional<std::wstring> jpeg;
    WaitUntil(
        [&] {
          if (!manager.Running()) return true;
          const auto jpegs = Jpegs(target);
          if (!Exists(bitmap) && jpegs.size() == 1) jpeg = target + L"\\" + jpegs.front();
          return jpeg.has_value();
        },
        20s);
    return jpeg;
  }
};

// Fallout 3 in a Steam library with its program, New Vegas under Program
// Files writing into its VirtualStore twin: each screenshot lands in its own
// game's folder, titled with its game's name.
TEST_F(FoldersE2eTest, FalloutGamesAreWatchedAndTitled) {
  const std::wstring fallout3 = Root + L"\\Steam\\steamapps\\common\\Fallout 3 goty";
  MakeFolders(fallout3);
  WriteBitmap(fallout3 + L"\\Fallout3.exe", 1, 1, UtcTime(2020, 1, 1, 0, 0, 0));
  SetInstalledPath(L"Fallout3", fallout3 + L"\\");
  const std::wstring nv = ProgramFiles() + L"\\" + InProgramFiles;
  const std::wstring nvTwin = LocalAppData() + L"\\VirtualStore" + nv.substr(2);
  MakeFolders(nv);
  MakeFolders(nvTwin);
  WriteBitmap(nv + L"\\FalloutNV.exe", 1, 1, UtcTime(2020, 1, 1, 0, 0, 0));
  SetInstalledPath(L"FalloutNV", nv);

  // One before the start, one while it watches.
  const std::wstring shot3 = fallout3 + L"\\ScreenShot1.bmp";
  WriteBitmap(shot3, 40, 30, UtcTime(2021, 6, 1, 10, 0, 0));
  manager.Start();
  const auto jpeg3 = ConvertedInto(shot3, TargetFolder(L"Fallout3"));
  ASSERT_TRUE(jpeg3) << "the Fallout 3 screenshot was not converted";
  EXPECT_EQ(TitleOf(*jpeg3), u"Fallout3");

  std::this_thread::sleep_for(1500ms);  // the watch is set up
  const std::wstring shotNv = nvTwin + L"\\ScreenShot1.bmp";
  WriteBitmap(shotNv, 40, 30, UtcTime(2021, 6, 1, 10, 0, 1));
  const auto jpegNv = ConvertedInto(shotNv, TargetFolder(L"FalloutNV"));
  ASSERT_TRUE(jpegNv) << "the New Vegas screenshot was not converted";
  EXPECT_EQ(TitleOf(*jpegNv), u"FalloutNV");
  EXPECT_EQ(Jpegs(TargetFolder(L"Fallout3")).size(), 1u);
  EXPECT_TRUE(Exists(fallout3 + L"\\Fallout3.exe"));
  ExpectOrderlyStop();
}

// A folder the player added is watched like a game's: its screenshot lands
// under its name made fit for a file name, titled with the name as given.
TEST_F(FoldersE2eTest, AnAddedFolderIsConvertedUnderItsName) {
  const std::wstring folder = Root + L"\\Indie Game\\shots";
  MakeFolders(folder);
  AddFolder(L"Indie: Game", folder + L"\\");
  manager.Start();
  std::this_thread::sleep_for(1500ms);
  const std::wstring shot = folder + L"\\ScreenShot7.bmp";
  WriteBitmap(shot, 40, 30, UtcTime(2021, 6, 2, 10, 0, 0));
  const auto jpeg = ConvertedInto(shot, TargetFolder(L"Indie_ Game"));
  ASSERT_TRUE(jpeg) << "the added folder's screenshot was not converted";
  EXPECT_EQ(TitleOf(*jpeg), u"Indie: Game");
  ExpectOrderlyStop();
}

// Removed between two runs: the next manager leaves its bitmaps alone and
// still watches the game.
TEST_F(FoldersE2eTest, ARemovedFolderIsNoLongerWatchedAfterTheNextStart) {
  const std::wstring game = Root + L"\\Oblivion";
  const std::wstring folder = Root + L"\\Added";
  MakeFolders(game);
  MakeFolders(folder);
  SetInstalledPath(L"Oblivion", game);
  AddFolder(L"Added", folder);
  const std::wstring first = folder + L"\\ScreenShot1.bmp";
  WriteBitmap(first, 40, 30, UtcTime(2021, 6, 3, 10, 0, 0));
  manager.Start();
  ASSERT_TRUE(ConvertedInto(first, TargetFolder(L"Added"))) << "not watched while added";
  ExpectOrderlyStop();

  DeleteValue(HKEY_CURRENT_USER, FoldersKey, L"Added");
  const std::wstring left = folder + L"\\ScreenShot2.bmp";
  WriteBitmap(left, 40, 30, UtcTime(2021, 6, 3, 10, 0, 1));
  manager.Start();
  std::this_thread::sleep_for(1500ms);
  const std::wstring shot = game + L"\\ScreenShot1.bmp";
  WriteBitmap(shot, 40, 30, UtcTime(2021, 6, 3, 10, 0, 2));
  ASSERT_TRUE(ConvertedInto(shot, TargetFolder(L"Oblivion"))) << "the game is not watched";
  WriteBitmap(folder + L"\\ScreenShot3.bmp", 40, 30, UtcTime(2021, 6, 3, 10, 0, 3));
  std::this_thread::sleep_for(4s);
  EXPECT_TRUE(Exists(left));
  EXPECT_TRUE(Exists(folder + L"\\ScreenShot3.bmp"));
  EXPECT_EQ(Jpegs(TargetFolder(L"Added")).size(), 1u);
  ExpectOrderlyStop();
}

// Two entries naming one folder (other case, a trailing "\"): one JPEG per
// screenshot, in the first entry's folder; a missing folder among them
// leaves the game and the rest watched.
TEST_F(FoldersE2eTest, OneFolderNamedTwiceIsWatchedOnceAndAMissingOneLeavesTheRest) {
  const std::wstring game = Root + L"\\Skyrim";
  const std::wstring folder = Root + L"\\Twice";
  MakeFolders(game);
  MakeFolders(folder);
  SetInstalledPath(L"Skyrim", game);
  AddFolder(L"Gone", Root + L"\\Gone");
  AddFolder(L"First", folder);
  AddFolder(L"Second", e2e::Lower(folder) + L"\\");
  manager.Start();
  std::this_thread::sleep_for(1500ms);
  for (int i = 1; i <= 2; ++i) {
    const std::wstring shot = folder + L"\\ScreenShot" + std::to_wstring(i) + L".bmp";
    WriteBitmap(shot, 40, 30, UtcTime(2021, 6, 4, 10, 0, i));
    ASSERT_TRUE(WaitUntil([&] { return !Exists(shot) || !manager.Running(); }, 20s) && manager.Running())
        << "screenshot " << i << " was not converted";
    std::this_thread::sleep_for(500ms);
  }
  const std::wstring gameShot = game + L"\\ScreenShot1.bmp";
  WriteBitmap(gameShot, 40, 30, UtcTime(2021, 6, 4, 10, 0, 9));
  ASSERT_TRUE(ConvertedInto(gameShot, TargetFolder(L"Skyrim"))) << "the game is not watched";
  std::this_thread::sleep_for(1s);
  const auto jpegs = Jpegs(TargetFolder(L"First"));
  EXPECT_EQ(jpegs.size(), 2u);
  for (const auto& name : jpegs) EXPECT_EQ(TitleOf(TargetFolder(L"First") + L"\\" + name), u"First");
  EXPECT_FALSE(Exists(Documents() + L"\\My Games\\Second"));
  EXPECT_FALSE(Exists(Documents() + L"\\My Games\\Gone"));
  ExpectOrderlyStop();
}

namespace {

// The problems of a kind standing about a folder, as the manager's status
// record tells them.
bool ProblemStands(ManagerStatus::ProblemKind kind, const std::wstring& subject) {
  const auto text = ReadText(HKEY_CURRENT_USER, L"Software\\SHOTWARD\\Status", L"Value");
  const auto status = text ? ManagerStatus::Decode(*text) : std::nullopt;
  if (!status) return false;
  return std::any_of(status->Problems.begin(), status->Problems.end(), [&](const ManagerStatus::Problem& p) {
    return p.Kind == kind && Lower(p.Subject) == Lower(subject);
  });
}

void WriteIni(const std::wstring& path, const std::string& bytes) {
  MakeFolders(path.substr(0, path.rfind(L'\\')));
  const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  DWORD written = 0;
  ASSERT_TRUE(file.Valid() && WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
              written == bytes.size());
}

}  // namespace

// Oblivion's own INI sends its screenshots elsewhere: into a folder outside
// its install folder, under another leaf into the install folder, or into a
// folder not made yet, which the player is told of and which is watched once
// it is made. Each lands in Oblivion's folder; other bitmaps stay.
TEST_F(FoldersE2eTest, OblivionsOwnSettingsAreFollowed) {
  const std::wstring install = Root + L"\\Oblivion";
  const std::wstring shots = Root + L"\\Player Shots";
  const std::wstring ini = Documents() + L"\\My Games\\Oblivion\\Oblivion.ini";
  MakeFolders(install);
  MakeFolders(shots);
  SetInstalledPath(L"Oblivion", install);
  const auto baseName = [&](const std::wstring& base) {
    WriteIni(ini, "[General]\r\nbUseMyGamesDirectory=1\r\n[Display]\r\nbAllowScreenShot=1\r\nSScreenShotBaseName=" +
                      Narrow(base) + "\r\niScreenShotIndex=3\r\n");
  };
  const auto converted = [&](const std::wstring& bitmap, std::size_t jpegs) {
    return WaitUntil([&] { return !manager.Running() || (!Exists(bitmap) && Jpegs(TargetFolder(L"Oblivion")).size() == jpegs); },
                     20s) &&
           manager.Running();
  };

  baseName(shots + L"\\Obl");
  manager.Start();
  std::this_thread::sleep_for(1500ms);
  WriteBitmap(shots + L"\\Oblivion.bmp", 40, 30, UtcTime(2021, 6, 5, 10, 0, 0));
  const std::wstring outside = shots + L"\\Obl3.bmp";
  WriteBitmap(outside, 40, 30, UtcTime(2021, 6, 5, 10, 0, 1));
  ASSERT_TRUE(converted(outside, 1)) << "the bitmap in the folder of Oblivion's base name was not converted";
  EXPECT_EQ(TitleOf(TargetFolder(L"Oblivion") + L"\\" + Jpegs(TargetFolder(L"Oblivion")).front()), u"Oblivion");
  ExpectOrderlyStop();
  EXPECT_TRUE(Exists(shots + L"\\Oblivion.bmp")) << "a bitmap that is not Oblivion's screenshot was taken";

  baseName(L"Vvardenfell");
  manager.Start();
  std::this_thread::sleep_for(1500ms);
  const std::wstring leaf = install + L"\\Vvardenfell3.bmp";
  WriteBitmap(leaf, 40, 30, UtcTime(2021, 6, 5, 10, 0, 2));
  ASSERT_TRUE(converted(leaf, 2)) << "the bitmap under Oblivion's own leaf was not converted";
  ExpectOrderlyStop();

  const std::wstring later = Root + L"\\Not Yet";
  baseName(later + L"\\Obl");
  manager.Start();
  ASSERT_TRUE(WaitUntil([&] { return ProblemStands(ManagerStatus::ProblemKind::GameFolder, later); }, 10s))
      << "the missing folder of Oblivion's base name was not told";
  MakeFolders(later);
  std::this_thread::sleep_for(2500ms);
  const std::wstring made = later + L"\\Obl4.bmp";
  WriteBitmap(made, 40, 30, UtcTime(2021, 6, 5, 10, 0, 3));
  ASSERT_TRUE(converted(made, 3)) << "the folder made after the start was not watched";
  EXPECT_TRUE(WaitUntil([&] { return !ProblemStands(ManagerStatus::ProblemKind::GameFolder, later); }, 5s));
  ExpectOrderlyStop();
}
