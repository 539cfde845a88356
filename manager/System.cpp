#include "System.h"

#include "FileWatch.h"
#include "FileUtils.h"
#include "Naming.h"
#include "Utilities.h"

namespace System {

std::vector<WatchEntry> WatchTable;
std::vector<FileWatch::NotifyHandle> NotifyHandles;

namespace {

bool BeginsIgnoringCase(const std::wstring& text, const std::wstring& start) {
  return text.size() >= start.size() && LowerCase(text.substr(0, start.size())) == LowerCase(start);
}

// Only folders can be watched and take JPEG files: an entry naming a file
// (the game's program, say) counts as missing.
bool IsFolder(const std::wstring& path) {
  FileWatch::Platform& os = FileWatch::Os();
  if (!os.PathExists(path)) return false;
  try {
    return os.FolderExists(path);
  } catch (...) {
    return false;
  }
}

}  // namespace

bool FindGames() {
  FileWatch::Platform& os = FileWatch::Os();
  const std::wstring programFiles = os.ProgramFilesFolder();
  const std::wstring localAppData = os.GetMyEnv(L"LOCALAPPDATA");
  std::wstring documents = os.DocumentsFolder();
  if (!documents.empty()) documents = AddBackslash(documents);
  const std::wstring virtualStore =
      localAppData.empty() ? std::wstring() : AddBackslash(localAppData) + L"VirtualStore";

  bool found = false;
  for (const std::wstring& game : Games) {
    std::wstring folder = TrimAtNul(os.GetStringValue(GamesKey + game, InstalledPathValue, false));
    if (folder.size() < 2) continue;
    if (folder.back() == L'\\') folder.pop_back();
    if (!IsFolder(folder)) continue;

    std::wstring twin = folder;
    if (!virtualStore.empty() && BeginsIgnoringCase(folder, programFiles)) twin = virtualStore + folder.substr(2);

    if (documents.empty()) continue;
    std::wstring target = documents + TargetPattern;
    target.replace(target.find(L'%'), 1, game);
    os.MakePath(target);
    if (IsFolder(target)) {
      found = true;
      AddWatch(game, folder, target);
      if (twin != folder) AddWatch(game, twin, target);
    }
  }
  return found;
}

void AddWatch(const std::wstring& game, const std::wstring& folder, const std::wstring& targetFolder) {
  if (!IsFolder(folder) || !IsFolder(targetFolder)) return;
  const std::wstring key = LowerCase(folder);
  for (const WatchEntry& entry : WatchTable) {
    if (LowerCase(entry.Folder) == key) return;
  }
  WatchTable.push_back({game, folder, targetFolder});
  NotifyHandles.push_back(FileWatch::NoHandle);
}

}  // namespace System
