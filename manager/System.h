// The System module of the manager: discovery, which games are installed,
// where their screenshots land and where their pictures go. It answers the
// watch table by value; the watching keeps a notification slot per entry.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "shared/OutputSettings.h"
#include "manager/ManagerPlatform.h"
#include "manager/StatusReport.h"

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

using WatchTable = std::vector<WatchEntry>;

// What discovery found: the folders to watch, what it could not watch (told
// once the manager has started) and the output settings it went by.
struct Discovered {
  WatchTable Table;
  std::vector<std::pair<Manager::ProblemKind, std::wstring>> Problems;
  OutputSettings::Output Output;
  // At least one game or added folder was taken.
  bool Found = false;
};

// The games found and then the folders the player added. An added folder
// that cannot be watched is reported through the failure hook.
Discovered FindGames(Manager::Platform& os);
// Appends an entry unless a folder is missing (a missing watched folder is
// taken only when mayBeMissing) or the folder is watched already; a folder
// named twice takes the bitmaps of both names.
void AddWatchEntry(WatchTable& table, Manager::Platform& os, WatchEntry entry, bool targetRequired,
                   bool mayBeMissing = false);
// A listed bitmap is a screenshot of its folder's games.
bool IsShot(const WatchTable& table, const std::wstring& folder, const std::wstring& name);
// Games and added folders in the table, each counted once.
std::size_t GamesWatched(const WatchTable& table);

inline constexpr wchar_t TargetPattern[] = L"My Games\\%\\Screen Shots";

}  // namespace System
