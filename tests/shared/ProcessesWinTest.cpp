/*
 * Runs the process search, the kill, the privilege switch and the priority change against real
 * Windows processes. Programs copies the helper program under a wanted image name, Helper starts
 * the copy, and the id of the resulting Child is compared with what the search returns. The
 * searches cover the whole machine, so the tests need a system where no other process bears the
 * names used. The privilege tests also need an account that holds SeDebugPrivilege.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/Child.h"
#include "shared/Handles.h"
#include "shared/Processes.h"
#include "shared/ProcessesWin.h"
#include "shared/Utilities.h"
#include "shared/UtilitiesWin.h"
#include "tests/shared/WinTestSupport.h"

using WinTest::ScratchFolder;
using namespace std::chrono_literals;

namespace {

using testsupport::Child;

// A copy of the helper program started under a chosen name: back once it
// is idle, or suspended before its loader has run.
Child Helper(const std::wstring& path, Child::Launch launch = Child::Launch::UntilIdle) {
  return Child(path, L"", L"", launch);
}

// The image names the tests run under, each in a folder of its own (one
// folder cannot hold SHOTWARD.exe and shotward.EXE at once).
class Programs {
 public:
  Programs() : scratch_(L"processes") {}
  // Neither result is looked at: the folder may exist already, and an older copy is overwritten.
  // The tests assert that the child has started before they rely on it.
  std::wstring Copy(const std::wstring& folder, const std::wstring& name) {
    CreateDirectoryW((scratch_ / folder).c_str(), nullptr);
    const std::wstring path = scratch_ / (folder + L"\\" + name);
    CopyFileW(WinTest::ChildProgram().c_str(), path.c_str(), FALSE);
    return path;
  }

 private:
  // The tests declare Programs before their children, so the children are destroyed first and the
  // folder outlives them.
  ScratchFolder scratch_;
};

std::wstring OwnImageName() {
  wchar_t path[MAX_PATH];
  // The return value is the length without the NUL, so the string takes exactly that many
  // characters.
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  return StripPath(std::wstring(path, n));
}

TEST(FindProcessWin, ImageNamesIgnoringCaseAndTheLeftOutId) {
  Programs programs;
  // The two near misses run first, so the searches for SHOTWARD.exe have something similar to
  // reject. They are then found by their own full names, which shows that they were there to be
  // seen.
  const Child bak = Helper(programs.Copy(L"c", L"SHOTWARD.exe.bak"));
  const Child old = Helper(programs.Copy(L"d", L"OLDSHOTWARD.exe"));
  ASSERT_TRUE(bak.Started());
  ASSERT_TRUE(old.Started());
  EXPECT_EQ(FindProcess(L"SHOTWARD.exe", 0), 0u);
  EXPECT_FALSE(IsProcessRunning(L"SHOTWARD.exe", 0));
  EXPECT_EQ(FindProcess(L"shotward.exe.BAK", 0), bak.Id());
  EXPECT_EQ(FindProcess(L"OLDSHOTWARD.exe", 0), old.Id());

  const Child first = Helper(programs.Copy(L"a", L"SHOTWARD.exe"));
  ASSERT_TRUE(first.Started());
  EXPECT_EQ(FindProcess(L"SHOTWARD.exe", 0), first.Id());
  EXPECT_EQ(FindProcess(L"SHOTWARD.exe", first.Id()), 0u);
  EXPECT_TRUE(IsProcessRunning(L"SHOTWARD.exe", 0));
  EXPECT_FALSE(IsProcessRunning(L"SHOTWARD.exe", first.Id()));

  const Child second = Helper(programs.Copy(L"b", L"shotward.EXE"));
  ASSERT_TRUE(second.Started());
  EXPECT_EQ(FindProcess(L"SHOTWARD.exe", first.Id()), second.Id());
  EXPECT_EQ(FindProcess(L"SHOTWARD.exe", second.Id()), first.Id());
  // Nothing fixes the order in which the system lists the two, so either id is right.
  const std::uint32_t any = FindProcess(L"SHOTWARD.exe", 0);
  EXPECT_TRUE(any == first.Id() || any == second.Id()) << any;
}

// The second search expects 0, so it holds only while a single instance of the test program runs.
TEST(FindProcessWin, TheOwnProcessUnlessLeftOut) {
  EXPECT_EQ(FindProcess(OwnImageName(), 0), GetCurrentProcessId());
  EXPECT_EQ(FindProcess(OwnImageName(), GetCurrentProcessId()), 0u);
}

TEST(FindProcessWin, AProcessStillStartingIsFound) {
  // Its modules cannot be listed before its loader has run; its image name
  // can. A manager started twice in quick succession meets this.
  Programs programs;
  // The child stays suspended during the search, so the result does not depend on how fast it
  // starts.
  const Child starting = Helper(programs.Copy(L"a", L"SHOTWARD.exe"), Child::Launch::Suspended);
  ASSERT_TRUE(starting.Started());
  EXPECT_EQ(FindProcess(L"SHOTWARD.exe", 0), starting.Id());
}

TEST(KillProcessWin, EndsTheFirstMatchOnly) {
  Programs programs;
  const std::wstring a = programs.Copy(L"a", L"SHOTWARD.exe");
  const std::wstring b = programs.Copy(L"b", L"shotward.EXE");
  const Child keep = Helper(a);
  const Child victim = Helper(b);
  ASSERT_TRUE(keep.Started());
  ASSERT_TRUE(victim.Started());
  // Leaving out keep makes victim the only candidate, so the outcome does not hang on the listing
  // order.
  EXPECT_TRUE(KillProcess(L"SHOTWARD.exe", keep.Id()));
  // A process may take a moment to end after it is terminated, hence the allowance. The 0ms below
  // only asks whether keep is still running.
  EXPECT_TRUE(victim.EndsWithin(5s));
  EXPECT_EQ(victim.ExitCode(), 0u);
  EXPECT_FALSE(keep.EndsWithin(0ms));
  EXPECT_FALSE(IsProcessRunning(L"SHOTWARD.exe", keep.Id()));
  EXPECT_FALSE(KillProcess(L"SHOTWARD.exe", keep.Id()));
  EXPECT_FALSE(KillProcess(L"BRINDLE.exe", 0));
}

// False also covers a token that cannot be opened or read and a privilege the token does not hold.
bool DebugPrivilegeEnabled() {
  UniqueHandle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Put())) return false;
  LUID debug;
  // The number behind a privilege name is local to the machine and can change at a restart, so it
  // is looked up and not written as a constant.
  LookupPrivilegeValueW(nullptr, L"SeDebugPrivilege", &debug);
  std::vector<unsigned char> buffer(4096);
  DWORD length = 0;
  bool enabled = false;
  if (GetTokenInformation(token.Get(), TokenPrivileges, buffer.data(), static_cast<DWORD>(buffer.size()), &length)) {
    // The count is followed in the same buffer by that many entries.
    const auto* privileges = reinterpret_cast<const TOKEN_PRIVILEGES*>(buffer.data());
    for (DWORD i = 0; i < privileges->PrivilegeCount; ++i) {
      const auto& p = privileges->Privileges[i];
      if (p.Luid.LowPart == debug.LowPart && p.Luid.HighPart == debug.HighPart)
        enabled = (p.Attributes & SE_PRIVILEGE_ENABLED) != 0;
    }
  }
  return enabled;
}

// The earlier product is closed without the debug privilege, which would let
// the caller open other users' processes.
TEST(KillProcessWin, EndsTheCallersOwnProcessWithoutTheDebugPrivilege) {
  Programs programs;
  // The flag true disables. The test starts from the disabled state, so an enabled privilege at
  // the end can only come from the calls in between.
  ASSERT_TRUE(SetPrivilege(L"SeDebugPrivilege", true));
  const Child old = Helper(programs.Copy(L"old", L"BRINDLE.exe"));
  ASSERT_TRUE(old.Started());
  EXPECT_TRUE(KillProcess(L"BRINDLE.exe", 0));
  EXPECT_TRUE(old.EndsWithin(5s));
  EXPECT_FALSE(DebugPrivilegeEnabled()) << "KillProcess enabled the debug privilege";
  EXPECT_FALSE(KillProcess(L"BRINDLE.exe", 0));
}

TEST(SetPrivilegeWin, EnablesAndDisablesAHeldPrivilege) {
  ASSERT_TRUE(SetPrivilege(L"SeDebugPrivilege", false));
  EXPECT_TRUE(DebugPrivilegeEnabled());
  ASSERT_TRUE(SetPrivilege(L"SeDebugPrivilege", true));
  EXPECT_FALSE(DebugPrivilegeEnabled());
  EXPECT_FALSE(SetPrivilege(L"SeNoSuchPrivilege", false));
}

// AdjustTokenPrivileges reports success even when the account lacks the privilege, and only the
// last error tells, so both values have to be looked at.
TEST(PrivilegeChangeMade, AnsweredSuccessWithAnErrorIsNoChange) {
  EXPECT_TRUE(PrivilegeChangeMade(true, 0));
  EXPECT_FALSE(PrivilegeChangeMade(true, ERROR_NOT_ALL_ASSIGNED));
  EXPECT_FALSE(PrivilegeChangeMade(false, 0));
}

TEST(SetPriorityWin, IdleClassAndIdleThread) {
  // The thread's level comes first and the process class second: -15 is THREAD_PRIORITY_IDLE and
  // 64 is IDLE_PRIORITY_CLASS.
  SetPriority(-15, 64);
  EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), static_cast<DWORD>(IDLE_PRIORITY_CLASS));
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_IDLE);
  // Put back to normal, since the priority belongs to the whole test process and would slow the
  // tests that follow.
  SetPriority(THREAD_PRIORITY_NORMAL, NORMAL_PRIORITY_CLASS);
  EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), static_cast<DWORD>(NORMAL_PRIORITY_CLASS));
}

}  // namespace
