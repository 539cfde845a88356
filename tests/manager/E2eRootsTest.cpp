// The real SHOTWARD.exe under Wine with drive roots and Unix links: a folder
// the player added as a drive's root and a game installed at one are watched
// at the root, not in the drive's current folder; a link named like one of
// the manager's leftover temporary files is left alone, and what it leads to
// kept, while a real leftover goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "tests/support/E2eSupport.h"
#include "tests/support/ManagerFixture.h"

using namespace std::chrono_literals;
using namespace e2e;

namespace {

const std::wstring Root = L"C:\\QuarrowE2E Roots";
const std::wstring DocumentsHere = L"C:\\QuarrowE2E Roots Documents";
const std::wstring FoldersKey = L"Software\\SHOTWARD\\Folders";

std::wstring Environment(const wchar_t* name) {
  wchar_t buffer[2048] = {};
  const DWORD length = GetEnvironmentVariableW(name, buffer, 2048);
  return length < 2048 ? std::wstring(buffer, length) : std::wstring();
}

// Wine runs a Unix program given by its Z: path, but answers its start as
// failed: the caller waits for what the program does instead.
void RunUnix(const std::wstring& program, const std::wstring& arguments, const std::wstring& folder) {
  testsupport::Child child(L"Z:\\usr\\bin\\" + program, arguments, folder);
  std::this_thread::sleep_for(300ms);
}

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

std::vector<std::wstring> Jpegs(const std::wstring& folder) {
  std::vector<std::wstring> jpegs;
  for (const auto& name : FilesIn(folder)) {
    if (name.size() > 4 && name.substr(name.size() - 4) == L".jpg") jpegs.push_back(name);
  }
  return jpegs;
}

}  // namespace

class RootsE2eTest : public ManagerFixture {
 protected:
  RootsE2eTest() : ManagerFixture(DocumentsHere) {}
  void SetUp() override {
    prefix_ = Environment(L"WINEPREFIX");
    if (prefix_.empty()) GTEST_SKIP() << "not under Wine: no WINEPREFIX to make a drive letter in";
    ManagerFixture::SetUp();
  }
  void RemoveLeftovers() override {
    for (const wchar_t* letter : {L"q", L"r"}) {
      RunUnix(L"rm", std::wstring(L"-f ") + letter + L":", DosDevices());
      SetEnvironmentVariableW((std::wstring(L"=") + letter + L":").c_str(), nullptr);
    }
    WaitUntil([] { return GetFileAttributesW(L"Q:\\") == INVALID_FILE_ATTRIBUTES &&
                          GetFileAttributesW(L"R:\\") == INVALID_FILE_ATTRIBUTES; },
              5s);
    // Links from the Unix side, so that a dangling one cannot keep a folder.
    if (Exists(TargetFolder(L"Oblivion"))) RunUnix(L"find", L". -type l -delete", TargetFolder(L"Oblivion"));
    RemoveTree(Root);
    RemoveTree(Documents() + L"\\My Games");
  }

  // The prefix's folders as this program sees them: Z: is the Unix root.
  std::wstring DosDevices() const {
    std::wstring path = L"Z:" + prefix_ + L"/dosdevices";
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
  }
  static std::wstring UnixPathOnC(const std::wstring& path, const std::wstring& prefix) {
    std::wstring unix = prefix + L"/drive_c" + path.substr(2);
    std::replace(unix.begin(), unix.end(), L'\\', L'/');
    return unix;
  }

  // A drive letter of the test's own for a folder under C:, whose current
  // folder (what "X:" alone names) the manager inherits as "Elsewhere" in it,
  // as a program started from a folder of that drive has.
  void MakeDrive(wchar_t letter, const std::wstring& folder) {
    const std::wstring drive = std::wstring(1, letter) + L":";
    ASSERT_EQ(GetFileAttributesW((drive + L"\\").c_str()), INVALID_FILE_ATTRIBUTES)
        << "drive " << Narrow(drive) << " is taken in this prefix";
    MakeFolders(folder + L"\\Elsewhere");
    std::wstring lower = drive;
    lower[0] = static_cast<wchar_t>(towlower(lower[0]));
    RunUnix(L"ln", L"-sfn " + Quoted(UnixPathOnC(folder, prefix_)) + L" " + lower, DosDevices());
    ASSERT_TRUE(WaitUntil([&] { return Exists(drive + L"\\Elsewhere"); }, 10s)) << "no drive " << Narrow(drive);
    ASSERT_TRUE(SetEnvironmentVariableW((L"=" + drive).c_str(), (drive + L"\\Elsewhere").c_str()));
  }

