// POSIX side of the file wrappers: paths are UTF-8 on disk.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "shared/Fault.h"
#include "imaging/FileIO.h"
#include "shared/Handles.h"
#include "shared/Utilities.h"

namespace imaging {

struct OpenFile {
  FileDescriptor fd;
};

namespace {

std::wstring SystemText(int error) { return WideFromUtf8(std::strerror(error)); }

// The error number comes as a parameter because building the text may itself change errno.
[[noreturn]] void Fail(long number, const wchar_t* what, int error) {
  throw Fault(number, std::wstring(what) + L" (" + SystemText(error) + L")");
}

// Serves open, rename and link alike. Errors without a case of their own, such as too many open
// files, become DeviceError.
long OpenFaultNumber(int error) {
  switch (error) {
    case ENOENT: return FaultNumber::FileNotFound;
    case ENOTDIR: return FaultNumber::PathNotFound;
    case EACCES: case EPERM: case EROFS: return FaultNumber::PermissionDenied;
    case EEXIST: return FaultNumber::FileAlreadyExists;
    default: return FaultNumber::DeviceError;
  }
}

// The rename is durable once the folder's entry is on disk.
void SyncFolderOf(const std::string& path) {
  // "/a/b.jpg" gives "/a", "/b.jpg" gives "/", and a bare "b.jpg" gives the current folder.
  // Failures below are not reported, as the rename has already taken place.
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) ::fsync(fd.Get());
}

}  // namespace

