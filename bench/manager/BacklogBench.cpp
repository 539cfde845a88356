// A backlog under the real SHOTWARD.exe under Wine: screenshots copied into a
// game folder while the manager is not running, converted by its start-up
// pass. Once with a capture second each, once all in one second, so that
// every JPEG name collides: the second must not cost more than the first.
//   manager_backlog_bench.exe [COUNT [WIDTH HEIGHT]]
#include <windows.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/E2eSupport.h"

using namespace std::chrono_literals;
using namespace e2e;

namespace {

const std::wstring Root = L"C:\\QuarrowBacklog";
const std::wstring DocumentsHere = L"C:\\QuarrowBacklog Documents";

// Seconds from the manager's start until every bitmap is a JPEG; negative
// when that took more than the bound.
double Backlog(int count, int width, int height, bool oneSecond) {
  const std::wstring game = Root + L"\\Oblivion";
  const std::wstring target = TargetFolder(L"Oblivion");
  RemoveTree(Root);
  RemoveTree(target);
  MakeFolders(game);
  SetInstalledPath(L"Oblivion", game);
  for (int i = 0; i < count; ++i) {
    const FILETIME stamp = oneSecond ? UtcTime(2021, 5, 1, 12, 0, 0) : UtcTime(2021, 5, 1, i / 3600, i / 60 % 60, i % 60);
    WriteBitmap(game + L"\\ScreenShot" + std::to_wstring(i) + L".bmp", width, height, stamp);
  }
  Manager manager;
  const auto start = std::chrono::steady_clock::now();
  manager.Start();
  const bool done = WaitUntil([&] { return FilesIn(game).empty() && FilesIn(target).size() == static_cast<std::size_t>(count); },
                              1800s, 50ms);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  manager.Stop();
  return done ? took : -took;
}

}  // namespace

int main() {
  const std::vector<std::wstring> args = Arguments();
  const int count = args.size() > 1 ? _wtoi(args[1].c_str()) : 2000;
  const int width = args.size() > 3 ? _wtoi(args[2].c_str()) : 320;
  const int height = args.size() > 3 ? _wtoi(args[3].c_str()) : 240;
  KillStrayManagers();
  const auto documentsEntry = PointDocumentsAt(DocumentsHere);
  RemoveSettings();
  RemoveGames();
  const double distinct = Backlog(count, width, height, false);
  const double same = Backlog(count, width, height, true);
  std::printf("backlog of %d x %dx%d at start-up: a second each %.1f s, one second for all %.1f s: %.2f x (goal <= 1.3 x)%s\n",
              count, width, height, distinct, same, same / distinct,
              distinct < 0 || same < 0 ? " (NOT all converted)" : "");
  RemoveTree(Root);
  RemoveTree(DocumentsHere);
  RemoveGames();
  RemoveSettings();
  SetDocumentsEntry(documentsEntry);
  return distinct > 0 && same > 0 ? 0 : 1;
}
