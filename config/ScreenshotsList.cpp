/*
 * Collects the folders each game's pictures may lie in, lists them through the given port, and
 * keeps the files whose names fit one of two patterns. FoldersOfGames builds one group per game,
 * ListPictures turns the groups into one list sorted within each game, and OfGame narrows that
 * list to a game. The folder-list functions convert between the stored text and a vector and keep
 * the most recent folder first. Nothing is kept between calls but the two compiled patterns.
 */
#include "config/ScreenshotsList.h"

#include <algorithm>
#include <regex>

#include "shared/FileUtils.h"
#include "shared/Games.h"
#include "shared/OutputSettings.h"
#include "shared/Utilities.h"

namespace Screenshots {

std::vector<std::wstring> ParseFolderList(const std::wstring& text) {
  std::vector<std::wstring> folders;
  std::size_t from = 0;
  // The last piece has no '|' after it: to becomes size() and from size() + 1, which ends the
  // loop. Empty pieces are dropped, so "a||b" gives a and b.
  while (from <= text.size()) {
    const std::size_t to = std::min(text.find(L'|', from), text.size());
    std::wstring folder = text.substr(from, to - from);
    if (!folder.empty()) folders.push_back(std::move(folder));
    from = to + 1;
  }
  return folders;
}

std::wstring FolderListText(const std::vector<std::wstring>& folders) {
  std::wstring text;
  for (const std::wstring& folder : folders) text += (text.empty() ? L"" : L"|") + folder;
  return text;
}

std::vector<std::wstring> WithPreviousFolder(std::vector<std::wstring> previous, const std::wstring& old,
                                             const std::wstring& chosen) {
  // A folder in use is no previous one; one chosen again moves up.
  std::erase_if(previous, [&](const std::wstring& folder) {
    return (!chosen.empty() && Games::SameFolder(folder, chosen)) || (!old.empty() && Games::SameFolder(folder, old));
  });
  // Both folders have left the list by now, so old cannot appear twice: {A, B} with old C and
  // chosen A gives {C, B}.
  if (!old.empty() && (chosen.empty() || !Games::SameFolder(old, chosen))) previous.insert(previous.begin(), old);
  // Cuts from the end, where the oldest are.
  if (previous.size() > MostPreviousFolders) previous.resize(MostPreviousFolders);
  return previous;
}

std::vector<GameFolders> FoldersOfGames(const std::vector<GameName>& games, const std::wstring& documents,
                                        const std::wstring& saveFolder, const std::vector<std::wstring>& previous,
                                        const std::vector<std::wstring>& filed) {
  std::vector<GameFolders> out;
  const auto add = [](GameFolders& group, const std::wstring& folder) {
    if (folder.empty()) return;
    const auto same = [&](const std::wstring& known) { return Games::SameFolder(known, folder); };
    // The first spelling of a folder stays, so the order of the calls below is the order of
    // listing, and a folder is not listed twice within a group, which would show its pictures
    // double.
    if (std::none_of(group.Folders.begin(), group.Folders.end(), same)) group.Folders.push_back(folder);
  };
  for (const GameName& game : games) {
    GameFolders group{game, {}};
    if (!documents.empty()) add(group, OutputSettings::TargetFolder(documents, L"", game.FolderName));
    if (!saveFolder.empty()) add(group, OutputSettings::TargetFolder(documents, saveFolder, game.FolderName));
    for (const std::wstring& before : previous) {
      if (!before.empty()) add(group, OutputSettings::TargetFolder(documents, before, game.FolderName));
    }
    out.push_back(std::move(group));
  }
  for (const std::wstring& folder : filed) {
    const std::wstring leaf = Games::LastPart(folder);
    if (leaf.empty()) continue;
    auto owner = std::find_if(out.begin(), out.end(),
                              [&](const GameFolders& group) { return LowerCase(group.Game.FolderName) == LowerCase(leaf); });
    if (owner == out.end()) {
      // A game no longer known still has its pictures.
      out.push_back({{leaf, leaf}, {}});
      // push_back may have moved the groups, so owner is taken anew; a later folder with the same
      // last part joins this group.
      owner = out.end() - 1;
    }
    add(*owner, folder);
  }
  return out;
}

namespace {

const std::wregex& ClassicName() {
  static const std::wregex pattern(LR"(^\S+ \d{1,2} \d{4} \d{2}_\d{2}_\d{2}( \d+)?\.(jpg|png)$)", std::regex::icase);
  return pattern;
}

const std::wregex& SortableName() {
  static const std::wregex pattern(LR"(^\d{4}-\d{2}-\d{2} \d{2}-\d{2}-\d{2}( \d+)?\.(jpg|png)$)", std::regex::icase);
  return pattern;
}

// The " n" a name taken already gets, 1 for none.
std::uint32_t SuffixOf(const std::wstring& name) {
  const std::size_t dot = name.rfind(L'.');
  const std::size_t space = name.rfind(L' ', dot);
  // Seven digits at most, so value cannot overflow. In "Mar 5 2011 14_07_09.jpg" the last space is
  // nine characters before the dot, which gives 1; in "Mar 5 2011 14_07_09 2.jpg" the distance is
  // two, which gives 2.
  if (dot == std::wstring::npos || space == std::wstring::npos || dot - space < 2 || dot - space > 8) return 1;
  std::uint32_t value = 0;
  for (std::size_t i = space + 1; i < dot; ++i) {
    if (name[i] < L'0' || name[i] > L'9') return 1;
    value = value * 10 + static_cast<std::uint32_t>(name[i] - L'0');
  }
  return value;
}

}  // namespace

bool IsFiledPictureName(const std::wstring& name) {
  return std::regex_match(name, ClassicName()) || std::regex_match(name, SortableName());
}

std::vector<Picture> ListPictures(const std::vector<GameFolders>& folders, const FolderLister& list) {
  std::vector<Picture> all;
  for (const GameFolders& group : folders) {
    std::vector<Picture> pictures;
    for (const std::wstring& folder : group.Folders) {
      for (const FileSeen& file : list(folder)) {
        if (!IsFiledPictureName(file.Name)) continue;
        pictures.push_back({group.Game.Shown, AddBackslash(folder) + file.Name, file.Name, file.WriteTime, file.Local,
                            file.Size});
      }
    }
    // At equal times the suffix is compared as a number, so " 10" comes before " 9"; the path
    // settles what is left, so that the same files come in the same order at each listing.
    std::stable_sort(pictures.begin(), pictures.end(), [](const Picture& a, const Picture& b) {
      if (a.WriteTime != b.WriteTime) return a.WriteTime > b.WriteTime;
      const std::uint32_t sa = SuffixOf(a.Name), sb = SuffixOf(b.Name);
      if (sa != sb) return sa > sb;
      return a.Path < b.Path;
    });
    all.insert(all.end(), pictures.begin(), pictures.end());
  }
  return all;
}

std::vector<Picture> OfGame(const std::vector<Picture>& pictures, const std::wstring& game) {
  if (game.empty()) return pictures;
  std::vector<Picture> some;
  for (const Picture& picture : pictures) {
    if (LowerCase(picture.Game) == LowerCase(game)) some.push_back(picture);
  }
  return some;
}

std::wstring CaptureText(const DateTime& local) {
  const auto two = [](int value) {
    std::wstring digits = std::to_wstring(value);
    return digits.size() < 2 ? L"0" + digits : digits;
  };
  std::wstring year = std::to_wstring(local.Year);
  while (year.size() < 4) year = L"0" + year;
  return year + L"-" + two(local.Month) + L"-" + two(local.Day) + L" " + two(local.Hour) + L":" + two(local.Minute) +
         L":" + two(local.Second);
}

}  // namespace Screenshots
