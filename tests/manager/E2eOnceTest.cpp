// The real SHOTWARD.exe under Wine keeping one picture per screenshot
// whatever changes: a bitmap that cannot be deleted (read-only, which Wine
// refuses to delete as Windows does) converted once across restarts with
// other names and another folder, and a PNG that another program opens
// before the manager reads it back.
// Runs with TZ=Europe/Berlin.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <set>
#include <thread>

#include "shared/ManagerStatus.h"
#include "tests/support/E2eSupport.h"
#include "tests/support/ManagerFixture.h"

using namespace std::chrono_literals;
using namespace e2e;

namespace {

const std::wstring Root = L"C:\\QuarrowE2E Once";
const std::wstring DocumentsHere = L"C:\\QuarrowE2E Once Documents";

// 2011-07-05 22:30:01 in Berlin's summer time.
const FILETIME Taken = UtcTime(2011, 7, 5, 20, 30, 1);
const std::wstring Classic = L"Jul 5 2011 22_30_01";

std::vector<ManagerStatus::Problem> ProblemsAbout(const std::wstring& subject) {
  std::vector<ManagerStatus::Problem> found;
  const auto text = ReadText(HKEY_CURRENT_USER, L"Software\\SHOTWARD\\Status", L"Value");
  if (!text) return found;
  if (const auto status = ManagerStatus::Decode(*text)) {
    for (const auto& problem : status->Problems) {
      if (Lower(problem.Subject) == Lower(subject)) found.push_back(problem);
    }
  }
  return found;
}

// Every picture under the folder and the folders below it, as paths.
std::set<std::wstring> PicturesUnder(const std::wstring& folder) {
  std::set<std::wstring> found;
  WIN32_FIND_DATAW data{};
  const FindHandle find(FindFirstFileW((folder + L"\\*").c_str(), &data));
  if (!find) return found;
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      for (const std::wstring& inner : PicturesUnder(folder + L"\\" + name)) found.insert(inner);
    } else if (name.size() > 4 && (Lower(name.substr(name.size() - 4)) == L".jpg" ||
                                   Lower(name.substr(name.size() - 4)) == L".png")) {
      found.insert(folder + L"\\" + name);
    }
  } while (FindNextFileW(find.Get(), &data));
  return found;
}

// Opens a file for writing, sharing everything, the moment it appears, as a
// viewer or a sync tool does with a new picture; several threads try at once
// so that the open comes between the file's rename into place and the
// manager's read-back. Held until released.
class Grabber {
 public:
  explicit Grabber(std::wstring path) : path_(std::move(path)) {
    for (int i = 0; i < 4; ++i) threads_.emplace_back([this] { Grab(); });
  }
  ~Grabber() { Release(); }
  Grabber(const Grabber&) = delete;
  Grabber& operator=(const Grabber&) = delete;
  bool Held() const { return held_.load(); }
  void Release() {
    stop_ = true;
    for (std::thread& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
    file_.Reset();
  }

 private:
  void Grab() {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
    while (!stop_ && !held_) {
      UniqueHandle file(CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    0, nullptr));
      if (!file) continue;
      bool expected = false;
      if (held_.compare_exchange_strong(expected, true)) file_ = std::move(file);
    }
  }
  std::wstring path_;
  std::atomic<bool> stop_{false}, held_{false};
  UniqueHandle file_;
  std::vector<std::thread> threads_;
};

}  // namespace

