// The decisions of FileUtils' shortcuts and launching; ShortcutsWin.cpp
// holds the shell's link objects and its execute operation.
#include "shared/FileUtils.h"
#include "shared/FileUtilsLogic.h"
#include "shared/Utilities.h"

namespace FileUtilsLogic {

// --- Shortcuts

std::wstring ShortcutFileName(const std::wstring& path) {
  // The size test comes first because the subtraction would wrap around on a shorter path. Case
  // does not matter: "Tool.LNK" stays as it is, while "notes.txt" becomes "notes.txt.lnk".
  if (path.size() >= 4 && LowerCase(path.substr(path.size() - 4)) == L".lnk") return path;
  return path + L".lnk";
}

std::wstring ShortcutFailureText(const std::wstring& routine, long number, const std::wstring& description) {
  return routine + L" failed:" + std::to_wstring(number) + L":" + description;
}

namespace {

// The shortcut object of a path, or none with the failure reported.
std::unique_ptr<ShortcutObject> OpenShortcut(const wchar_t* routine, const std::wstring& path, bool forSaving,
                                             ShortcutPlatform& platform) {
  std::unique_ptr<ShortcutObject> shortcut;
  // A fault in CreateShortcut leaves the pointer empty, which is how both callers learn that there
  // is nothing to work on. The routine name goes into the reported text to show which of them
  // failed.
  Faulted([&] { shortcut = platform.CreateShortcut(ShortcutFileName(path), forSaving); },
          [&](const Fault& fault) { ReportFailure(ShortcutFailureText(routine, fault.Number(), fault.Text())); });
  return shortcut;
}

}  // namespace

// The result tells whether the shortcut object could be opened. A refused property or a refused
// Save does not turn it into false.
bool SaveShortcutWith(const std::wstring& path, const ShortcutFields& fields, ShortcutPlatform& platform) {
  if (!platform.GetShell()) return false;
  const auto shortcut = OpenShortcut(L"SaveShortcut", path, true, platform);
  if (!shortcut) return false;
  // Each property on its own: one refused step does not stop the others.
  auto step = [](auto&& call) { Faulted(call); };
  step([&] { shortcut->SetTargetPath(TrimSpaces(fields.Target)); });
  step([&] { shortcut->SetDescription(TrimSpaces(fields.Description)); });
  step([&] { shortcut->SetArguments(TrimSpaces(fields.Arguments)); });
  step([&] { shortcut->SetWorkingDirectory(TrimSpaces(fields.WorkingFolder)); });
  step([&] { shortcut->SetWindowStyle(fields.WindowStyle); });
  // Passed on untrimmed, unlike the other texts; ParseIconLocation trims the part after the comma
  // itself.
  step([&] { shortcut->SetIconLocation(fields.IconLocation); });
  step([&] { shortcut->SetHotKey(TrimSpaces(fields.HotKey)); });
  // Must stay last: the setters change the object in memory, and this step writes what they have
  // set.
  step([&] { shortcut->Save(); });
  return true;
}

// A property that cannot be read leaves its field as the caller filled it, because the assignment
// happens after the read has succeeded. The result is still true then, so callers should put
// sensible values in the fields beforehand.
bool GetShortcutWith(const std::wstring& path, ShortcutFields& fields, ShortcutPlatform& platform) {
  if (!platform.GetShell()) return false;
  const auto shortcut = OpenShortcut(L"GetShortcut", path, false, platform);
  if (!shortcut) return false;
  auto step = [](auto&& call) { Faulted(call); };
  step([&] { fields.Target = TrimSpaces(shortcut->TargetPath()); });
  step([&] { fields.Description = TrimSpaces(shortcut->Description()); });
  step([&] { fields.Arguments = TrimSpaces(shortcut->Arguments()); });
  step([&] { fields.WorkingFolder = TrimSpaces(shortcut->WorkingDirectory()); });
  step([&] { fields.WindowStyle = shortcut->WindowStyle(); });
  step([&] { fields.IconLocation = shortcut->IconLocationText(); });
  step([&] { fields.HotKey = TrimSpaces(shortcut->HotKey()); });
  return true;
}

// --- ExecuteFile

bool ExecuteFileWith(void* owner, const std::wstring& file, const std::wstring& workingFolder,
                     const std::wstring& parameters, const std::wstring& operation, ExecutePlatform& platform) {
  // Stays false when the target does not exist or a step faults, so the caller sees one plain "not
  // started" in these cases.
  bool started = false;
  Faulted([&] {
    const std::wstring target = Unquote(file);
    // Without a working folder the target's own folder is used, taken from the path after its
    // quotes are removed.
    const std::wstring folder = workingFolder.empty() ? ParentFolder(target) : workingFolder;
    if (!platform.FileExists(target, true)) return;
    // The execute operation answers with a number, not a flag: values up to HighestExecuteError,
    // which is 32, are errors, so 33 already counts as started.
    started = platform.Execute(owner, operation, target, parameters, folder) > HighestExecuteError;
  });
  return started;
}

}  // namespace FileUtilsLogic
