// The platform-free part of the settings store both programs share: reading
// a number from a stored text. The store itself is in SettingsStoreWin.h.
#pragma once

#include <string>

// Number reading of the quality text: blanks, tabs and line feeds anywhere are
// ignored, the leading number (sign, digits, optional period and digits) is
// taken, 0 when there is none; rounded to the nearest integer, halves to
// even. May be far outside the 32-bit range.
double ReadNumber(const std::wstring& text);
