// The Processes module's Win32 calls: finding and ending running programs by
// their image name.
#pragma once

#include <cstdint>
#include <string>

// ID of the first running process whose image name equals name ignoring case,
// leaving out the process skip (0: none); 0 when there is none.
std::uint32_t FindProcess(const std::wstring& name, std::uint32_t skip);
bool IsProcessRunning(const std::wstring& name, std::uint32_t skip);
// Requests the termination of the first match that is the caller's own: in
// the caller's session and run by the caller's account. False when there is
// none. Changes no privilege, so it cannot reach another user's process.
bool KillProcess(const std::wstring& name, std::uint32_t skip);
