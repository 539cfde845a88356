// The per-user settings store both programs share:
// HKEY_CURRENT_USER\Software\<application>\<section>, a REG_SZ value named
// after the key. The quality is read from it by the rule of Quality.h.
#pragma once

#include <string>

// The stored text, or defaultText when the value is missing or of a type
// that holds no text; a REG_DWORD reads as its decimal digits.
std::wstring GetSetting(const std::wstring& application, const std::wstring& section, const std::wstring& key,
                        const std::wstring& defaultText);
// Stores the text, creating what is missing. Failures are ignored.
void SaveSetting(const std::wstring& application, const std::wstring& section, const std::wstring& key,
                 const std::wstring& text);
