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
// The checksum of what came before followed by bytes, for a file read in
// pieces: ContinueChecksum(ContentChecksum(a), b) is the checksum of a, b.
std::uint32_t ContinueChecksum(std::uint32_t before, std::span<const std::uint8_t> bytes) noexcept;

}  // namespace FileWatch
