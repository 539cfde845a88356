// The real SHOTWARD.exe under Wine, against the prefix's registry and files.
// Runs with TZ=Asia/Kolkata (UTC+05:30, no daylight saving): a bitmap
// stamped 03:35:03 UTC is named after 09:05:03 local time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <thread>

#include "tests/support/E2eSupport.h"
#include "tests/support/ManagerFixture.h"

using namespace std::chrono_literals;
using namespace e2e;

namespace {

const std::wstring Root = L"C:\\QuarrowE2E";
const std::wstring Skyrim = L"QuarrowE2E Skyrim";
const std::wstring DocumentsHere = L"C:\\QuarrowE2E Documents";

std::wstring JpegName(const std::wstring& stamp) { return stamp + L".jpg"; }

std::vector<std::wstring> WithExtension(const std::vector<std::wstring>& names, const std::wstring& extension) {
  std::vector<std::wstring> out;
  for (const auto& n : names) {
    if (n.size() >= extension.size() && n.substr(n.size() - extension.size()) == extension) out.push_back(n);
  }
  return out;
}

}  // namespace

class ManagerE2eTest : public ManagerFixture {
 protected:
  ManagerE2eTest() : ManagerFixture(DocumentsHere) {}
  void SetUp() override {
    TIME_ZONE_INFORMATION zone{};
    GetTimeZoneInformation(&zone);
    ASSERT_EQ(zone.Bias, -330) << "run with TZ=Asia/Kolkata";
    ManagerFixture::SetUp();
    if (HasFatalFailure()) return;
    game = Root + L"\\Oblivion";
    target = TargetFolder(L"Oblivion");
  }
  void RemoveLeftovers() override {
    RemoveTree(Root);
    for (auto name : {L"Morrowind", L"Oblivion", L"Skyrim"}) RemoveTree(Documents() + L"\\My Games\\" + name);
    RemoveTree(ProgramFiles() + L"\\" + Skyrim);
    RemoveTree(LocalAppData() + L"\\VirtualStore\\Program Files\\" + Skyrim);
  }
  // A game installed at folder (created), registered under its name.
  std::wstring Install(const std::wstring& name, const std::wstring& folder) {
    MakeFolders(folder);
    SetInstalledPath(name, folder);
    return folder;
  }
  // Oblivion in the game folder most tests use.
  void InstallOblivion() { Install(L"Oblivion", game); }
  // Starts the manager and waits until its first watch pass has surely begun.
  void StartWatching() {
    manager.Start();
    ASSERT_TRUE(WaitUntil([] { return GetSetting(L"Quit") == std::wstring(); }, 10s));
    std::this_thread::sleep_for(1500ms);
    ASSERT_TRUE(manager.Running());
  }
  void ExpectOrderlyStop() {
    const auto took = ManagerFixture::ExpectOrderlyStop();
    ASSERT_TRUE(took.has_value());
    std::printf("stop request to exit: %lld ms\n", static_cast<long long>(took->count()));
    // Heard after the wait under way (800 ms), then no sleep.
    EXPECT_LE(*took, 2500ms);
  }

  // The game the test watches and where its JPEGs go: Oblivion at Root
  // unless the test installs another.
  std::wstring game;
  std::wstring target;
};

