// One manager per session, with the real SHOTWARD.exe under Wine: managers
// started at the same moment, a program of the same name in another folder,
// and a manager that was killed.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#include "tests/support/E2eSupport.h"
#include "tests/support/ManagerFixture.h"

using namespace std::chrono_literals;
using namespace e2e;

namespace {

const std::wstring Root = L"C:\\QuarrowE2E Instance";
const std::wstring DocumentsHere = L"C:\\QuarrowE2E Instance Documents";

std::wstring BinFolder() {
  std::wstring path(MAX_PATH, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return path.substr(0, path.rfind(L'\\'));
}

// Two copies of a program made suspended and let go one right after the
// other, so that their start-ups run side by side; ended when still running.
class StartedTogether {
 public:
  explicit StartedTogether(const std::wstring& program) {
    for (Process& p : processes_) {
      std::wstring commandLine = L"\"" + program + L"\"";
      STARTUPINFOW startup{};
      startup.cb = sizeof(startup);
      PROCESS_INFORMATION info{};
      if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                          L"C:\\", &startup, &info)) {
        return;
      }
      p.process.Reset(info.hProcess);
      p.thread.Reset(info.hThread);
    }
    for (Process& p : processes_) ResumeThread(p.thread.Get());
    started_ = true;
  }
  ~StartedTogether() {
    for (Process& p : processes_) {
      if (p.process && WaitForSingleObject(p.process.Get(), 0) == WAIT_TIMEOUT) {
        TerminateProcess(p.process.Get(), 1);
        WaitForSingleObject(p.process.Get(), 5000);
      }
    }
  }
  StartedTogether(const StartedTogether&) = delete;
  StartedTogether& operator=(const StartedTogether&) = delete;

  bool Started() const { return started_; }
  int Running() const {
    int running = 0;
    for (const Process& p : processes_) running += WaitForSingleObject(p.process.Get(), 0) == WAIT_TIMEOUT;
    return running;
  }
  bool BothEndWithin(std::chrono::milliseconds timeout) const {
    HANDLE both[2] = {processes_[0].process.Get(), processes_[1].process.Get()};
    return WaitForMultipleObjects(2, both, TRUE, static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
  }

 private:
  struct Process {
    UniqueHandle process;
    UniqueHandle thread;
  };
  Process processes_[2];
  bool started_ = false;
};

}  // namespace

class ManagerInstanceE2eTest : public ManagerFixture {
 protected:
  ManagerInstanceE2eTest() : ManagerFixture(DocumentsHere) {}
  void SetUp() override {
    ManagerFixture::SetUp();
    if (HasFatalFailure()) return;
    InstallOblivion(game);
  }
  void RemoveLeftovers() override {
    RemoveTree(Root);
    RemoveTree(TargetFolder(L"Oblivion"));
  }

  const std::wstring game = Root + L"\\Oblivion";
};

// The login shortcut and the window's Start, or a double click: whichever
// comes first is the manager, the other ends, and never both.
TEST_F(ManagerInstanceE2eTest, OfTwoStartedTogetherExactlyOneRuns) {
  const std::wstring program = BinFolder() + L"\\SHOTWARD.exe";
  constexpr int Trials = 20;
  int exactlyOne = 0;
  for (int trial = 0; trial < Trials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    SetSetting(L"Quit", L"Y");  // the survivor clears it as it starts
    StartedTogether pair(program);
    ASSERT_TRUE(pair.Started()) << "CreateProcessW failed, error " << GetLastError();
    // The one turned away ends at once; the other must stay.
    EXPECT_TRUE(WaitUntil([&] { return pair.Running() <= 1; }, 10s));
    std::this_thread::sleep_for(2s);
    const auto managers = ProcessesNamed(L"SHOTWARD.exe");
    const int running = pair.Running();
    EXPECT_EQ(managers.size(), 1u);
    EXPECT_EQ(running, 1);
    if (managers.size() == 1 && running == 1) ++exactlyOne;
    EXPECT_EQ(GetSetting(L"Quit"), std::wstring());

    SetSetting(L"Quit", L"Y");
    EXPECT_TRUE(pair.BothEndWithin(12s)) << "the manager did not stop";
    EXPECT_EQ(GetSetting(L"Quit"), std::wstring());
    KillStrayManagers();
  }
  std::printf("exactly one manager in %d of %d trials\n", exactlyOne, Trials);
}

// Another program named SHOTWARD.exe in a folder of its own is no manager.
TEST_F(ManagerInstanceE2eTest, AProgramOfTheSameNameElsewhereDoesNotStopIt) {
  const std::wstring elsewhere = Root + L"\\Elsewhere";
  MakeFolders(elsewhere);
  std::error_code error;
  std::filesystem::copy_file(BinFolder() + L"\\quarrow_child.exe", elsewhere + L"\\SHOTWARD.exe", error);
  ASSERT_FALSE(error) << error.message();
  testsupport::Child decoy(elsewhere + L"\\SHOTWARD.exe", L"", elsewhere, testsupport::Child::Launch::UntilIdle);
  ASSERT_TRUE(decoy.Running());
  ASSERT_EQ(ProcessesNamed(L"SHOTWARD.exe").size(), 1u);

  const std::wstring bitmap = game + L"\\ScreenShot1.bmp";
  WriteBitmap(bitmap, 64, 48, UtcTime(2012, 1, 1, 3, 35, 3));
  SetSetting(L"Quit", L"Y");
  manager.Start();
  EXPECT_TRUE(WaitUntil([&] { return !Exists(bitmap) && FilesIn(TargetFolder(L"Oblivion")).size() == 1; }, 15s))
      << "the manager converts what is there";
  EXPECT_TRUE(manager.Running());
  EXPECT_EQ(GetSetting(L"Quit"), std::wstring());
  ExpectOrderlyStop(manager);
  EXPECT_TRUE(decoy.Running()) << "the namesake is left alone";
}

// A killed manager cannot let go of anything; the system does it for it.
TEST_F(ManagerInstanceE2eTest, AManagerStartsAfterTheLastOneWasKilled) {
  manager.Start();
  ASSERT_TRUE(WaitUntil([] { return GetSetting(L"Quit") == std::wstring(); }, 10s));
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(manager.Running());
  manager.Kill();

  SetSetting(L"Quit", L"Y");
  Manager next;
  next.Start();
  EXPECT_TRUE(WaitUntil([] { return GetSetting(L"Quit") == std::wstring(); }, 10s));
  std::this_thread::sleep_for(2s);
  EXPECT_TRUE(next.Running());
  ExpectOrderlyStop(next);
}

int main(int, char**) {
  InitGoogleTest(Arguments());
  return RUN_ALL_TESTS();
}
