#include "FailureHook.h"

#include "FileUtils.h"

void FailureHook::Report(const std::wstring& text) const noexcept {
  if (!sink_) return;
  Faulted([&] { sink_->WindowsFailure(text); });
}

bool IsFileNotFoundKind(long number) noexcept {
  return number == FaultNumber::FileNotFound || number == FaultNumber::DllNotFound;
}

// --- FileUtils' own hook

namespace {
FailureHook fileUtilsHook;
}

const FailureHook& FileUtilsFailures() noexcept { return fileUtilsHook; }

void SetFailureSink(FailureSink* sink) { fileUtilsHook.SetSink(sink); }

void ReportFailure(const std::wstring& text) { fileUtilsHook.Report(text); }