TEST_F(ManagerE2eTest, StartUpPassConvertsWhatIsThere) {
  game = Install(L"Oblivion", Root + L"\\Spiele \u4E00\\\u00D6blivion \u00C6r\u00F8");
  const FILETIME first = UtcTime(2012, 1, 1, 3, 35, 3);    // 09:05:03 local
  const FILETIME second = UtcTime(2012, 2, 29, 18, 29, 59);  // 23:59:59 local
  WriteBitmap(game + L"\\ScreenShot12.BMP", 64, 48, first);
  WriteBitmap(game + L"\\ScreenShot.bmp", 33, 17, second);
  const std::vector<std::wstring> stay{L"Screen Shot14.bmp", L"picture.bmp", L"ScreenShoot13.bmp"};
  // The same name as Windows compares names: a screenshot too.
  WriteBitmap(game + L"\\SCREENSHOT17.BMP", 20, 10, second);
  for (const auto& name : stay) WriteBitmap(game + L"\\" + name, 16, 16, first);
  MakeFolders(game + L"\\Sub");
  WriteBitmap(game + L"\\Sub\\ScreenShot15.bmp", 16, 16, first);
  WriteBitmap(game + L"\\ScreenShot16.bmp", 64, 48, first, true);  // truncated
  const auto truncatedSize = ReadAll(game + L"\\ScreenShot16.bmp").size();
  SetSetting(L"Quit", L"Y");  // left by an earlier run
  // The shutter sound plays on threads of its own and the system's.
  SetSetting(L"Sound", L"Off");

  manager.Start();
  ASSERT_TRUE(WaitUntil([&] {
    return !Exists(game + L"\\ScreenShot12.BMP") && !Exists(game + L"\\ScreenShot.bmp") &&
           !Exists(game + L"\\SCREENSHOT17.BMP");
  }, 15s));
  EXPECT_EQ(FilesIn(target), (std::vector<std::wstring>{L"Feb 29 2012 23_59_59 2.jpg", L"Feb 29 2012 23_59_59.jpg",
                                                        L"Jan 1 2012 09_05_03.jpg"}));
  std::vector<std::wstring> left = stay;
  left.push_back(L"ScreenShot16.bmp");
  std::sort(left.begin(), left.end());
  EXPECT_EQ(FilesIn(game), left);
  EXPECT_TRUE(Exists(game + L"\\Sub\\ScreenShot15.bmp"));
  EXPECT_EQ(ReadAll(game + L"\\ScreenShot16.bmp").size(), truncatedSize);
  EXPECT_EQ(JpegQuality(target + L"\\Jan 1 2012 09_05_03.jpg"), 100);
  EXPECT_EQ(GetSetting(L"Quality"), std::wstring(L"100"));

  EXPECT_EQ(ThreadCount(manager.Id()), 1);
  const UniqueHandle process(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, manager.Id()));
  ASSERT_TRUE(process.Valid());
  EXPECT_EQ(GetPriorityClass(process.Get()), static_cast<DWORD>(IDLE_PRIORITY_CLASS));

  // The old "Y" was cleared: it runs. A lower-case y is no request.
  EXPECT_EQ(GetSetting(L"Quit"), std::wstring());
  SetSetting(L"Quit", L"y");
  std::this_thread::sleep_for(3s);
  EXPECT_TRUE(manager.Running());
  ExpectOrderlyStop();
  EXPECT_EQ(FilesIn(target).size(), 3u);
}

