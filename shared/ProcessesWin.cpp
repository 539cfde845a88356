// Process listing and termination on Win32.
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

#include "shared/Fault.h"
#include "shared/FileUtilsWin.h"
#include "shared/Handles.h"
#include "shared/ProcessesLogic.h"
#include "shared/ProcessesWin.h"
#include "shared/UtilitiesWin.h"

using namespace ProcessesLogic;

// ExitCode hands on the raw Win32 code, so the platform-free constant has to equal the system's; a
// mismatch stops the build here.
static_assert(StillActive == STILL_ACTIVE);

namespace {

// Gives the path of the process's executable, which is the first module that EnumProcessModules
// lists.
std::optional<std::wstring> ModulePath(HANDLE process) {
  HMODULE modules[50];  // 200 bytes in a 32-bit process; only the first is used
  DWORD needed = 0;
  // More than 50 modules is no failure: the call fills what fits and reports the full size in
  // needed, which nobody reads here.
  if (!EnumProcessModules(process, modules, sizeof(modules), &needed)) return std::nullopt;
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameExW(process, modules[0], path, MAX_PATH);
  if (length == 0) return std::nullopt;
  return std::wstring(path, length);
}

std::optional<std::wstring> FullImageName(HANDLE process) {
  wchar_t path[MAX_PATH];
  // Goes in as the buffer's capacity and comes back as the characters written, without the NUL. A
  // path that does not fit makes the call fail, so the answer is nothing and not a cut path.
  DWORD length = MAX_PATH;
  if (!QueryFullProcessImageNameW(process, 0, path, &length)) return std::nullopt;
  return std::wstring(path, length);
}

struct Win32Status final : StatusPlatform {
  void SetDebugPrivilege(bool disable) override { SetPrivilege(L"SeDebugPrivilege", disable); }
  // bufferBytes counts bytes, not ids, and ids must already have that much room: 1024 bytes take
  // 256 ids of 4 bytes each. EnumProcesses does not say when the buffer was too small; a reported
  // size equal to bufferBytes is the only hint that ids may be missing.
  bool EnumerateIds(std::vector<std::uint32_t>& ids, std::uint32_t bufferBytes, std::uint32_t& reportedBytes) override {
    DWORD reported = 0;
    if (!EnumProcesses(reinterpret_cast<DWORD*>(ids.data()), bufferBytes, &reported)) return false;
    reportedBytes = reported;
    return true;
  }
  // The image name is one cheap call; walking the modules costs about a
  // millisecond per process under Wine and fails for a process whose loader
  // has not run yet.
  std::optional<std::wstring> ImageName(std::uint32_t id) override {
    // The limited right is enough for the image name and is granted for more processes than the
    // full query right.
    UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
    if (!process) return std::nullopt;
    return FullImageName(process.Get());
  }
  std::optional<std::wstring> ModuleImagePath(std::uint32_t id) override {
    // Listing modules reads the other process's memory, hence the stronger rights than in
    // ImageName.
    UniqueHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, id));
    if (!process) return std::nullopt;
    return ModulePath(process.Get());
  }
};

// Calls visit for each process in the snapshot until it returns true. The snapshot is fixed when
// taken, so an id may belong to a process that has ended since.
void WalkSnapshot(const std::function<bool(const std::wstring&, std::uint32_t)>& visit) {
  UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return;
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless the size is set beforehand.
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry)) {
    // Copies the whole fixed array, the NUL and whatever follows it included, so a plain == with a
    // short name is never true.
    const std::wstring exeFile(entry.szExeFile, std::size(entry.szExeFile));
    if (visit(exeFile, entry.th32ProcessID)) return;
  }
}

// The account a process runs under, as its token's user; nothing when the
// process or its token cannot be opened (another user's, without privileges).
std::optional<std::vector<BYTE>> TokenUserOf(HANDLE process) {
  UniqueHandle token;
  if (!OpenProcessToken(process, TOKEN_QUERY, token.Put())) return std::nullopt;
  DWORD length = 0;
  // Meant to fail: without a buffer the call only reports the size needed, so length is checked
  // and not the result.
  GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &length);
  if (length == 0) return std::nullopt;
  std::vector<BYTE> user(length);
  if (!GetTokenInformation(token.Get(), TokenUser, user.data(), length, &length)) return std::nullopt;
  // The SID pointer inside TOKEN_USER points into this same buffer. Moving the vector keeps that
  // address valid; a copy's pointer would still lead into the original.
  return user;
}

struct Win32Kill final : KillPlatform {
  std::vector<std::uint32_t> FindProcesses(const std::wstring& name, std::uint32_t skip) override {
    std::vector<std::uint32_t> found;
    WalkSnapshot([&](const std::wstring& exeFile, std::uint32_t id) {
      if (ProcessMatches(exeFile, id, name, skip)) found.push_back(id);
      // Never stops the walk, so all matches are collected, in snapshot order.
      return false;
    });
    return found;
  }
  // Answers true only when session and account are both shown to be the caller's; any query that
  // fails counts as not own. The session is compared too because one account can be logged on in
  // several: a match in session 2 is refused to a caller in session 1.
  bool IsOwn(std::uint32_t id) override {
    DWORD session = 0, ownSession = 0;
    if (!ProcessIdToSessionId(id, &session) || !ProcessIdToSessionId(GetCurrentProcessId(), &ownSession) ||
        session != ownSession) {
      return false;
    }
    // The :: is needed because the member OpenProcess hides the Win32 function of that name.
    UniqueHandle other(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
    if (!other) return false;
    const auto theirs = TokenUserOf(other.Get());
    const auto ours = TokenUserOf(GetCurrentProcess());
    return theirs && ours &&
           EqualSid(reinterpret_cast<const TOKEN_USER*>(theirs->data())->User.Sid,
                    reinterpret_cast<const TOKEN_USER*>(ours->data())->User.Sid);
  }
  void OpenProcess(std::uint32_t id) override { process.Reset(::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id)); }
  void TerminateProcess() override { ::TerminateProcess(process.Get(), 0); }
  std::optional<std::uint32_t> ExitCode() override {
    DWORD code = 0;
    if (!GetExitCodeProcess(process.Get(), &code)) return std::nullopt;
    return code;
  }
  void ProcessPendingMessages() override {
    DoEvents();
    // Gives up the rest of the time slice without adding a delay.
    Sleep(0);
  }
  void CloseProcess() override { process.Reset(); }

  UniqueHandle process;
};

}  // namespace

std::uint32_t FindProcess(const std::wstring& name, std::uint32_t skip) {
  std::uint32_t found = 0;
  Faulted([&] {
    Win32Status platform;
    // Assigned only once the search has completed, so one that breaks off leaves 0, the same as no
    // match.
    found = FindInStatusListing(name, skip, platform);
  });
  return found;
}

// 0 can mean none because Windows reserves that id for the idle process.
bool IsProcessRunning(const std::wstring& name, std::uint32_t skip) { return FindProcess(name, skip) != 0; }

bool KillProcess(const std::wstring& name, std::uint32_t skip) {
  bool killed = false;
  Faulted([&] {
    Win32Kill platform;
    killed = KillProcessWith(name, skip, platform);
  });
  return killed;
}
