#include "manager/Shotward.h"

#include <algorithm>
#include <exception>
#include <new>

#include "shared/Fault.h"
#include "shared/Quality.h"
#include "shared/SettingsKeys.h"

namespace Manager {

using namespace FileWatch;

namespace {

// What discovery left out stays out until the next start: the player is told so.
std::wstring DiscoveryCause(ProblemKind kind) {
  switch (kind) {
    case ProblemKind::TargetNotFolder: return ManagerStatus::Cause::TargetNotFolderAtStart;
    case ProblemKind::TargetNotWritable: return ManagerStatus::Cause::TargetNotMadeAtStart;
    default: return {};
  }
}

}  // namespace

void Shotward::Pump() { os_.PumpMessages(100, true, 0); }

void Shotward::ClearStopRequest() {
  using namespace SettingsKeys;
  os_.SaveSetting(Application, QuitSection, ValueKey, L"");
}

// After a scan's conversion: whether screenshots still wait, and how long
// until the next scan of its own. A scan after a change starts the count
// afresh; one of its own that settled nothing doubles it.
void Shotward::NoteWaiting(const FileList& list, bool afterChange) {
  if (afterChange || list.Waiting < LastWaiting) {
    RetryCycles = FirstRetryCycles;
  } else {
    RetryCycles = std::min(RetryCycles * 2, LongestRetryCycles);
  }
  LastWaiting = list.Waiting;
  RetryPending = list.Waiting > 0;
  QuietCycles = 0;
}

void Shotward::RunManager() {
  os_.GetOSVersion();
  if (!os_.TakeManagerInstance()) return;
  ClearStopRequest();
  Imager = os_.CreateImager();
  const bool found = FindGames();
  Status.Started(GamesWatched());
  for (const auto& [kind, subject] : DiscoveryProblems) Status.Problem(kind, subject, DiscoveryCause(kind));
  if (found) {
    os_.SetPriority(IdleThreadPriority, IdlePriorityClass);
    RemoveLeftoverTempFiles();
    ScanFolders(PreviousList);
    ConvertScreenshots(PreviousList);
    NoteWaiting(PreviousList, true);
    ForgetGoneBitmaps(PreviousList, true);
    ComparePrevious = true;
    // A stop requested during the start-up pass ends the manager here.
    if (!StopFlag) StartWatchTimer(static_cast<std::int32_t>(WatchInterval));
    while (!StopFlag) {
      os_.PumpMessages(100, true, 0);
      // Another program may write over the status the window reads.
      Status.Recheck();
      // A timer the platform refused leaves nothing that reads the stop
      // request or watches: ask again.
      if (TimerEnabled && TimerId == 0 && !InTimerProc) ApplyWatchTimer();
    }
    StopFlag = true;
    StopWatching();
  }
  Status.Stopped();
  ClearStopRequest();
}

std::size_t Shotward::GamesWatched() const {
  std::vector<std::wstring> games;
  for (const System::WatchEntry& entry : WatchTable) {
    if (std::find(games.begin(), games.end(), entry.Game) == games.end()) games.push_back(entry.Game);
  }
  return games.size();
}

void Shotward::Main() {
  try {
    RunManager();
  } catch (const Fault& fault) {
    os_.ShowFault(fault.Number(), fault.Text());
  } catch (const std::bad_alloc&) {
    os_.ShowFault(FaultNumber::OutOfMemory, L"Out of memory");
  } catch (const std::exception&) {
    os_.ShowFault(FaultNumber::InternalError, L"Internal error");
  }
}

// --- Settings

void Shotward::ReadQuality() {
  // The window's rule: a value that is no quality means, and becomes, the
  // default; a valid one is used and left as it was stored.
  JpegQuality = Quality::Load(os_);
}

bool Shotward::StopRequested() {
  using namespace SettingsKeys;
  return os_.GetSetting(Application, QuitSection, ValueKey, QuitDefault) == StopRequest;
}

}  // namespace Manager
