#include "System.h"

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

bool FindGames() {
  Manager::Platform& os = Manager::Os();
  const std::vector<Games::InstalledGame> games = Games::FindInstalledGames(os);
  // Without the documents folder there is nowhere to file the JPEGs.
  const std::wstring documents = os.DocumentsFolder();
  if (documents.empty()) return false;

  bool found = false;
  for (const Games::InstalledGame& game : games) {
    std::wstring target = AddBackslash(documents) + TargetPattern;
    target.replace(target.find(L'%'), 1, game.Name);
    os.MakePath(target);
    if (!Games::IsFolder(target, os)) continue;
    found = true;
    AddWatch(game.Name, game.Folder, target);
    if (!game.Twin.empty()) AddWatch(game.Name, game.Twin, target);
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