InputFile::InputFile(const std::wstring& path) {
  // Non-blocking so that a named pipe cannot hang the open; only regular
  // files get past the check below.
  FileDescriptor fd(::open(Utf8Text(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) {
    // Saved first, since the calls that build the Fault may overwrite errno.
    const int error = errno;
    Fail(OpenFaultNumber(error), error == ENOENT ? L"file not found" : L"cannot open the file", error);
  }
  struct stat st {};
  // Asks the open descriptor, not the path, so the checks and the size belong to the very file
  // that will be read.
  if (::fstat(fd.Get(), &st) != 0) Fail(FaultNumber::DeviceError, L"cannot read the file", errno);
  if (S_ISDIR(st.st_mode)) throw Fault(FaultNumber::PermissionDenied, L"is a folder, not a file");
  if (!S_ISREG(st.st_mode)) throw Fault(FaultNumber::PermissionDenied, L"not a regular file");
  size_ = static_cast<std::uint64_t>(st.st_size);
  file_ = std::make_unique<OpenFile>(OpenFile{std::move(fd)});
}

InputFile::~InputFile() = default;

// pread may return less than asked, so the loop goes on behind what arrived: 600 of 1000 bytes
// leave 400 to read at offset + 600. It takes its own offset and moves no file position, so reads
// may come in any order.
void InputFile::Read(std::uint64_t offset, std::uint8_t* dest, std::size_t size) {
  const int fd = file_->fd.Get();
  while (size > 0) {
    const ssize_t got = ::pread(fd, dest, size, static_cast<off_t>(offset));
    if (got < 0) {
      if (errno == EINTR) continue;
      Fail(FaultNumber::DeviceError, L"cannot read the file", errno);
    }
    // Zero means the end of the file while bytes are still wanted.
    if (got == 0) throw Fault(FaultNumber::InvalidFormat, L"truncated pixel data");
    dest += got;
    size -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
}

OutputFile::OutputFile(const std::wstring& path) {
  // O_EXCL makes the check for an existing name and the creation one step, so no other program can
  // slip a file in between.
  FileDescriptor fd(::open(Utf8Text(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
  if (!fd) {
    const int error = errno;
    // When creating, ENOENT points to a missing folder, since the file itself is not expected to
    // exist.
    const long number = error == ENOENT ? FaultNumber::PathNotFound : OpenFaultNumber(error);
    Fail(number, number == FaultNumber::FileAlreadyExists ? L"file already exists" : L"cannot create the file", error);
  }
  file_ = std::make_unique<OpenFile>(OpenFile{std::move(fd)});
}

// Closed without flushing: a file that was not finished is removed anyway.
OutputFile::~OutputFile() = default;

void OutputFile::Write(const std::uint8_t* data, std::size_t size) {
  const int fd = file_->fd.Get();
  while (size > 0) {
    const ssize_t put = ::write(fd, data, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      Fail(error == ENOSPC || error == EDQUOT ? FaultNumber::DiskFull : FaultNumber::DeviceError,
           L"cannot write the file", error);
    }
    data += put;
    size -= static_cast<std::size_t>(put);
  }
}

// Comes after the last Write, which would set the modification time anew, and before Finish, which
// gives up the descriptor.
void OutputFile::SetTimes(std::uint64_t fileTime) noexcept {
  // POSIX files have no settable creation time: the modification time is set.
  constexpr std::int64_t SecondsFrom1601To1970 = 11644473600;
  struct timespec times[2] {};
  // The first entry is the access time, which stays as it is.
  times[0].tv_nsec = UTIME_OMIT;
  // 116444736015000000 ticks are 11644473601 whole seconds and 5000000 ticks over: second 1 of
  // 1970 and 500000000 ns.
  times[1].tv_sec = static_cast<time_t>(static_cast<std::int64_t>(fileTime / 10'000'000) - SecondsFrom1601To1970);
  times[1].tv_nsec = static_cast<long>(fileTime % 10'000'000 * 100);
  ::futimens(file_->fd.Get(), times);
}

void OutputFile::Finish() {
  // file_ is empty from here on, even when the flush fails, so no Write, SetTimes or second Finish
  // may follow.
  const std::unique_ptr<OpenFile> file = std::move(file_);
  if (::fsync(file->fd.Get()) != 0) {
    const int error = errno;
    file->fd.Reset();
    Fail(FaultNumber::DeviceError, L"cannot flush the file", error);
  }
  // Closed here rather than by the owner, whose close cannot answer.
  if (::close(file->fd.Release()) != 0) Fail(FaultNumber::DeviceError, L"cannot close the file", errno);
}

// lstat does not follow links, so a link to a missing target still counts as an existing name. Any
// failure, such as a folder that may not be searched, reads as false.
bool PathExists(const std::wstring& path) noexcept {
  struct stat st {};
  return ::lstat(Utf8Text(path).c_str(), &st) == 0;
}

void RemoveFile(const std::wstring& path) noexcept { ::unlink(Utf8Text(path).c_str()); }

// Both names must lie on one file system, as neither rename nor link crosses to another. With
// overwrite, rename replaces an existing target in one step.
void CommitFile(const std::wstring& from, const std::wstring& to, bool overwrite) {
  const std::string source = Utf8Text(from);
  const std::string target = Utf8Text(to);
  if (overwrite) {
    if (::rename(source.c_str(), target.c_str()) != 0) {
      Fail(OpenFaultNumber(errno), L"cannot rename the finished file", errno);
    }
  } else if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
    int error = errno;
    if (error == EINVAL || error == ENOSYS || error == ENOTSUP) {
      // File systems without the no-replace rename: a hard link refuses an
      // existing name just as well.
      if (::link(source.c_str(), target.c_str()) == 0) {
        ::unlink(source.c_str());
        // Zero marks success, so both checks below are passed over.
        error = 0;
      } else {
        // The link's own error takes over, so an existing name ends in the same Fault by either
        // route.
        error = errno;
      }
    }
    if (error == EEXIST) throw Fault(FaultNumber::FileAlreadyExists, L"file already exists");
    if (error != 0) Fail(OpenFaultNumber(error), L"cannot rename the finished file", error);
  }
  SyncFolderOf(target);
}

std::uint32_t CurrentProcessId() noexcept { return static_cast<std::uint32_t>(::getpid()); }

}  // namespace imaging
