#include "Games.h"

#include "Fault.h"
#include "FileUtils.h"
#include "Utilities.h"

namespace Games {
namespace {

bool BeginsIgnoringCase(const std::wstring& text, const std::wstring& start) {
  return text.size() >= start.size() && LowerCase(text.substr(0, start.size())) == LowerCase(start);
}

}  // namespace

bool IsFolder(const std::wstring& path, DiscoveryPlatform& platform) {
  if (!platform.PathExists(path)) return false;
  bool folder = false;
  Faulted([&] { folder = platform.FolderExists(path); });
  return folder;
}

std::vector<InstalledGame> FindInstalledGames(DiscoveryPlatform& platform) {
  const std::wstring programFiles = platform.ProgramFilesFolder();
  const std::wstring localAppData = platform.GetMyEnv(L"LOCALAPPDATA");
  const std::wstring virtualStore =
      localAppData.empty() ? std::wstring() : AddBackslash(localAppData) + L"VirtualStore";

  std::vector<InstalledGame> games;
  for (const KnownGame& known : Known) {
    const std::wstring key = RegistryKey + std::wstring(known.Name);
    std::wstring folder = TrimAtNul(platform.GetStringValue(key, InstalledPathValue, false));
    // Also skips "Error", the answer for a key or value that cannot be read.
    if (folder.size() < 2) continue;
    if (folder.back() == L'\\') folder.pop_back();
    if (!IsFolder(folder, platform)) continue;

    // The drive letter and colon give way to the VirtualStore root. An empty
    // Program Files text begins every path.
    std::wstring twin;
    if (!virtualStore.empty() && BeginsIgnoringCase(folder, programFiles)) twin = virtualStore + folder.substr(2);
    if (!twin.empty() && !IsFolder(twin, platform)) twin.clear();
    games.push_back({known.Name, known.Shown, folder, twin});
  }
  return games;
}

}  // namespace Games
