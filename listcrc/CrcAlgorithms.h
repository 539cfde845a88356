// The checksum algorithms of listcrc.dll, shared by the DLL and native tests.
// Despite the names this is no standard CRC: a 16-bit byte sum in the upper
// half and a 16-bit xor-and-rotate hash in the lower half.
#pragma once

#include <cstdint>

// (The manager's binding to the DLL's exports is namespace ListCrc.)
namespace CrcAlgorithms {

// Text: 16-bit code units; only each unit's low byte is read, and a unit
// whose low byte is 0 ends the text.
std::uint32_t Crc32Text(const void* text) noexcept;
// As Crc32Text, with the ASCII capitals A to Z read as a to z.
std::uint32_t CrcText(const void* text) noexcept;
// Index of the first entry equal to key in a 0-terminated list; -1 when the
// key is 0 or absent.
std::int32_t FindCrc(const std::uint32_t* list, std::uint32_t key) noexcept;
// Index of the first pair matching (first, second), -1 (all bits) matching any
// value; the list ends at a pair whose first value is 0.
std::int32_t FindCrcCrc(const std::uint32_t* pairs, std::uint32_t first, std::uint32_t second) noexcept;

}  // namespace CrcAlgorithms
