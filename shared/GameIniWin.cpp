// The games' INI files on disk: read whole, and the one change made to them,
// written beside the file, checked and renamed into place. kernel32 only.
#include <windows.h>

#include <algorithm>
#include <climits>
#include <string>

#include "shared/GameIni.h"
#include "shared/Handles.h"

namespace GameIni {
namespace {

// Far above any INI file; a larger one is not read into memory.
constexpr LONGLONG MaxFileBytes = 64ll * 1024 * 1024;

struct FileRead {
  std::optional<std::string> Bytes;
  DWORD Error = ERROR_SUCCESS;
};

FileRead ReadWhole(const std::wstring& path, DWORD share) {
  const UniqueHandle file(
      CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return {std::nullopt, GetLastError()};
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.Get(), &size)) return {std::nullopt, GetLastError()};
  if (size.QuadPart > MaxFileBytes) return {std::nullopt, ERROR_FILE_TOO_LARGE};
  std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD got = 0;
    if (!::ReadFile(file.Get(), bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &got, nullptr)) {
      return {std::nullopt, GetLastError()};
    }
    // The file shrank while it was read.
    if (got == 0) return {std::nullopt, ERROR_HANDLE_EOF};
    done += got;
  }
  // Nor may it have grown.
  char extra = 0;
  DWORD got = 0;
  if (!::ReadFile(file.Get(), &extra, 1, &got, nullptr)) return {std::nullopt, GetLastError()};
  if (got != 0) return {std::nullopt, ERROR_HANDLE_EOF};
  return {std::move(bytes), ERROR_SUCCESS};
}

bool IsLock(DWORD error) { return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION; }

// ERROR_SUCCESS when the new file holds the bytes, flushed; ERROR_FILE_EXISTS
// when the name is taken. made tells whether this call made the file.
DWORD WriteNew(const std::wstring& path, const std::string& bytes, bool& made) {
  made = false;
  const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return GetLastError();
  made = true;
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
    if (!WriteFile(file.Get(), bytes.data() + done, chunk, &written, nullptr)) return GetLastError();
    if (written == 0) return ERROR_WRITE_FAULT;
    done += written;
  }
  if (!FlushFileBuffers(file.Get())) return GetLastError();
  return ERROR_SUCCESS;
}

// A file this call made, removed again unless kept.
class MadeFile {
 public:
  MadeFile() = default;
  MadeFile(const MadeFile&) = delete;
  MadeFile& operator=(const MadeFile&) = delete;
  ~MadeFile() {
    if (!path_.empty()) {
      SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(path_.c_str());
    }
  }
  void Own(const std::wstring& path) { path_ = path; }
  void Keep() { path_.clear(); }

 private:
  std::wstring path_;
};

// The attributes a file can be given (SetFileAttributes takes no others).
constexpr DWORD SettableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                     FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED |
                                     FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_TEMPORARY;

TurnOnOutcome TurnOnChecked(const Rule& rule, const std::wstring& file) {
  const DWORD attributes = GetFileAttributesW(file.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? TurnOnOutcome::Missing
                                                                          : TurnOnOutcome::Unchanged;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return TurnOnOutcome::Missing;
  if (attributes & FILE_ATTRIBUTE_READONLY) return TurnOnOutcome::ReadOnly;

  // Shared for reading only: a program writing the file holds it.
  const FileRead old = ReadWhole(file, FILE_SHARE_READ);
  if (!old.Bytes) {
    if (IsLock(old.Error)) return TurnOnOutcome::Locked;
    if (old.Error == ERROR_FILE_NOT_FOUND || old.Error == ERROR_PATH_NOT_FOUND) return TurnOnOutcome::Missing;
    return TurnOnOutcome::Unchanged;
  }
  const std::string& before = *old.Bytes;
  if (EnabledIn(before, rule).value_or(rule.EnabledByDefault)) return TurnOnOutcome::AlreadyOn;
  const auto edit = TurnOnEdit(before, rule);
  if (!edit) return TurnOnOutcome::Unchanged;
  const std::string after = Applied(before, *edit);
  if (!OnlyEdited(before, after, *edit) || EnabledIn(after, rule) != true) return TurnOnOutcome::Unchanged;

  // The backup first; one already there is the player's oldest and stays.
  MadeFile backup;
  const std::wstring backupPath = file + BackupSuffix;
  if (GetFileAttributesW(backupPath.c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (GetLastError() != ERROR_FILE_NOT_FOUND) return TurnOnOutcome::Unchanged;
    if (!CopyFileW(file.c_str(), backupPath.c_str(), TRUE)) return TurnOnOutcome::Unchanged;
    backup.Own(backupPath);
    // A copy of other bytes than those read (the file changed meanwhile) is
    // no backup of what is changed.
    if (ReadWhole(backupPath, FILE_SHARE_READ).Bytes != before) return TurnOnOutcome::Unchanged;
  }

  MadeFile temporary;
  std::wstring temporaryPath;
  for (int attempt = 0; attempt < 16 && temporaryPath.empty(); ++attempt) {
    const std::wstring candidate =
        file + L".quarrow-new-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(attempt);
    bool made = false;
    const DWORD error = WriteNew(candidate, after, made);
    if (made) temporary.Own(candidate);
    if (error == ERROR_SUCCESS) temporaryPath = candidate;
    else if (error != ERROR_FILE_EXISTS) return TurnOnOutcome::Unchanged;
  }
  if (temporaryPath.empty()) return TurnOnOutcome::Unchanged;

  // What reached the disk, and the file as it still is.
  const FileRead written = ReadWhole(temporaryPath, FILE_SHARE_READ);
  if (!written.Bytes || *written.Bytes != after || !OnlyEdited(before, *written.Bytes, *edit)) {
    return TurnOnOutcome::Unchanged;
  }
  const FileRead now = ReadWhole(file, FILE_SHARE_READ);
  if (!now.Bytes) return IsLock(now.Error) ? TurnOnOutcome::Locked : TurnOnOutcome::Unchanged;
  if (*now.Bytes != before) return TurnOnOutcome::Unchanged;

  // The rename carries the new file's attributes: give it the old one's first.
  const DWORD kept = attributes & SettableAttributes;
  if (!SetFileAttributesW(temporaryPath.c_str(), kept ? kept : FILE_ATTRIBUTE_NORMAL)) {
    return TurnOnOutcome::Unchanged;
  }
  if (!MoveFileExW(temporaryPath.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return IsLock(GetLastError()) ? TurnOnOutcome::Locked : TurnOnOutcome::Unchanged;
  }
  temporary.Keep();
  backup.Keep();
  return TurnOnOutcome::TurnedOn;
}

}  // namespace

std::optional<std::string> SystemReader::ReadFile(const std::wstring& path) {
  // The game may have it open; reading must not stand in its way.
  return ReadWhole(path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE).Bytes;
}

std::wstring SystemReader::FromAnsi(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > INT_MAX) return {};
  const int size = static_cast<int>(bytes.size());
  const int length = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
  if (length <= 0) return {};
  std::wstring text(static_cast<std::size_t>(length), L'\0');
  const int made = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, text.data(), length);
  text.resize(made > 0 ? static_cast<std::size_t>(made) : 0);
  return text;
}

TurnOnOutcome TurnOn(const Rule& rule, const std::wstring& file) {
  // Failures are answers: nothing that goes wrong leaves this call.
  try {
    return TurnOnChecked(rule, file);
  } catch (...) {
    return TurnOnOutcome::Unchanged;
  }
}

}  // namespace GameIni
