// The pictures the manager has filed, for the Screenshots window: every
// game's folders (the default one, the chosen one, those chosen before and
// those the manager remembers filing into), the JPEG and PNG files in them
// named as the manager names them, newest first, grouped by game.
// Platform-free: the folders are listed through a port.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shared/DateTime.h"

namespace Screenshots {

// '|' is in no Windows path: the settings store keeps a list of folders as
// one text, most recent first.
std::vector<std::wstring> ParseFolderList(const std::wstring& text);
std::wstring FolderListText(const std::vector<std::wstring>& folders);
// The folders chosen before, once the player moved from old to chosen: old
// goes first (once, in any letter case), the chosen one leaves the list, at
// most MostPreviousFolders are kept. The default (empty) is no entry.
inline constexpr std::size_t MostPreviousFolders = 32;
std::vector<std::wstring> WithPreviousFolder(std::vector<std::wstring> previous, const std::wstring& old,
                                             const std::wstring& chosen);

// A game as the window groups it: its shown name and its folder's name
// under My Games (and under a chosen folder).
struct GameName {
  std::wstring Shown;
  std::wstring FolderName;
  friend bool operator==(const GameName&, const GameName&) = default;
};

struct GameFolders {
  GameName Game;
  std::vector<std::wstring> Folders;  // each once, as Windows compares folders
  friend bool operator==(const GameFolders&, const GameFolders&) = default;
};

// Where each game's pictures may lie. saveFolder and previous are save
// folders (each game in a folder of its own below); filed are game folders
// the manager filed into, grouped by their last part, and one of a game not
// in games becomes a group of its own. No documents: no default folders.
std::vector<GameFolders> FoldersOfGames(const std::vector<GameName>& games, const std::wstring& documents,
                                        const std::wstring& saveFolder, const std::vector<std::wstring>& previous,
                                        const std::vector<std::wstring>& filed);

// "Mar 5 2011 14_07_09.jpg", "2011-03-05 14-07-09 2.png": a name the manager
// gives, in either naming, any month names, any letter case of the extension.
bool IsFiledPictureName(const std::wstring& name);

// A file of a listed folder.
struct FileSeen {
  std::wstring Name;
  std::uint64_t WriteTime = 0;  // UTC file-time ticks: the capture time the manager gives its pictures
  DateTime Local;               // the same as local time
  std::uint64_t Size = 0;       // bytes
};

struct Picture {
  std::wstring Game;  // shown name
  std::wstring Path;
  std::wstring Name;
  std::uint64_t WriteTime = 0;
  DateTime Local;
  std::uint64_t Size = 0;  // as listed: a file of another size since is another picture
  friend bool operator==(const Picture&, const Picture&) = default;
};

// The files of a folder; none for a folder that is not there or cannot be read.
using FolderLister = std::function<std::vector<FileSeen>(const std::wstring& folder)>;

// Every picture of ours, grouped by game in the games' order, newest first
// within each (by time, then by name, so that " 2" comes before the first).
std::vector<Picture> ListPictures(const std::vector<GameFolders>& folders, const FolderLister& list);
// The pictures of one game (by its shown name, in any case); all for an
// empty name.
std::vector<Picture> OfGame(const std::vector<Picture>& pictures, const std::wstring& game);

// "2011-03-05 14:07:09", shown above the file name.
std::wstring CaptureText(const DateTime& local);

}  // namespace Screenshots
