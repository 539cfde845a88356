#include "WardsetSystem.h"

#include "FileUtils.h"
#include "ManagerInstance.h"
#include "OSVersion.h"
#include "Processes.h"
#include "SettingsStore.h"
#include "WinSupport.h"

namespace {
// One utility per session; other users' sessions have their own.
constexpr const wchar_t* InstanceMutexName = L"Local\\Quarrow.WARDSET.Settings";
}  // namespace

bool Win32Platform::PreviousInstance() {
  if (!instanceMutex_) instanceMutex_.Reset(CreateMutexW(nullptr, FALSE, InstanceMutexName));
  const DWORD error = GetLastError();
  // Denied: the object exists but belongs to a copy running with other rights.
  if (!instanceMutex_) return error == ERROR_ACCESS_DENIED;
  return error == ERROR_ALREADY_EXISTS;
}

bool Win32Platform::ManagerRunning() { return ManagerInstanceRunning(); }

std::wstring Win32Platform::StartupFolder() { return GetSpecialFolder(Csidl::Startup); }

std::wstring Win32Platform::ExecutableFolder() {
  const std::wstring path = ProgramPath();
  if (path.empty()) return L"";
  return ParentFolder(path);
}

std::int32_t Win32Platform::GetOSVersion() {
  ::GetOSVersion();
  return WindowsMajorVersion;
}

DateTime LocalClock::Now() const {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

bool SystemProcesses::IsProcessRunning(const std::wstring& name, std::uint32_t skip) {
  return ::IsProcessRunning(name, skip);
}
bool SystemProcesses::KillProcess(const std::wstring& name, std::uint32_t skip) { return ::KillProcess(name, skip); }

std::wstring UserSettings::GetSetting(const std::wstring& application, const std::wstring& section,
                                      const std::wstring& key, const std::wstring& defaultText) {
  return ::GetSetting(application, section, key, defaultText);
}
void UserSettings::SaveSetting(const std::wstring& application, const std::wstring& section, const std::wstring& key,
                               const std::wstring& text) {
  ::SaveSetting(application, section, key, text);
}

bool ShellShortcuts::GetShortcutTarget(const std::wstring& path, std::wstring& target) {
  std::wstring workingFolder, arguments, iconLocation, description, hotKey;
  std::int32_t windowStyle = 0;
  return ::GetShortcut(path, target, workingFolder, arguments, windowStyle, iconLocation, description, hotKey);
}
bool ShellShortcuts::SaveShortcut(const std::wstring& path, const std::wstring& target,
                                  const std::wstring& workingFolder, const std::wstring& arguments,
                                  std::int32_t windowStyle, const std::wstring& iconLocation,
                                  const std::wstring& description, const std::wstring& hotKey) {
  return ::SaveShortcut(path, target, workingFolder, arguments, windowStyle, iconLocation, description, hotKey);
}

bool ShellLauncher::ExecuteFile(const std::wstring& file, const std::wstring& workingFolder,
                                const std::wstring& parameters, const std::wstring& operation) {
  return ::ExecuteFile(owner_, file, workingFolder, parameters, operation);
}


void Win32Files::RemoveFile(const std::wstring& path) { DeleteFileW(path.c_str()); }
