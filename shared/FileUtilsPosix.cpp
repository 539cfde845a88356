// The capture time on POSIX systems, for the native tools: the file's birth
// time where the file system keeps one, else its modification time.
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

#include "shared/FileUtils.h"
#include "shared/FileUtilsLogic.h"
#include "shared/Utilities.h"

using namespace FileUtilsLogic;

namespace {

// Added to turn Unix seconds into file-time seconds and subtracted again in LocalTimeAt, so both
// directions have to share the one value.
constexpr std::int64_t SecondsFrom1601To1970 = 11644473600;

// File times count steps of 100 nanoseconds, hence tv_nsec / 100: half a second, 500,000,000 ns,
// adds 5,000,000 ticks. The all-ones answer has its top bit set, which LocalTimeAt turns into no
// time.
std::uint64_t Ticks(const struct statx_timestamp& t) {
  const std::int64_t seconds = t.tv_sec + SecondsFrom1601To1970;
  if (seconds < 0) return ~std::uint64_t{0};  // before 1601: no file time converts it
  return static_cast<std::uint64_t>(seconds) * TicksPerSecond + t.tv_nsec / 100;
}

struct PosixFiles final : FilePlatform {
  std::optional<FileTimes> FindFirst(const std::wstring& path) override {
    struct statx st {};
    if (::statx(AT_FDCWD, Utf8Text(path).c_str(), 0, STATX_BTIME | STATX_MTIME | STATX_ATIME, &st) != 0) {
      return std::nullopt;
    }
    const auto written = Ticks(st.stx_mtime);
    // The STATX_BTIME bit is set only when the birth time was really filled in; without the test
    // the zeroed field would pass for 1970.
    return FileTimes{(st.stx_mask & STATX_BTIME) != 0 ? Ticks(st.stx_btime) : written, Ticks(st.stx_atime), written};
  }
  std::uint64_t FileSize(const std::wstring& path) override {
    struct stat st {};
    if (::stat(Utf8Text(path).c_str(), &st) != 0) throw Fault(FaultNumber::FileNotFound, L"no such file");
    return static_cast<std::uint64_t>(st.st_size);
  }
  std::optional<LocalTime> LocalTimeAt(std::uint64_t utcFileTime) override {
    if (utcFileTime >> 63 != 0) return std::nullopt;
    // Signed before the subtraction, so a moment before 1970 becomes a negative time_t instead of
    // wrapping round.
    const std::time_t seconds =
        static_cast<std::time_t>(static_cast<std::int64_t>(utcFileTime / TicksPerSecond) - SecondsFrom1601To1970);
    std::tm fields{};
    if (::localtime_r(&seconds, &fields) == nullptr) return std::nullopt;
    // tm counts years from 1900 and months from 0; tm_gmtoff is in seconds east of UTC, so 7200
    // gives 120 minutes.
    return LocalTime{DateTime{fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min,
                              fields.tm_sec},
                     static_cast<std::int32_t>(fields.tm_gmtoff / 60), utcFileTime};
  }
  std::uint64_t NowUtc() override {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::uint64_t>(now.tv_sec + SecondsFrom1601To1970) * TicksPerSecond +
           static_cast<std::uint64_t>(now.tv_nsec / 100);
  }
};

}  // namespace

LocalTime CaptureTime(const std::wstring& path) {
  PosixFiles platform;
  return CaptureTimeWith(path, platform);
}
