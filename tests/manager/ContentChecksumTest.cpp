/*
 * Checks a fast CRC-32 against known values and against Reference, a slow form that works bit by
 * bit. Pseudo-random bytes are checked whole, in parts and continued across a split, and a single
 * changed bit must show.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "manager/ContentChecksum.h"

using FileWatch::ContentChecksum;

namespace {

// One bit at a time, as the polynomial defines it.
std::uint32_t Reference(const std::vector<std::uint8_t>& bytes) {
  // Starting from all ones makes leading zero bytes count. The inversion at the end turns the
  // untouched start value into 0, the checksum of no bytes.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::uint8_t b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc & 1) != 0 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  return crc ^ 0xFFFFFFFFu;
}

}  // namespace

TEST(ContentChecksumTest, KnownValues) {
  const std::string check = "123456789";
  EXPECT_EQ(ContentChecksum({reinterpret_cast<const std::uint8_t*>(check.data()), check.size()}), 0xCBF43926u);
  EXPECT_EQ(ContentChecksum({}), 0u);
}

TEST(ContentChecksumTest, EveryLengthAndOffsetAgreesWithTheBitwiseForm) {
  std::vector<std::uint8_t> bytes(70);
  std::uint32_t seed = 12345;
  // The top byte is taken because the low bits of such a generator repeat after a few steps.
  for (auto& b : bytes) b = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
  for (std::size_t from = 0; from < 9; ++from) {
    for (std::size_t length = 0; from + length <= bytes.size(); ++length) {
      const std::vector<std::uint8_t> part(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                           bytes.begin() + static_cast<std::ptrdiff_t>(from + length));
      ASSERT_EQ(ContentChecksum(part), Reference(part)) << from << " " << length;
    }
  }
  // In pieces, split anywhere.
  for (std::size_t split = 0; split <= bytes.size(); ++split) {
    const std::span<const std::uint8_t> all(bytes);
    // ContinueChecksum starts from a finished checksum, not from an inner state. Splits at 0 and
    // 70 cover an empty piece on either side.
    ASSERT_EQ(FileWatch::ContinueChecksum(ContentChecksum(all.first(split)), all.subspan(split)), Reference(bytes))
        << split;
  }
  // One bit changed anywhere changes it.
  const std::uint32_t whole = ContentChecksum(bytes);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] ^= 0x10;
    EXPECT_NE(ContentChecksum(bytes), whole) << i;
    // The same XOR again restores the byte, so the next round also differs from the whole in one
    // bit.
    bytes[i] ^= 0x10;
  }
}
