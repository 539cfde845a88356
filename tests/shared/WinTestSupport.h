// Helpers of the Windows tests: a scratch folder removed afterwards, small
// files, the helper program beside the test executable.
#pragma once

#include <windows.h>

#include <string>

#include "shared/Handles.h"

namespace WinTest {

// The folder has no trailing backslash; callers add their own.
inline std::wstring ExeFolder() {
  wchar_t path[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring text(path, n);
  return text.substr(0, text.rfind(L'\\'));
}

inline std::wstring ChildProgram() { return ExeFolder() + L"\\quarrow_child.exe"; }

// Deletes the contents depth first, because RemoveDirectoryW only removes an empty folder.
// Failures are ignored, and a folder that does not exist is simply passed over.
inline void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW data;
  // The search handle lives only inside this if, so it is closed before the folder itself is
  // removed below.
  if (const FindHandle search{FindFirstFileW((folder + L"\\*").c_str(), &data)}) {
    do {
      const std::wstring name = data.cFileName;
      // Following these two entries would enter the same folder again without end, or climb into
      // its parent.
      if (name == L"." || name == L"..") continue;
      const std::wstring path = folder + L"\\" + name;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(path);
      else DeleteFileW(path.c_str());
    } while (FindNextFileW(search.Get(), &data));
  }
  RemoveDirectoryW(folder.c_str());
}

// A fresh folder under the temporary folder, with letters beyond ASCII in
// its name, removed with everything in it at the end.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::wstring& tag) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    path_ = std::wstring(temp) + L"Quarrow T\u00EBst " + tag + L" " + std::to_wstring(GetCurrentProcessId());
    // A run that was cut short may have left a folder of this name, as process ids are used again;
    // clearing it gives an empty start.
    RemoveTree(path_);
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~ScratchFolder() { RemoveTree(path_); }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::wstring& Path() const { return path_; }
  std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }

 private:
  std::wstring path_;
};

inline bool WriteFileText(const std::wstring& path, const std::string& bytes) {
  // CREATE_ALWAYS replaces an older file, and the handle closes on return, so the file can be
  // opened right afterwards.
  const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  if (!file) return false;
  DWORD written = 0;
  return WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) != 0;
}

inline bool IsFolder(const std::wstring& path) {
  // A path that does not exist is neither a folder nor a file: this check and IsFile both answer
  // false for it.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

inline bool IsFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace WinTest
