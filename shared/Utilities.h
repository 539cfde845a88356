// Small routines of the Utilities module.
#pragma once

#include <string>

// The characters before the first NUL; the whole text when it holds none.
std::wstring TrimAtNul(const std::wstring& text);
