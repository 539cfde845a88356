/*
 * Answers folder questions from file attributes and a find handle. ForEachFile hands names to the
 * visitor as it walks, and a failure at the start or in mid-walk goes to RaiseListingFault. That
 * reads the thread's last error, so no other system call may come between the failure and it.
 */
#include <windows.h>

#include <memory>

#include "FsObject.h"
#include "Fault.h"
#include "FileUtils.h"
#include "Naming.h"
#include "Utilities.h"

namespace FsObject {
namespace {

struct FindCloser {
  void operator()(HANDLE find) const noexcept { FindClose(find); }
};
using FindHandle = std::unique_ptr<void, FindCloser>;

[[noreturn]] void RaiseListingFault(const std::wstring& folder) {
  const DWORD error = GetLastError();
  const long number = error == ERROR_ACCESS_DENIED ? FaultNumber::PermissionDenied : FaultNumber::PathNotFound;
  throw Fault(number, L"Cannot list " + folder);
}

}  // namespace

bool FolderExists(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void ForEachFile(const std::wstring& folder, const std::function<bool(const std::wstring&)>& visit) {
  const std::wstring pattern = AddBackslash(folder) + L"*";
  WIN32_FIND_DATAW data{};
  HANDLE first = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                  FIND_FIRST_EX_LARGE_FETCH);
  if (first == INVALID_HANDLE_VALUE) {
    // The root of an empty drive has not even "." to match, so this error means an empty listing.
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return;
    RaiseListingFault(folder);
  }
  // Wrapped only after the check, as INVALID_HANDLE_VALUE is not null and would be closed; from
  // here a visit that throws still closes the handle.
  const FindHandle find(first);
  do {
    // In a do-while, continue goes on to FindNextFileW, so "." and ".." are skipped too.
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    if (!visit(data.cFileName)) return;
  } while (FindNextFileW(find.get(), &data));
  if (GetLastError() != ERROR_NO_MORE_FILES) RaiseListingFault(folder);
}

}  // namespace FsObject