TEST_F(ManagerE2eTest, NewScreenshotsAreConvertedWhileItRuns) {
  InstallOblivion();
  StartWatching();

  // One at a time: the delay from the bitmap's creation to its JPEG.
  std::vector<long long> latencies;
  for (int i = 0; i < 10; ++i) {
    const std::wstring bitmap = game + L"\\ScreenShot" + std::to_wstring(i) + L".bmp";
    const std::wstring jpeg = target + L"\\May 1 2013 15_30_0" + std::to_wstring(i) + L".jpg";
    const auto start = std::chrono::steady_clock::now();
    WriteBitmap(bitmap, 320, 200, UtcTime(2013, 5, 1, 10, 0, i));
    ASSERT_TRUE(Converted(bitmap, jpeg)) << i;
    latencies.push_back(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(latencies.begin(), latencies.end());
  const long long median = (latencies[4] + latencies[5]) / 2;
  std::printf("latency over %zu screenshots: median %lld ms, min %lld ms, max %lld ms\n", latencies.size(), median,
              latencies.front(), latencies.back());
  EXPECT_LE(median, 3500);
  EXPECT_GE(latencies.front(), 1000);  // converted only after a quiet wait

  // Three in the same second.
  const FILETIME same = UtcTime(2013, 5, 2, 10, 0, 0);
  for (int i = 0; i < 3; ++i) WriteBitmap(game + L"\\ScreenShot" + std::to_wstring(20 + i) + L".bmp", 64, 48, same);
  ASSERT_TRUE(WaitUntil([&] { return WithExtension(FilesIn(game), L".bmp").empty(); }, 10s));
  const std::wstring stamp = L"May 2 2013 15_30_00";
  for (const auto& name : {stamp, stamp + L" 2", stamp + L" 3"}) EXPECT_TRUE(Exists(target + L"\\" + JpegName(name)));
  EXPECT_FALSE(Exists(target + L"\\" + JpegName(stamp + L" 4")));

  // A burst of 50.
  const FILETIME burst = UtcTime(2013, 5, 3, 10, 0, 0);
  for (int i = 0; i < 50; ++i) WriteBitmap(game + L"\\ScreenShot" + std::to_wstring(100 + i) + L".bmp", 64, 48, burst);
  ASSERT_TRUE(WaitUntil([&] { return WithExtension(FilesIn(game), L".bmp").empty(); }, 60s));
  std::this_thread::sleep_for(2s);  // anything converted twice would show now
  std::set<std::wstring> expected{L"May 3 2013 15_30_00.jpg"};
  for (int n = 2; n <= 50; ++n) expected.insert(L"May 3 2013 15_30_00 " + std::to_wstring(n) + L".jpg");
  std::set<std::wstring> burstJpegs;
  for (const auto& name : FilesIn(target)) {
    if (name.rfind(L"May 3 2013", 0) == 0) burstJpegs.insert(name);
  }
  EXPECT_EQ(burstJpegs, expected);
  EXPECT_EQ(FilesIn(target).size(), 10u + 3u + 50u);
  EXPECT_TRUE(WithExtension(FilesIn(target), L".tmp").empty());
  ExpectOrderlyStop();
}

TEST_F(ManagerE2eTest, VirtualStoreTwinFilesIntoTheSameTarget) {
  game = Install(L"Skyrim", ProgramFiles() + L"\\" + Skyrim);
  const std::wstring twin = LocalAppData() + L"\\VirtualStore\\Program Files\\" + Skyrim;
  MakeFolders(twin);
  StartWatching();
  WriteBitmap(twin + L"\\ScreenShot1.bmp", 64, 48, UtcTime(2014, 6, 1, 0, 0, 1));
  WriteBitmap(game + L"\\ScreenShot2.bmp", 64, 48, UtcTime(2014, 6, 1, 0, 0, 2));
  target = TargetFolder(L"Skyrim");
  EXPECT_TRUE(Converted(twin + L"\\ScreenShot1.bmp", target + L"\\Jun 1 2014 05_30_01.jpg"));
  EXPECT_TRUE(Converted(game + L"\\ScreenShot2.bmp", target + L"\\Jun 1 2014 05_30_02.jpg"));
  ExpectOrderlyStop();
}

TEST_F(ManagerE2eTest, DeletedTargetIsMadeAgainUnlessAFileStandsThere) {
  InstallOblivion();
  StartWatching();

  // Target folder gone: made again at the save.
  RemoveTree(target);
  WriteBitmap(game + L"\\ScreenShot30.bmp", 64, 48, UtcTime(2016, 8, 1, 0, 0, 30));
  EXPECT_TRUE(Converted(game + L"\\ScreenShot30.bmp", target + L"\\Aug 1 2016 05_30_30.jpg"));

  // A file where the target folder should be: the bitmap stays.
  RemoveTree(target);
  WriteBitmap(target, 4, 4, UtcTime(2016, 8, 1, 0, 0, 0));
  WriteBitmap(game + L"\\ScreenShot31.bmp", 64, 48, UtcTime(2016, 8, 1, 0, 0, 31));
  std::this_thread::sleep_for(5s);
  EXPECT_TRUE(Exists(game + L"\\ScreenShot31.bmp"));
  ExpectOrderlyStop();
}

TEST_F(ManagerE2eTest, HeldBitmapIsConvertedOnceReleasedWithoutAnotherChange) {
  InstallOblivion();
  StartWatching();
  const std::wstring held = game + L"\\ScreenShot20.bmp";
  WriteBitmap(held, 64, 48, UtcTime(2015, 7, 1, 0, 0, 20));
  {
    Holder holder(held);
    std::this_thread::sleep_for(5s);
    EXPECT_TRUE(Exists(held));
    EXPECT_TRUE(FilesIn(target).empty());
  }
  EXPECT_TRUE(Converted(held, target + L"\\Jul 1 2015 05_30_20.jpg", 15s));
  ExpectOrderlyStop();
}

TEST_F(ManagerE2eTest, BitmapWrittenSlowlyIsConvertedWhenComplete) {
  // Writes to an open file signal nothing: the rescan that its creation
  // caused finds it unfinished, and no change follows.
  InstallOblivion();
  StartWatching();
  const std::wstring slow = game + L"\\ScreenShot40.bmp";
  WriteBitmapSlowly(slow, 640, 480, UtcTime(2015, 7, 2, 0, 0, 40), 6, 800ms);
  EXPECT_TRUE(Converted(slow, target + L"\\Jul 2 2015 05_30_40.jpg", 15s));
  ExpectOrderlyStop();
}

TEST_F(ManagerE2eTest, ScreenshotArrivingBeforeTheNotificationsIsConverted) {
  // Right after the start-up pass the notifications do not exist yet.
  InstallOblivion();
  MakeFolders(Root + L"\\staging");
  const std::wstring first = game + L"\\ScreenShot1.bmp", staged = Root + L"\\staging\\ScreenShot2.bmp";
  WriteBitmap(first, 64, 48, UtcTime(2015, 7, 3, 0, 0, 1));
  WriteBitmap(staged, 64, 48, UtcTime(2015, 7, 3, 0, 0, 2));
  manager.Start();
  ASSERT_TRUE(WaitUntil([&] { return !Exists(first); }, 15s, 2ms));
  ASSERT_TRUE(MoveFileW(staged.c_str(), (game + L"\\ScreenShot2.bmp").c_str()));
  EXPECT_TRUE(Converted(game + L"\\ScreenShot2.bmp", target + L"\\Jul 3 2015 05_30_02.jpg", 15s));
  ExpectOrderlyStop();
}

TEST_F(ManagerE2eTest, BacklogAndBurstWithCollidingNamesAreConvertedWhole) {
  // Names such as ScreenShot142 and 214 share a checksum key.
  InstallOblivion();
  const auto stamp = [](int i) { return UtcTime(2016, 1, 1 + i / 3600, i / 60 % 60, i % 60, 0); };
  for (int i = 0; i < 300; ++i) WriteBitmap(game + L"\\ScreenShot" + std::to_wstring(i) + L".bmp", 16, 16, stamp(i));
  manager.Start();
  EXPECT_TRUE(WaitUntil([&] { return WithExtension(FilesIn(game), L".bmp").empty(); }, 120s))
      << WithExtension(FilesIn(game), L".bmp").size() << " left";
  EXPECT_EQ(WithExtension(FilesIn(target), L".jpg").size(), 300u);

  MakeFolders(Root + L"\\staging");
  for (int i = 300; i < 600; ++i) {
    WriteBitmap(Root + L"\\staging\\ScreenShot" + std::to_wstring(i) + L".bmp", 16, 16, stamp(i));
  }
  for (int i = 300; i < 600; ++i) {
    const std::wstring name = L"\\ScreenShot" + std::to_wstring(i) + L".bmp";
    ASSERT_TRUE(MoveFileW((Root + L"\\staging" + name).c_str(), (game + name).c_str()));
  }
  EXPECT_TRUE(WaitUntil([&] { return WithExtension(FilesIn(game), L".bmp").empty(); }, 120s))
      << WithExtension(FilesIn(game), L".bmp").size() << " left";
  std::this_thread::sleep_for(3s);  // anything converted twice would show now
  EXPECT_EQ(WithExtension(FilesIn(target), L".jpg").size(), 600u);
  ExpectOrderlyStop();
}

TEST_F(ManagerE2eTest, ABitmapRewrittenWhileItIsEncodedIsNotLost) {
  // A large screenshot under the plain name; a small one written under the
  // same name while the first one's JPEG is being written.
  InstallOblivion();
  StartWatching();
  const std::wstring bitmap = game + L"\\ScreenShot.bmp";
  WriteBitmap(bitmap, 3840, 2160, UtcTime(2019, 1, 1, 0, 0, 1));
  ASSERT_TRUE(WaitUntil([&] { return !WithExtension(FilesIn(target), L".tmp").empty(); }, 20s, 2ms));
  WriteBitmap(bitmap, 320, 200, UtcTime(2019, 1, 1, 0, 0, 2));
  EXPECT_TRUE(WaitUntil([&] { return FilesIn(game).empty() && FilesIn(target).size() == 2; }, 20s));
  EXPECT_EQ(FilesIn(target), (std::vector<std::wstring>{L"Jan 1 2019 05_30_01.jpg", L"Jan 1 2019 05_30_02.jpg"}));
  ExpectOrderlyStop();
}

TEST_F(ManagerE2eTest, AGameFolderDeletedAndMadeAgainIsWatchedAgain) {
  InstallOblivion();
  MakeFolders(Root + L"\\Oblivion restored");
  StartWatching();
  // Deleted and made again as a reinstall or a restore does it: another
  // folder under the same name. (Under Wine a folder deleted from Windows
  // stays until its last handle closes; moved away, it goes at once.)
  ASSERT_TRUE(MoveFileW(game.c_str(), (Root + L"\\Oblivion deleted").c_str())) << GetLastError();
  std::this_thread::sleep_for(2s);
  ASSERT_TRUE(MoveFileW((Root + L"\\Oblivion restored").c_str(), game.c_str())) << GetLastError();
  std::this_thread::sleep_for(2s);
  WriteBitmap(game + L"\\ScreenShot1.bmp", 64, 48, UtcTime(2019, 2, 1, 0, 0, 1));
  EXPECT_TRUE(Converted(game + L"\\ScreenShot1.bmp", target + L"\\Feb 1 2019 05_30_01.jpg", 15s));
  ExpectOrderlyStop();
}

TEST_F(ManagerE2eTest, StopRequestIsHeardAfterTheOnlyGameFolderIsGone) {
  InstallOblivion();
  WriteBitmap(game + L"\\Oblivion.ini", 4, 4, UtcTime(2019, 3, 1, 0, 0, 0));
  StartWatching();
  // Uninstalled: its files deleted, then the folder (moved away here: under
  // Wine a folder deleted from Windows stays until its last handle closes).
  ASSERT_TRUE(DeleteFileW((game + L"\\Oblivion.ini").c_str()));
  ASSERT_TRUE(MoveFileW(game.c_str(), (Root + L"\\Oblivion uninstalled").c_str())) << GetLastError();
  std::this_thread::sleep_for(3s);
  ExpectOrderlyStop();
}

TEST_F(ManagerE2eTest, AProgramFileAsInstalledPathSkipsOnlyThatGame) {
  const std::wstring morrowind = Install(L"Morrowind", Root + L"\\Morrowind");
  WriteBitmap(morrowind + L"\\Morrowind.exe", 4, 4, UtcTime(2019, 3, 1, 0, 0, 0));
  SetInstalledPath(L"Morrowind", morrowind + L"\\Morrowind.exe");
  InstallOblivion();
  StartWatching();
  std::this_thread::sleep_for(3s);
  ASSERT_TRUE(manager.Running());
  EXPECT_FALSE(Exists(Documents() + L"\\My Games\\Morrowind"));
  WriteBitmap(game + L"\\ScreenShot1.bmp", 64, 48, UtcTime(2019, 3, 1, 0, 0, 1));
  EXPECT_TRUE(Converted(game + L"\\ScreenShot1.bmp", TargetFolder(L"Oblivion") + L"\\Mar 1 2019 05_30_01.jpg"));
  ExpectOrderlyStop();
}

TEST_F(ManagerE2eTest, AnUndeletableBitmapIsConvertedOnce) {
  // As a game run with administrator rights leaves it in Program Files: the
  // manager may read it, not delete it.
  InstallOblivion();
  const std::wstring kept = game + L"\\ScreenShot50.bmp";
  WriteBitmap(kept, 64, 48, UtcTime(2019, 4, 1, 0, 0, 50));
  ASSERT_TRUE(SetFileAttributesW(kept.c_str(), FILE_ATTRIBUTE_READONLY));
  StartWatching();
  for (int i = 51; i < 55; ++i) {
    const std::wstring bitmap = game + L"\\ScreenShot" + std::to_wstring(i) + L".bmp";
    WriteBitmap(bitmap, 64, 48, UtcTime(2019, 4, 1, 0, 0, i));
    ASSERT_TRUE(Converted(bitmap, target + L"\\Apr 1 2019 05_30_" + std::to_wstring(i) + L".jpg"));
  }
  std::this_thread::sleep_for(8s);
  EXPECT_TRUE(Exists(kept));
  EXPECT_EQ(FilesIn(target).size(), 5u);
  EXPECT_TRUE(Exists(target + L"\\Apr 1 2019 05_30_50.jpg"));

  // Nor at the next start.
  ExpectOrderlyStop();
  StartWatching();
  std::this_thread::sleep_for(4s);
  EXPECT_EQ(FilesIn(target).size(), 5u);
  SetFileAttributesW(kept.c_str(), FILE_ATTRIBUTE_NORMAL);
  ExpectOrderlyStop();
}

TEST_F(ManagerE2eTest, AManagerEndedBeforeTheDeletionConvertsNothingTwice) {
  // Ended between the JPEG's final rename and the bitmap's deletion: here a
  // reader that lets nobody delete the bitmap holds it at that moment.
  InstallOblivion();
  StartWatching();
  const std::wstring bitmap = game + L"\\ScreenShot60.bmp";
  const std::wstring jpeg = target + L"\\May 1 2019 05_30_00.jpg";
  WriteBitmap(bitmap, 640, 480, UtcTime(2019, 5, 1, 0, 0, 0));
  {
    Holder reader(bitmap, true);
    ASSERT_TRUE(WaitUntil([&] { return Exists(jpeg); }, 15s));
    manager.Kill();
  }
  const auto written = ReadAll(jpeg);
  manager.Start();
  EXPECT_TRUE(WaitUntil([&] { return !Exists(bitmap); }, 15s));
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(FilesIn(target), (std::vector<std::wstring>{L"May 1 2019 05_30_00.jpg"}));
  EXPECT_EQ(ReadAll(jpeg), written);
  ExpectOrderlyStop();
}

TEST_F(ManagerE2eTest, TemporaryFileOfAManagerEndedWhileWritingIsRemoved) {
  InstallOblivion();
  MakeFolders(target);
  WriteBitmap(target + L"\\notes.tmp", 4, 4, UtcTime(2019, 6, 1, 0, 0, 0));
  const auto leftovers = [&] {
    std::vector<std::wstring> names = WithExtension(FilesIn(target), L".tmp");
    names.erase(std::remove(names.begin(), names.end(), L"notes.tmp"), names.end());
    return names;
  };
  // Ended while the JPEG is written; tried again should the encoder win.
  for (int attempt = 0; attempt < 3 && leftovers().empty(); ++attempt) {
    StartWatching();
    WriteBitmap(game + L"\\ScreenShot.bmp", 3840, 2160, UtcTime(2019, 6, 1, 0, 0, attempt));
    ASSERT_TRUE(WaitUntil([&] { return !leftovers().empty() || !Exists(game + L"\\ScreenShot.bmp"); }, 20s, 1ms));
    manager.Kill();
  }
  ASSERT_FALSE(leftovers().empty()) << "the manager was never ended while writing";
  StartWatching();
  EXPECT_TRUE(WaitUntil([&] { return WithExtension(FilesIn(target), L".tmp").size() == 1; }, 10s));
  EXPECT_EQ(WithExtension(FilesIn(target), L".tmp"), std::vector<std::wstring>{L"notes.tmp"});
  EXPECT_TRUE(WaitUntil([&] { return !Exists(game + L"\\ScreenShot.bmp"); }, 20s));
  ExpectOrderlyStop();
}

TEST_F(ManagerE2eTest, ReadOnlyTargetKeepsTheBitmap) {
  InstallOblivion();
  StartWatching();
  ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
  const std::wstring probe = target + L"\\probe.tmp";
  if (UniqueHandle(CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr))) {
    DeleteFileW(probe.c_str());
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    GTEST_SKIP() << "a read-only folder takes new files here (Wine run as root)";
  }
  WriteBitmap(game + L"\\ScreenShot1.bmp", 64, 48, UtcTime(2016, 8, 2, 0, 0, 1));
  std::this_thread::sleep_for(5s);
  EXPECT_TRUE(Exists(game + L"\\ScreenShot1.bmp"));
  EXPECT_TRUE(FilesIn(target).empty());
  SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
  ExpectOrderlyStop();
}

TEST_F(ManagerE2eTest, SecondManagerEndsAtOnceAndLeavesTheRequest) {
  InstallOblivion();
  StartWatching();
  SetSetting(L"Quit", L"y");
  Manager second;
  const auto start = std::chrono::steady_clock::now();
  second.Start();
  ASSERT_TRUE(second.WaitForExit(10s));
  std::printf("second manager ended after %lld ms\n",
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()));
  EXPECT_EQ(GetSetting(L"Quit"), std::wstring(L"y"));
  EXPECT_TRUE(manager.Running());
  ExpectOrderlyStop();
}

