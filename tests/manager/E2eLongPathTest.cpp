// The real SHOTWARD.exe under Wine with a watched folder and a chosen output
// folder nested past MAX_PATH (Steam libraries and Proton prefixes do): the
// bitmap is converted and deleted, the picture lands at its long path. The
// documents folder stays short: the shell's lookup of it holds MAX_PATH.
#include <gtest/gtest.h>

#include <thread>

#include "tests/support/E2eSupport.h"
#include "shared/Handles.h"

using namespace std::chrono_literals;
using namespace e2e;

namespace {

const std::wstring Root = L"C:\\QuarrowE2E LongPath";
const std::wstring FoldersKey = L"Software\\SHOTWARD\\Folders";

// Six levels of 48 characters each below base: well past 260 with the file name.
std::wstring Deep(const std::wstring& base) {
  std::wstring path = base;
  for (int level = 1; level <= 6; ++level)
    path += L"\\steamapps common compatdata pfx drive_c users " + std::to_wstring(level);
  return path;
}

// Removes a tree of plain files and folders at any depth: the library's
// remove_all stops at MAX_PATH here and would leave the last run's picture.
void RemoveDeepTree(const std::wstring& folder) {
  WIN32_FIND_DATAW data{};
  {
    const FindHandle find(FindFirstFileW((folder + L"\\*").c_str(), &data));
    if (find) {
      do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) RemoveDeepTree(folder + L"\\" + name);
        else DeleteFileW((folder + L"\\" + name).c_str());
      } while (FindNextFileW(find.Get(), &data));
    }
  }
  RemoveDirectoryW(folder.c_str());
}

}  // namespace

class LongPathE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    documentsEntry_ = PointDocumentsAt(Root + L"\\Documents");
    ASSERT_EQ(Documents(), Root + L"\\Documents");
    CleanUp();
  }
  void TearDown() override {
    manager_.Kill();
    CleanUp();
    SetDocumentsEntry(documentsEntry_);
  }
  void CleanUp() {
    KillStrayManagers();
    RemoveGames();
    RemoveSettings();
    RemoveDeepTree(Root);
    ASSERT_FALSE(Exists(Root)) << "the last run's files are still there";
  }

  Manager manager_;
  std::optional<std::wstring> documentsEntry_;
};

TEST_F(LongPathE2eTest, AScreenshotDeeperThanMaxPathIsConvertedAndItsBitmapDeleted) {
  const std::wstring folder = Deep(Root + L"\\Library");
  MakeFolders(folder);
  const std::wstring chosen = Deep(Root + L"\\Pictures");
  ASSERT_TRUE(WriteText(HKEY_CURRENT_USER, FoldersKey, L"Deep", folder));
  SetSetting(L"SaveFolder", chosen);
  const std::wstring shot = folder + L"\\ScreenShot1.bmp";
  const std::wstring target = chosen + L"\\Deep";
  ASSERT_GT(shot.size(), 260u);
  ASSERT_GT(target.size(), 260u);

  manager_.Start();
  std::this_thread::sleep_for(1500ms);  // the watch is set up
  WriteBitmap(shot, 40, 30, UtcTime(2021, 6, 2, 10, 0, 0));
  ASSERT_TRUE(Exists(shot)) << "the test could not write its bitmap";
  std::vector<std::wstring> pictures;
  WaitUntil(
      [&] {
        pictures = FilesIn(target);
        return !manager_.Running() || (!Exists(shot) && !pictures.empty());
      },
      20s);
  ASSERT_EQ(pictures.size(), 1u) << "no picture in " << Narrow(target);
  const std::wstring picture = target + L"\\" + pictures.front();
  EXPECT_GT(picture.size(), 260u);
  const auto bytes = ReadAll(picture);
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xD8);
  EXPECT_FALSE(Exists(shot)) << "the bitmap was kept";
  EXPECT_TRUE(manager_.Stop().has_value()) << "the manager did not stop";
}