  // Waits until the bitmap is gone and the target holds one JPEG.
  bool ConvertedInto(const std::wstring& bitmap, const std::wstring& target) {
    return WaitUntil([&] { return !manager.Running() || (!Exists(bitmap) && Jpegs(target).size() == 1); }, 20s) &&
           manager.Running();
  }

  std::wstring prefix_;
};

// "Q:\" added by the player and "R:\" as a game's Installed Path: each root's
// screenshot converted, the one in the drive's current folder left alone.
TEST_F(RootsE2eTest, ADriveRootAddedOrInstalledIsWatchedAtTheRoot) {
  MakeDrive(L'Q', Root + L"\\Q");
  MakeDrive(L'R', Root + L"\\R");
  ASSERT_TRUE(WriteText(HKEY_CURRENT_USER, FoldersKey, L"Root Shots", L"Q:\\"));
  SetInstalledPath(L"Oblivion", L"R:\\");
  const std::wstring added = L"Q:\\ScreenShot1.bmp";
  const std::wstring installed = L"R:\\ScreenShot1.bmp";
  const std::wstring current = L"Q:\\Elsewhere\\ScreenShot2.bmp";
  WriteBitmap(added, 40, 30, UtcTime(2021, 7, 1, 10, 0, 0));
  WriteBitmap(installed, 40, 30, UtcTime(2021, 7, 1, 10, 0, 1));
  WriteBitmap(current, 40, 30, UtcTime(2021, 7, 1, 10, 0, 2));

  manager.Start();
  EXPECT_TRUE(ConvertedInto(added, TargetFolder(L"Root Shots"))) << "the added root's screenshot was not converted";
  EXPECT_TRUE(ConvertedInto(installed, TargetFolder(L"Oblivion")))
      << "the installed root's screenshot was not converted";
  // Watched while it runs too.
  std::this_thread::sleep_for(1500ms);
  const std::wstring later = L"Q:\\ScreenShot3.bmp";
  WriteBitmap(later, 40, 30, UtcTime(2021, 7, 1, 10, 0, 3));
  EXPECT_TRUE(WaitUntil([&] { return !Exists(later) && Jpegs(TargetFolder(L"Root Shots")).size() == 2; }, 20s))
      << "a screenshot taken in the added root while it runs was not converted";
  EXPECT_TRUE(Exists(current)) << "the drive's current folder was watched";
  ASSERT_TRUE(manager.Stop().has_value()) << "the manager did not stop";
}

// A link planted in a target folder under a leftover's name, leading out of
// it: the start-up clean-up deletes the real leftover, never the link's
// file (Wine's DeleteFileW on a Unix link deletes what it leads to).
TEST_F(RootsE2eTest, ALinkNamedLikeALeftoverKeepsTheFileItLeadsTo) {
  const std::wstring game = Root + L"\\Oblivion";
  MakeFolders(game);
  SetInstalledPath(L"Oblivion", game);
  const std::wstring target = TargetFolder(L"Oblivion");
  MakeFolders(target);
  const std::wstring outside = Root + L"\\Outside\\Mar 1 2021 10_00_00.jpg";
  MakeFolders(Root + L"\\Outside");
  WriteBitmap(outside, 8, 8, UtcTime(2021, 3, 1, 10, 0, 0));
  const std::size_t size = ReadAll(outside).size();
  const std::wstring link = target + L"\\Mar 1 2021 10_00_00.jpg.1-1.tmp";
  RunUnix(L"ln", L"-sf " + Quoted(UnixPathOnC(outside, prefix_)) + L" " + Quoted(L"Mar 1 2021 10_00_00.jpg.1-1.tmp"),
          target);
  ASSERT_TRUE(WaitUntil([&] { return Exists(link); }, 10s)) << "no link was made";
  const std::wstring leftover = target + L"\\Mar 2 2021 10_00_00.png.7-2.tmp";
  WriteBitmap(leftover, 8, 8, UtcTime(2021, 3, 2, 10, 0, 0));

  manager.Start();
  EXPECT_TRUE(WaitUntil([&] { return !Exists(leftover) || !manager.Running(); }, 15s) && manager.Running())
      << "the real leftover was not removed";
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(Exists(outside)) << "the file the link leads to was deleted";
  EXPECT_EQ(ReadAll(outside).size(), size);
  const std::vector<std::wstring> names = FilesIn(target);
  EXPECT_NE(std::find(names.begin(), names.end(), L"Mar 1 2021 10_00_00.jpg.1-1.tmp"), names.end())
      << "the link was not left alone";
  ASSERT_TRUE(manager.Stop().has_value()) << "the manager did not stop";
}
