// The settings store on Win32: HKEY_CURRENT_USER\Software\<application>\<section>.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "shared/Handles.h"
#include "shared/SettingsStoreWin.h"

namespace {

std::wstring SectionKey(const std::wstring& application, const std::wstring& section) {
  return L"Software\\" + application + L"\\" + section;
}

}  // namespace

std::wstring GetSetting(const std::wstring& application, const std::wstring& section, const std::wstring& key,
                        const std::wstring& defaultText) {
  // A key that cannot be opened, a missing value and an unsuitable type all end in defaultText;
  // the caller cannot tell them apart.
  RegKey sectionKey;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, SectionKey(application, section).c_str(), 0, KEY_QUERY_VALUE,
                    sectionKey.Put()) != ERROR_SUCCESS)
    return defaultText;
  std::vector<wchar_t> text(64, L'\0');
  for (;;) {
    DWORD type = 0;
    // Room for one more NUL than the platform reports: a value stored
    // without its own still ends in one.
    DWORD bytes = static_cast<DWORD>((text.size() - 1) * sizeof(wchar_t));
    const LSTATUS status = RegQueryValueExW(sectionKey.Get(), key.c_str(), nullptr, &type,
                                            reinterpret_cast<BYTE*>(text.data()), &bytes);
    if (status == ERROR_MORE_DATA) {
      // One extra unit makes up for an odd byte lost in the division, the other is the NUL held
      // back above: 201 bytes give 102 units, of which 101, or 202 bytes, are offered.
      text.assign(bytes / sizeof(wchar_t) + 2, L'\0');
      continue;
    }
    if (status != ERROR_SUCCESS) return defaultText;
    // A number set by hand or by a tool reads as its decimal digits.
    if (type == REG_DWORD && bytes == sizeof(DWORD)) {
      // Unsigned, so 0xFFFFFFFF reads as "4294967295", not as -1.
      DWORD number = 0;
      std::memcpy(&number, text.data(), sizeof(number));
      return std::to_wstring(number);
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ) return defaultText;
    // Stays inside text, as the call was offered one unit less than it holds. The answer ends at
    // the first NUL, and environment strings are not expanded.
    text[bytes / sizeof(wchar_t)] = L'\0';
    return std::wstring(text.data());
  }
}

void SaveSetting(const std::wstring& application, const std::wstring& section, const std::wstring& key,
                 const std::wstring& text) {
  RegKey sectionKey;
  // Opens the key when it exists and creates it, with missing parents, when it does not.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, SectionKey(application, section).c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                      nullptr, sectionKey.Put(), nullptr) != ERROR_SUCCESS)
    return;
  // The size counts the closing NUL. Writing REG_SZ also replaces the type, so a former REG_DWORD
  // becomes text.
  RegSetValueExW(sectionKey.Get(), key.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}
