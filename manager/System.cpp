#include "System.h"

#include <algorithm>

#include "FileUtils.h"
#include "Games.h"
#include "Utilities.h"

namespace System {

std::vector<WatchEntry> WatchTable;
std::vector<Manager::NotifyHandle> NotifyHandles;

void ResetGlobals() {
  WatchTable.clear();
  NotifyHandles.clear();
}

namespace {

// The target folder of a name as a file name holds it, made if missing;
// empty when it cannot be had.
std::wstring MakeTarget(Manager::Platform& os, const std::wstring& documents, const std::wstring& folderName) {
  std::wstring target = AddBackslash(documents) + TargetPattern;
  target.replace(target.find(L'%'), 1, folderName);
  os.MakePath(target);
  return Games::IsFolder(target, os) ? target : std::wstring();
}

bool Watched(const std::wstring& folder) {
  for (const WatchEntry& entry : WatchTable) {
    if (Games::SameFolder(entry.Folder, folder)) return true;
  }
  return false;
}

}  // namespace

bool FindGames() {
  Manager::Platform& os = Manager::Os();
  const std::vector<Games::InstalledGame> games = Games::FindInstalledGames(os);
  const std::vector<Games::AddedFolder> added = Games::ReadAddedFolders(os);
  // Without the documents folder there is nowhere to file the JPEGs.
  const std::wstring documents = os.DocumentsFolder();
  if (documents.empty()) return false;

  bool found = false;
  for (const Games::InstalledGame& game : games) {
    const std::wstring target = MakeTarget(os, documents, game.Name);
    if (target.empty()) continue;
    found = true;
    AddWatch(game.Name, game.Folder, target);
    if (!game.Twin.empty()) AddWatch(game.Name, game.Twin, target);
  }

  // The player's folders after the games; one named twice, or a game's
  // own, is watched once, under the name it had first.
  std::vector<std::wstring> refused;
  for (const Games::AddedFolder& folder : added) {
    if (Watched(folder.Folder)) continue;
    const auto again = [&](const std::wstring& other) { return Games::SameFolder(other, folder.Folder); };
    if (std::any_of(refused.begin(), refused.end(), again)) continue;
    if (folder.Folder.size() < 2 || !Games::IsFolder(folder.Folder, os)) {
      os.ReportFailure(L"System.FindGames: the folder of " + folder.Name + L" is missing or unreadable: " +
                       folder.Folder);
      refused.push_back(folder.Folder);
      continue;
    }
    const std::wstring target = MakeTarget(os, documents, folder.FolderName);
    if (target.empty()) {
      os.ReportFailure(L"System.FindGames: cannot make the folder for " + folder.Name + L": " +
                       AddBackslash(documents) + L"My Games\\" + folder.FolderName);
      refused.push_back(folder.Folder);
      continue;
    }
    found = true;
    AddWatch(folder.Name, folder.Folder, target);
    const std::wstring twin = Games::TwinOf(folder.Folder, os);
    if (!twin.empty()) AddWatch(folder.Name, twin, target);
  }
  return found;
}

void AddWatch(const std::wstring& game, const std::wstring& folder, const std::wstring& targetFolder) {
  Manager::Platform& os = Manager::Os();
  if (!Games::IsFolder(folder, os) || !Games::IsFolder(targetFolder, os)) return;
  const std::wstring key = LowerCase(folder);
  for (const WatchEntry& entry : WatchTable) {
    if (LowerCase(entry.Folder) == key) return;
  }
  WatchTable.push_back({game, folder, targetFolder});
  NotifyHandles.push_back(Manager::NoHandle);
}

}  // namespace System
