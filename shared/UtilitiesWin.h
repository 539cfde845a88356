// The Utilities module's Win32 calls on the own process.
#pragma once

#include <cstdint>
#include <string>

// Enables (disable false) or disables a privilege of the own process.
bool SetPrivilege(const std::wstring& privilege, bool disable);
// The current thread's priority and the process's priority class.
void SetPriority(std::int32_t threadPriority, std::uint32_t priorityClass);
