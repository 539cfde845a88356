// The decisions of GetStringValue with the registry's answer handed in, so
// that they build and are tested on any system. RegistryWin.cpp reads the
// real registry.
#pragma once

#include <cstddef>
#include <cstdint>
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

struct RegistryPlatform {
  virtual ~RegistryPlatform() = default;
  // Opens subKey (empty: the hive itself) for reading and reads the value's
  // bytes, at most ReadBufferBytes; the key is closed again either way.
  virtual ReadOutcome Read(std::uint32_t hive, const std::wstring& subKey, const std::wstring& valueName,
                           std::vector<std::uint8_t>& bytes) = 0;
};

// The read buffer as text: the value's bytes over a buffer filled with
// spaces, taken as UTF-16 code units (ReadBufferBytes / 2 of them).
std::wstring BufferText(const std::vector<std::uint8_t>& bytes);
// The answer made from the buffer's text: spaces trimmed at both ends, the
// value's terminating NUL dropped, and with cleanUp doubled backslashes made
// single.
std::wstring ValueAnswer(const std::wstring& bufferText, bool cleanUp);

std::wstring GetStringValueWith(const std::wstring& keyPath, const std::wstring& valueName, bool cleanUp,
                                RegistryPlatform& platform);

}  // namespace RegistryLogic
