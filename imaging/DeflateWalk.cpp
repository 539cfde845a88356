#include "imaging/DeflateWalk.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace imaging {
namespace {

constexpr unsigned MaxCodeBits = 15;
// Codes up to this long are decoded by one table look-up; longer ones,
// rare by their nature, by the canonical code's ranges.
constexpr unsigned FastBits = 10;

// The stream's bits, lowest first, at least 56 of them in hand after a
// refill. Past the end it reads zeros, counted, so that a walk running off
// the end stops soon after.
class BitReader {
 public:
  explicit BitReader(std::span<const std::uint8_t> stream) noexcept : data_(stream.data()), size_(stream.size()) {}

  bool Refill() noexcept {
    if (at_ + 8 <= size_) {
      // Whole bytes while they fit; the next byte's first bits land above
      // the count as well, and the next refill puts the same bits there.
      std::uint64_t word = 0;
      if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&word, data_ + at_, 8);
      } else {
        for (unsigned i = 0; i < 8; ++i) word |= std::uint64_t{data_[at_ + i]} << (8 * i);
      }
      buffer_ |= word << count_;
      at_ += (63 - count_) >> 3;
      count_ |= 56;
      return true;
    }
    while (count_ <= 56) {
      const std::uint64_t byte = at_ < size_ ? data_[at_] : 0;
      buffer_ |= byte << count_;
      ++at_;
      count_ += 8;
    }
    return at_ <= size_ + 16;
  }
  std::uint32_t Peek(unsigned n) const noexcept {
    return static_cast<std::uint32_t>(buffer_ & ((std::uint64_t{1} << n) - 1));
  }
  void Drop(unsigned n) noexcept {
    buffer_ >>= n;
    count_ -= n;
  }
  std::uint32_t Take(unsigned n) noexcept {
    const std::uint32_t value = Peek(n);
    Drop(n);
    return value;
  }
  // Bits consumed so far.
  std::size_t Position() const noexcept { return at_ * 8 - count_; }
  void SeekByte(std::size_t byte) noexcept {
    at_ = byte;
    buffer_ = 0;
    count_ = 0;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
  std::uint64_t buffer_ = 0;
  unsigned count_ = 0;
};

// A canonical Huffman code: the short codes in a table indexed by the next
// FastBits bits (symbol << 4 | length; 0 where the code is longer or there
// is none), the long ones by the first code, the count and the symbols of
// each length.
struct Huffman {
  std::array<std::uint16_t, 1u << FastBits> fast;
  std::array<std::uint16_t, MaxCodeBits + 1> count;
  std::array<std::uint32_t, MaxCodeBits + 1> first;
  std::array<std::uint16_t, MaxCodeBits + 1> offset;
  std::array<std::uint16_t, 320> sorted;
};

std::uint32_t Reverse(std::uint32_t code, unsigned length) noexcept {
  std::uint32_t reversed = 0;
  for (unsigned i = 0; i < length; ++i, code >>= 1) reversed = reversed << 1 | (code & 1);
  return reversed;
}

