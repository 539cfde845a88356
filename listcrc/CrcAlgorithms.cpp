/*
 * Computes listcrc's text checksums and searches zero-terminated lists for them. Both text
 * functions share one template, differing only in whether capitals are folded.
 */
#include "listcrc/CrcAlgorithms.h"

namespace CrcAlgorithms {
namespace {

template <bool FoldAsciiCapitals>
std::uint32_t Checksum(const void* text) noexcept {
  const auto* p = static_cast<const unsigned char*>(text);
  std::uint32_t sum = 0;
  std::uint32_t hash = 0;
  // Steps two bytes but reads one. "A" under CrcText folds to 97, giving sum 0x0061, hash 0x00C2
  // and result 0x006100C2.
  for (unsigned byte = *p; byte != 0; p += 2, byte = *p) {
    if constexpr (FoldAsciiCapitals) {
      if (byte >= 65u && byte <= 90u) byte += 32u;
    }
    hash ^= byte;
    // Rotates left within 16 bits: 0x8000 becomes 0x0001.
    hash = ((hash << 1) | (hash >> 15)) & 0xFFFFu;
    sum = (sum + byte) & 0xFFFFu;
  }
  return (sum << 16) | hash;
}

}  // namespace

std::uint32_t Crc32Text(const void* text) noexcept { return Checksum<false>(text); }

std::uint32_t CrcText(const void* text) noexcept { return Checksum<true>(text); }

std::int32_t FindCrc(const std::uint32_t* list, std::uint32_t key) noexcept {
  if (key == 0) return -1;
  for (std::int32_t i = 0; list[i] != 0; ++i) {
    if (list[i] == key) return i;
  }
  return -1;
}

std::int32_t FindCrcCrc(const std::uint32_t* pairs, std::uint32_t first, std::uint32_t second) noexcept {
  if (first == 0) return -1;
  constexpr std::uint32_t any = 0xFFFFFFFFu;
  for (std::int32_t i = 0; pairs[2 * i] != 0; ++i) {
    const std::uint32_t a = pairs[2 * i];
    const std::uint32_t b = pairs[2 * i + 1];
    // Only the arguments act as wildcards; all bits set in a stored pair is an ordinary value.
    if ((first == any || a == first) && (second == any || b == second)) return i;
  }
  return -1;
}

}  // namespace CrcAlgorithms
