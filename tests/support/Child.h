// A program a test started: ended, if it still runs, and waited for when its
// owner goes.
#pragma once

#include <windows.h>

#include <chrono>
#include <optional>
#include <string>

#include "shared/Handles.h"

namespace testsupport {

class Child {
 public:
  enum class Launch {
    Running,
    UntilIdle,  // back once it waits for input, or after two seconds
    Suspended,  // its first thread not yet run, its loader neither
  };

  Child() = default;
  // folder: its working folder; empty, this process's.
  explicit Child(const std::wstring& program, const std::wstring& arguments = L"", const std::wstring& folder = L"",
                 Launch launch = Launch::Running) {
    Start(program, arguments, folder, launch);
  }
  ~Child() { End(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Ends what it ran before, then starts program with the quoted path as its
  // first argument. False, with the system's error as the last error, when it
  // cannot be started.
  bool Start(const std::wstring& program, const std::wstring& arguments = L"", const std::wstring& folder = L"",
             Launch launch = Launch::Running);

  bool Started() const { return process_.Valid(); }
  DWORD Id() const { return id_; }
  HANDLE Process() const { return process_.Get(); }
  bool Running() const;
  // Its exit code once it has ended, waiting up to timeout; nothing while it
  // still runs or when it never started.
  std::optional<DWORD> Wait(std::chrono::milliseconds timeout) const;
  bool EndsWithin(std::chrono::milliseconds timeout) const { return Wait(timeout).has_value(); }
  DWORD ExitCode() const;
  // Terminates it when it still runs, waits up to five seconds for it and
  // lets it go.
  void End();

 private:
  UniqueHandle process_;
  DWORD id_ = 0;
};

}  // namespace testsupport
