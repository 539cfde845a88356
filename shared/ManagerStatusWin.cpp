// The manager's status in the registry, beside the settings: one REG_SZ
// value, replaced by a single RegSetValueExW, which the registry carries out
// whole, so a reader at any moment gets one complete record. (A file renamed
// over the old one would do the same but needs a folder the player can
// remove, and the uninstaller already removes the settings key.)
#include <windows.h>

#include <vector>

#include "shared/Handles.h"
#include "shared/ManagerStatus.h"
#include "shared/ManagerStatusWin.h"
#include "shared/SettingsKeys.h"

namespace ManagerStatus {

namespace {

std::wstring KeyPath() { return std::wstring(L"Software\\") + SettingsKeys::Application + L"\\" + Section; }

}  // namespace

bool Write(const std::wstring& text) {
  RegKey key;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, KeyPath().c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.Put(),
                      nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const auto bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
  return RegSetValueExW(key.Get(), Value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), bytes) ==
         ERROR_SUCCESS;
}

std::wstring ReadText() {
  RegKey key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, KeyPath().c_str(), 0, KEY_QUERY_VALUE, key.Put()) != ERROR_SUCCESS) return {};
  std::vector<wchar_t> text(1024, L'\0');
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD type = 0;
    DWORD bytes = static_cast<DWORD>((text.size() - 1) * sizeof(wchar_t));
    const LSTATUS status =
        RegQueryValueExW(key.Get(), Value, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &bytes);
    if (status == ERROR_MORE_DATA) {
      // Written again meanwhile, longer; a record too long for the decoder
      // is not read at all.
      if (bytes / sizeof(wchar_t) > MostChars + 1) return {};
      text.assign(bytes / sizeof(wchar_t) + 2, L'\0');
      continue;
    }
    if (status != ERROR_SUCCESS || type != REG_SZ) return {};
    text[bytes / sizeof(wchar_t)] = L'\0';
    return std::wstring(text.data());
  }
  return {};
}

std::optional<Status> Read() { return Decode(ReadText()); }

}  // namespace ManagerStatus
