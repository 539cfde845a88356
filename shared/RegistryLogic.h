// The decisions of GetStringValue with the registry's answer handed in, so
// that they build and are tested on any system. RegistryWin.cpp reads the
// real registry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace RegistryLogic {

// GetHiveHandle's answers: the hives in the order of their names, from the
// number the platform gives the first (HKEY_CLASSES_ROOT).
inline constexpr std::uint32_t FirstHiveHandle = 0x80000000u;

// The read buffer, in bytes: a value longer than this is not read. Values
// are read through the wide registry calls, so a text value's bytes are its
// UTF-16 code units, two bytes each, its terminating NUL included.
inline constexpr std::size_t ReadBufferBytes = 16384;

enum class ReadOutcome { Read, OpenFailed, QueryFailed };

// Only a text that asks for it has its environment strings expanded (what
// the platform calls REG_EXPAND_SZ); every other type's bytes are taken as
// text as they are.
enum class ValueType { Text, ExpandableText, Other };

// The value of an environment variable; nothing when it is not set.
using Environment = std::function<std::optional<std::wstring>(const std::wstring& name)>;

struct RegistryPlatform {
  virtual ~RegistryPlatform() = default;
  // Opens subKey (empty: the hive itself) for reading and reads the value's
  // bytes, at most ReadBufferBytes, and its type; the key is closed again
  // either way.
  virtual ReadOutcome Read(std::uint32_t hive, const std::wstring& subKey, const std::wstring& valueName,
                           std::vector<std::uint8_t>& bytes, ValueType& type) = 0;
  virtual std::optional<std::wstring> Variable(const std::wstring& name) = 0;
};

// The value's bytes as UTF-16 code units, up to its first NUL (a text value
// normally ends in one; one stored without it is taken whole). An odd last
// byte counts as a code unit of its own.
std::wstring ValueText(const std::vector<std::uint8_t>& bytes);
// %NAME% replaced by the variable's value; a name that is not set stays as
// it stands, with its percent signs.
std::wstring ExpandEnvironment(const std::wstring& text, const Environment& environment);
// The value as the installers and users mean it, in this order: cut at its
// NUL, spaces and double quotes around it removed, then, for an expandable
// text, its environment strings expanded; with cleanUp doubled backslashes
// made single.
std::wstring ValueAnswer(const std::vector<std::uint8_t>& bytes, ValueType type, bool cleanUp,
                         const Environment& environment);

// Nothing when the path names no key of a known hive or the value cannot be
// read.
std::optional<std::wstring> GetStringValueWith(const std::wstring& keyPath, const std::wstring& valueName,
                                               bool cleanUp, RegistryPlatform& platform);

}  // namespace RegistryLogic