TEST_F(ManagerE2eTest, NothingToWatchEndsAtOnce) {
  struct Case {
    const char* what;
    std::function<void()> setUp;
  } cases[] = {
      {"no game installed", [] {}},
      {"registry names a missing folder", [] { SetInstalledPath(L"Morrowind", Root + L"\\Gone\\Morrowind"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CleanUp();
    c.setUp();
    SetSetting(L"Quit", L"Y");
    Manager once;
    once.Start();
    EXPECT_TRUE(once.WaitForExit(8s));
    EXPECT_EQ(GetSetting(L"Quit"), std::wstring());
    EXPECT_FALSE(Exists(Documents() + L"\\My Games\\Morrowind"));
  }
}

TEST_F(ManagerE2eTest, MissingFolderSkipsOnlyThatGame) {
  SetInstalledPath(L"Morrowind", Root + L"\\Gone\\Morrowind");
  InstallOblivion();
  StartWatching();
  EXPECT_FALSE(Exists(Documents() + L"\\My Games\\Morrowind"));
  EXPECT_TRUE(Exists(TargetFolder(L"Oblivion")));
  WriteBitmap(game + L"\\ScreenShot1.bmp", 64, 48, UtcTime(2018, 10, 1, 0, 0, 1));
  EXPECT_TRUE(Converted(game + L"\\ScreenShot1.bmp", TargetFolder(L"Oblivion") + L"\\Oct 1 2018 05_30_01.jpg"));
  ExpectOrderlyStop();
}

int main(int, char**) {
  const std::vector<std::wstring> args = Arguments();
  if ((args.size() == 5 || args.size() == 6) && args[1] == L"--hold") {
    return HoldMain(args[2], args[3], args[4], args.size() == 6 && args[5] == L"read");
  }
  InitGoogleTest(args);
  return RUN_ALL_TESTS();
}

namespace {

void WriteBytes(const std::wstring& path, const std::vector<std::uint8_t>& bytes, const FILETIME& stamp) {
  const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                      nullptr));
  ASSERT_TRUE(file.Valid()) << GetLastError();
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  ASSERT_EQ(written, bytes.size());
  ASSERT_TRUE(SetFileTime(file.Get(), nullptr, nullptr, &stamp));
}

bool EndsAsJpeg(const std::wstring& path) {
  const std::vector<std::uint8_t> bytes = ReadAll(path);
  return bytes.size() > 4 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[bytes.size() - 2] == 0xFF &&
         bytes.back() == 0xD9;
}

}  // namespace

TEST_F(ManagerE2eTest, ANewPictureUnderTheOldNameSizeAndTimeGetsAJpegOfItsOwn) {
  // A game that takes the first free number writes ScreenShot0.bmp again
  // once the folder is empty; on a FAT32 or exFAT drive the new picture may
  // have the first one's time, and a screenshot's size is the screen's.
  InstallOblivion();
  MakeFolders(Root + L"\\Scratch");
  const FILETIME stamp = UtcTime(2020, 6, 1, 10, 0, 0);  // 15:30:00 local
  WriteBitmap(Root + L"\\Scratch\\first.bmp", 64, 48, stamp);
  const std::vector<std::uint8_t> first = ReadAll(Root + L"\\Scratch\\first.bmp");
  std::vector<std::uint8_t> second = first;
  for (std::size_t i = 54; i < second.size(); ++i) second[i] = static_cast<std::uint8_t>(255 - second[i]);
  StartWatching();

  const std::wstring bitmap = game + L"\\ScreenShot0.bmp";
  WriteBytes(bitmap, first, stamp);
  ASSERT_TRUE(Converted(bitmap, target + L"\\Jun 1 2020 15_30_00.jpg"));
  WriteBytes(bitmap, second, stamp);
  ASSERT_TRUE(WaitUntil([&] { return !Exists(bitmap); }, 10s));
  EXPECT_EQ(FilesIn(target), (std::vector<std::wstring>{L"Jun 1 2020 15_30_00 2.jpg", L"Jun 1 2020 15_30_00.jpg"}));
  EXPECT_NE(ReadAll(target + L"\\Jun 1 2020 15_30_00 2.jpg"), ReadAll(target + L"\\Jun 1 2020 15_30_00.jpg"));
  ExpectOrderlyStop();
}

TEST_F(ManagerE2eTest, AStopRequestIsHeardBetweenTwoConversionsOfABacklog) {
  // A backlog copied in: the installer waits 15 s for the manager to stop,
  // and the player should not wait for the whole batch either.
  InstallOblivion();
  constexpr int count = 40;
  for (int i = 0; i < count; ++i) {
    WriteBitmap(game + L"\\ScreenShot" + std::to_wstring(i) + L".bmp", 1920, 1080, UtcTime(2021, 1, 1, 0, i, 0));
  }
  const std::size_t size = ReadAll(game + L"\\ScreenShot0.bmp").size();
  manager.Start();
  using Clock = std::chrono::steady_clock;
  Clock::time_point firstAt{}, secondAt{};
  ASSERT_TRUE(WaitUntil([&] {
    const std::size_t jpegs = WithExtension(FilesIn(target), L".jpg").size();
    if (jpegs >= 1 && firstAt == Clock::time_point{}) firstAt = Clock::now();
    if (jpegs >= 2) secondAt = Clock::now();
    return jpegs >= 2;
  }, 30s, 5ms));
  const auto oneConversion = std::chrono::duration_cast<std::chrono::milliseconds>(secondAt - firstAt);
  const auto requested = Clock::now();
  SetSetting(L"Quit", L"Y");
  ASSERT_TRUE(manager.WaitForExit(20s));
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - requested);
  std::printf("one conversion: %lld ms, stop request to exit: %lld ms\n",
              static_cast<long long>(oneConversion.count()), static_cast<long long>(took.count()));
  EXPECT_LE(took, std::max(oneConversion, 200ms) * 2 + 1500ms);

  // The batch ended cleanly: whole JPEGs, untouched bitmaps, nothing half done.
  const std::vector<std::wstring> jpegs = WithExtension(FilesIn(target), L".jpg");
  const std::vector<std::wstring> bitmaps = FilesIn(game);
  EXPECT_TRUE(WithExtension(FilesIn(target), L".tmp").empty());
  EXPECT_EQ(jpegs.size() + bitmaps.size(), static_cast<std::size_t>(count));
  EXPECT_GE(bitmaps.size(), static_cast<std::size_t>(count / 2));
  for (const auto& name : jpegs) EXPECT_TRUE(EndsAsJpeg(target + L"\\" + name)) << Narrow(name);
  for (const auto& name : bitmaps) EXPECT_EQ(ReadAll(game + L"\\" + name).size(), size) << Narrow(name);
  EXPECT_EQ(GetSetting(L"Quit"), std::wstring());
}

