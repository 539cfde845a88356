/*
 * Hands failure texts to the sink through Faulted, so a throwing sink harms no caller.
 */
#include "shared/FailureHook.h"

void FailureHook::Report(const std::wstring& text) const noexcept {
  if (!sink_) return;
  Faulted([&] { sink_->WindowsFailure(text); });
}

bool IsFileNotFoundKind(long number) noexcept {
  return number == FaultNumber::FileNotFound || number == FaultNumber::DllNotFound;
}
