// FileUtils' path and file queries on Win32: kernel32 only, so that a
// program that needs no more than the capture time (bmp2jpg) loads no more.
#include <windows.h>

#include "shared/FileUtils.h"
#include "shared/FileUtilsLogic.h"
#include "shared/FileUtilsWin.h"
#include "shared/Handles.h"
#include "shared/WinSupport.h"

using namespace FileUtilsLogic;

// The platform-free logic builds without <windows.h> and so holds its own copies of these codes. A
// copy that differs from the system's value stops the build here, before EntryFromError could sort
// an error wrongly.
static_assert(Win32Error::FileNotFound == ERROR_FILE_NOT_FOUND && Win32Error::PathNotFound == ERROR_PATH_NOT_FOUND &&
              Win32Error::InvalidDrive == ERROR_INVALID_DRIVE && Win32Error::NotReady == ERROR_NOT_READY &&
              Win32Error::BadNetPath == ERROR_BAD_NETPATH && Win32Error::BadNetName == ERROR_BAD_NET_NAME &&
              Win32Error::InvalidName == ERROR_INVALID_NAME && Win32Error::BadPathName == ERROR_BAD_PATHNAME &&
              Win32Error::NameTooLong == ERROR_FILENAME_EXCED_RANGE && Win32Error::NotAFolder == ERROR_DIRECTORY);

namespace {


// The high half is widened to 64 bits before the shift, since shifting a 32-bit value by 32 is
// undefined. High 1 and low 5 give 4294967301, counted in 100-nanosecond steps.
std::uint64_t Ticks(const FILETIME& t) { return static_cast<std::uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime; }

FILETIME FromTicks(std::uint64_t ticks) {
  return {static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}

struct Win32Paths final : PathPlatform, FilePlatform, FolderPlatform {
  EntryAnswer QueryAttributes(const std::wstring& path) override {
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return EntryAnswer::Exists;
    return EntryFromError(GetLastError());
  }
  // The find call reads the entry from its folder's listing, so it can answer for a file that
  // refuses a query of its own.
  EntryAnswer SearchParent(const std::wstring& path) override {
    WIN32_FIND_DATAW data;
    FindHandle search(FindFirstFileW(path.c_str(), &data));
    if (search) return EntryAnswer::Exists;
    // The error code is read before search goes out of scope, so its destructor cannot disturb it.
    return EntryFromError(GetLastError());
  }

  std::optional<FileTimes> FindFirst(const std::wstring& path) override {
    WIN32_FIND_DATAW data;
    FindHandle search(FindFirstFileW(path.c_str(), &data));
    if (!search) return std::nullopt;
    // The fields are filled by position and must keep the order of FileTimes: creation, access,
    // write.
    return FileTimes{Ticks(data.ftCreationTime), Ticks(data.ftLastAccessTime), Ticks(data.ftLastWriteTime)};
  }
  std::uint64_t FileSize(const std::wstring& path) override {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
      // Kept in a variable so that the fault's number and its text come from the same code,
      // whatever the calls between do to the thread's last error.
      const DWORD error = GetLastError();
      throw Fault(EntryFromError(error) == EntryAnswer::Missing ? FaultNumber::FileNotFound
                                                                : FaultNumber::PermissionDenied,
                  SystemMessageText(error));
    }
    return static_cast<std::uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
  }
  std::optional<LocalTime> LocalTimeAt(std::uint64_t utcFileTime) override {
    // FileTimeToLocalFileTime would apply today's offset: a summer screenshot
    // read in winter would be an hour off. The zone's rules for the year of
    // the moment give the offset in force then.
    const FILETIME utc = FromTicks(utcFileTime);
    SYSTEMTIME utcFields, fields;
    if (!FileTimeToSystemTime(&utc, &utcFields)) return std::nullopt;
    TIME_ZONE_INFORMATION zone;
    // If the year's rules cannot be had, the null zone below makes the conversion use the zone now
    // active.
    const bool ofYear = GetTimeZoneInformationForYear(utcFields.wYear, nullptr, &zone) != 0;
    FILETIME local;
    if (!SystemTimeToTzSpecificLocalTime(ofYear ? &zone : nullptr, &utcFields, &fields) ||
        !SystemTimeToFileTime(&fields, &local)) {
      return std::nullopt;
    }
    // Both sides to the millisecond, as the calendar fields hold them.
    const auto offsetMs = static_cast<std::int64_t>(Ticks(local) / 10000) - static_cast<std::int64_t>(utcFileTime / 10000);
    // 10000 ticks are a millisecond and 60000 milliseconds a minute, so a zone two hours ahead
    // gives 7200000 / 60000 = 120. With the ticks below a millisecond left in on the UTC side
    // only, the difference could fall just short and the division would cut it to 119.
    return LocalTime{DateTime{fields.wYear, fields.wMonth, fields.wDay, fields.wHour, fields.wMinute, fields.wSecond},
                     static_cast<std::int32_t>(offsetMs / 60000), utcFileTime};
  }
  std::uint64_t NowUtc() override {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return Ticks(now);
  }

  bool ListsEntries(const std::wstring& prefix) override {
    WIN32_FIND_DATAW data;
    // An ordinary folder without files still matches "*" through its "." entry, so it counts as
    // present.
    FindHandle search(FindFirstFileW((prefix + L"*").c_str(), &data));
    return search.Valid();
  }
  // CreateDirectoryW makes one level only and fails for a folder that already exists. MakePathWith
  // therefore asks ListsEntries first and works from the outermost folder inwards.
  bool CreateFolder(const std::wstring& prefix) override { return CreateDirectoryW(prefix.c_str(), nullptr) != 0; }
};

}  // namespace

bool PathExists(const std::wstring& path) {
  // Win32Paths holds no state, so each call can build its own.
  Win32Paths platform;
  return PathExistsWith(path, platform);
}

bool FileExists(const std::wstring& path, bool requireContent) {
  Win32Paths platform;
  return FileExistsWith(path, requireContent, platform);
}

bool FolderExists(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // The invalid value has every bit set, the directory bit too, so it must be ruled out before
  // that bit is tested.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

DateTime LastModified(const std::wstring& path) {
  Win32Paths platform;
  return LastModifiedWith(path, platform);
}

LocalTime CaptureTime(const std::wstring& path) {
  Win32Paths platform;
  return CaptureTimeWith(path, platform);
}

bool MakePath(const std::wstring& folder) {
  Win32Paths platform;
  return MakePathWith(folder, platform);
}
