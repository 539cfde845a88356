// The decisions of the process routines with the platform's listings handed
// in, so that they build and are tested on any system. ProcessesWin.cpp
// makes the Win32 calls.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ProcessesLogic {

// A process matches when its image name (the file name of its program path,
// cut at the first NUL) equals name without regard to case and its ID is not
// the one left out (skip 0: none).
bool ProcessMatches(const std::wstring& imagePath, std::uint32_t id, const std::wstring& name, std::uint32_t skip);

// One call of the ID listing: fills ids (bufferBytes / 4 of them) and sets
// reportedBytes to the bytes filled; false when the platform refuses.
using EnumIds = std::function<bool(std::vector<std::uint32_t>& ids, std::uint32_t bufferBytes,
                                   std::uint32_t& reportedBytes)>;
// The IDs of the running processes: the array doubles from its first size
// until the platform leaves it partly empty. Empty when the platform refuses.
// Each listing call is costly (about 1.5 ms under Wine), so the first array
// holds 1024 IDs: one call on any ordinary machine.
inline constexpr std::uint32_t FirstIdBufferBytes = 4096;
std::vector<std::uint32_t> ListProcessIds(const EnumIds& enumerate, std::uint32_t firstBufferBytes = FirstIdBufferBytes);

// The process-status listing.
struct StatusPlatform {
  virtual ~StatusPlatform() = default;
  virtual void SetDebugPrivilege(bool disable) = 0;
  virtual bool EnumerateIds(std::vector<std::uint32_t>& ids, std::uint32_t bufferBytes,
                            std::uint32_t& reportedBytes) = 0;
  // The program path through an open with limited-information access, which
  // a process of higher rights (an elevated one) still grants; nothing when
  // refused.
  virtual std::optional<std::wstring> ImageName(std::uint32_t id) = 0;
  // The program path through the module walk, which needs query-information
  // and memory-read access; nothing when refused or unreadable.
  virtual std::optional<std::wstring> ModuleImagePath(std::uint32_t id) = 0;
};
// The program path of a process: its image name where that is granted, the
// module walk only where it is not (systems without the limited access).
std::optional<std::wstring> ImagePathOf(std::uint32_t id, StatusPlatform& platform);
std::uint32_t FindInStatusListing(const std::wstring& name, std::uint32_t skip, StatusPlatform& platform);

struct KillPlatform {
  virtual ~KillPlatform() = default;
  // Every matching process, in listing order, without skip.
  virtual std::vector<std::uint32_t> FindProcesses(const std::wstring& name, std::uint32_t skip) = 0;
  // Whether the process is the caller's own: in its session and run by its
  // account; false when that cannot be told.
  virtual bool IsOwn(std::uint32_t id) = 0;
  // Opens the process for termination and waiting; the platform keeps the
  // handle until CloseProcess.
  virtual void OpenProcess(std::uint32_t id) = 0;
  virtual void TerminateProcess() = 0;
  // The exit code; nothing when the platform refuses to read it.
  virtual std::optional<std::uint32_t> ExitCode() = 0;
  virtual void ProcessPendingMessages() = 0;
  virtual void CloseProcess() = 0;
};
inline constexpr std::uint32_t StillActive = 259;
// Terminates the first of the caller's own matches; false when none is.
bool KillProcessWith(const std::wstring& name, std::uint32_t skip, KillPlatform& platform);

}  // namespace ProcessesLogic
