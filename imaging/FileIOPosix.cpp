// POSIX side of the file wrappers: paths are UTF-8 on disk.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Fault.h"
#include "FileIO.h"
#include "Handles.h"
#include "Utilities.h"

namespace imaging {

struct OpenFile {
  FileDescriptor fd;
};

namespace {

std::wstring SystemText(int error) { return WideFromUtf8(std::strerror(error)); }

[[noreturn]] void Fail(long number, const wchar_t* what, int error) {
  throw Fault(number, std::wstring(what) + L" (" + SystemText(error) + L")");
}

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
  const auto slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) ::fsync(fd.Get());
}

}  // namespace

std::string Utf8FromWide(const std::wstring& text) { return Utf8Text(text); }

std::wstring WideFromUtf8(const std::string& text) {
  std::wstring out;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const auto b = static_cast<unsigned char>(text[i]);
    std::uint32_t c = 0xFFFD;
    std::size_t len = 1;
    std::uint32_t min = 0;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      len = 2; c = b & 0x1Fu; min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3; c = b & 0x0Fu; min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4; c = b & 0x07u; min = 0x10000;
    } else {
      len = 0;
    }
    if (len > 1) {
      bool ok = i + len <= n;
      for (std::size_t k = 1; ok && k < len; ++k) {
        const auto cb = static_cast<unsigned char>(text[i + k]);
        if ((cb & 0xC0) != 0x80) ok = false;
        c = (c << 6) | (cb & 0x3Fu);
      }
      if (!ok || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        c = 0xFFFD;
        len = 1;
      }
    }
    if (len == 0) {
      c = 0xFFFD;
      len = 1;
    }
    out += static_cast<wchar_t>(c);
    i += len;
  }
  return out;
}

InputFile::InputFile(const std::wstring& path) {
  // Non-blocking so that a named pipe cannot hang the open; only regular
  // files get past the check below.
  FileDescriptor fd(::open(Utf8FromWide(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) {
    const int error = errno;
    Fail(OpenFaultNumber(error), error == ENOENT ? L"file not found" : L"cannot open the file", error);
  }
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) Fail(FaultNumber::DeviceError, L"cannot read the file", errno);
  if (S_ISDIR(st.st_mode)) throw Fault(FaultNumber::PermissionDenied, L"is a folder, not a file");
  if (!S_ISREG(st.st_mode)) throw Fault(FaultNumber::PermissionDenied, L"not a regular file");
  size_ = static_cast<std::uint64_t>(st.st_size);
  file_ = std::make_unique<OpenFile>(OpenFile{std::move(fd)});
}

InputFile::~InputFile() = default;

void InputFile::Read(std::uint64_t offset, std::uint8_t* dest, std::size_t size) {
  const int fd = file_->fd.Get();
  while (size > 0) {
    const ssize_t got = ::pread(fd, dest, size, static_cast<off_t>(offset));
    if (got < 0) {
      if (errno == EINTR) continue;
      Fail(FaultNumber::DeviceError, L"cannot read the file", errno);
    }
    if (got == 0) throw Fault(FaultNumber::InvalidFormat, L"truncated pixel data");
    dest += got;
    size -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
}

OutputFile::OutputFile(const std::wstring& path) {
  FileDescriptor fd(::open(Utf8FromWide(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
  if (!fd) {
    const int error = errno;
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

void OutputFile::SetTimes(std::uint64_t fileTime) noexcept {
  // POSIX files have no settable creation time: the modification time is set.
  constexpr std::int64_t SecondsFrom1601To1970 = 11644473600;
  struct timespec times[2] {};
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(static_cast<std::int64_t>(fileTime / 10'000'000) - SecondsFrom1601To1970);
  times[1].tv_nsec = static_cast<long>(fileTime % 10'000'000 * 100);
  ::futimens(file_->fd.Get(), times);
}

void OutputFile::Finish() {
  const std::unique_ptr<OpenFile> file = std::move(file_);
  if (::fsync(file->fd.Get()) != 0) {
    const int error = errno;
    file->fd.Reset();
    Fail(FaultNumber::DeviceError, L"cannot flush the file", error);
  }
  // Closed here rather than by the owner, whose close cannot answer.
  if (::close(file->fd.Release()) != 0) Fail(FaultNumber::DeviceError, L"cannot close the file", errno);
}

bool PathExists(const std::wstring& path) noexcept {
  struct stat st {};
  return ::lstat(Utf8FromWide(path).c_str(), &st) == 0;
}

void RemoveFile(const std::wstring& path) noexcept { ::unlink(Utf8FromWide(path).c_str()); }

void CommitFile(const std::wstring& from, const std::wstring& to, bool overwrite) {
  const std::string source = Utf8FromWide(from);
  const std::string target = Utf8FromWide(to);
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
        error = 0;
      } else {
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
