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
    if (!os.PathExists(folder)) continue;

    std::wstring twin = folder;
    if (!virtualStore.empty() && BeginsIgnoringCase(folder, programFiles)) twin = virtualStore + folder.substr(2);

    if (documents.empty()) continue;
    std::wstring target = documents + TargetPattern;
    target.replace(target.find(L'%'), 1, game);
    os.MakePath(target);
    if (os.PathExists(target)) {
      found = true;
      AddWatch(game, folder, target);
      if (twin != folder) AddWatch(game, twin, target);
    }
  }
  return found;
}

void AddWatch(const std::wstring& game, const std::wstring& folder, const std::wstring& targetFolder) {
  FileWatch::Platform& os = FileWatch::Os();
  if (!os.PathExists(folder) || !os.PathExists(targetFolder)) return;
  const std::wstring key = LowerCase(folder);
  for (const WatchEntry& entry : WatchTable) {
    if (LowerCase(entry.Folder) == key) return;
  }
  WatchTable.push_back({game, folder, targetFolder});
  NotifyHandles.push_back(FileWatch::NoHandle);
}

}  // namespace System