TEST_F(ManagerE2eTest, ALinkNamedLikeAScreenshotIsLeftAlone) {
  // A link in a game folder (mod archives and shared libraries carry them)
  // must never cost the file it leads to. Wine shows a Unix link as a plain
  // file, so only where an open handle really leads can tell.
  InstallOblivion();
  MakeFolders(Root + L"\\Elsewhere");
  const std::wstring victim = Root + L"\\Elsewhere\\victim.bmp";
  WriteBitmap(victim, 64, 48, UtcTime(2022, 2, 2, 2, 2, 2));
  const std::size_t size = ReadAll(victim).size();
  // Wine runs a Unix program given by its Z: path, but answers its start as
  // failed: only the link itself tells.
  testsupport::Child ln(L"Z:\\usr\\bin\\ln", L"-sf ../Elsewhere/victim.bmp ScreenShot1.bmp", game);
  // Removed from the Unix side, so that a dangling one cannot keep the
  // folder from being cleaned up.
  struct RemoveLink {
    std::wstring folder;
    ~RemoveLink() {
      testsupport::Child rm(L"Z:\\usr\\bin\\rm", L"-f ScreenShot1.bmp", folder);
      std::this_thread::sleep_for(500ms);
    }
  } removeLink{game};
  ASSERT_TRUE(WaitUntil([&] { return Exists(game + L"\\ScreenShot1.bmp"); }, 10s));
  WriteBitmap(game + L"\\ScreenShot2.bmp", 64, 48, UtcTime(2022, 2, 2, 2, 2, 3));

  manager.Start();
  ASSERT_TRUE(Converted(game + L"\\ScreenShot2.bmp", target + L"\\Feb 2 2022 07_32_03.jpg", 15s));
  std::this_thread::sleep_for(4s);  // a retry or two
  EXPECT_EQ(ReadAll(victim).size(), size);
  EXPECT_TRUE(Exists(game + L"\\ScreenShot1.bmp"));
  EXPECT_EQ(FilesIn(target), (std::vector<std::wstring>{L"Feb 2 2022 07_32_03.jpg"}));
  ExpectOrderlyStop();
}
