// The real SHOTWARD.exe under Wine watching more folders than one system
// wait takes, and converting a screenshot on time while another file of its
// folder is made and deleted every second.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>

#include "tests/support/E2eSupport.h"
#include "tests/support/ManagerFixture.h"
#include "shared/ManagerStatus.h"

using namespace std::chrono_literals;
using namespace e2e;
using Clock = std::chrono::steady_clock;

namespace {

const std::wstring Root = L"C:\\QuarrowE2E Watch";
const std::wstring DocumentsHere = L"C:\\QuarrowE2E Watch Documents";
const std::wstring FoldersKey = L"Software\\SHOTWARD\\Folders";

std::vector<std::wstring> Jpegs(const std::wstring& folder) {
  std::vector<std::wstring> jpegs;
  for (const auto& name : FilesIn(folder)) {
    if (name.size() > 4 && name.substr(name.size() - 4) == L".jpg") jpegs.push_back(name);
  }
  return jpegs;
}

std::optional<ManagerStatus::Status> StoredStatus() {
  const auto text = ReadText(HKEY_CURRENT_USER, L"Software\\SHOTWARD\\" + std::wstring(ManagerStatus::Section),
                             ManagerStatus::Value);
  if (!text) return std::nullopt;
  return ManagerStatus::Decode(*text);
}

long long Ms(Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

// Makes and deletes a file in a folder every second until it ends, as a
// game's log or a mod's cache may.
class BusyWriter {
 public:
  explicit BusyWriter(std::wstring path)
      : thread_([this, path = std::move(path)] {
          while (!stop_) {
            WriteBitmap(path, 1, 1, UtcTime(2020, 1, 1, 0, 0, 0));
            ++writes_;
            std::this_thread::sleep_for(50ms);
            DeleteFileW(path.c_str());
            for (int i = 0; i < 19 && !stop_; ++i) std::this_thread::sleep_for(50ms);
          }
        }) {}
  ~BusyWriter() {
    stop_ = true;
    thread_.join();
  }
  int Writes() const { return writes_; }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<int> writes_{0};
  std::thread thread_;
};

}  // namespace

class WatchE2eTest : public ManagerFixture {
 protected:
  WatchE2eTest() : ManagerFixture(DocumentsHere) {}
  void RemoveLeftovers() override {
    RemoveTree(Root);
    RemoveTree(Documents() + L"\\My Games");
  }
  // Starts the manager; answers how long until its status says it runs.
  std::optional<Clock::duration> StartAndWaitUntilRunning() {
    RemoveSetting(ManagerStatus::Section);
    const auto started = Clock::now();
    manager.Start();
    const bool running = WaitUntil(
        [] {
          const auto status = StoredStatus();
          return status && status->Running;
        },
        60s);
    if (!running) return std::nullopt;
    return Clock::now() - started;
  }
  // Writes a screenshot and waits until it is gone into one JPEG in target;
  // answers how long that took, or nothing.
  std::optional<Clock::duration> Convert(const std::wstring& bitmap, const std::wstring& target, int second) {
    const std::size_t before = Jpegs(target).size();
    WriteBitmap(bitmap, 64, 48, UtcTime(2021, 7, 1, 10, 0, second));
    const auto written = Clock::now();
    const bool done = WaitUntil(
        [&] { return !manager.Running() || (!Exists(bitmap) && Jpegs(target).size() == before + 1); }, 60s);
    if (!done || !manager.Running()) return std::nullopt;
    return Clock::now() - written;
  }
  void ExpectOrderlyStop() { ManagerFixture::ExpectOrderlyStop(30s); }
};

// A system wait takes at most 64 handles: Oblivion and 500 added folders are
// all watched, and the manager runs on.
TEST_F(WatchE2eTest, FiveHundredAddedFoldersAreWatched) {
  constexpr int Added = 500;
  const std::wstring game = Root + L"\\Oblivion";
  MakeFolders(game);
  SetInstalledPath(L"Oblivion", game);
  for (int i = 1; i <= Added; ++i) {
    const std::wstring folder = Root + L"\\Added\\F" + std::to_wstring(i);
    MakeFolders(folder);
    ASSERT_TRUE(WriteText(HKEY_CURRENT_USER, FoldersKey, (L"Added " + std::to_wstring(i)).c_str(), folder));
  }
  const auto start = StartAndWaitUntilRunning();
  ASSERT_TRUE(start) << "the manager never said it runs";
  std::cout << "start latency with " << Added << " added folders: " << Ms(*start) << " ms\n";
  // Past the first passes, which set the notifications and wait on them.
  std::this_thread::sleep_for(4s);
  ASSERT_TRUE(manager.Running()) << "the manager ended while watching";
  const auto status = StoredStatus();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->Running);
  for (const auto& problem : status->Problems) ADD_FAILURE() << Narrow(ManagerStatus::EnglishCause(problem.Cause)) << ": " << Narrow(problem.Subject);

  const std::wstring last = Root + L"\\Added\\F" + std::to_wstring(Added);
  const auto lastShot = Convert(last + L"\\ScreenShot1.bmp", TargetFolder(L"Added " + std::to_wstring(Added)), 1);
  ASSERT_TRUE(lastShot) << "the screenshot in the last added folder was not converted";
  std::cout << "conversion latency in added folder " << Added << ": " << Ms(*lastShot) << " ms\n";
  const auto gameShot = Convert(game + L"\\ScreenShot1.bmp", TargetFolder(L"Oblivion"), 2);
  ASSERT_TRUE(gameShot) << "the screenshot in Oblivion's folder was not converted";
  std::cout << "conversion latency in Oblivion's folder: " << Ms(*gameShot) << " ms\n";
  // Found by the notifications, not by a scan of their own (which waits
  // at least three quiet cycles after the start-up pass's last).
  EXPECT_LT(*lastShot, 5s);
  EXPECT_LT(*gameShot, 5s);
  ExpectOrderlyStop();
}

// Another file of the screenshot's folder made and deleted every second
// holds nothing back: the screenshot waits only its own quiet time.
TEST_F(WatchE2eTest, AFileChangingEverySecondBesideAScreenshotHoldsItNotBack) {
  const std::wstring game = Root + L"\\Oblivion";
  MakeFolders(game);
  SetInstalledPath(L"Oblivion", game);
  ASSERT_TRUE(StartAndWaitUntilRunning()) << "the manager never said it runs";
  std::this_thread::sleep_for(2s);

  const auto quiet = Convert(game + L"\\ScreenShot1.bmp", TargetFolder(L"Oblivion"), 1);
  ASSERT_TRUE(quiet) << "the screenshot was not converted with nothing else changing";
  std::cout << "conversion latency, nothing else changing: " << Ms(*quiet) << " ms\n";

  std::optional<Clock::duration> busy;
  {
    BusyWriter writer(game + L"\\Oblivion.log");
    std::this_thread::sleep_for(3s);
    busy = Convert(game + L"\\ScreenShot2.bmp", TargetFolder(L"Oblivion"), 2);
    EXPECT_GE(writer.Writes(), 3);
  }
  ASSERT_TRUE(busy) << "the screenshot was not converted while another file changed every second";
  std::cout << "conversion latency, another file of its folder made and deleted every second: " << Ms(*busy)
            << " ms\n";
  EXPECT_LT(*busy, 5s);
  ExpectOrderlyStop();
}
