// The decisions of FileUtils' path and file queries; the platform's answers
// come from FileQueriesWin.cpp (or FileUtilsPosix.cpp for the capture time).
#include "shared/FileUtils.h"
#include "shared/FileUtilsLogic.h"

namespace FileUtilsLogic {

// --- PathExists

bool PathExistsWith(const std::wstring& path, PathPlatform& platform) {
  return Absorb(FileUtilsFailures(), L"FileUtils.PathExists", false, [&](bool& result) {
    if (path.size() < 2) return;
    switch (platform.QueryAttributes(path)) {
      case EntryAnswer::Exists:
        result = true;
        return;
      case EntryAnswer::Missing:
        return;
      case EntryAnswer::Unknown:
        break;
    }
    // The entry could not be queried itself (in use, access denied): ask its
    // folder's listing. A wildcard cannot be part of an entry's name.
    if (path.find_first_of(L"*?") != std::wstring::npos) return;
    // A listing we may not read either still means something stands there.
    result = platform.SearchParent(path) != EntryAnswer::Missing;
  });
}

EntryAnswer EntryFromError(std::uint32_t error) {
  switch (error) {
    case Win32Error::FileNotFound:
    case Win32Error::PathNotFound:
    case Win32Error::InvalidDrive:
    case Win32Error::NotReady:
    case Win32Error::BadNetPath:
    case Win32Error::BadNetName:
    case Win32Error::InvalidName:
    case Win32Error::BadPathName:
    case Win32Error::NameTooLong:
    case Win32Error::NotAFolder:
      return EntryAnswer::Missing;
    default:
      return EntryAnswer::Unknown;
  }
}

// --- FileExists, LastModified

std::wstring FileSearchPath(const std::wstring& path) {
  if (path.size() > 3 && path.back() == L'\\') return path.substr(0, path.size() - 1);
  return path;
}

bool FileExistsWith(const std::wstring& path, bool requireContent, FilePlatform& platform) {
  return Absorb(FileUtilsFailures(), L"FileUtils.FileExists", false, [&](bool& result) {
    if (path.empty()) return;
    const std::wstring searched = FileSearchPath(path);
    if (searched.size() < 2) return;
    if (!platform.FindFirst(searched)) return;
    result = true;
    // A size that cannot be had keeps the found answer.
    if (requireContent) result = platform.FileSize(searched) > 0;
  });
}

DateTime LastModifiedWith(const std::wstring& path, FilePlatform& platform) {
  return Absorb(FileUtilsFailures(), L"FileUtils.LastModified", ZeroDateTime, [&](DateTime& result) {
    if (!FileExistsWith(path, false, platform)) return;
    const auto times = platform.FindFirst(path);
    if (!times) return;
    // The creation time: a copied or moved-in file keeps its old last-write
    // time, but its screenshot stamp is when it arrived.
    if (const auto local = platform.LocalTimeAt(times->Creation)) result = local->Time;
  });
}

LocalTime CaptureTimeWith(const std::wstring& path, FilePlatform& platform) {
  const auto fileTime = Absorb(FileUtilsFailures(), L"FileUtils.CaptureTime", std::optional<LocalTime>{}, [&](auto& result) {
    if (!FileExistsWith(path, false, platform)) return;
    const auto times = platform.FindFirst(path);
    if (!times) return;
    result = platform.LocalTimeAt(times->Creation);
    if (!result) result = platform.LocalTimeAt(times->LastWrite);
  });
  if (fileTime) return *fileTime;
  std::uint64_t now = 0;
  const auto local = Absorb(FileUtilsFailures(), L"FileUtils.CaptureTime", std::optional<LocalTime>{}, [&](auto& result) {
    now = platform.NowUtc();
    result = platform.LocalTimeAt(now);
  });
  // Without the zone's answer the time is still true, told in UTC.
  return local ? *local : LocalTime{UtcCalendar(now), 0, now};
}

// --- MakePath

bool MakePathWith(const std::wstring& folder, FolderPlatform& platform) {
  return Absorb<bool>(FileUtilsFailures(), nullptr, true, [&](bool& result) {
    const std::wstring text = AddBackslash(folder);
    for (auto slash = text.find(L'\\'); slash != std::wstring::npos; slash = text.find(L'\\', slash + 1)) {
      const std::wstring prefix = text.substr(0, slash + 1);
      if (platform.ListsEntries(prefix)) continue;
      if (!platform.CreateFolder(prefix)) {
        result = false;
        return;
      }
    }
  });
}

}  // namespace FileUtilsLogic
