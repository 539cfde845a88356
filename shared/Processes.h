// Process routines of the Processes module.
#pragma once

#include <string>

// The characters after the last "\"; the whole text when it holds none.
std::wstring StripPath(const std::wstring& path);
