// FileUtils' own failure hook, apart from Registry's.
#include "FailureHook.h"
#include "FileUtils.h"
#include "FileUtilsLogic.h"

namespace {
FailureHook fileUtilsHook;
}

const FailureHook& FileUtilsFailures() noexcept { return fileUtilsHook; }

void SetFailureSink(FailureSink* sink) { fileUtilsHook.SetSink(sink); }

void ReportFailure(const std::wstring& text) { fileUtilsHook.Report(text); }
