// Small routines of the Utilities module.
#pragma once

#include <string>

// The characters before the first NUL; the whole text when it holds none.
std::wstring TrimAtNul(const std::wstring& text);

#include <cstdint>

// Enables (disable false) or disables a privilege of the own process.
bool SetPrivilege(const std::wstring& privilege, bool disable);
// The current thread's priority and the process's priority class.
void SetPriority(std::int32_t threadPriority, std::uint32_t priorityClass);
