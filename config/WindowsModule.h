// The Windows module of the utility. (Not named Windows.h: on a file system
// that ignores case it would stand in for <windows.h>.)
#pragma once

#include <cstdint>

// Registers the common-control classes (0: all of them); the answer of
// InitCommonControlsEx, false when only the older start was there.
bool StartCommonControls(std::uint32_t classes);