class OnceE2eTest : public ManagerFixture {
 protected:
  OnceE2eTest() : ManagerFixture(DocumentsHere) {}
  void SetUp() override {
    ASSERT_TRUE(InBerlinTime()) << "run with TZ=Europe/Berlin";
    ManagerFixture::SetUp();
    if (HasFatalFailure()) return;
    game_ = Root + L"\\Oblivion";
    InstallOblivion(game_);
  }
  void RemoveLeftovers() override {
    if (!game_.empty()) SetFileAttributesW((game_ + L"\\ScreenShot1.bmp").c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveTree(Root);
    RemoveTree(Documents() + L"\\My Games");
  }
  // Every picture the manager may have filed: the default folder and the
  // test's own tree.
  std::set<std::wstring> Pictures() const {
    std::set<std::wstring> all = PicturesUnder(TargetFolder(L"Oblivion"));
    for (const std::wstring& path : PicturesUnder(Root)) all.insert(path);
    return all;
  }

  std::wstring game_;
};

// Converted, but read-only: the manager restarts after the player chose
// sortable names, then another folder. One picture stands throughout, and
// the status names the bitmap once, as converted but not deletable.
TEST_F(OnceE2eTest, AnUndeletableBitmapIsConvertedOnceWhateverNamesAndFolderAreChosen) {
  const std::wstring bitmap = game_ + L"\\ScreenShot1.bmp";
  WriteBitmap(bitmap, 64, 48, Taken);
  ASSERT_TRUE(SetFileAttributesW(bitmap.c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_FALSE(DeleteFileW(bitmap.c_str())) << "Wine deleted a read-only file";
  const std::wstring first = TargetFolder(L"Oblivion") + L"\\" + Classic + L".jpg";

  struct Step {
    const wchar_t* what;
    const wchar_t* section;  // the setting changed before the start
    std::wstring text;
  };
  const std::vector<Step> steps = {
      {L"as installed", nullptr, {}},
      {L"sortable names", L"Naming", L"Sortable"},
      {L"another folder", L"SaveFolder", Root + L"\\Chosen"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(Narrow(step.what));
    if (step.section) SetSetting(step.section, step.text);
    manager.Start();
    // Told once the manager has found its picture and failed to delete it.
    EXPECT_TRUE(WaitUntil([&] { return !ProblemsAbout(bitmap).empty(); }, 20s)) << "the player was not told";
    std::this_thread::sleep_for(3s);  // further tries, which must write nothing
    const auto told = ProblemsAbout(bitmap);
    ASSERT_TRUE(manager.Stop().has_value());
    EXPECT_EQ(Pictures(), std::set<std::wstring>{first});
    EXPECT_TRUE(Exists(bitmap));
    EXPECT_EQ(told.size(), 1u);
    for (const auto& problem : told) EXPECT_EQ(problem.Cause, ManagerStatus::CauseCode::BitmapUndeletable);
  }
}

// A program opens the new PNG for writing, sharing everything, before the
// manager reads it back: no answer about its pixels. The bitmap waits, is
// never told as not matching, and once the PNG is free it is read back and
// the bitmap goes, with exactly one PNG.
TEST_F(OnceE2eTest, APngHeldOpenDuringItsReadBackIsCheckedAgainNotWrittenTwice) {
  SetSetting(L"Format", L"PNG");
  const std::wstring bitmap = game_ + L"\\ScreenShot1.bmp";
  const std::wstring target = TargetFolder(L"Oblivion");
  const std::wstring png = target + L"\\" + Classic + L".png";
  // The open must come between the PNG's rename into place and its
  // read-back: a round where the manager read it first starts again.
  bool caught = false;
  for (int round = 0; round < 8 && !caught; ++round) {
    RemoveTree(target);
    MakeFolders(target);
    WriteBitmap(bitmap, 320, 240, Taken);
    Grabber grabber(png);
    manager.Start();
    ASSERT_TRUE(WaitUntil([&] { return grabber.Held(); }, 20s)) << "no PNG was written";
    // Read back before the hold: converted, the bitmap gone at once.
    if (WaitUntil([&] { return !Exists(bitmap); }, 1500ms)) {
      grabber.Release();
      ASSERT_TRUE(manager.Stop().has_value());
      continue;
    }
    caught = true;
    std::printf("the PNG was held before its read-back in round %d\n", round + 1);
    // Held for a while: the manager tries again, and must neither call the
    // PNG different nor write another.
    bool differs = false;
    WaitUntil(
        [&] {
          for (const auto& problem : ProblemsAbout(bitmap)) {
            differs = differs || problem.Cause == ManagerStatus::CauseCode::PngDiffers;
          }
          return false;
        },
        4s, 100ms);
    EXPECT_FALSE(differs) << "told that its PNG did not match it";
    EXPECT_TRUE(Exists(bitmap)) << "the bitmap went while its PNG could not be read back";
    grabber.Release();
    EXPECT_TRUE(WaitUntil([&] { return !Exists(bitmap); }, 60s)) << "the bitmap was not deleted once the PNG was free";
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(manager.Stop().has_value());
    EXPECT_EQ(Pictures(), std::set<std::wstring>{png});
    for (const auto& problem : ProblemsAbout(bitmap)) ADD_FAILURE() << "still told: " << Narrow(ManagerStatus::EnglishCause(problem.Cause));
  }
  EXPECT_TRUE(caught) << "the PNG was read back before another program could open it, every round";
}
