/*
 * Turns stored setting texts into checked values and values back into text, and builds the folder
 * a game's pictures go to. The parsers first normalise the text, then answer nothing, or an empty
 * folder, for what they refuse, and leave the default to the caller. The format functions all rest
 * on the rows of PictureKinds and the sets KindsOf gives, so the text written for a choice reads
 * back as that choice.
 */
#include "shared/OutputSettings.h"

#include <algorithm>

#include "shared/FileUtils.h"
#include "shared/Utilities.h"

namespace OutputSettings {

namespace {

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// \\server\share, and below it: a server alone is no folder, and "\\.\" and
// "\\?\" lead to devices and raw paths, not to a share.
bool IsShare(const std::wstring& folder) {
  // Five characters is the shortest share, as in "\\a\b".
  if (folder.size() < 5 || folder.compare(0, 2, L"\\\\") != 0) return false;
  const std::size_t slash = folder.find(L'\\', 2);
  // Refuses in turn a server alone, an empty server name, nothing after the server's backslash,
  // and an empty share name.
  if (slash == std::wstring::npos || slash == 2 || slash + 1 >= folder.size() || folder[slash + 1] == L'\\') {
    return false;
  }
  const std::wstring server = folder.substr(2, slash - 2);
  const std::size_t end = folder.find(L'\\', slash + 1);
  // For "\\nas\pics\old" slash is 5 and end is 10, so the share is the 4 characters "pics".
  const std::wstring share = folder.substr(slash + 1, end == std::wstring::npos ? std::wstring::npos : end - slash - 1);
  return server != L"." && server != L"?" && share != L"." && share != L"..";
}

// The cut at the NUL comes first, so that spaces standing before it are at the end when they are
// trimmed.
std::wstring Plain(const std::wstring& stored) { return LowerCase(TrimSpaces(TrimAtNul(stored))); }

}  // namespace

std::optional<imaging::KindSet> ParseFormats(const std::wstring& stored) {
  const std::wstring text = Plain(stored);
  imaging::KindSet formats;
  std::size_t next = 0;  // the first row the next name may be
  // The bound includes the text's end, so "jpeg+" is read as a second, empty name and refused, as
  // an empty text is.
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t plus = std::min(text.find(L'+', at), text.size());
    const std::wstring name = text.substr(at, plus - at);
    std::size_t row = next;
    while (row < imaging::PictureKinds.size() && LowerCase(imaging::PictureKinds[row].Name) != name) ++row;
    if (row == imaging::PictureKinds.size()) return std::nullopt;
    formats.Add(imaging::PictureKinds[row].Kind);
    // The search for the next name starts below this row, so a repeated name or one out of table
    // order finds no row.
    next = row + 1;
    at = plus + 1;
  }
  // Names valid one by one may still form a set no choice stands for, such as PNG with WEBP.
  for (const Format format : FormatChoices) {
    if (KindsOf(format) == formats) return formats;
  }
  return std::nullopt;
}

std::wstring FormatsText(imaging::KindSet formats) {
  std::wstring text;
  // Walking the table rather than the set gives the names in the order ParseFormats requires.
  for (const imaging::PictureKindRow& row : imaging::PictureKinds) {
    if (!formats.Has(row.Kind)) continue;
    if (!text.empty()) text += L'+';
    text += row.Name;
  }
  return text;
}

imaging::KindSet KindsOf(Format format) {
  using imaging::PictureKind;
  switch (format) {
    case Format::Png: return {PictureKind::Png};
    case Format::JpegPng: return {PictureKind::Jpeg, PictureKind::Png};
    case Format::Webp: return {PictureKind::Webp};
    case Format::JpegWebp: return {PictureKind::Jpeg, PictureKind::Webp};
    // Jpeg shares the return below with any value outside the enum, so the result is never an
    // empty set.
    case Format::Jpeg: break;
  }
  return {PictureKind::Jpeg};
}

std::optional<Format> ParseFormat(const std::wstring& stored) {
  const std::optional<imaging::KindSet> formats = ParseFormats(stored);
  if (!formats) return std::nullopt;
  for (const Format format : FormatChoices) {
    if (KindsOf(format) == *formats) return format;
  }
  return std::nullopt;
}

std::wstring FormatText(Format format) { return FormatsText(KindsOf(format)); }

std::optional<Naming> ParseNaming(const std::wstring& stored) {
  const std::wstring text = Plain(stored);
  if (text == L"classic") return Naming::Classic;
  if (text == L"sortable") return Naming::Sortable;
  return std::nullopt;
}

std::wstring NamingText(Naming naming) { return naming == Naming::Sortable ? L"Sortable" : L"Classic"; }

std::wstring ParseSaveFolder(const std::wstring& stored) {
  std::wstring folder = TrimSpaces(Unquote(TrimAtNul(stored)));
  // Done before the checks below, which look for backslashes alone; "D:/Shots" is thus accepted.
  for (wchar_t& c : folder) {
    if (c == L'/') c = L'\\';
  }
  // Windows drops the spaces and dots that end a name, and the backslashes
  // after them: cut here, so that what is kept reads back as itself. "." and
  // ".." keep their meaning.
  const std::size_t keep = folder.size() >= 3 && folder[1] == L':' ? 3 : 0;
  // Repeats until a pass cuts nothing, since each cut can expose another: "D:\a\..." becomes
  // "D:\a\" in the first pass and "D:\a" in the second.
  for (std::size_t before = std::wstring::npos; before != folder.size();) {
    before = folder.size();
    while (folder.size() > keep && folder.back() == L'\\') folder.pop_back();
    const std::size_t slash = folder.rfind(L'\\');
    const std::wstring last = slash == std::wstring::npos ? folder : folder.substr(slash + 1);
    if (last == L"." || last == L"..") break;
    while (folder.size() > keep && (folder.back() == L' ' || folder.back() == L'.')) folder.pop_back();
  }
  // The backslash is required because "D:Shots" is relative to the drive's current folder.
  const bool drive = folder.size() >= 3 && IsDriveLetter(folder[0]) && folder[1] == L':' && folder[2] == L'\\';
  if (!drive && !IsShare(folder)) return {};
  // No file name may hold these, nor a colon past the drive's.
  if (folder.find_first_of(L"<>\"|?*", 0) != std::wstring::npos || folder.find(L':', 2) != std::wstring::npos) {
    return {};
  }
  return folder;
}

std::wstring TargetFolder(const std::wstring& documents, const std::wstring& saveFolder,
                          const std::wstring& folderName) {
  // ParseSaveFolder also gives an empty folder for a text it refuses, so those pictures go under
  // the documents too.
  if (saveFolder.empty()) return AddBackslash(documents) + L"My Games\\" + folderName + L"\\Screen Shots";
  return AddBackslash(saveFolder) + folderName;
}

}  // namespace OutputSettings
