// Registry reading on Win32: the key opened in the 32-bit view, one value read.
#include <windows.h>

#include <array>

#include "shared/Handles.h"
#include "shared/Registry.h"
#include "shared/RegistryWin.h"
#include "shared/RegistryLogic.h"

using namespace RegistryLogic;

namespace {

// Turns GetHiveHandle's number back into the system's key. A plain cast would not do in a 64-bit
// process, where the predefined keys are sign-extended to pointer size.
HKEY HiveKey(std::uint32_t hive) {
  static const std::array<HKEY, 7> keys = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER,     HKEY_LOCAL_MACHINE, HKEY_USERS,
                                           HKEY_PERFORMANCE_DATA, HKEY_CURRENT_CONFIG, HKEY_DYN_DATA};
  // Unsigned, so a number below the first handle wraps to a large index and gives nullptr like one
  // that is too high: 0 becomes 0x80000000.
  const std::uint32_t index = hive - FirstHiveHandle;
  return index < keys.size() ? keys[index] : nullptr;
}

struct Win32Registry final : RegistryPlatform {
  ReadOutcome Read(std::uint32_t hive, const std::wstring& subKey, const std::wstring& valueName,
                   std::vector<std::uint8_t>& bytes, ValueType& type) override {
    RegKey key;
    if (RegOpenKeyExW(HiveKey(hive), subKey.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, key.Put()) != ERROR_SUCCESS)
      return ReadOutcome::OpenFailed;
    bytes.assign(ReadBufferBytes, 0);
    // In: the room in bytes; out: the bytes stored. A value larger than the buffer ends as
    // QueryFailed, not as a cut text.
    DWORD size = static_cast<DWORD>(bytes.size());
    DWORD kind = REG_NONE;
    const LSTATUS status = RegQueryValueExW(key.Get(), valueName.c_str(), nullptr, &kind, bytes.data(), &size);
    if (status != ERROR_SUCCESS) return ReadOutcome::QueryFailed;
    // Drops the unused rest of the buffer, so ValueAnswer sees only the value's own bytes.
    bytes.resize(size);
    type = kind == REG_SZ ? ValueType::Text : kind == REG_EXPAND_SZ ? ValueType::ExpandableText : ValueType::Other;
    return ReadOutcome::Read;
  }
  std::optional<std::wstring> Variable(const std::wstring& name) override {
    std::wstring value(256, L'\0');
    for (;;) {
      // A variable set to the empty text also returns length 0. Clearing the error first keeps an
      // older ERROR_ENVVAR_NOT_FOUND from making it look unset.
      SetLastError(ERROR_SUCCESS);
      const DWORD length = GetEnvironmentVariableW(name.c_str(), value.data(), static_cast<DWORD>(value.size()));
      if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      // The length leaves out the NUL when the value fitted and includes it when it did not. So
      // 255 characters return 255 and are done, while 256 return 257, and the next round has just
      // enough room. It loops because the variable may grow between two calls.
      if (length < value.size()) {
        value.resize(length);
        return value;
      }
      value.assign(length, L'\0');
    }
  }
};

}  // namespace

std::optional<std::wstring> GetStringValue(const std::wstring& keyPath, const std::wstring& valueName, bool cleanUp) {
  Win32Registry platform;
  return GetStringValueWith(keyPath, valueName, cleanUp, platform);
}

std::vector<std::pair<std::wstring, std::wstring>> GetStringValues(const std::wstring& keyPath) {
  std::vector<std::pair<std::wstring, std::wstring>> values;
  std::wstring subKey = keyPath;
  const std::uint32_t hive = SplitKeyPath(subKey);
  RegKey key;
  if (hive == 0 || RegOpenKeyExW(HiveKey(hive), subKey.c_str(), 0, KEY_QUERY_VALUE, key.Put()) != ERROR_SUCCESS) {
    return values;
  }
  Win32Registry platform;
  const Environment environment = [&](const std::wstring& name) { return platform.Variable(name); };
  DWORD longestName = 0;
  DWORD largestData = 0;
  int retries = 0;
  // No step in the loop header: a retry has to ask for the same index again.
  for (DWORD index = 0;;) {
    // Asked anew in each round, so that a retry gets buffers of the current size.
    if (RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &longestName,
                         &largestData, nullptr, nullptr) != ERROR_SUCCESS)
      break;
    // The key reports its longest name without the NUL, but RegEnumValueW needs room for it.
    std::wstring name(longestName + 1, L'\0');
    DWORD nameLength = longestName + 1;
    std::vector<std::uint8_t> bytes(largestData + sizeof(wchar_t), 0);
    DWORD size = static_cast<DWORD>(bytes.size());
    DWORD kind = REG_NONE;
    const LSTATUS status =
        RegEnumValueW(key.Get(), index, name.data(), &nameLength, nullptr, &kind, bytes.data(), &size);
    // A value written meanwhile may be longer than the key said: ask again.
    if (status == ERROR_MORE_DATA && ++retries < 4) continue;
    // The normal way out, once the index is past the last value. A fourth ERROR_MORE_DATA in a row
    // for one value also ends here, and the values gathered so far are returned.
    if (status != ERROR_SUCCESS) break;
    // Moves on before the type check, or a value that is not text would be read forever.
    ++index;
    retries = 0;
    if (kind != REG_SZ && kind != REG_EXPAND_SZ) continue;
    name.resize(nameLength);
    bytes.resize(size);
    values.emplace_back(name, ValueAnswer(bytes, kind == REG_SZ ? ValueType::Text : ValueType::ExpandableText, false,
                                          environment));
  }
  return values;
}
