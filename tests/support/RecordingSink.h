// A failure sink that keeps every text it is handed, and a scope that sets
// it on one of the failure hooks for a test and removes it again.
#pragma once

#include <string>
#include <vector>

#include "shared/FailureHook.h"

struct RecordingSink final : FailureSink {
  std::vector<std::wstring> texts;
  void WindowsFailure(const std::wstring& text) override { texts.push_back(text); }
};

// SetSink: SetFailureSink (FileUtils) or Registry::SetFailureSink.
template <void (*SetSink)(FailureSink*)>
struct RecordingScope {
  RecordingSink sink;
  RecordingScope() { SetSink(&sink); }
  ~RecordingScope() { SetSink(nullptr); }
  RecordingScope(const RecordingScope&) = delete;
  RecordingScope& operator=(const RecordingScope&) = delete;
};
