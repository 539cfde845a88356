// Figures of the real SHOTWARD.exe under Wine: latency from a screenshot's
// creation to its JPEG, idle cost while watching three folders, and the time
// to work through 100 full-HD screenshots dropped at once.
//   manager_bench.exe SOURCE.bmp [IDLE_SECONDS [latency]]
// With "latency" only the latency is measured (for pictures too large to
// drop a hundred of).
#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/E2eSupport.h"

using namespace std::chrono_literals;
using namespace e2e;

namespace {

// Both folders are deleted whole at the end of a run, so they must be names that nothing else
// uses.
const std::wstring Root = L"C:\\QuarrowBench";
const std::wstring DocumentsHere = L"C:\\QuarrowBench Documents";

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Kernel and user time together, in units of 100 ns, each joined from two 32-bit halves. Returns 0
// when the times cannot be had, which makes main leave out the CPU line.
std::uint64_t CpuTime100ns(HANDLE process) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
  const auto join = [](const FILETIME& t) { return (std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime; };
  return join(kernel) + join(user);
}

// Compares the ending without regard to case. A name that is nothing but the extension does not
// count.
std::size_t Count(const std::wstring& folder, const std::wstring& extension) {
  std::size_t n = 0;
  for (const auto& name : FilesIn(folder)) {
    if (name.size() > extension.size() && _wcsicmp(name.c_str() + name.size() - extension.size(), extension.c_str()) == 0) ++n;
  }
  return n;
}

// The bitmap's width and height, from its header.
std::string Dimensions(const std::wstring& bmp) {
  std::FILE* f = _wfopen(bmp.c_str(), L"rb");
  // 26 bytes reach just to the end of the height, which sits at offsets 22 to 25. A missing or
  // shorter file gives "?".
  unsigned char head[26] = {};
  const bool ok = f != nullptr && std::fread(head, 1, sizeof(head), f) == sizeof(head);
  if (f != nullptr) std::fclose(f);
  if (!ok) return "?";
  // The fields are little-endian: 80 07 00 00 gives 0x80 + 0x700 = 1920. The height is negative
  // when the rows are stored top down, hence the abs below.
  const auto i32 = [&](int at) { return static_cast<std::int32_t>(head[at] | head[at + 1] << 8 | head[at + 2] << 16 | head[at + 3] << 24); };
  return std::to_string(i32(18)) + "x" + std::to_string(std::abs(i32(22)));
}

// Returns 1, so that it serves both as main's result and as a new value for status.
int Fail(const char* what) {
  std::printf("manager_bench: FAILED: %s\n", what);
  return 1;
}

}  // namespace

