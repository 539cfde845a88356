// The DLL's four exports. Every argument and result is 32 bits wide; WINAPI
// is the system libraries' convention where the target has more than one.
#include <windows.h>

#include <cstdint>

#include "listcrc/CrcAlgorithms.h"

extern "C" {

std::int32_t WINAPI CRC32(const void* text) {
  return static_cast<std::int32_t>(CrcAlgorithms::Crc32Text(text));
}

std::int32_t WINAPI CRC(const void* text) {
  return static_cast<std::int32_t>(CrcAlgorithms::CrcText(text));
}

std::int32_t WINAPI FindCRC(const std::uint32_t* list, std::int32_t key) {
  return CrcAlgorithms::FindCrc(list, static_cast<std::uint32_t>(key));
}

std::int32_t WINAPI FindCRCCRC(const std::uint32_t* pairs, std::int32_t first, std::int32_t second) {
  return CrcAlgorithms::FindCrcCrc(pairs, static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(second));
}

// The entry routine: the library keeps no state, so there is nothing to set up.
BOOL WINAPI ListCrcEntry(HINSTANCE, DWORD, LPVOID) { return TRUE; }

}  // extern "C"
