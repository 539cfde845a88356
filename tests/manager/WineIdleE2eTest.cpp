// The real SHOTWARD.exe under Wine in the idle scheduling class of Linux:
// every thread, the imaging workers of a 4K conversion too (where the
// machine has cores enough for the writer to make any), while a decoy
// at the same Windows path in another prefix (started by wineidle-e2e,
// named by QUARROW_DECOY_PREFIX) keeps its class.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <thread>

#include "tests/support/E2eSupport.h"
#include "shared/Utilities.h"
#include "imaging/Workers.h"
#include "manager/WineIdleWin.h"

using namespace std::chrono_literals;
using namespace e2e;

namespace {

const std::wstring Root = L"C:\\QuarrowIdleE2E";
// Where the decoy stands in its prefix too; with a space, as the installed
// manager's folder has.
const std::wstring Folder = L"C:\\Quarrow Idle";
const std::wstring DocumentsHere = L"C:\\QuarrowIdleE2E Documents";
const std::string ManagerPath = "C:\\Quarrow Idle\\SHOTWARD.exe";

std::wstring ThisFolder() {
  std::wstring path(MAX_PATH, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return path.substr(0, path.rfind(L'\\'));
}

std::optional<std::string> Environment(const char* name) {
  char value[1024];
  const DWORD got = GetEnvironmentVariableA(name, value, sizeof(value));
  if (got == 0 || got >= sizeof(value)) return std::nullopt;
  return std::string(value, got);
}

// The Linux processes with the manager's path as their only argument, by
// their WINEPREFIX.
std::multimap<std::string, std::uint32_t> AtManagerPath(WineIdle::ProcFiles& proc) {
  std::multimap<std::string, std::uint32_t> found;
  for (const std::uint32_t pid : proc.Numbers("")) {
    const auto cmdline = proc.Read(std::to_string(pid) + "/cmdline");
    if (!cmdline || WineIdle::Arguments(*cmdline) != std::vector<std::string>{ManagerPath}) continue;
    const auto environment = proc.Read(std::to_string(pid) + "/environ");
    found.emplace(environment ? WineIdle::Variable(*environment, "WINEPREFIX").value_or("") : "?", pid);
  }
  return found;
}

// Each thread's policy; threads that went meanwhile are left out.
std::map<std::uint32_t, int> Policies(WineIdle::ProcFiles& proc, std::uint32_t pid) {
  std::map<std::uint32_t, int> policies;
  const std::string tasks = std::to_string(pid) + "/task/";
  for (const std::uint32_t tid : proc.Numbers(tasks)) {
    const auto stat = proc.Read(tasks + std::to_string(tid) + "/stat");
    if (const auto policy = stat ? WineIdle::SchedulingPolicy(*stat) : std::nullopt) policies[tid] = *policy;
  }
  return policies;
}

}  // namespace

class WineIdleE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    documentsEntry = PointDocumentsAt(DocumentsHere);
    CleanUp();
    MakeFolders(Folder);
    for (const wchar_t* file : {L"SHOTWARD.exe", L"listcrc.dll"}) {
      ASSERT_TRUE(CopyFileW((ThisFolder() + L"\\" + file).c_str(), (Folder + L"\\" + file).c_str(), FALSE));
    }
    game = Root + L"\\Oblivion";
    MakeFolders(game);
    SetInstalledPath(L"Oblivion", game);
  }
  void TearDown() override {
    manager.End();
    CleanUp();
    RemoveTree(DocumentsHere);
    SetDocumentsEntry(documentsEntry);
  }
  void CleanUp() {
    KillStrayManagers();
    RemoveGames();
    RemoveSettings();
    RemoveTree(Root);
    RemoveTree(Folder);
    RemoveTree(Documents() + L"\\My Games\\Oblivion");
  }

  testsupport::Child manager;
  std::optional<std::wstring> documentsEntry;
  std::wstring game;
};