int main() {
  const std::vector<std::wstring> args = Arguments();
  if (args.size() < 2) return Fail("usage: manager_bench.exe SOURCE.bmp [IDLE_SECONDS]");
  const std::wstring source = args[1];
  const int idleSeconds = args.size() > 2 ? _wtoi(args[2].c_str()) : 60;
  // Leaves out the 100-screenshot stage only; the idle stage still lasts IDLE_SECONDS, which must
  // be given for this word to be seen.
  const bool latencyOnly = args.size() > 3 && args[3] == L"latency";
  if (!Exists(source)) return Fail("source bitmap not found");

  KillStrayManagers();
  // The previous entry is kept for the last step of the run, which puts it back.
  const auto documentsEntry = PointDocumentsAt(DocumentsHere);
  RemoveSettings();
  RemoveTree(Root);
  std::vector<std::wstring> games;
  // The order matters: games[0] gets the bitmap that cannot be converted, games[1] the screenshots
  // that are timed.
  for (auto game : {L"Morrowind", L"Oblivion", L"Skyrim"}) {
    games.push_back(Root + L"\\" + game);
    MakeFolders(games.back());
    SetInstalledPath(game, games.back());
  }
  // Lies outside the three game folders but on the same volume, so that moving a file into a game
  // folder is a rename and the picture appears there complete.
  MakeFolders(Root + L"\\staging");
  // A screenshot that cannot be converted waits meanwhile (cut short, as a
  // crash while the game wrote it leaves it): the manager keeps trying it.
  WriteBitmap(games[0] + L"\\ScreenShot1.bmp", 1920, 1080, UtcTime(2020, 1, 1, 0, 0, 0), true);
  // Not the folder with the broken bitmap: the throughput stage waits until no .bmp is left in
  // this one.
  const std::wstring game = games[1];
  const std::wstring target = TargetFolder(L"Oblivion");

  int status = 0;
  {
    Manager manager;
    manager.Start();
    std::this_thread::sleep_for(3s);
    if (!manager.Running()) return Fail("the manager did not start");

    // The manager's own process handle, for its times and memory.
    UniqueHandle process;
    {
      DWORD ids[1024];
      // EnumProcesses reports bytes, not entries, hence the division in the loop. The search ends
      // at the first match; stray managers were stopped earlier.
      DWORD bytes = 0;
      EnumProcesses(ids, sizeof(ids), &bytes);
      for (DWORD i = 0; i < bytes / sizeof(DWORD) && !process; ++i) {
        UniqueHandle candidate(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, ids[i]));
        if (!candidate) continue;
        wchar_t name[MAX_PATH] = {};
        // A null module asks for the name of the process's main executable.
        if (GetModuleBaseNameW(candidate.Get(), nullptr, name, MAX_PATH) && _wcsicmp(name, L"SHOTWARD.exe") == 0) {
          process = std::move(candidate);
        }
      }
    }
    if (!process) return Fail("the manager's process was not found");

    // Idle: three folders watched, nothing happening. The run script measures
    // the process from the Linux side meanwhile, as Wine does not answer
    // another process's times and private bytes.
    std::printf("idle: measuring for %d s\n", idleSeconds);
    // Whoever reads the output must see the line before the long sleep, not after it.
    std::fflush(stdout);
    const std::uint64_t cpu0 = CpuTime100ns(process.Get());
    const auto wall0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    const std::uint64_t cpu1 = CpuTime100ns(process.Get());
    const double wall = Seconds(std::chrono::steady_clock::now() - wall0);
    PROCESS_MEMORY_COUNTERS_EX memory{};
    // The size tells Windows that this is the extended structure, the one with PrivateUsage.
    memory.cb = sizeof(memory);
    GetProcessMemoryInfo(process.Get(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof(memory));
    // Equal values mean no CPU time or no answer, so nothing is printed. Otherwise 150,000 units
    // over 60 s are 0.015 s, or 0.025 % of one core.
    if (cpu1 > cpu0) {
      std::printf("idle over %.0f s watching 3 folders, a failed bitmap waiting (Windows side): CPU %.3f %% of one core\n", wall,
                  static_cast<double>(cpu1 - cpu0) / 1e7 / wall * 100.0);
    }
    // Still zero from the initialiser if the call failed.
    if (memory.PrivateUsage > 0) {
      std::printf("idle memory (Windows side): private %.1f MB, working set %.1f MB\n",
                  static_cast<double>(memory.PrivateUsage) / 1048576.0,
                  static_cast<double>(memory.WorkingSetSize) / 1048576.0);
    }
    std::fflush(stdout);

    // Latency: one screenshot at a time.
    std::vector<double> latencies;
    for (int i = 0; i < 20 && status == 0; ++i) {
      // The JPEGs of earlier rounds stay in the target, so each round waits for one more than
      // before.
      const std::size_t before = Count(target, L".jpg");
      const std::wstring bitmap = game + L"\\ScreenShot" + std::to_wstring(i) + L".bmp";
      // Started before the copy, so the time to write the bitmap is part of the latency.
      const auto start = std::chrono::steady_clock::now();
      if (!CopyFileW(source.c_str(), bitmap.c_str(), TRUE)) status = Fail("copy");
      // Done when the bitmap is gone and its JPEG is there. The 5 ms polling limits how fine the
      // figure can be.
      if (!WaitUntil([&] { return !Exists(bitmap) && Count(target, L".jpg") == before + 1; }, 30s, 5ms)) {
        status = Fail("a screenshot was not converted within 30 s");
      }
      latencies.push_back(Seconds(std::chrono::steady_clock::now() - start));
    }
    if (status == 0) {
      std::sort(latencies.begin(), latencies.end());
      std::printf("latency creation to JPEG, %s, over 20: median %.3f s, min %.3f s, max %.3f s"
                  " (design floor about 1.9 s plus the conversion)\n",
                  Dimensions(source).c_str(),
                  (latencies[9] + latencies[10]) / 2, latencies.front(), latencies.back());
    }

    // Throughput: 100 full-HD screenshots dropped at once (renamed in).
    if (status == 0 && !latencyOnly) {
      const std::size_t before = Count(target, L".jpg");
      for (int i = 0; i < 100; ++i) {
        // Numbers 1000 to 1099 keep clear of the 0 to 19 used for the latency.
        const std::wstring staged = Root + L"\\staging\\ScreenShot" + std::to_wstring(1000 + i) + L".bmp";
        if (!CopyFileW(source.c_str(), staged.c_str(), FALSE)) status = Fail("staging copy");
      }
      // The slow copying is over by now, so the clock covers the renames and the manager's work.
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < 100 && status == 0; ++i) {
        const std::wstring name = L"\\ScreenShot" + std::to_wstring(1000 + i) + L".bmp";
        if (!MoveFileW((Root + L"\\staging" + name).c_str(), (game + name).c_str())) status = Fail("move");
      }
      // Needs exactly 100 new JPEGs: one too many would run into the time limit just as one too
      // few would.
      if (status == 0 && !WaitUntil([&] { return Count(game, L".bmp") == 0 && Count(target, L".jpg") == before + 100; },
                                    600s, 20ms)) {
        status = Fail("100 screenshots were not converted within 600 s");
      }
      const double took = Seconds(std::chrono::steady_clock::now() - start);
      if (status == 0) {
        // The picture size is fixed text, so the line holds only for a full-HD source. The second
        // figure is the average: 45 s in all would be 0.450 s each.
        std::printf("throughput: 100 x 1920x1080 dropped at once, last JPEG after %.2f s (%.3f s per screenshot)\n",
                    took, took / 100);
      }
    }
    // An open handle keeps the process object in existence after its exit, so it is released
    // before the stop.
    process.Reset();
    const auto stopped = manager.Stop();
    if (!stopped) status = Fail("the manager did not stop");
  }
  // Removed only after the manager was told to stop, as it works in these folders. The Documents
  // entry goes back last.
  RemoveTree(Root);
  RemoveTree(DocumentsHere);
  RemoveGames();
  RemoveSettings();
  SetDocumentsEntry(documentsEntry);
  return status;
}
