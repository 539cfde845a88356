// The exports of listcrc.dll that the manager never calls, bound for the
// tests of the library: looked up and kept like the manager's own.
#pragma once

#include <cstdint>

namespace ListCrc {

std::int32_t CRC32(const std::uint16_t* text);
std::int32_t FindCRCCRC(const std::uint32_t* pairs, std::int32_t first, std::int32_t second);

}  // namespace ListCrc
