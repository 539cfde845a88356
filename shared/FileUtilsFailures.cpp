// FileUtils' own failure hook, apart from Registry's.
#include "shared/FailureHook.h"
#include "shared/FileUtils.h"
#include "shared/FileUtilsLogic.h"

namespace {
// SetFailureSink changes this one object, and the other two functions use it, so a new sink
// applies to both.
FailureHook fileUtilsHook;
}

const FailureHook& FileUtilsFailures() noexcept { return fileUtilsHook; }

void SetFailureSink(FailureSink* sink) { fileUtilsHook.SetSink(sink); }

void ReportFailure(const std::wstring& text) { fileUtilsHook.Report(text); }
