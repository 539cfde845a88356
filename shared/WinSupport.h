// Small Win32 helpers the modules share: the system's text for an error
// code and the lookup of an export that older systems lack. Win32 only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// The full path of the running program; empty when it cannot be had.
std::wstring ProgramPath();

// Libraries loaded later are looked for in the program's folder and the
// system's only, never in the working folder or along PATH.
void NarrowLibrarySearch() noexcept;

// The system's text for a Win32 error or HRESULT code, without its line end;
// empty when the system has none.
std::wstring SystemMessageText(std::uint32_t code);

// An export of a loaded module as a function of type Fn; null when the
// module or the export is missing.
template <class Fn>
Fn EntryPoint(HMODULE module, const char* name) {
  if (!module) return nullptr;
  // Through void(*)() so that the cast between function types is explicit.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}
