/*
 * Moves the manager's Linux process into the idle class by running chrt on it. IdleUnderWine
 * leads: it checks for Wine, finds the process through OwnProcess with ZDriveProc's view of /proc
 * and ThisManager's own details, starts chrt, then polls the threads. Each step needs the one
 * before, and a failed one ends the work with false. The result is read back from /proc because
 * starting chrt tells nothing of its success.
 */
#include <windows.h>
#include <shellapi.h>

#include "manager/WineIdleWin.h"

#include "shared/Handles.h"
#include "shared/Utilities.h"

namespace WineIdle {
namespace {

// Turns a path relative to /proc into a Windows one: "123/task" becomes Z:\proc\123\task, and an
// empty path the folder itself.
std::wstring ProcPath(const std::string& path) {
  std::wstring out = L"Z:\\proc";
  if (!path.empty()) out += L"\\" + WideFromUtf8(path);
  for (wchar_t& c : out) {
    if (c == L'/') c = L'\\';
  }
  return out;
}

class ZDriveProc final : public ProcFiles {
 public:
  std::vector<std::uint32_t> Numbers(const std::string& folder) override {
    std::vector<std::uint32_t> numbers;
    WIN32_FIND_DATAW found{};
    const FindHandle find(FindFirstFileExW((ProcPath(folder) + L"\\*").c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!find) return numbers;
    do {
      const std::wstring name = found.cFileName;
      // Nine digits, at most 999999999, fit 32 bits, so stoul and the cast lose nothing. In a
      // do-while, continue still runs FindNextFileW, so skipped names do not stall the loop.
      if (name.empty() || name.size() > 9) continue;
      bool digits = true;
      for (const wchar_t c : name) digits = digits && c >= L'0' && c <= L'9';
      if (digits) numbers.push_back(static_cast<std::uint32_t>(std::stoul(name)));
    } while (FindNextFileW(find.Get(), &found));
    return numbers;
  }

  std::optional<std::string> Read(const std::string& path) override {
    const UniqueHandle file(CreateFileW(ProcPath(path).c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return std::nullopt;
    // /proc files tell no size: read until the end, within reason.
    std::string text;
    char buffer[4096];
    for (;;) {
      DWORD got = 0;
      if (!ReadFile(file.Get(), buffer, sizeof(buffer), &got, nullptr)) return std::nullopt;
      if (got == 0) break;
      text.append(buffer, got);
      // Past 1048576 bytes the answer is nothing rather than a cut text, which could be parsed as
      // if whole.
      if (text.size() > (1u << 20)) return std::nullopt;
    }
    return text;
  }
};

std::optional<std::wstring> Environment(const wchar_t* name) {
  // Asked without a buffer, the call counts the closing NUL; with one that is large enough, it
  // does not. For "abc" size is 4 and got is 3.
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  const DWORD got = GetEnvironmentVariableW(name, value.data(), size);
  // A got of size or more means the value grew between the two calls and was not copied.
  if (got == 0 || got >= size) return std::nullopt;
  value.resize(got);
  return value;
}

// Wine starts a Linux program apart from its caller and answers no handle
// for it: the caller waits for what it does instead.
bool RunChrt(std::uint32_t pid) {
  const std::wstring program = L"Z:\\usr\\bin\\chrt";
  // Not const, since CreateProcessW may write into the command line. The options ask for the idle
  // policy (-i) on all threads (-a) of a running process (-p), with 0 as the priority that policy
  // takes.
  std::wstring commandLine = L"chrt -i -a -p 0 " + std::to_wstring(pid);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  // Whatever chrt says goes nowhere: the manager shows nothing.
  SECURITY_ATTRIBUTES inheritable{sizeof(inheritable), nullptr, TRUE};
  const UniqueHandle nul(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &inheritable, OPEN_EXISTING, 0, nullptr));
  if (nul) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = startup.hStdOutput = startup.hStdError = nul.Get();
  }
  PROCESS_INFORMATION info{};
  // The NUL handle reaches the child only if it is inheritable and inheritance is on here; without
  // the handle, nothing is inherited.
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, nul ? TRUE : FALSE, CREATE_NO_WINDOW,
                      nullptr, nullptr, &startup, &info)) {
    return false;
  }
  const UniqueHandle process(info.hProcess);
  const UniqueHandle thread(info.hThread);
  // True means only that the start worked; IdleUnderWine watches for the effect.
  return true;
}

}  // namespace

bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::unique_ptr<ProcFiles> WineProcFiles() { return std::make_unique<ZDriveProc>(); }

Self ThisManager() {
  Self self;
  int count = 0;
  // If the split fails, arguments stays empty and OwnProcess then chooses no process.
  const LocalMemory arguments(CommandLineToArgvW(GetCommandLineW(), &count));
  if (arguments) {
    wchar_t** list = static_cast<wchar_t**>(arguments.Get());
    for (int i = 0; i < count; ++i) self.arguments.push_back(Utf8Text(list[i]));
  }
  if (const std::optional<std::wstring> prefix = Environment(L"WINEPREFIX")) self.prefix = Utf8Text(*prefix);
  return self;
}

bool IdleUnderWine(std::chrono::milliseconds timeout) {
  if (!UnderWine()) return false;
  const std::unique_ptr<ProcFiles> proc = WineProcFiles();
  const std::optional<std::uint32_t> pid = OwnProcess(*proc, ThisManager());
  if (!pid || !RunChrt(*pid)) return false;
  const auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Looked at before the clock, so even a timeout of zero gets one check.
    if (AllThreadsIdle(*proc, *pid)) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    Sleep(10);
  }
}

}  // namespace WineIdle
