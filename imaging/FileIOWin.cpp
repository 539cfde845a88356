// Win32 side of the file wrappers: wide paths throughout.
#include <windows.h>

#include "shared/Fault.h"
#include "imaging/FileIO.h"
#include "shared/FileUtilsWin.h"
#include "shared/Handles.h"
#include "shared/WinSupport.h"

namespace imaging {

struct OpenFile {
  UniqueHandle handle;
};

namespace {

constexpr std::size_t kPageBytes = 4096;  // x64 Windows

// The system's text without its full stop, as it stands in brackets.
std::wstring SystemText(DWORD error) {
  std::wstring text = SystemMessageText(error);
  while (!text.empty() && (text.back() == L'.' || text.back() == L' ')) text.pop_back();
  if (text.empty()) text = L"error " + std::to_wstring(error);
  return text;
}

[[noreturn]] void Fail(long number, const wchar_t* what, DWORD error) {
  throw Fault(number, std::wstring(what) + L" (" + SystemText(error) + L")");
}

long FaultNumberOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: return FaultNumber::FileNotFound;
    case ERROR_PATH_NOT_FOUND: case ERROR_INVALID_NAME: case ERROR_BAD_NETPATH: return FaultNumber::PathNotFound;
    case ERROR_ACCESS_DENIED: case ERROR_SHARING_VIOLATION: case ERROR_LOCK_VIOLATION: case ERROR_WRITE_PROTECT:
      return FaultNumber::PermissionDenied;
    case ERROR_FILE_EXISTS: case ERROR_ALREADY_EXISTS: return FaultNumber::FileAlreadyExists;
    case ERROR_DISK_FULL: case ERROR_HANDLE_DISK_FULL: return FaultNumber::DiskFull;
    default: return FaultNumber::DeviceError;
  }
}

}  // namespace

InputFile::InputFile(const std::wstring& path) {
  // Read sharing only: a bitmap the game still holds open for writing (or
  // without sharing) is refused and tried again at a later scan.
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) {
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      throw Fault(FaultNumber::PermissionDenied, L"is a folder, not a file");
    }
    const wchar_t* what = L"cannot open the file";
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) what = L"file not found";
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) what = L"file is in use by another program";
    Fail(FaultNumberOf(error), what, error);
  }
  if (GetFileType(file.Get()) != FILE_TYPE_DISK) throw Fault(FaultNumber::PermissionDenied, L"not a regular file");
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.Get(), &size)) Fail(FaultNumber::DeviceError, L"cannot read the file", GetLastError());
  size_ = static_cast<std::uint64_t>(size.QuadPart);
  file_ = std::make_unique<OpenFile>(OpenFile{std::move(file)});
}

InputFile::~InputFile() = default;

void InputFile::Read(std::uint64_t offset, std::uint8_t* dest, std::size_t size) {
  const HANDLE file = file_->handle.Get();
  LARGE_INTEGER at{};
  at.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN)) Fail(FaultNumber::DeviceError, L"cannot read the file", GetLastError());
  // Wine checks a read's buffer by reading, then writing, a byte of each of
  // its pages, so a fresh page faults twice (the zero page, then its own
  // copy): 12,000 faults for a 4K bitmap. Written to first, each faults
  // once, as the read alone would on Windows.
  for (std::size_t page = 0; page < size; page += kPageBytes) dest[page] = 0;
  while (size > 0) {
    const DWORD chunk = size > (DWORD{1} << 30) ? (DWORD{1} << 30) : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!ReadFile(file, dest, chunk, &got, nullptr)) Fail(FaultNumber::DeviceError, L"cannot read the file", GetLastError());
    if (got == 0) throw Fault(FaultNumber::InvalidFormat, L"truncated pixel data");
    dest += got;
    size -= got;
  }
}

OutputFile::OutputFile(const std::wstring& path) {
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    const DWORD error = GetLastError();
    const long number = FaultNumberOf(error);
    Fail(number, number == FaultNumber::FileAlreadyExists ? L"file already exists" : L"cannot create the file", error);
  }
  file_ = std::make_unique<OpenFile>(OpenFile{std::move(file)});
}

// Closed without flushing: a file that was not finished is removed anyway.
OutputFile::~OutputFile() = default;

void OutputFile::Write(const std::uint8_t* data, std::size_t size) {
  const HANDLE file = file_->handle.Get();
  while (size > 0) {
    const DWORD chunk = size > (DWORD{1} << 30) ? (DWORD{1} << 30) : static_cast<DWORD>(size);
    DWORD put = 0;
    if (!WriteFile(file, data, chunk, &put, nullptr)) {
      const DWORD error = GetLastError();
      Fail(FaultNumberOf(error), L"cannot write the file", error);
    }
    data += put;
    size -= put;
  }
}

void OutputFile::SetTimes(std::uint64_t fileTime) noexcept {
  const FILETIME time{static_cast<DWORD>(fileTime & 0xFFFFFFFFu), static_cast<DWORD>(fileTime >> 32)};
  // Wine keeps only the Linux modification time: the creation time it
  // answers is the last-write time, whatever is set here.
  SetFileTime(file_->handle.Get(), &time, nullptr, &time);
}

void OutputFile::Finish() {
  const std::unique_ptr<OpenFile> file = std::move(file_);
  if (!FlushFileBuffers(file->handle.Get())) {
    const DWORD error = GetLastError();
    file->handle.Reset();
    Fail(FaultNumberOf(error), L"cannot flush the file", error);
  }
  // Closed here rather than by the owner, whose close cannot answer.
  if (!CloseHandle(file->handle.Release())) Fail(FaultNumber::DeviceError, L"cannot close the file", GetLastError());
}

bool PathExists(const std::wstring& path) noexcept {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Through a check of where it leads: never the file a link there names.
void RemoveFile(const std::wstring& path) noexcept { ::RemoveFileInFolder(path); }

void CommitFile(const std::wstring& from, const std::wstring& to, bool overwrite) {
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (overwrite ? MOVEFILE_REPLACE_EXISTING : 0);
  if (!MoveFileExW(from.c_str(), to.c_str(), flags)) {
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
      throw Fault(FaultNumber::FileAlreadyExists, L"file already exists");
    }
    Fail(FaultNumberOf(error), L"cannot rename the finished file", error);
  }
}

std::uint32_t CurrentProcessId() noexcept { return GetCurrentProcessId(); }

}  // namespace imaging
