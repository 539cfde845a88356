// The System module of the manager: which games are installed, where their
// screenshots land and where their pictures go (the watch table, which
// the manager object holds with its notification slots).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "manager/ManagerPlatform.h"

namespace System {

struct WatchEntry {
  std::wstring Game;          // the game's name, or an added folder's name as the player gave it
  std::wstring Folder;        // install folder or its VirtualStore twin, no trailing "\"
  std::wstring TargetFolder;  // ...\My Games\<game>\Screen Shots, the default
  // The game's name as a file name holds it: its folder under My Games, or
  // under the folder the player chose.
  std::wstring FolderName = {};
  // The leaves of the game's base names whose bitmaps land here
  // ("<leaf><digits>.bmp"); none: the default, ScreenShot*.bmp.
  std::vector<std::wstring> Leaves = {};
};

// A watched folder's notification: none yet (or closed), one whose creation
// failed (tried again at the next pass), or a live one.
struct NotifySlot {
  std::unique_ptr<Manager::ChangeNotification> Notification;
  bool Failed = false;
  bool Live() const { return Notification != nullptr; }
  bool Empty() const { return !Notification && !Failed; }
};

inline constexpr wchar_t TargetPattern[] = L"My Games\\%\\Screen Shots";

}  // namespace System
