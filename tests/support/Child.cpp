/*
 * Starts a program, watches it and ends it through one process handle. Start ends any earlier
 * child first, so an object holds one process at a time.
 */
#include "tests/support/Child.h"

namespace testsupport {

bool Child::Start(const std::wstring& program, const std::wstring& arguments, const std::wstring& folder,
                  Launch launch) {
  End();
  // CreateProcessW may write into the command line, so it needs a buffer of its own.
  std::wstring commandLine = L"\"" + program + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                      launch == Launch::Suspended ? CREATE_SUSPENDED : 0, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &startup, &info)) {
    return false;
  }
  // Closes the thread handle on return; the thread itself goes on, or stays suspended.
  const UniqueHandle thread(info.hThread);
  process_.Reset(info.hProcess);
  id_ = info.dwProcessId;
  if (launch == Launch::UntilIdle) WaitForInputIdle(process_.Get(), 2000);
  return true;
}

bool Child::Running() const { return Started() && WaitForSingleObject(process_.Get(), 0) == WAIT_TIMEOUT; }

std::optional<DWORD> Child::Wait(std::chrono::milliseconds timeout) const {
  if (!Started() || WaitForSingleObject(process_.Get(), static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) {
    return std::nullopt;
  }
  return ExitCode();
}

DWORD Child::ExitCode() const {
  DWORD code = 0;
  // For a process still running this gives STILL_ACTIVE, so Wait asks only after the end.
  GetExitCodeProcess(process_.Get(), &code);
  return code;
}

void Child::End() {
  if (!Started()) return;
  if (Running()) {
    TerminateProcess(process_.Get(), 1);
    // TerminateProcess returns before the process is gone; the wait gives it time to let go of its
    // files.
    WaitForSingleObject(process_.Get(), 5000);
  }
  process_.Reset();
  id_ = 0;
}

}  // namespace testsupport
