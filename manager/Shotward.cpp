/*
 * Takes the manager through one run. A single instance empties the stop request, discovery fills
 * the watch table, and the status is told of the start and of what was left out. With games found,
 * a first pass and then a message loop run until a stop is asked for. Faults from the whole run
 * surface in Main, which shows them.
 */
#include "manager/Shotward.h"

#include <algorithm>
#include <exception>
#include <new>

#include "shared/Fault.h"
#include "shared/SettingsKeys.h"

namespace Manager {

using namespace FileWatch;

namespace {

// What discovery left out stays out until the next start: the player is told so.
ManagerStatus::CauseCode DiscoveryCause(ProblemKind kind) {
  switch (kind) {
    case ProblemKind::TargetNotFolder: return ManagerStatus::CauseCode::TargetNotFolderAtStart;
    case ProblemKind::TargetNotWritable: return ManagerStatus::CauseCode::TargetNotMadeAtStart;
    default: return ManagerStatus::CauseCode::Unknown;
  }
}

}  // namespace

void Shotward::ClearStopRequest() {
  using namespace SettingsKeys;
  os_.SaveSetting(Application, QuitSection, ValueKey, L"");
}

bool Shotward::FindGames() {
  System::Discovered found = System::FindGames(os_);
  // Assigned into the member, not replaced by another object, since conversion_ and watching_ were
  // constructed with table_.
  table_ = std::move(found.Table);
  discoveryProblems_ = std::move(found.Problems);
  conversion_.UseOutput(std::move(found.Output));
  return found.Found;
}

void Shotward::AddWatch(const std::wstring& game, const std::wstring& folder, const std::wstring& targetFolder) {
  System::AddWatchEntry(table_, os_, {game, folder, targetFolder, game}, true);
}

void Shotward::RunManager() {
  os_.GetOSVersion();
  // A second instance leaves here, before it could touch the stop request or the status of the
  // first.
  if (!os_.TakeManagerInstance()) return;
  ClearStopRequest();
  conversion_.UsePicture(os_.CreateImager());
  const bool found = FindGames();
  status_.Started(System::GamesWatched(table_));
  for (const auto& [kind, subject] : discoveryProblems_) status_.Problem(kind, subject, DiscoveryCause(kind));
  // With nothing found there is no pass and no loop; the run goes straight to Stopped(), its
  // problems already told.
  if (found) {
    os_.SetPriority(IdleThreadPriority, IdlePriorityClass);
    conversion_.RemoveLeftoverTempFiles();
    watching_.FirstPass();
    // A stop requested during the start-up pass ends the manager here.
    if (!watching_.Stopping()) watching_.StartWatchTimer(static_cast<std::int32_t>(WatchInterval));
    while (!watching_.Stopping()) {
      os_.PumpMessages(100, true, 0);
      // Another program may write over the status the window reads.
      status_.Recheck();
      watching_.KeepTimer();
    }
    watching_.StopWatching();
  }
  status_.Stopped();
  ClearStopRequest();
}

void Shotward::Main() {
  try {
    RunManager();
  } catch (const Fault& fault) {
    os_.ShowFault(fault.Number(), fault.Text());
  } catch (const std::bad_alloc&) {
    // bad_alloc is itself a std::exception, so this handler has to stay ahead of the general one.
    os_.ShowFault(FaultNumber::OutOfMemory, L"Out of memory");
  } catch (const std::exception&) {
    os_.ShowFault(FaultNumber::InternalError, L"Internal error");
  }
}

}  // namespace Manager
