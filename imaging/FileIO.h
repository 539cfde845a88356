// Thin file wrappers for the imaging component: positioned reads, new files
// that never replace an existing one, and the final rename. Failures are
// Faults whose text says what went wrong (the caller adds the path).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace imaging {

// The platform's open file, owned through Handles.h.
struct OpenFile;

// A file opened for reading. On Windows only read sharing is granted, so a
// file that another program holds open for writing is refused.
class InputFile {
 public:
  explicit InputFile(const std::wstring& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  std::uint64_t Size() const noexcept { return size_; }
  // Reads exactly size bytes at offset; a shorter file is a Fault.
  void Read(std::uint64_t offset, std::uint8_t* dest, std::size_t size);

 private:
  std::unique_ptr<OpenFile> file_;
  std::uint64_t size_ = 0;
};

// A file created new (an existing name is FaultNumber::FileAlreadyExists).
// The destructor closes without flushing; Finish() makes the contents durable.
class OutputFile {
 public:
  explicit OutputFile(const std::wstring& path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void Write(const std::uint8_t* data, std::size_t size);
  // Sets the creation and last-write time (UTC, 100-ns ticks since 1601)
  // once everything is written. Where the platform refuses, the file keeps
  // its own times: the picture is worth more than its dates.
  void SetTimes(std::uint64_t fileTime) noexcept;
  // Flushes to the device and closes.
  void Finish();

 private:
  std::unique_ptr<OpenFile> file_;  // empty once finished
};

bool PathExists(const std::wstring& path) noexcept;
void RemoveFile(const std::wstring& path) noexcept;
// Renames a finished file to its name. Without overwrite an existing name is
// refused (FaultNumber::FileAlreadyExists), atomically.
void CommitFile(const std::wstring& from, const std::wstring& to, bool overwrite);
std::uint32_t CurrentProcessId() noexcept;

}  // namespace imaging