// Answers false for an over-subscribed code, and for an incomplete one but
// for no code at all or a single code of one bit (which decoders accept).
bool Build(Huffman& code, const std::uint8_t* lengths, unsigned n, bool singleAllowed) noexcept {
  code.count.fill(0);
  for (unsigned s = 0; s < n; ++s) ++code.count[lengths[s]];
  code.count[0] = 0;
  int left = 1;
  unsigned total = 0;
  for (unsigned length = 1; length <= MaxCodeBits; ++length) {
    left = left * 2 - code.count[length];
    if (left < 0) return false;
    total += code.count[length];
  }
  if (left > 0 && total > 0 && !(singleAllowed && total == 1 && code.count[1] == 1)) return false;
  std::uint32_t next = 0;
  std::uint16_t at = 0;
  std::array<std::uint32_t, MaxCodeBits + 1> nextCode{};
  for (unsigned length = 1; length <= MaxCodeBits; ++length) {
    next = (next + code.count[length - 1]) << 1;
    code.first[length] = next;
    nextCode[length] = next;
    code.offset[length] = at;
    at = static_cast<std::uint16_t>(at + code.count[length]);
  }
  code.fast.fill(0);
  std::array<std::uint16_t, MaxCodeBits + 1> placed = code.offset;
  for (unsigned s = 0; s < n; ++s) {
    const unsigned length = lengths[s];
    if (length == 0) continue;
    code.sorted[placed[length]++] = static_cast<std::uint16_t>(s);
    const std::uint32_t value = nextCode[length]++;
    if (length > FastBits) continue;
    const auto entry = static_cast<std::uint16_t>(s << 4 | length);
    for (std::uint32_t i = Reverse(value, length); i < code.fast.size(); i += 1u << length) code.fast[i] = entry;
  }
  return true;
}

// The entry (symbol << 4 | length) of a code longer than the table's, or
// 0 where the next 15 bits start no code.
unsigned DecodeLong(const Huffman& code, std::uint32_t next) noexcept {
  const std::uint32_t reversed = Reverse(next, MaxCodeBits);
  for (unsigned length = FastBits + 1; length <= MaxCodeBits; ++length) {
    const std::uint32_t value = reversed >> (MaxCodeBits - length);
    if (value - code.first[length] < code.count[length]) {
      return unsigned{code.sorted[code.offset[length] + value - code.first[length]]} << 4 | length;
    }
  }
  return 0;
}

// The next symbol, or -1 where the bits are no code.
inline int Decode(const Huffman& code, BitReader& bits) noexcept {
  unsigned entry = code.fast[bits.Peek(FastBits)];
  if (entry == 0) {
    entry = DecodeLong(code, bits.Peek(MaxCodeBits));
    if (entry == 0) return -1;
  }
  bits.Drop(entry & 15);
  return static_cast<int>(entry >> 4);
}

constexpr std::uint16_t LengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                          31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t LengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                          2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::uint16_t DistanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                            33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                            1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::uint8_t DistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                            6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// One Huffman block's symbols up to its end, counting the bytes they stand
// for. A distance reaching before the stream's first byte is an error.
bool WalkSymbols(const Huffman& literals, const Huffman& distances, BitReader& reader, std::size_t& count) noexcept {
  // Kept in registers, not in the caller's objects.
  BitReader bits = reader;
  std::size_t out = count;
  const auto done = [&](bool ended) {
    reader = bits;
    count = out;
    return ended;
  };
  for (;;) {
    // A length and its distance take at most 15 + 5 + 15 + 13 bits.
    if (!bits.Refill()) return done(false);
    const int symbol = Decode(literals, bits);
    if (symbol < 256) {
      if (symbol < 0) return done(false);
      ++out;
      continue;
    }
    if (symbol == 256) return done(true);
    const auto lengthCode = static_cast<unsigned>(symbol - 257);
    if (lengthCode >= 29) return done(false);
    const std::size_t length = LengthBase[lengthCode] + bits.Take(LengthExtra[lengthCode]);
    const int distanceCode = Decode(distances, bits);
    if (distanceCode < 0 || distanceCode >= 30) return done(false);
    const auto d = static_cast<unsigned>(distanceCode);
    const std::size_t distance = DistanceBase[d] + bits.Take(DistanceExtra[d]);
    if (distance > out) return done(false);
    out += length;
  }
}

struct FixedCodes {
  Huffman literals, distances;
  FixedCodes() noexcept {
    std::array<std::uint8_t, 288> lengths{};
    std::fill(lengths.begin(), lengths.begin() + 144, std::uint8_t{8});
    std::fill(lengths.begin() + 144, lengths.begin() + 256, std::uint8_t{9});
    std::fill(lengths.begin() + 256, lengths.begin() + 280, std::uint8_t{7});
    std::fill(lengths.begin() + 280, lengths.end(), std::uint8_t{8});
    Build(literals, lengths.data(), 288, false);
    lengths.fill(5);
    Build(distances, lengths.data(), 32, false);
  }
};

