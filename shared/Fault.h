// A fault: a number and a text, raised where a step fails and caught by the
// routine that absorbs it (the shared routines never let one out).
#pragma once

#include <exception>
#include <string>
#include <utility>

class Fault : public std::exception {
 public:
  Fault(long number, std::wstring text) : number_(number), text_(std::move(text)) {}
  long Number() const noexcept { return number_; }
  const std::wstring& Text() const noexcept { return text_; }
  const char* what() const noexcept override { return "Quarrow fault"; }

 private:
  long number_;
  std::wstring text_;
};

// Fault numbers in use. The file-not-found kind (FileNotFound, DllNotFound)
// is the one the shared routines report through their failure hooks.
namespace FaultNumber {
inline constexpr long FileNotFound = 53;
inline constexpr long DllNotFound = 48;
inline constexpr long EntryPointNotFound = 453;
inline constexpr long PathNotFound = 76;
inline constexpr long PermissionDenied = 70;
inline constexpr long FileAlreadyExists = 58;
inline constexpr long OutOfMemory = 7;
inline constexpr long InvalidFormat = 481;
}  // namespace FaultNumber
