// What the manager could not do (a bitmap refused and kept, one it may not
// delete, a link left alone, what the shared modules report), kept for the
// player instead of dropped. Platform-free.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

#include "shared/FailureHook.h"

namespace Manager {

class ProblemRecord final : public FailureSink {
 public:
  // The newest texts, oldest first; past the bound the oldest goes.
  static constexpr std::size_t Most = 100;
  void WindowsFailure(const std::wstring& text) override;
  const std::deque<std::wstring>& Texts() const noexcept { return texts_; }

 private:
  std::deque<std::wstring> texts_;
};

}  // namespace Manager
