// The Registry module, the part every platform has: key path texts and the
// module's failure hook. The reads themselves are in RegistryWin.h.
#pragma once

#include <cstdint>
#include <string>

class FailureSink;

// Replaces path by its sub-key path and answers the hive handle, 0 for none.
std::uint32_t SplitKeyPath(std::wstring& path);
std::uint32_t GetHiveHandle(const std::wstring& name);

namespace Registry {
// The module's own failure hook and sink.
void SetFailureSink(FailureSink* sink);
void ReportFailure(const std::wstring& text);
}  // namespace Registry
