// The one manager of a user session. The running manager owns a named mutex
// in the session's own namespace for its whole life; the settings window and
// the installer ask that object, not the process list, whether a manager
// runs, so a program of the same name elsewhere counts for nothing and two
// managers started together leave exactly one.
#pragma once

// The installer spells out the same name.
inline constexpr wchar_t ManagerInstanceName[] = L"Local\\QuarrowScreenshotManager.SHOTWARD";

#ifdef _WIN32

#include "shared/Handles.h"

// Takes the session's manager object for the calling thread when no manager
// owns it. Ownership decides, not existence: a window or installer that is
// only asking holds the object open for a moment without owning it.
class ManagerInstance {
 public:
  ManagerInstance() noexcept;
  // Lets go first, so a manager started at this moment is not turned away
  // by an owner about to end.
  ~ManagerInstance();
  ManagerInstance(const ManagerInstance&) = delete;
  ManagerInstance& operator=(const ManagerInstance&) = delete;

  // This thread is the session's manager. False when another manager owns
  // the object, and when it cannot be had at all (a manager with other
  // rights holds it, or something else of that name stands in the way):
  // then no manager that the window or the installer could not see runs.
  bool Held() const noexcept { return held_; }

 private:
  UniqueHandle mutex_;
  bool held_ = false;
};

// Whether a manager runs in this session: its object exists. Asks without
// taking it.
bool ManagerInstanceRunning() noexcept;

#endif
