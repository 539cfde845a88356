/*
 * Finds the known games through the registry and reads the folders the player added, putting its
 * questions to the DiscoveryPlatform it is handed. FolderText brings paths to one form before they
 * are kept or compared. A known game is kept when its registry text names a folder, and TwinOf
 * then looks for the VirtualStore copy; an added folder is kept without that check. FileNameFor
 * turns an added folder's shown name into one a file can have.
 */
#include "shared/Games.h"

#include <algorithm>
#include <string_view>

#include "shared/Fault.h"
#include "shared/FileUtils.h"
#include "shared/Utilities.h"

namespace Games {
namespace {

bool BeginsIgnoringCase(const std::wstring& text, const std::wstring& start) {
  return text.size() >= start.size() && LowerCase(text.substr(0, start.size())) == LowerCase(start);
}

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

}  // namespace

// Works on its own copy of the text: "C:\Games\\" loses both trailing backslashes, while "C:\" is
// first cut to "C:" and then given its backslash back.
std::wstring FolderText(std::wstring folder) {
  while (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  // "C:" alone is the drive's current folder, not its root.
  if (folder.size() == 2 && IsDriveLetter(folder[0]) && folder[1] == L':') folder += L'\\';
  return folder;
}

bool IsFolder(const std::wstring& path, DiscoveryPlatform& platform) {
  if (!platform.PathExists(path)) return false;
  bool folder = false;
  // The flag stays false when the call raises a Fault.
  Faulted([&] { folder = platform.FolderExists(path); });
  return folder;
}

std::wstring TwinOf(const std::wstring& folder, DiscoveryPlatform& platform) {
  const std::wstring programFiles = platform.ProgramFilesFolder();
  const std::wstring localAppData = platform.GetMyEnv(L"LOCALAPPDATA");
  const std::wstring virtualStore =
      localAppData.empty() ? std::wstring() : AddBackslash(localAppData) + L"VirtualStore";
  // The drive letter and colon give way to the VirtualStore root. An empty
  // Program Files text begins every path.
  std::wstring twin;
  // The length is tested before substr(2), which throws on a shorter text. "C:\Program
  // Files\Skyrim" gives the VirtualStore root followed by "\Program Files\Skyrim".
  if (!virtualStore.empty() && folder.size() >= 2 && BeginsIgnoringCase(folder, programFiles))
    twin = FolderText(virtualStore + folder.substr(2));
  if (!twin.empty() && !IsFolder(twin, platform)) twin.clear();
  return twin;
}

std::vector<InstalledGame> FindInstalledGames(DiscoveryPlatform& platform) {
  std::vector<InstalledGame> games;
  for (const KnownGame& known : Known) {
    const std::wstring key = RegistryKey + std::wstring(known.Name);
    // Read with cleanUp off, so a NUL is dealt with here; a value that cannot be read becomes
    // empty and is skipped below.
    std::wstring folder = TrimAtNul(platform.GetStringValue(key, InstalledPathValue, false).value_or(L""));
    if (folder.size() < 2) continue;
    folder = FolderText(folder);
    if (!IsFolder(folder, platform)) continue;
    games.push_back({known.Name, known.Shown, folder, TwinOf(folder, platform)});
  }
  return games;
}

namespace {

bool IsDeviceName(const std::wstring& base) {
  const std::wstring lower = LowerCase(base);
  for (const wchar_t* device : {L"con", L"prn", L"aux", L"nul", L"conin$", L"conout$"}) {
    if (lower == device) return true;
  }
  // Exactly four characters, so lower[3] exists; "com" and "com10" are ordinary names.
  if (lower.size() != 4 || (lower.compare(0, 3, L"com") != 0 && lower.compare(0, 3, L"lpt") != 0)) return false;
  // Windows takes the superscript digits one to three for ports as well.
  const wchar_t digit = lower[3];
  return (digit >= L'1' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' || digit == L'\u00B3';
}

}  // namespace

std::vector<AddedFolder> ReadAddedFolders(DiscoveryPlatform& platform) {
  std::vector<AddedFolder> added;
  for (const auto& [name, text] : platform.GetStringValues(FoldersKey)) {
    const std::wstring folder = FolderText(TrimAtNul(text));
    std::wstring shown = TrimAtNul(name);
    if (TrimSpaces(shown).empty()) shown = LastPart(folder);
    added.push_back({name, shown, FileNameFor(shown), folder});
  }
  // By name in any case: the registry's own order differs between systems.
  std::stable_sort(added.begin(), added.end(), [](const AddedFolder& a, const AddedFolder& b) {
    // Names that differ only in case compare equal and keep the registry's order.
    return LowerCase(a.Name) < LowerCase(b.Name);
  });
  return added;
}

bool SameFolder(const std::wstring& a, const std::wstring& b) {
  return LowerCase(FolderText(a)) == LowerCase(FolderText(b));
}

std::wstring LastPart(const std::wstring& folder) {
  // FolderText leaves a drive's root its backslash, so the loop below takes that off too: "C:\"
  // gives "C:" and not an empty name.
  std::wstring trimmed = FolderText(folder);
  while (!trimmed.empty() && trimmed.back() == L'\\') trimmed.pop_back();
  const std::size_t slash = trimmed.find_last_of(L"\\/");
  return slash == std::wstring::npos ? trimmed : trimmed.substr(slash + 1);
}

std::wstring FileNameFor(const std::wstring& name) {
  std::wstring clean;
  for (const wchar_t c : name) {
    const bool refused = c < 0x20 || std::wstring_view(L"<>:\"/\\|?*").find(c) != std::wstring_view::npos;
    clean += refused ? L'_' : c;
  }
  while (!clean.empty() && (clean.back() == L' ' || clean.back() == L'.')) clean.pop_back();
  if (clean.empty()) return L"_";
  const std::size_t dot = clean.find(L'.');
  // Windows takes "CON.txt" and "CON .txt" for the device too.
  if (IsDeviceName(TrimTrailingSpaces(clean.substr(0, dot)))) {
    // "CON.txt" becomes "CON_.txt": the mark goes before the first period, because the device is
    // recognised by the part in front of it.
    clean.insert(dot == std::wstring::npos ? clean.size() : dot, L"_");
  }
  return clean;
}

}  // namespace Games
