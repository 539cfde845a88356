/*
 * Computes the reflected CRC-32 of a byte sequence, eight bytes a step, using tables built at
 * compile time.
 */
#include "manager/ContentChecksum.h"

#include <array>

namespace FileWatch {
namespace {

using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr Tables MakeTables() {
  Tables t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][i] = c;
  }
  for (std::size_t i = 0; i < 256; ++i) {
    // t[k][i] is the effect of byte i followed by k zero bytes, which lets eight lookups be
    // combined with xor.
    for (std::size_t k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  }
  return t;
}

constexpr Tables tables = MakeTables();

}  // namespace

std::uint32_t ContentChecksum(std::span<const std::uint8_t> bytes) noexcept { return ContinueChecksum(0, bytes); }

std::uint32_t ContinueChecksum(std::uint32_t before, std::span<const std::uint8_t> bytes) noexcept {
  // Undoes the final inversion of the earlier result, so checksumming A and continuing with B
  // equals checksumming both joined; 0 starts afresh.
  std::uint32_t crc = before ^ 0xFFFFFFFFu;
  const std::uint8_t* p = bytes.data();
  std::size_t left = bytes.size();
  for (; left >= 8; left -= 8, p += 8) {
    // Assembled by shifts, so neither alignment nor the machine's byte order matters.
    const std::uint32_t low = crc ^ (std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                                     std::uint32_t{p[3]} << 24);
    crc = tables[7][low & 0xFF] ^ tables[6][low >> 8 & 0xFF] ^ tables[5][low >> 16 & 0xFF] ^ tables[4][low >> 24] ^
          tables[3][p[4]] ^ tables[2][p[5]] ^ tables[1][p[6]] ^ tables[0][p[7]];
  }
  for (; left > 0; --left, ++p) crc = (crc >> 8) ^ tables[0][(crc ^ *p) & 0xFF];
  return crc ^ 0xFFFFFFFFu;
}

}  // namespace FileWatch
