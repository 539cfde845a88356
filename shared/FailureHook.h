// The failure hooks: a routine that absorbs a fault may hand a short text to
// a sink. FileUtils and Registry each have a hook of their own; the manager
// sets a sink to record the texts, tests may, to see them.
#pragma once

#include <string>

#include "shared/Fault.h"

class FailureSink {
 public:
  virtual ~FailureSink() = default;
  virtual void WindowsFailure(const std::wstring& text) = 0;
};

class FailureHook {
 public:
  void SetSink(FailureSink* sink) noexcept { sink_ = sink; }
  // Hands text to the sink, if one is set; what the sink does, fault
  // included, is no concern of the caller.
  void Report(const std::wstring& text) const noexcept;

 private:
  FailureSink* sink_ = nullptr;
};

// Faults of the kind the hooks are told about: a file or a platform library
// that cannot be found.
bool IsFileNotFoundKind(long number) noexcept;

// Runs body on result; a fault leaves the result as far as body had got, and
// one of the file-not-found kind hands failureText (unless null) to hook.
template <class R, class Body>
R Absorb(const FailureHook& hook, const wchar_t* failureText, R result, Body&& body) {
  Faulted([&] { body(result); },
          [&](const Fault& fault) {
            if (failureText && IsFileNotFoundKind(fault.Number())) hook.Report(failureText);
          });
  return result;
}
