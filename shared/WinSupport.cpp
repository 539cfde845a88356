/*
 * Asks Windows for an error's text, the program's own path and a narrower DLL search. A failure
 * becomes an empty text or is passed over silently.
 */
#include "shared/WinSupport.h"

#include "shared/Handles.h"

std::wstring SystemMessageText(std::uint32_t code) {
  wchar_t* text = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // FormatMessageW allocates the buffer itself and leaves text null on failure, hence the length
  // test before the copy.
  const LocalMemory owner(text);
  std::wstring result = length ? std::wstring(text, length) : std::wstring{};
  while (!result.empty() && (result.back() == L'\r' || result.back() == L'\n' || result.back() == L' '))
    result.pop_back();
  return result;
}

std::wstring ProgramPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return L"";
    // A length equal to the buffer's size means the path was cut, so the buffer doubles, 260 to
    // 520, and the call is repeated.
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

void NarrowLibrarySearch() noexcept {
  // Looked up by name: Windows 7 has the call only with its update KB2533623.
  using SetDirectories = BOOL(WINAPI*)(DWORD);
  const auto set = EntryPoint<SetDirectories>(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories");
  if (set) set(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
}
