// The manager's platform on Windows: each answer comes from the shared
// modules, the imaging component or one Win32 call.
#include <windows.h>

#include "PlatformWin.h"

#include "FileUtils.h"
#include "FileWatch.h"
#include "Fault.h"
#include "Handles.h"
#include "ManagerInstance.h"
#include "OSVersion.h"
#include "PhotoObject.h"
#include "Registry.h"
#include "SettingsStore.h"
#include "Utilities.h"

// FileWatch's copies of the Win32 values it decides with.
static_assert(FileWatch::IdleThreadPriority == THREAD_PRIORITY_IDLE);
static_assert(FileWatch::IdlePriorityClass == IDLE_PRIORITY_CLASS);
static_assert(FileWatch::ChangeFilter == (FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME));
static_assert(FileWatch::WaitTimeout == WAIT_TIMEOUT && FileWatch::WaitAbandoned == WAIT_ABANDONED_0 &&
              FileWatch::WaitFailed == WAIT_FAILED);

namespace Manager {
namespace {

class PhotoPicture final : public Picture {
 public:
  void CreateFromBMPFile(const std::wstring& filename) override { photo_.CreateFromBMPFile(filename); }
  void SaveAsJPGFile(const std::wstring& filename, std::int32_t quality, bool greyscale, bool progressive,
                     bool overwrite, const imaging::JpegExtras& extras) override {
    photo_.SaveAsJPGFile(filename, quality, greyscale, progressive, overwrite, extras);
  }
  std::int32_t Width() override { return photo_.Width(); }
  std::int32_t Height() override { return photo_.Height(); }

 private:
  PhotoObject photo_;
};

VOID CALLBACK TimerThunk(HWND window, UINT message, UINT_PTR id, DWORD time) {
  FileWatch::WatchTimerProc(window, message, id, time);
}

HANDLE AsHandle(NotifyHandle handle) { return reinterpret_cast<HANDLE>(handle); }

std::uint64_t Join(DWORD high, DWORD low) { return std::uint64_t{high} << 32 | low; }

std::optional<FileIdentity> IdentityOf(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) return std::nullopt;
  return FileIdentity{info.dwVolumeSerialNumber, Join(info.nFileIndexHigh, info.nFileIndexLow),
                      Join(info.nFileSizeHigh, info.nFileSizeLow),
                      Join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime)};
}

// Open with delete access and read sharing only: while it is held, nobody
// can open the file for writing, rename it or replace it.
class HeldWinFile final : public HeldFile {
 public:
  HeldWinFile(UniqueHandle file, FileIdentity identity) : file_(std::move(file)), identity_(identity) {}
  FileIdentity Identity() override { return identity_; }
  bool Remove() override {
    FILE_DISPOSITION_INFO disposition{TRUE};
    return SetFileInformationByHandle(file_.Get(), FileDispositionInfo, &disposition, sizeof(disposition)) != 0;
  }

 private:
  UniqueHandle file_;
  FileIdentity identity_;
};

[[noreturn]] void RaiseListingFault(const std::wstring& folder) {
  const DWORD error = GetLastError();
  const long number = error == ERROR_ACCESS_DENIED ? FaultNumber::PermissionDenied : FaultNumber::PathNotFound;
  throw Fault(number, L"Cannot list " + folder);
}

}  // namespace

void WinPlatform::GetOSVersion() { ::GetOSVersion(); }
bool WinPlatform::TakeManagerInstance() {
  // Kept past Main, through a fault's message box, until the process ends.
  static const ManagerInstance instance;
  return instance.Held();
}
void WinPlatform::SetPriority(std::int32_t threadPriority, std::uint32_t priorityClass) {
  ::SetPriority(threadPriority, priorityClass);
}
void WinPlatform::ShowFault(long number, const std::wstring& text) {
  const std::wstring message = L"Fault " + std::to_wstring(number) + L": " + text;
  MessageBoxW(nullptr, message.c_str(), L"Quarrow Screenshot Manager", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
}
std::unique_ptr<Picture> WinPlatform::CreateImager() { return std::make_unique<PhotoPicture>(); }

std::wstring WinPlatform::GetSetting(const std::wstring& application, const std::wstring& section,
                                     const std::wstring& key, const std::wstring& defaultText) {
  return ::GetSetting(application, section, key, defaultText);
}
void WinPlatform::SaveSetting(const std::wstring& application, const std::wstring& section, const std::wstring& key,
                              const std::wstring& text) {
  ::SaveSetting(application, section, key, text);
}

std::wstring WinPlatform::ProgramFilesFolder() { return ::ProgramFilesFolder(); }
std::wstring WinPlatform::DocumentsFolder() { return ::DocumentsFolder(); }
std::wstring WinPlatform::GetMyEnv(const std::wstring& name) { return ::GetMyEnv(name); }
std::wstring WinPlatform::GetStringValue(const std::wstring& keyPath, const std::wstring& valueName, bool cleanUp) {
  return ::GetStringValue(keyPath, valueName, cleanUp);
}

bool WinPlatform::PathExists(const std::wstring& path) { return ::PathExists(path); }
bool WinPlatform::MakePath(const std::wstring& folder) { return ::MakePath(folder); }
bool WinPlatform::FileExists(const std::wstring& path, bool requireContent) {
  return ::FileExists(path, requireContent);
}
LocalTime WinPlatform::CaptureTime(const std::wstring& path) { return ::CaptureTime(path); }
bool WinPlatform::RemoveFile(const std::wstring& path) { return DeleteFileW(path.c_str()) != 0; }

std::optional<FileIdentity> WinPlatform::Identify(const std::wstring& path) {
  // Backup semantics open folders as well; full sharing disturbs no writer.
  const UniqueHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) return std::nullopt;
  return IdentityOf(file.Get());
}

