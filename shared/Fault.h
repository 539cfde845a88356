// A fault: a number and a text, raised where a step fails and absorbed by
// the routine that runs the step (the shared routines never let one out).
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

// Every fault number the product raises. The file-not-found kind
// (FileNotFound, DllNotFound) is the one the shared routines report through
// their failure hooks.
namespace FaultNumber {
inline constexpr long OutOfMemory = 7;
inline constexpr long DllNotFound = 48;
inline constexpr long InternalError = 51;  // an exception that is no Fault reached the manager's Main
inline constexpr long FileNotFound = 53;
inline constexpr long DeviceError = 57;
inline constexpr long FileAlreadyExists = 58;
inline constexpr long DiskFull = 61;
inline constexpr long PermissionDenied = 70;
inline constexpr long PathNotFound = 76;
inline constexpr long NoImage = 91;  // a save without a loaded picture
inline constexpr long EntryPointNotFound = 453;
inline constexpr long InvalidFormat = 481;
}  // namespace FaultNumber

// Runs one step and absorbs whatever it raises, so that the caller can go
// on with its next step; onFault sees the step's Fault (not other
// exceptions), and what it raises is absorbed too. True when the step raised.
template <class Step, class OnFault>
bool Faulted(Step&& step, OnFault&& onFault) noexcept {
  try {
    step();
    return false;
  } catch (const Fault& fault) {
    try {
      onFault(fault);
    } catch (...) {
    }
  } catch (...) {
  }
  return true;
}

template <class Step>
bool Faulted(Step&& step) noexcept {
  return Faulted(std::forward<Step>(step), [](const Fault&) {});
}