TEST_F(WineIdleE2eTest, EveryThreadIdleAndTheDecoyLeftAlone) {
  ASSERT_TRUE(WineIdle::UnderWine());
  const std::optional<std::string> ours = Environment("WINEPREFIX");
  const std::optional<std::string> decoys = Environment("QUARROW_DECOY_PREFIX");
  ASSERT_TRUE(ours && decoys) << "run through wineidle-e2e";
  ASSERT_NE(*ours, *decoys);
  const auto proc = WineIdle::WineProcFiles();

  // The decoy runs before the manager starts, in the normal class.
  std::uint32_t decoy = 0;
  ASSERT_TRUE(WaitUntil(
      [&] {
        const auto found = AtManagerPath(*proc);
        const auto it = found.find(*decoys);
        decoy = found.count(*decoys) == 1 ? it->second : 0;
        return decoy != 0;
      },
      30s));
  const auto decoyBefore = Policies(*proc, decoy);
  ASSERT_FALSE(decoyBefore.empty());
  for (const auto& [tid, policy] : decoyBefore) EXPECT_EQ(policy, 0) << "decoy thread " << tid;

  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(manager.Start(Folder + L"\\SHOTWARD.exe", L"", L"C:\\"));
  std::uint32_t pid = 0;
  ASSERT_TRUE(WaitUntil(
      [&] {
        const auto found = AtManagerPath(*proc);
        pid = found.count(*ours) == 1 ? found.find(*ours)->second : 0;
        return pid != 0 && WineIdle::AllThreadsIdle(*proc, pid);
      },
      10s))
      << "manager's Linux process " << pid;
  std::printf("start to every thread idle: %lld ms\n",
              static_cast<long long>(
                  std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                      .count()));
  ASSERT_TRUE(WaitUntil([] { return GetSetting(L"Quit") == std::wstring(); }, 10s));
  std::this_thread::sleep_for(1500ms);  // the watch has begun
  ASSERT_TRUE(manager.Running());
  const UniqueHandle process(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, manager.Id()));
  EXPECT_EQ(GetPriorityClass(process.Get()), static_cast<DWORD>(IDLE_PRIORITY_CLASS));
  const std::size_t idleThreads = Policies(*proc, pid).size();

  // 4K screenshots: their JPEGs are coded on as many threads as the
  // writer's budget allows, made for each conversion, which must be idle as
  // well. On two or three cores the budget is the manager's own thread
  // alone; with more, watched until a worker is seen. The budget is the
  // manager's: this process runs in the same Wine, on the same cores.
  const bool workersMade = imaging::ThreadBudget(64) > 1;
  std::set<std::uint32_t> seen;
  std::map<std::uint32_t, int> notIdle;
  std::size_t most = 0;
  int shots = 0;
  for (int shot = 0; shot < 3 && (shot == 0 || (workersMade && most <= idleThreads)); ++shot, ++shots) {
    const std::wstring bitmap = game + L"\\ScreenShot" + std::to_wstring(shot) + L".bmp";
    WriteBitmap(bitmap, 3840, 2160, UtcTime(2015, 7, 1, 12, 0, shot));
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (Exists(bitmap) && std::chrono::steady_clock::now() < until) {
      const auto policies = Policies(*proc, pid);
      most = std::max(most, policies.size());
      for (const auto& [tid, policy] : policies) {
        seen.insert(tid);
        if (policy != WineIdle::IdlePolicy) notIdle[tid] = policy;
      }
    }
    ASSERT_FALSE(Exists(bitmap)) << "not converted within 60 s";
  }
  std::printf("manager threads: %zu watching, at most %zu while converting, %zu seen in all\n", idleThreads, most,
              seen.size());
  if (workersMade) {
    EXPECT_GT(most, idleThreads) << "no imaging worker seen";
  } else {
    std::printf("%u cores: the conversion runs on the manager's own thread only, every thread checked\n",
                std::thread::hardware_concurrency());
  }
  EXPECT_TRUE(notIdle.empty()) << notIdle.size() << " threads not idle, the first " << notIdle.begin()->first
                               << " with policy " << notIdle.begin()->second;
  EXPECT_EQ(FilesIn(TargetFolder(L"Oblivion")).size(), static_cast<std::size_t>(shots));

  // The decoy kept its class throughout.
  const auto found = AtManagerPath(*proc);
  ASSERT_EQ(found.count(*decoys), 1u);
  EXPECT_EQ(found.find(*decoys)->second, decoy);
  const auto decoyAfter = Policies(*proc, decoy);
  ASSERT_FALSE(decoyAfter.empty());
  for (const auto& [tid, policy] : decoyAfter) EXPECT_EQ(policy, 0) << "decoy thread " << tid;

  SetSetting(L"Quit", L"Y");
  EXPECT_TRUE(manager.EndsWithin(12s));
}
