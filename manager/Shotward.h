// The manager: start-up and the main loop (Shotward.cpp) over the parts
// that each own their state: discovery (System.h) fills the watch table,
// the watching (Watcher.h) waits for the games' folders and rescans them,
// and the converting (Converter.h) turns what a scan lists into pictures.
// The player's status is the manager's, told by each part.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "manager/Converter.h"
#include "manager/ManagerPlatform.h"
#include "manager/StatusReport.h"
#include "manager/System.h"
#include "manager/Watcher.h"

namespace Manager {

class Shotward final {
 public:
  explicit Shotward(Platform& os)
      : status_(os.StatusOutput(), os.StatusClock()),
        conversion_(os, status_, table_),
        watching_(os, status_, table_, conversion_),
        os_(os) {}
  Shotward(const Shotward&) = delete;
  Shotward& operator=(const Shotward&) = delete;

  // The whole run of the program; a fault that reaches it is shown.
  void Main();

  // The games found and the folders the player added, as discovery answers
  // them, taken into the watch table; true when at least one was taken.
  bool FindGames();
  // Watches a folder of a game's, its pictures filed into targetFolder, as
  // discovery would take it: only when both are folders, and once.
  void AddWatch(const std::wstring& game, const std::wstring& folder, const std::wstring& targetFolder);

  Watcher& Watching() { return watching_; }
  Converter& Conversion() { return conversion_; }

 private:
  void RunManager();
  void ClearStopRequest();

  StatusReport status_;
  System::WatchTable table_;
  // What discovery could not watch, told once the manager has started.
  std::vector<std::pair<ProblemKind, std::wstring>> discoveryProblems_;
  Converter conversion_;
  Watcher watching_;
  Platform& os_;
};

}  // namespace Manager
