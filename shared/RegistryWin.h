// The Registry module's Win32 reads: one text value, or every text value of
// a key, given the key as a full text path. Game keys are opened in the
// 32-bit view, where the games' installers write.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// The value up to its NUL, without spaces or double quotes around it, and a
// REG_EXPAND_SZ value with its environment strings expanded; nothing when
// the key or value cannot be read, or for an unknown hive or a malformed
// path; empty for an empty or blank value.
std::optional<std::wstring> GetStringValue(const std::wstring& keyPath, const std::wstring& valueName, bool cleanUp);
// Every text value of the key (REG_SZ or REG_EXPAND_SZ), name and text, in
// the registry's order, each text as GetStringValue answers it with cleanUp
// off; none when the key cannot be read. Read in the program's own view,
// where the settings store writes.
std::vector<std::pair<std::wstring, std::wstring>> GetStringValues(const std::wstring& keyPath);
