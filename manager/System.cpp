#include "manager/System.h"

#include <algorithm>

#include "shared/FileUtils.h"
#include "shared/Games.h"
#include "manager/Shotward.h"
#include "shared/Utilities.h"

namespace Manager {

// The target folder of a name as a file name holds it, made if missing;
// empty when it cannot be had.
std::wstring Shotward::MakeTarget(const std::wstring& documents, const std::wstring& folderName) {
  std::wstring target = AddBackslash(documents) + System::TargetPattern;
  target.replace(target.find(L'%'), 1, folderName);
  os_.MakePath(target);
  if (Games::IsFolder(target, os_)) return target;
  // Taken only with its target, the game waits for the next start.
  DiscoveryProblems.emplace_back(os_.PathExists(target) ? ProblemKind::TargetNotFolder
                                                        : ProblemKind::TargetNotWritable,
                                 target);
  return {};
}

bool Shotward::Watched(const std::wstring& folder) const {
  for (const System::WatchEntry& entry : WatchTable) {
    if (Games::SameFolder(entry.Folder, folder)) return true;
  }
  return false;
}

bool Shotward::FindGames() {
  const std::vector<Games::InstalledGame> games = Games::FindInstalledGames(os_);
  const std::vector<Games::AddedFolder> added = Games::ReadAddedFolders(os_);
  // Without the documents folder there is nowhere to file the JPEGs.
  const std::wstring documents = os_.DocumentsFolder();
  if (documents.empty()) return false;

  bool found = false;
  for (const Games::InstalledGame& game : games) {
    const std::wstring target = MakeTarget(documents, game.Name);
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
    if (folder.Folder.size() < 2 || !Games::IsFolder(folder.Folder, os_)) {
      os_.ReportFailure(L"System.FindGames: the folder of " + folder.Name + L" is missing or unreadable: " +
                        folder.Folder);
      DiscoveryProblems.emplace_back(ProblemKind::GameFolder, folder.Folder);
      refused.push_back(folder.Folder);
      continue;
    }
    const std::wstring target = MakeTarget(documents, folder.FolderName);
    if (target.empty()) {
      os_.ReportFailure(L"System.FindGames: cannot make the folder for " + folder.Name + L": " +
                        AddBackslash(documents) + L"My Games\\" + folder.FolderName);
      refused.push_back(folder.Folder);
      continue;
    }
    found = true;
    AddWatch(folder.Name, folder.Folder, target);
    const std::wstring twin = Games::TwinOf(folder.Folder, os_);
    if (!twin.empty()) AddWatch(folder.Name, twin, target);
  }
  return found;
}

void Shotward::AddWatch(const std::wstring& game, const std::wstring& folder, const std::wstring& targetFolder) {
  if (!Games::IsFolder(folder, os_) || !Games::IsFolder(targetFolder, os_)) return;
  const std::wstring key = LowerCase(folder);
  for (const System::WatchEntry& entry : WatchTable) {
    if (LowerCase(entry.Folder) == key) return;
  }
  WatchTable.push_back({game, folder, targetFolder});
  NotifyHandles.emplace_back();
}

}  // namespace Manager
