// The manager's side of bench/gameview/run: a game registered and watched
// by the SHOTWARD.exe of the folder given, copied into the prefix; prints
// "ready" once it watches, then waits for COUNT screenshots, which the
// script moves into the game folder, to be converted, and stops it.
//   gameview_burst.exe SHOTWARD_FOLDER COUNT
#include <windows.h>

#include <cstdio>
#include <string>
#include <thread>

#include "tests/support/E2eSupport.h"

using namespace std::chrono_literals;
using namespace e2e;

namespace {

const std::wstring Root = L"C:\\QuarrowGameView";
const std::wstring DocumentsHere = L"C:\\QuarrowGameView Documents";

std::size_t Jpegs(const std::wstring& folder) {
  std::size_t n = 0;
  for (const auto& name : FilesIn(folder)) n += name.size() > 4 && name.substr(name.size() - 4) == L".jpg";
  return n;
}

void CleanUp() {
  KillStrayManagers();
  RemoveGames();
  RemoveSettings();
  RemoveTree(Root);
  RemoveTree(DocumentsHere);
}

int Run(const std::wstring& from, std::size_t count) {
  const std::optional<std::wstring> documents = PointDocumentsAt(DocumentsHere);
  CleanUp();
  MakeFolders(DocumentsHere);
  const std::wstring bin = Root + L"\\bin";
  const std::wstring game = Root + L"\\Oblivion";
  MakeFolders(bin);
  MakeFolders(game);
  for (const wchar_t* file : {L"SHOTWARD.exe", L"listcrc.dll"}) {
    if (!CopyFileW((from + L"\\" + file).c_str(), (bin + L"\\" + file).c_str(), FALSE)) {
      std::printf("gameview_burst: FAILED: cannot copy %s\n", Narrow(file).c_str());
      return 1;
    }
  }
  SetInstalledPath(L"Oblivion", game);
  const std::wstring target = TargetFolder(L"Oblivion");
  testsupport::Child manager(bin + L"\\SHOTWARD.exe", L"", L"C:\\");
  int status = 0;
  if (!WaitUntil([] { return GetSetting(L"Quit") == std::wstring(); }, 20s)) {
    std::printf("gameview_burst: FAILED: the manager did not start\n");
    status = 1;
  } else {
    std::this_thread::sleep_for(1500ms);  // its watch has begun
    std::printf("ready\n");
    std::fflush(stdout);
    if (!WaitUntil([&] { return !FilesIn(game).empty(); }, 600s, 20ms)) {
      std::printf("gameview_burst: FAILED: no screenshot came\n");
      status = 1;
    } else {
      const auto start = std::chrono::steady_clock::now();
      if (!WaitUntil([&] { return Jpegs(target) >= count; }, 900s, 100ms)) status = 1;
      const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      std::printf("burst: %zu of %zu converted in %.1f s\n", Jpegs(target), count, took);
    }
    SetSetting(L"Quit", L"Y");
    if (!manager.EndsWithin(15s)) std::printf("gameview_burst: the manager did not stop\n");
  }
  manager.End();
  CleanUp();
  SetDocumentsEntry(documents);
  return status;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::printf("usage: gameview_burst.exe SHOTWARD_FOLDER COUNT\n");
    return 2;
  }
  return Run(argv[1], static_cast<std::size_t>(std::wcstoul(argv[2], nullptr, 10)));
}
