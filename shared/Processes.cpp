/*
 * Finds processes by image name and ends one of the caller's own, with the system calls behind the
 * platform interfaces. FindInStatusListing lists the IDs, gets a path for each and stops at the
 * first that ProcessMatches accepts. KillProcessWith takes its candidates from its own platform,
 * then opens, terminates, waits and closes in that order.
 */
#include "shared/Processes.h"

#include "shared/ProcessesLogic.h"
#include "shared/Utilities.h"

std::wstring StripPath(const std::wstring& path) {
  const auto slash = path.rfind(L'\\');
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

namespace ProcessesLogic {

bool ProcessMatches(const std::wstring& imagePath, std::uint32_t id, const std::wstring& name, std::uint32_t skip) {
  if (skip != 0 && id == skip) return false;
  return LowerCase(StripPath(TrimAtNul(imagePath))) == LowerCase(name);
}

std::vector<std::uint32_t> ListProcessIds(const EnumIds& enumerate, std::uint32_t firstBufferBytes) {
  std::uint32_t bufferBytes = firstBufferBytes / 2;
  std::uint32_t reportedBytes = bufferBytes;
  std::vector<std::uint32_t> ids;
  // A full array may have left IDs out, so it is doubled and filled again. The size starts halved
  // because the loop doubles before each call: with 4096, a report of 4096 bytes leads to a call
  // with 8192, while 1200 ends it with 300 IDs.
  while (bufferBytes <= reportedBytes) {
    bufferBytes *= 2;
    ids.assign(bufferBytes / 4, 0);
    if (!enumerate(ids, bufferBytes, reportedBytes)) return {};
  }
  ids.resize(reportedBytes / 4);
  return ids;
}

std::optional<std::wstring> ImagePathOf(std::uint32_t id, StatusPlatform& platform) {
  if (auto name = platform.ImageName(id)) return name;
  return platform.ModuleImagePath(id);
}

std::uint32_t FindInStatusListing(const std::wstring& name, std::uint32_t skip, StatusPlatform& platform) {
  // The argument means disable, so false turns the privilege on for the search.
  platform.SetDebugPrivilege(false);
  const auto ids = ListProcessIds([&](std::vector<std::uint32_t>& buffer, std::uint32_t bytes, std::uint32_t& reported) {
    return platform.EnumerateIds(buffer, bytes, reported);
  });
  std::uint32_t found = 0;
  for (const std::uint32_t id : ids) {
    const auto path = ImagePathOf(id, platform);
    if (path && ProcessMatches(*path, id, name, skip)) {
      found = id;
      // Leaves the loop rather than the function, so that the privilege is turned off again below.
      break;
    }
  }
  platform.SetDebugPrivilege(true);
  return found;
}

bool KillProcessWith(const std::wstring& name, std::uint32_t skip, KillPlatform& platform) {
  std::uint32_t id = 0;
  for (const std::uint32_t candidate : platform.FindProcesses(name, skip)) {
    if (platform.IsOwn(candidate)) {
      id = candidate;
      break;
    }
  }
  // ID 0 stands for no match, and nothing has been opened yet.
  if (id == 0) return false;
  platform.OpenProcess(id);
  platform.TerminateProcess();
  // On the NT family the termination handle may not read the exit code: the
  // code stays 0 and the wait ends at once, so a process that will not end
  // cannot hold the caller here.
  std::uint32_t code = 0;
  do {
    if (const auto read = platform.ExitCode()) code = *read;
    // Handles the caller's messages between reads while the process still reports StillActive.
    platform.ProcessPendingMessages();
  } while (code == StillActive);
  platform.CloseProcess();
  return true;
}

}  // namespace ProcessesLogic
