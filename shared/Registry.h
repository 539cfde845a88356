// The Registry module: reads one text value given the key as a full text path.
// Keys are opened in the 32-bit view, where the games' installers write.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class FailureSink;

// The value up to its NUL, without spaces or double quotes around it, and a
// REG_EXPAND_SZ value with its environment strings expanded; "Error" when
// the key or value cannot be read; empty for an unknown hive or a malformed
// path, or an empty or blank value.
std::wstring GetStringValue(const std::wstring& keyPath, const std::wstring& valueName, bool cleanUp);
// Every text value of the key (REG_SZ or REG_EXPAND_SZ), name and text, in
// the registry's order, each text as GetStringValue answers it with cleanUp
// off; none when the key cannot be read. Read in the program's own view,
// where the settings store writes.
std::vector<std::pair<std::wstring, std::wstring>> GetStringValues(const std::wstring& keyPath);
// Replaces path by its sub-key path and answers the hive handle, 0 for none.
std::uint32_t SplitKeyPath(std::wstring& path);
std::uint32_t GetHiveHandle(const std::wstring& name);

namespace Registry {
// The module's own failure hook and sink.
void SetFailureSink(FailureSink* sink);
void ReportFailure(const std::wstring& text);
}  // namespace Registry
