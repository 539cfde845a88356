// wine_probe: what Wine costs a program of its own, apart from anything
// bmp2jpg.exe does, for the benchmark's notes. Linked with the Windows
// system's core libraries alone (no USER32, SHELL32 or OLE32).
//   wine_probe start          ends at once: Wine's own process start
//   wine_probe threads N      makes and joins N threads, three at a time
//   wine_probe read FILE      reads FILE whole into fresh memory
//   wine_probe touched FILE   the same into memory written to first
#include <windows.h>

#include "shared/Handles.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <memory>
#include <thread>
#include <vector>

namespace {

int Read(const wchar_t* path, bool touched) {
  const UniqueHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return 1;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.Get(), &size)) return 1;
  const auto bytes = static_cast<std::size_t>(size.QuadPart);
  auto buffer = std::make_unique_for_overwrite<char[]>(bytes);
  if (touched) {
    for (std::size_t i = 0; i < bytes; i += 4096) buffer[i] = 0;
  }
  DWORD got = 0;
  const BOOL ok = ReadFile(file.Get(), buffer.get(), static_cast<DWORD>(bytes), &got, nullptr);
  return ok && got == bytes ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 2 && std::wcscmp(argv[1], L"start") == 0) return 0;
  if (argc >= 3 && std::wcscmp(argv[1], L"threads") == 0) {
    for (long left = std::wcstol(argv[2], nullptr, 10); left > 0; left -= 3) {
      std::vector<std::thread> threads;
      for (long i = 0; i < 3 && i < left; ++i) threads.emplace_back([] {});
      for (std::thread& t : threads) t.join();
    }
    return 0;
  }
  if (argc >= 3 && std::wcscmp(argv[1], L"read") == 0) return Read(argv[2], false);
  if (argc >= 3 && std::wcscmp(argv[1], L"touched") == 0) return Read(argv[2], true);
  std::fputs("usage: wine_probe start | threads N | read FILE | touched FILE\n", stderr);
  return 2;
}
