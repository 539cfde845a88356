/*
 * Judges files by name alone and builds the names pictures are saved under. Nothing here touches
 * the disk: whether a name is taken, or its file is already the caller's own, is asked through the
 * exists and ours callbacks. FormatStamp turns a time into a stamp, which is then tried bare, with
 * " 2", with " 3" and so on. FindOrChooseStamp starts afresh on each call, while ContinueStamp and
 * ContinueStamps resume from a StampWalk the caller keeps and moves on with Taken after a save.
 */
#include "manager/Naming.h"

#include <algorithm>

#include "imaging/PictureKind.h"
#include "shared/Utilities.h"

namespace FileWatch {

bool IsBitmapName(const std::wstring& name) {
  // The length is tested first because size() - 4 is unsigned: for a shorter name it would wrap
  // and make substr throw.
  return name.size() >= 4 && LowerCase(name.substr(name.size() - 4)) == L".bmp";
}

bool IsScreenshotName(const std::wstring& name) {
  return name.size() >= 10 && LowerCase(name.substr(0, 10)) == L"screenshot" && IsBitmapName(name);
}

bool IsScreenshotName(const std::wstring& name, const std::vector<std::wstring>& leaves) {
  if (leaves.empty()) return IsScreenshotName(name);
  if (!IsBitmapName(name)) return false;
  const std::wstring lower = LowerCase(name.substr(0, name.size() - 4));
  for (const std::wstring& leaf : leaves) {
    const std::wstring lowerLeaf = LowerCase(leaf);
    if (lowerLeaf == L"screenshot") {
      // The default leaf takes "ScreenShot_old.bmp" too, with no digits asked for. A name it
      // refuses may still fit a later leaf.
      if (IsScreenshotName(name)) return true;
      continue;
    }
    // Digits after the leaf: a leaf the player set may be a word other
    // bitmaps of the folder begin with, or nothing at all.
    if (lower.size() <= lowerLeaf.size() || lower.compare(0, lowerLeaf.size(), lowerLeaf) != 0) continue;
    // Leaf "Shot" takes "shot12.bmp", whose rest is "12", but not "shotgun.bmp". The length test
    // above keeps the rest from being empty, for which all_of would answer true and let "shot.bmp"
    // in.
    const bool digits = std::all_of(lower.begin() + static_cast<std::ptrdiff_t>(lowerLeaf.size()), lower.end(),
                                    [](wchar_t c) { return c >= L'0' && c <= L'9'; });
    if (digits) return true;
  }
  return false;
}

namespace {

std::wstring TwoDigits(int value) {
  std::wstring digits = std::to_wstring(value);
  return digits.size() < 2 ? L"0" + digits : digits;
}

}  // namespace

std::wstring FormatStamp(const DateTime& time, const std::array<std::wstring, 12>& monthNames) {
  // The range test guards the index: a month outside 1 to 12 gives empty text instead of a read
  // past the array.
  const std::wstring month =
      time.Month >= 1 && time.Month <= 12 ? monthNames[static_cast<std::size_t>(time.Month - 1)] : L"";
  std::wstring year = std::to_wstring(time.Year);
  while (year.size() < 4) year = L"0" + year;
  return month + L" " + std::to_wstring(time.Day) + L" " + year + L" " + TwoDigits(time.Hour) + L"_" +
         TwoDigits(time.Minute) + L"_" + TwoDigits(time.Second);
}

std::wstring FormatSortableStamp(const DateTime& time) {
  std::wstring year = std::to_wstring(time.Year);
  while (year.size() < 4) year = L"0" + year;
  // 3 February 2024, 9:05:07 becomes "2024-02-03 09-05-07". The padding makes text order equal
  // time order, and dashes stand in for colons, which Windows file names cannot hold.
  return year + L"-" + TwoDigits(time.Month) + L"-" + TwoDigits(time.Day) + L" " + TwoDigits(time.Hour) + L"-" +
         TwoDigits(time.Minute) + L"-" + TwoDigits(time.Second);
}

std::wstring FormatStamp(const DateTime& time, OutputSettings::Naming naming,
                         const std::array<std::wstring, 12>& monthNames) {
  return naming == OutputSettings::Naming::Sortable ? FormatSortableStamp(time) : FormatStamp(time, monthNames);
}

std::wstring ChooseStamp(const std::wstring& prefix, const std::wstring& stamp,
                         const std::function<bool(const std::wstring&)>& exists, const std::wstring& extension) {
  // An ours that refuses everything makes each existing file count as taken, so the walk ends only
  // at a free name.
  return FindOrChooseStamp(prefix, stamp, exists, [](const std::wstring&) { return false; }, extension).Stamp;
}

StampChoice FindOrChooseStamp(const std::wstring& prefix, const std::wstring& stamp,
                              const std::function<bool(const std::wstring&)>& exists,
                              const std::function<bool(const std::wstring&)>& ours, const std::wstring& extension) {
  StampWalk walk;
  return ContinueStamp(prefix, stamp, exists, ours, walk, extension);
}

StampChoice ContinueStamp(const std::wstring& prefix, const std::wstring& stamp,
                          const std::function<bool(const std::wstring&)>& exists,
                          const std::function<bool(const std::wstring&)>& ours, StampWalk& walk,
                          const std::wstring& extension) {
  // With the bare stamp and " 2" taken by others, the answer is " 3" with Suffix 3, and walk.Next
  // stays 3 until Taken makes it 4. Since exists is asked first, ours only sees paths that exist.
  for (; walk.Next <= HighestSuffix; ++walk.Next) {
    const std::wstring candidate = walk.Next == 1 ? stamp : stamp + L" " + std::to_wstring(walk.Next);
    const std::wstring path = prefix + candidate + extension;
    if (!exists(path)) return {candidate, false, walk.Next};
    if (ours(path)) return {candidate, true, walk.Next};
  }
  return {stamp, false, 1};
}

StampChoices ContinueStamps(const std::wstring& prefix, const std::wstring& stamp,
                            const std::function<bool(const std::wstring&)>& exists,
                            const std::function<bool(const std::wstring&, std::size_t)>& ours, StampWalk& walk,
                            const std::vector<std::wstring>& extensions) {
  StampChoices choice{stamp, 1, std::vector<bool>(extensions.size(), false)};
  for (; walk.Next <= HighestSuffix; ++walk.Next) {
    const std::wstring candidate = walk.Next == 1 ? stamp : stamp + L" " + std::to_wstring(walk.Next);
    bool free = true;
    for (std::size_t i = 0; i < extensions.size(); ++i) {
      // Found carries over from name to name. If the bare stamp's .jpg is ours but its .png is
      // foreign, the walk goes on to " 2" for the .png alone, and the choice then has Suffix 2
      // with the .jpg marked found under the earlier name.
      if (choice.Found[i]) continue;
      const std::wstring path = prefix + candidate + extensions[i];
      if (!exists(path)) continue;
      if (ours(path, i)) {
        choice.Found[i] = true;
      } else {
        free = false;
      }
    }
    // Every file found, or a name free for the rest (beside a sibling
    // found here, when one was).
    if (free || std::all_of(choice.Found.begin(), choice.Found.end(), [](bool found) { return found; })) {
      choice.Stamp = candidate;
      choice.Suffix = walk.Next;
      return choice;
    }
  }
  return choice;
}

namespace {

bool Digits(const std::wstring& text) {
  // all_of answers true for empty text, hence the separate test.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

}  // namespace

bool IsLeftoverTempName(const std::wstring& name) {
  static const std::wstring tail = L".tmp";
  if (name.size() <= tail.size() || name.compare(name.size() - tail.size(), tail.size(), tail) != 0) return false;
  const std::wstring rest = name.substr(0, name.size() - tail.size());
  const std::size_t at = rest.rfind(L'.');
  if (at == std::wstring::npos) return false;
  // A name of at least one character before the picture's extension.
  const bool picture = std::any_of(imaging::PictureKinds.begin(), imaging::PictureKinds.end(), [&](const auto& row) {
    const std::wstring extension = row.Extension;
    // In "Shot.jpg.1234-2.tmp" the last dot before the tail is at 8, so ".jpg" is compared at 4
    // and "1234-2" is left as the counter. Unlike the screenshot rules, this comparison heeds
    // case.
    return at > extension.size() && rest.compare(at - extension.size(), extension.size(), extension) == 0;
  });
  if (!picture) return false;
  const std::wstring counter = rest.substr(at + 1);
  const std::size_t dash = counter.find(L'-');
  return dash != std::wstring::npos && Digits(counter.substr(0, dash)) && Digits(counter.substr(dash + 1));
}

}  // namespace FileWatch
