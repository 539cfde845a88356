/*
 * Picks one Linux process out of /proc and tells whether its threads have the idle policy. The
 * parsers take the text of a /proc file and touch nothing else; OwnProcess and AllThreadsIdle read
 * through ProcFiles and feed them. An unreadable or odd entry leads to no answer or to false, not
 * to a guess.
 */
#include "manager/WineIdle.h"

#include <sstream>

namespace WineIdle {

std::vector<std::string> Arguments(const std::string& cmdline) {
  std::vector<std::string> arguments;
  std::size_t start = 0;
  while (start < cmdline.size()) {
    const std::size_t end = cmdline.find('\0', start);
    const std::size_t stop = end == std::string::npos ? cmdline.size() : end;
    arguments.push_back(cmdline.substr(start, stop - start));
    // Steps over the NUL. "a\0b\0\0" gives "a", "b" and an empty argument, which the trimming
    // below drops; text without a last NUL ends the loop here.
    start = stop + 1;
  }
  // Wine rewrites a process's arguments in place and fills the rest with NULs.
  while (!arguments.empty() && arguments.back().empty()) arguments.pop_back();
  return arguments;
}

std::optional<std::string> Variable(const std::string& environment, const std::string& name) {
  // With the "=" in the key, a longer name that merely begins with this one does not match.
  const std::string key = name + "=";
  std::size_t start = 0;
  while (start < environment.size()) {
    std::size_t end = environment.find('\0', start);
    if (end == std::string::npos) end = environment.size();
    if (environment.compare(start, key.size(), key) == 0) {
      return environment.substr(start + key.size(), end - start - key.size());
    }
    start = end + 1;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> RealUid(const std::string& status) {
  std::istringstream lines(status);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Uid:", 0) != 0) continue;
    std::istringstream fields(line.substr(4));
    unsigned long long uid = 0;
    // The line lists several ids, the real one first: "Uid: 1000 1001" gives 1000.
    if (fields >> uid && uid <= 0xFFFFFFFFull) return static_cast<std::uint32_t>(uid);
    return std::nullopt;
  }
  return std::nullopt;
}

std::optional<int> SchedulingPolicy(const std::string& stat) {
  // The command name in parentheses may hold spaces and parentheses itself.
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  // Fields 3 (the state) to 41 (the policy).
  for (int number = 3; number < 41; ++number) {
    // Skips 38 fields, 3 to 40, so that the next read is field 41. A shorter text gives nothing.
    if (!(fields >> field)) return std::nullopt;
  }
  int policy = 0;
  if (!(fields >> policy) || policy < 0) return std::nullopt;
  return policy;
}

std::optional<std::uint32_t> OwnProcess(ProcFiles& proc, const Self& self) {
  // Without this, processes with an empty command line, such as kernel threads, would match.
  if (self.arguments.empty()) return std::nullopt;
  const std::optional<std::string> serverStatus = proc.Read("self/status");
  const std::optional<std::uint32_t> user = serverStatus ? RealUid(*serverStatus) : std::nullopt;
  if (!user) return std::nullopt;
  std::optional<std::uint32_t> found;
  for (const std::uint32_t pid : proc.Numbers("")) {
    const std::string entry = std::to_string(pid) + "/";
    // A process gone meanwhile; ours is always there to be read.
    const std::optional<std::string> cmdline = proc.Read(entry + "cmdline");
    // Compared before the other reads, so that an unrelated process with an unreadable environment
    // is passed over and does not end the search.
    if (!cmdline || Arguments(*cmdline) != self.arguments) continue;
    const std::optional<std::string> status = proc.Read(entry + "status");
    const std::optional<std::string> environment = proc.Read(entry + "environ");
    const std::optional<std::uint32_t> uid = status ? RealUid(*status) : std::nullopt;
    // One with our arguments whose user or prefix cannot be told: it may be
    // ours as well as another's, so none is chosen.
    if (!uid || !environment) return std::nullopt;
    // Both sides are optional: an unset prefix matches only an unset one, not an empty one.
    if (*uid != *user || Variable(*environment, "WINEPREFIX") != self.prefix) continue;
    // A second fit makes the choice uncertain, so the loop has to run through all processes before
    // it can answer.
    if (found) return std::nullopt;
    found = pid;
  }
  return found;
}

bool AllThreadsIdle(ProcFiles& proc, std::uint32_t pid) {
  const std::string tasks = std::to_string(pid) + "/task";
  const std::vector<std::uint32_t> threads = proc.Numbers(tasks);
  // An empty list would otherwise pass the loop and count as idle.
  if (threads.empty()) return false;
  for (const std::uint32_t tid : threads) {
    const std::optional<std::string> stat = proc.Read(tasks + "/" + std::to_string(tid) + "/stat");
    if (!stat || SchedulingPolicy(*stat) != IdlePolicy) return false;
  }
  return true;
}

}  // namespace WineIdle