std::unique_ptr<HeldFile> WinPlatform::HoldForRemoval(const std::wstring& path) {
  UniqueHandle file(CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return nullptr;
  const std::optional<FileIdentity> identity = IdentityOf(file.Get());
  if (!identity) return nullptr;
  return std::make_unique<HeldWinFile>(std::move(file), *identity);
}

std::vector<std::uint8_t> WinPlatform::ReadFileStart(const std::wstring& path, std::size_t bytes) {
  std::vector<std::uint8_t> start(bytes);
  const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD read = 0;
  if (!file || !ReadFile(file.Get(), start.data(), static_cast<DWORD>(bytes), &read, nullptr)) return {};
  start.resize(read);
  return start;
}

void WinPlatform::ReportFailure(const std::wstring& text) { ::ReportFailure(text); }

std::array<std::wstring, 12> WinPlatform::AbbreviatedMonthNames() {
  std::array<std::wstring, 12> names{L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                                     L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};
  for (int i = 0; i < 12; ++i) {
    wchar_t buffer[80] = {};
    const LCTYPE item = static_cast<LCTYPE>(LOCALE_SABBREVMONTHNAME1 + i);
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, item, buffer, 80) > 1) names[static_cast<std::size_t>(i)] = buffer;
  }
  return names;
}

bool WinPlatform::FolderExists(const std::wstring& path) { return ::FolderExists(path); }
void WinPlatform::ForEachFile(const std::wstring& folder, const std::function<bool(const std::wstring&)>& visit) {
  WIN32_FIND_DATAW data{};
  const FindHandle find(FindFirstFileExW((AddBackslash(folder) + L"*").c_str(), FindExInfoBasic, &data,
                                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
  if (!find) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return;
    RaiseListingFault(folder);
  }
  do {
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    if (!visit(data.cFileName)) return;
  } while (FindNextFileW(find.Get(), &data));
  if (GetLastError() != ERROR_NO_MORE_FILES) RaiseListingFault(folder);
}

void WinPlatform::PumpMessages(std::int32_t messageLimit, bool yield, std::int32_t sleepHint) {
  ::PumpMessages(messageLimit, yield, sleepHint);
}
void WinPlatform::SleepAlertable(std::uint32_t milliseconds) { SleepEx(milliseconds, TRUE); }
void WinPlatform::DoEvents() { ::DoEvents(); }
std::uintptr_t WinPlatform::SetTimer(std::uint32_t interval) { return ::SetTimer(nullptr, 0, interval, &TimerThunk); }
void WinPlatform::KillTimer(std::uintptr_t id) { ::KillTimer(nullptr, id); }

NotifyHandle WinPlatform::CreateChangeNotification(const std::wstring& folder, bool subtree, std::uint32_t filter) {
  ChangeHandle notification(FindFirstChangeNotificationW(folder.c_str(), subtree ? TRUE : FALSE, filter));
  if (!notification) return InvalidHandle;
  const auto value = reinterpret_cast<NotifyHandle>(notification.Get());
  notifications_[value] = std::move(notification);
  return value;
}
void WinPlatform::FindNextChangeNotification(NotifyHandle handle) { ::FindNextChangeNotification(AsHandle(handle)); }
void WinPlatform::FindCloseChangeNotification(NotifyHandle handle) { notifications_.erase(handle); }
std::uint32_t WinPlatform::WaitForMultipleObjects(const std::vector<NotifyHandle>& handles,
                                                  std::uint32_t milliseconds) {
  std::vector<HANDLE> raw;
  raw.reserve(handles.size());
  for (NotifyHandle handle : handles) raw.push_back(AsHandle(handle));
  return ::WaitForMultipleObjects(static_cast<DWORD>(raw.size()), raw.data(), FALSE, milliseconds);
}

}  // namespace Manager
