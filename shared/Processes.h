// The Processes module, the part every platform has: image-name text. The
// listing and termination are in ProcessesWin.h.
#pragma once

#include <string>

// The characters after the last "\"; the whole text when it holds none.
std::wstring StripPath(const std::wstring& path);