// The order in which a dynamic block gives its code-length code's lengths.
constexpr std::uint8_t CodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// A dynamic block's codes, read from its header.
bool ReadCodes(BitReader& bits, Huffman& literals, Huffman& distances) noexcept {
  if (!bits.Refill()) return false;
  const unsigned literalCount = bits.Take(5) + 257;
  const unsigned distanceCount = bits.Take(5) + 1;
  const unsigned codeLengthCount = bits.Take(4) + 4;
  if (literalCount > 286 || distanceCount > 30) return false;
  std::array<std::uint8_t, 19> codeLengthLengths{};
  for (unsigned i = 0; i < codeLengthCount; ++i) {
    if (i == 12 && !bits.Refill()) return false;
    codeLengthLengths[CodeLengthOrder[i]] = static_cast<std::uint8_t>(bits.Take(3));
  }
  Huffman codeLengths;
  if (!Build(codeLengths, codeLengthLengths.data(), 19, false)) return false;
  std::array<std::uint8_t, 286 + 30> lengths{};
  const unsigned total = literalCount + distanceCount;
  for (unsigned i = 0; i < total;) {
    if (!bits.Refill()) return false;
    const int symbol = Decode(codeLengths, bits);
    if (symbol < 0) return false;
    if (symbol < 16) {
      lengths[i++] = static_cast<std::uint8_t>(symbol);
      continue;
    }
    std::uint8_t value = 0;
    unsigned repeat = 0;
    if (symbol == 16) {
      if (i == 0) return false;
      value = lengths[i - 1];
      repeat = 3 + bits.Take(2);
    } else if (symbol == 17) {
      repeat = 3 + bits.Take(3);
    } else {
      repeat = 11 + bits.Take(7);
    }
    if (repeat > total - i) return false;
    std::fill_n(lengths.begin() + i, repeat, value);
    i += repeat;
  }
  // A block without its end-of-block code could not end.
  if (lengths[256] == 0) return false;
  return Build(literals, lengths.data(), literalCount, true) &&
         Build(distances, lengths.data() + literalCount, distanceCount, true);
}

}  // namespace

std::optional<DeflateBlocks> WalkDeflateBlocks(std::span<const std::uint8_t> stream) noexcept {
  static const FixedCodes fixed;
  BitReader bits(stream);
  Huffman literals, distances;
  const std::size_t size = stream.size();
  std::size_t out = 0;
  for (;;) {
    if (!bits.Refill()) return std::nullopt;
    const std::size_t header = bits.Position();
    const bool final = bits.Take(1) != 0;
    const unsigned type = bits.Take(2);
    if (type == 0) {
      // Stored: from the next byte, the length and its complement, then the bytes.
      std::size_t at = (bits.Position() + 7) / 8;
      if (at > size || size - at < 4) return std::nullopt;
      const unsigned length = stream[at] | unsigned{stream[at + 1]} << 8;
      const unsigned complement = stream[at + 2] | unsigned{stream[at + 3]} << 8;
      if (length != (~complement & 0xFFFF)) return std::nullopt;
      at += 4;
      if (size - at < length) return std::nullopt;
      out += length;
      bits.SeekByte(at + length);
    } else if (type == 1) {
      if (!WalkSymbols(fixed.literals, fixed.distances, bits, out)) return std::nullopt;
    } else if (type == 2) {
      if (!ReadCodes(bits, literals, distances) || !WalkSymbols(literals, distances, bits, out)) return std::nullopt;
    } else {
      return std::nullopt;
    }
    if (bits.Position() > size * 8) return std::nullopt;
    if (final) return DeflateBlocks{header, bits.Position(), out};
  }
}

}  // namespace imaging
