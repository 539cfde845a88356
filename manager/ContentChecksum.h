// The checksum of a bitmap's bytes that a JPEG's source record carries, so
// that a new picture under an old name, size and time is told apart from the
// one that was converted. Platform-free.
#pragma once

#include <cstdint>
#include <span>

namespace FileWatch {

// CRC-32 (the polynomial of zlib and PNG), eight bytes a step: a 4K
// screenshot costs a few milliseconds.
std::uint32_t ContentChecksum(std::span<const std::uint8_t> bytes) noexcept;

}  // namespace FileWatch
