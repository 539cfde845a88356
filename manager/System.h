// The System module of the manager: which games are installed, where their
// screenshots land and where their JPEG files go (the watch table).
#pragma once

#include <string>
#include <vector>

#include "ManagerPlatform.h"

namespace System {

struct WatchEntry {
  std::wstring Game;          // the game's name, or an added folder's name as the player gave it
  std::wstring Folder;        // install folder or its VirtualStore twin, no trailing "\"
  std::wstring TargetFolder;  // ...\My Games\<game>\Screen Shots
};

// Same length, same index: one notification slot per entry.
extern std::vector<WatchEntry> WatchTable;
extern std::vector<Manager::NotifyHandle> NotifyHandles;

inline constexpr wchar_t TargetPattern[] = L"My Games\\%\\Screen Shots";

// The table emptied, as in a freshly started process.
void ResetGlobals();

// Fills the table with the games found and then the folders the player
// added; true when at least one was taken. An added folder that cannot be
// watched is reported through the failure hook.
bool FindGames();
// Appends an entry unless a folder is missing or the folder is watched already.
void AddWatch(const std::wstring& game, const std::wstring& folder, const std::wstring& targetFolder);

}  // namespace System
