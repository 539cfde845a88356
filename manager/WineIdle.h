// Under Wine the idle priority class is recorded but the Linux threads keep
// competing with the game at nice 0; the manager then asks Linux itself for
// the idle scheduling class. This is the choice of the Linux process to ask
// it for, made from /proc. Platform-free.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace WineIdle {

// SCHED_IDLE in the policy field of /proc/<pid>/task/<tid>/stat.
constexpr int IdlePolicy = 5;

// /proc as the manager sees it. Paths are relative to /proc ("self/status",
// "123/cmdline", "123/task"); every answer is nothing when it cannot be had.
class ProcFiles {
 public:
  virtual ~ProcFiles() = default;
  // The numeric names in a folder of /proc: processes, or a process's threads.
  virtual std::vector<std::uint32_t> Numbers(const std::string& folder) = 0;
  virtual std::optional<std::string> Read(const std::string& path) = 0;
};

// What the manager knows of itself, in the UTF-8 that /proc shows.
struct Self {
  // Its command line split into arguments, its own path first: Wine writes
  // these as the Linux process's arguments.
  std::vector<std::string> arguments;
  // The WINEPREFIX a Linux program it starts inherits; nothing when unset.
  std::optional<std::string> prefix;
};

// The arguments of a cmdline file (NUL-separated; Wine pads with NULs).
std::vector<std::string> Arguments(const std::string& cmdline);
// The first value of a variable in an environ file; nothing when absent.
std::optional<std::string> Variable(const std::string& environment, const std::string& name);
// The real user id in a status file.
std::optional<std::uint32_t> RealUid(const std::string& status);
// The scheduling policy in a stat file.
std::optional<int> SchedulingPolicy(const std::string& stat);

// The manager's own Linux process: the one process of this user whose
// arguments are the manager's and whose WINEPREFIX is the one the manager
// hands on. "self" in /proc is the Wine server, which runs as this user.
// Nothing unless exactly one process fits.
std::optional<std::uint32_t> OwnProcess(ProcFiles& proc, const Self& self);

// Whether every thread of the process is in the idle class (false when its
// threads cannot be listed or one cannot be read).
bool AllThreadsIdle(ProcFiles& proc, std::uint32_t pid);

}  // namespace WineIdle
