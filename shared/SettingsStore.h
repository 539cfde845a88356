// The per-user settings store both programs share:
// HKEY_CURRENT_USER\Software\<application>\<section>, a REG_SZ value named
// after the key.
#pragma once

#include <string>

// The quality, the one stored value both programs read by a rule, comes
// with the store.
#include "Quality.h"

// The stored text, or defaultText when the value is missing or of a type
// that holds no text; a REG_DWORD reads as its decimal digits.
std::wstring GetSetting(const std::wstring& application, const std::wstring& section, const std::wstring& key,
                        const std::wstring& defaultText);
// Stores the text, creating what is missing. Failures are ignored.
void SaveSetting(const std::wstring& application, const std::wstring& section, const std::wstring& key,
                 const std::wstring& text);

// Number reading of the quality text: blanks, tabs and line feeds anywhere are
// ignored, the leading number (sign, digits, optional period and digits) is
// taken, 0 when there is none; rounded to the nearest integer, halves to
// even. May be far outside the 32-bit range.
double ReadNumber(const std::wstring& text);
