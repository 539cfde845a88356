#include "manager/System.h"

#include <algorithm>

#include "shared/FileUtils.h"
#include "shared/GameIni.h"
#include "shared/Games.h"
#include "manager/Naming.h"
#include "shared/OutputSettings.h"
#include "shared/Utilities.h"

namespace System {

using Manager::Platform;
using Manager::ProblemKind;

namespace {

// One run of discovery over the platform: the table it fills, what it
// could not watch.
class Discovery {
 public:
  explicit Discovery(Platform& os) : os_(os) {}
  Discovered Find();

 private:
  static std::wstring DefaultTarget(const std::wstring& documents, const std::wstring& folderName);
  std::wstring MakeTarget(const std::wstring& documents, const std::wstring& folderName);
  bool Watched(const std::wstring& folder) const;
  void AddWatchEntry(WatchEntry entry, bool targetRequired, bool mayBeMissing = false) {
    System::AddWatchEntry(found_.Table, os_, std::move(entry), targetRequired, mayBeMissing);
  }
  // Where a game's own settings have its bitmaps written.
  GameIni::ShotPlace ShotPlaceOf(const Games::InstalledGame& game, const std::wstring& documents);

  Platform& os_;
  Discovered found_;
};

// The default target folder of a name as a file name holds it.
std::wstring Discovery::DefaultTarget(const std::wstring& documents, const std::wstring& folderName) {
  std::wstring target = AddBackslash(documents) + TargetPattern;
  target.replace(target.find(L'%'), 1, folderName);
  return target;
}

// The same, made if missing; empty when it cannot be had.
std::wstring Discovery::MakeTarget(const std::wstring& documents, const std::wstring& folderName) {
  const std::wstring target = DefaultTarget(documents, folderName);
  os_.MakePath(target);
  if (Games::IsFolder(target, os_)) return target;
  // Taken only with its target, the game waits for the next start.
  found_.Problems.emplace_back(os_.PathExists(target) ? ProblemKind::TargetNotFolder
                                                        : ProblemKind::TargetNotWritable,
                                 target);
  return {};
}

bool Discovery::Watched(const std::wstring& folder) const {
  for (const WatchEntry& entry : found_.Table) {
    if (Games::SameFolder(entry.Folder, folder)) return true;
  }
  return false;
}

Discovered Discovery::Find() {
  const std::vector<Games::InstalledGame> games = Games::FindInstalledGames(os_);
  const std::vector<Games::AddedFolder> added = Games::ReadAddedFolders(os_);
  // Without the documents folder there is nowhere to file the JPEGs.
  const std::wstring documents = os_.DocumentsFolder();
  if (documents.empty()) return std::move(found_);

  // A folder the player chose is made with the first screenshot that goes
  // there, and told while it cannot be: the games are watched meanwhile.
  // The default targets are made now, and a game whose target cannot be
  // made waits for the next start.
  found_.Output = OutputSettings::Load(os_);
  const bool chosen = !found_.Output.SaveFolder.empty();
  const auto target = [&](const std::wstring& folderName) {
    return chosen ? DefaultTarget(documents, folderName) : MakeTarget(documents, folderName);
  };

  bool& found = found_.Found;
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
      found_.Problems.emplace_back(ProblemKind::GameFolder, folder.Folder);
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
  return std::move(found_);
}

GameIni::ShotPlace Discovery::ShotPlaceOf(const Games::InstalledGame& game, const std::wstring& documents) {
  GameIni::ShotPlace place{game.Folder, GameIni::DefaultBaseName, false};
  const GameIni::Rule* rule = GameIni::RuleFor(game.Name);
  if (rule == nullptr) return place;
  std::wstring docs = documents;
  while (docs.size() > 3 && docs.back() == L'\\') docs.pop_back();
  GameIni::Reader& reader = os_.IniReader();
  const GameIni::Settings settings = GameIni::Read(*rule, GameIni::FilesOf(*rule, game.Folder, docs, reader), reader);
  return GameIni::PlaceOf(settings.BaseName, game.Folder);
}

}  // namespace

Discovered FindGames(Platform& os) { return Discovery(os).Find(); }

void AddWatchEntry(WatchTable& table, Platform& os, WatchEntry entry, bool targetRequired, bool mayBeMissing) {
  if ((!mayBeMissing && !Games::IsFolder(entry.Folder, os)) ||
      (targetRequired && !Games::IsFolder(entry.TargetFolder, os))) {
    return;
  }
  // A folder named twice is watched once, under the name it had first; the
  // bitmaps each name sends there are taken all the same.
  for (WatchEntry& watched : table) {
    if (!Games::SameFolder(watched.Folder, entry.Folder)) continue;
    if (watched.Leaves.empty()) watched.Leaves = {GameIni::DefaultBaseName};
    if (entry.Leaves.empty()) entry.Leaves = {GameIni::DefaultBaseName};
    for (const std::wstring& leaf : entry.Leaves) {
      const auto same = [&](const std::wstring& other) { return LowerCase(other) == LowerCase(leaf); };
      if (std::none_of(watched.Leaves.begin(), watched.Leaves.end(), same)) watched.Leaves.push_back(leaf);
    }
    return;
  }
  table.push_back(std::move(entry));
}

bool IsShot(const WatchTable& table, const std::wstring& folder, const std::wstring& name) {
  for (const WatchEntry& entry : table) {
    if (entry.Folder == folder) return FileWatch::IsScreenshotName(name, entry.Leaves);
  }
  // A folder outside the table (listed by a test) has the default.
  return FileWatch::IsScreenshotName(name);
}

std::size_t GamesWatched(const WatchTable& table) {
  std::vector<std::wstring> games;
  for (const WatchEntry& entry : table) {
    if (std::find(games.begin(), games.end(), entry.Game) == games.end()) games.push_back(entry.Game);
  }
  return games.size();
}

}  // namespace System

