#include "manager/System.h"

#include <algorithm>

#include "shared/FileUtils.h"
#include "shared/GameIni.h"
#include "shared/Games.h"
#include "shared/OutputSettings.h"
#include "manager/Shotward.h"
#include "shared/Utilities.h"

namespace Manager {

// The default target folder of a name as a file name holds it.
std::wstring Shotward::DefaultTarget(const std::wstring& documents, const std::wstring& folderName) {
  std::wstring target = AddBackslash(documents) + System::TargetPattern;
  target.replace(target.find(L'%'), 1, folderName);
  return target;
}

// The same, made if missing; empty when it cannot be had.
std::wstring Shotward::MakeTarget(const std::wstring& documents, const std::wstring& folderName) {
  const std::wstring target = DefaultTarget(documents, folderName);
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

  // A folder the player chose is made with the first screenshot that goes
  // there, and told while it cannot be: the games are watched meanwhile.
  // The default targets are made now, and a game whose target cannot be
  // made waits for the next start.
  Output = OutputSettings::Load(os_);
  const bool chosen = !Output.SaveFolder.empty();
  const auto target = [&](const std::wstring& folderName) {
    return chosen ? DefaultTarget(documents, folderName) : MakeTarget(documents, folderName);
  };

  bool found = false;
  for (const Games::InstalledGame& game : games) {
    const std::wstring gameTarget = target(game.Name);
    if (gameTarget.empty()) continue;
    found = true;
    // Where the game's own settings send its bitmaps. The install folder
    // keeps the default leaf too: what was taken there before stays taken.
    const GameIni::ShotPlace place = ShotPlaceOf(game, documents);
    std::vector<std::wstring> leaves = {GameIni::DefaultBaseName};
    if (!place.OwnFolder && LowerCase(place.Leaf) != LowerCase(leaves.front())) leaves.push_back(place.Leaf);
    AddWatchEntry({game.Name, game.Folder, gameTarget, game.Name, leaves}, !chosen);
    if (!game.Twin.empty()) AddWatchEntry({game.Name, game.Twin, gameTarget, game.Name, leaves}, !chosen);
    if (!place.OwnFolder) continue;
    // Watched while it is missing too: the player is told, and it is
    // watched from the moment it is made.
    if (!Games::IsFolder(place.Folder, os_)) {
      os_.ReportFailure(L"System.FindGames: the screenshot folder of " + game.Name + L" is missing: " +
                        place.Folder);
    }
    AddWatchEntry({game.Name, place.Folder, gameTarget, game.Name, {place.Leaf}}, !chosen, true);
    const std::wstring twin = Games::TwinOf(place.Folder, os_);
    if (!twin.empty()) AddWatchEntry({game.Name, twin, gameTarget, game.Name, {place.Leaf}}, !chosen);
  }

  // The player's folders after the games; one named twice, or a game's
  // own, is watched once, under the name it had first.
  std::vector<std::wstring> refused;
  for (const Games::AddedFolder& folder : added) {
    if (Watched(folder.Folder)) {
      // A game's screenshot folder the player added as well: its default
      // screenshots are taken there too.
      AddWatchEntry({folder.Name, folder.Folder, {}, folder.FolderName}, false, true);
      continue;
    }
    const auto again = [&](const std::wstring& other) { return Games::SameFolder(other, folder.Folder); };
    if (std::any_of(refused.begin(), refused.end(), again)) continue;
    if (folder.Folder.size() < 2 || !Games::IsFolder(folder.Folder, os_)) {
      os_.ReportFailure(L"System.FindGames: the folder of " + folder.Name + L" is missing or unreadable: " +
                        folder.Folder);
      DiscoveryProblems.emplace_back(ProblemKind::GameFolder, folder.Folder);
      refused.push_back(folder.Folder);
      continue;
    }
    const std::wstring folderTarget = target(folder.FolderName);
    if (folderTarget.empty()) {
      os_.ReportFailure(L"System.FindGames: cannot make the folder for " + folder.Name + L": " +
                        AddBackslash(documents) + L"My Games\\" + folder.FolderName);
      refused.push_back(folder.Folder);
      continue;
    }
    found = true;
    AddWatchEntry({folder.Name, folder.Folder, folderTarget, folder.FolderName}, !chosen);
    const std::wstring twin = Games::TwinOf(folder.Folder, os_);
    if (!twin.empty()) AddWatchEntry({folder.Name, twin, folderTarget, folder.FolderName}, !chosen);
  }
  return found;
}

void Shotward::AddWatch(const std::wstring& game, const std::wstring& folder, const std::wstring& targetFolder) {
  AddWatchEntry({game, folder, targetFolder, game}, true);
}

void Shotward::AddWatchEntry(System::WatchEntry entry, bool targetRequired, bool mayBeMissing) {
  if ((!mayBeMissing && !Games::IsFolder(entry.Folder, os_)) ||
      (targetRequired && !Games::IsFolder(entry.TargetFolder, os_))) {
    return;
  }
  // A folder named twice is watched once, under the name it had first; the
  // bitmaps each name sends there are taken all the same.
  for (System::WatchEntry& watched : WatchTable) {
    if (!Games::SameFolder(watched.Folder, entry.Folder)) continue;
    if (watched.Leaves.empty()) watched.Leaves = {GameIni::DefaultBaseName};
    if (entry.Leaves.empty()) entry.Leaves = {GameIni::DefaultBaseName};
    for (const std::wstring& leaf : entry.Leaves) {
      const auto same = [&](const std::wstring& other) { return LowerCase(other) == LowerCase(leaf); };
      if (std::none_of(watched.Leaves.begin(), watched.Leaves.end(), same)) watched.Leaves.push_back(leaf);
    }
    return;
  }
  WatchTable.push_back(std::move(entry));
  NotifyHandles.emplace_back();
}

GameIni::ShotPlace Shotward::ShotPlaceOf(const Games::InstalledGame& game, const std::wstring& documents) {
  GameIni::ShotPlace place{game.Folder, GameIni::DefaultBaseName, false};
  const GameIni::Rule* rule = GameIni::RuleFor(game.Name);
  if (rule == nullptr) return place;
  std::wstring docs = documents;
  while (docs.size() > 3 && docs.back() == L'\\') docs.pop_back();
  GameIni::Reader& reader = os_.IniReader();
  const GameIni::Settings settings = GameIni::Read(*rule, GameIni::FilesOf(*rule, game.Folder, docs, reader), reader);
  return GameIni::PlaceOf(settings.BaseName, game.Folder);
}

}  // namespace Manager
