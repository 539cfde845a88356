/*
 * Carries the report's output on Windows: status text is handed to ManagerStatus, while log lines
 * go to a file opened anew for each append. Without a log folder the size reads as 0 and appending
 * and rotating fail, but the status is still written and read.
 */
#include "manager/StatusReportWin.h"

#include <windows.h>

#include "shared/FileUtils.h"
#include "shared/FileUtilsWin.h"
#include "shared/Handles.h"
#include "shared/ManagerStatus.h"
#include "shared/ManagerStatusWin.h"

namespace Manager {

std::wstring DefaultLogFolder() {
  const std::wstring local = GetMyEnv(L"LOCALAPPDATA");
  return local.empty() ? std::wstring() : AddBackslash(local) + L"Quarrow Screenshot Manager";
}

bool WindowsReportOutput::WriteStatus(const std::wstring& text) { return ManagerStatus::Write(text); }

std::optional<std::wstring> WindowsReportOutput::ReadStatus() { return ManagerStatus::ReadText(); }

std::wstring WindowsReportOutput::LogPath() const { return AddBackslash(folder_) + LogName; }

std::uint64_t WindowsReportOutput::LogSize() {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  // A failed query counts as an empty file, so the caller goes on to append instead of rotating.
  if (folder_.empty() || !GetFileAttributesExW(LogPath().c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool WindowsReportOutput::AppendLog(const std::string& bytes) {
  if (folder_.empty()) return false;
  // Readers (the player's editor) may hold it open; they do not stop a line.
  const auto open = [&] {
    // Append access alone puts each write at the file's end, and OPEN_ALWAYS makes a missing file
    // but not a missing folder.
    return UniqueHandle(CreateFileW(LogPath().c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE |
                                    FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  };
  UniqueHandle file = open();
  // Only a missing folder is worth a second try; other failures, such as a denied access, end in
  // false.
  if (!file && GetLastError() == ERROR_PATH_NOT_FOUND) {
    MakePath(folder_);
    file = open();
  }
  if (!file) return false;
  DWORD written = 0;
  return WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
         written == bytes.size();
}

bool WindowsReportOutput::RotateLog() {
  if (folder_.empty()) return false;
  // Without the replace flag, the move would fail once an older log exists.
  return MoveFileExW(LogPath().c_str(), (AddBackslash(folder_) + OlderLogName).c_str(), MOVEFILE_REPLACE_EXISTING) !=
         FALSE;
}

DateTime LocalReportClock::Now() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  // Milliseconds are dropped, so calls within one second compare equal, which Recheck relies on.
  return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

}  // namespace Manager
