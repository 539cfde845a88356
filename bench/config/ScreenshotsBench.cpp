// The Screenshots window of WARDSET.exe against many large pictures, from
// outside as a player sees it:
//   screenshots_bench WARDSET.exe DOCUMENTS COUNT
// DOCUMENTS holds My Games\<game>\Screen Shots with COUNT pictures in all
// (made by screenshots_bench.sh); the documents folder is pointed there for
// the run and put back. Prints the time until the window is shown and
// answers input, until the first screen of thumbnails and all of them are
// made, and the longest the window's thread kept a message waiting.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config/ScreenshotsLogic.h"
#include "shared/Handles.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int ListId = 104;
constexpr wchar_t ShellFolders[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::optional<std::wstring> ReadPersonal() {
  wchar_t value[1024] = {};
  DWORD size = sizeof value;
  if (RegGetValueW(HKEY_CURRENT_USER, ShellFolders, L"Personal", RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND | RRF_RT_REG_SZ,
                   nullptr, value, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::wstring(value);
}

void WritePersonal(const std::optional<std::wstring>& value) {
  if (!value) {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, ShellFolders, L"Personal");
    return;
  }
  RegSetKeyValueW(HKEY_CURRENT_USER, ShellFolders, L"Personal", REG_EXPAND_SZ, value->c_str(),
                  static_cast<DWORD>((value->size() + 1) * sizeof(wchar_t)));
}

HWND FindWindowOf(DWORD process) {
  struct Search {
    DWORD process;
    HWND found;
  } search{process, nullptr};
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        wchar_t text[128] = {};
        GetWindowTextW(window, text, 128);
        if (owner == s.process && IsWindowVisible(window) && std::wstring(text) == Screenshots::WindowTitle) {
          s.found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The image an item shows now, as the window answers the list: the loading
// picture, the unreadable one, or a thumbnail's slot.
int ImageOf(HWND list, HANDLE process, char* remote, int index) {
  LVITEMW item{};
  item.mask = LVIF_IMAGE;
  item.iItem = index;
  item.iImage = -1;
  if (!WriteProcessMemory(process, remote, &item, sizeof item, nullptr)) return -1;
  SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(remote));
  if (!ReadProcessMemory(process, remote, &item, sizeof item, nullptr)) return -1;
  return item.iImage;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: screenshots_bench WARDSET.exe DOCUMENTS COUNT\n");
    return 2;
  }
  const std::wstring program = argv[1];
  const int count = _wtoi(argv[3]);
  const std::optional<std::wstring> saved = ReadPersonal();
  WritePersonal(std::wstring(argv[2]));

  std::wstring command = L"\"" + program + L"\" /screenshots";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  const auto started = Clock::now();
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    WritePersonal(saved);
    std::fprintf(stderr, "cannot start %ls\n", program.c_str());
    return 1;
  }
  const UniqueHandle process(info.hProcess);
  const UniqueHandle thread(info.hThread);
  HWND window = nullptr;
  while (!(window = FindWindowOf(info.dwProcessId)) && Clock::now() - started < std::chrono::seconds(30)) Sleep(1);
  const auto shown = Clock::now();
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 30000, &ignored);
  const auto answers = Clock::now();
  HWND list = nullptr;
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (GetDlgCtrlID(child) == ListId) list = child;
  }

  // The window's thread answers a message once it is back in its loop: the
  // longest wait is its longest busy stretch (to within the 5 ms pace).
  std::atomic<bool> done{false};
  std::atomic<long long> longest{0};
  std::thread probe([&] {
    while (!done) {
      const auto sent = Clock::now();
      SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &ignored);
      const long long waited =
          std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sent).count();
      if (waited > longest) longest = waited;
      Sleep(5);
    }
  });

  const RemoteMemory remote(process.Get(), sizeof(LVITEMW));
  while (SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) < count && Clock::now() - started < std::chrono::seconds(60)) {
    Sleep(5);
  }
  const auto listed = Clock::now();
  const auto listedCount = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  // In icon view the list counts every item as on its page: the screen is
  // the client area over the items' spacing.
  RECT client{};
  GetClientRect(list, &client);
  const auto spacing = static_cast<DWORD>(SendMessageW(list, LVM_GETITEMSPACING, FALSE, 0));
  const int across = std::max(1, static_cast<int>(client.right) / std::max(1, static_cast<int>(LOWORD(spacing))));
  const int down = std::max(1, (static_cast<int>(client.bottom) + HIWORD(spacing) - 1) / std::max(1, static_cast<int>(HIWORD(spacing))));
  const int firstScreen = std::min(count, across * down);
  std::vector<bool> made(static_cast<std::size_t>(count), false);
  int madeCount = 0;
  std::optional<Clock::time_point> firstDone;
  // The first screen as the window paints it; then every picture, as a
  // player scrolling through would ask for them.
  while (madeCount < count && Clock::now() - started < std::chrono::seconds(120)) {
    const int upTo = firstDone ? count : firstScreen;
    for (int i = 0; i < upTo; ++i) {
      if (made[static_cast<std::size_t>(i)]) continue;
      if (ImageOf(list, process.Get(), remote.Get(), i) >= Screenshots::UnreadableImage) {
        made[static_cast<std::size_t>(i)] = true;
        ++madeCount;
      }
    }
    if (!firstDone && std::all_of(made.begin(), made.begin() + firstScreen, [](bool b) { return b; })) {
      firstDone = Clock::now();
    }
    Sleep(20);
  }
  const auto all = Clock::now();
  done = true;
  probe.join();

  PostMessageW(window, WM_CLOSE, 0, 0);
  WaitForSingleObject(process.Get(), 10000);
  WritePersonal(saved);

  std::printf("pictures listed:             %d of %d\n", listedCount, count);
  std::printf("window shown:                %.3f s\n", Seconds(shown - started));
  std::printf("window answers input:        %.3f s\n", Seconds(answers - started));
  std::printf("all listed:                  %.3f s\n", Seconds(listed - started));
  std::printf("first screen of thumbnails:  %.3f s (%d pictures)\n",
              firstDone ? Seconds(*firstDone - started) : -1.0, firstScreen);
  std::printf("all thumbnails made:         %.3f s (%d of %d)\n", Seconds(all - started), madeCount, count);
  std::printf("longest busy stretch:        %.1f ms\n", static_cast<double>(longest.load()) / 1000.0);
  return madeCount == count ? 0 : 1;
}
