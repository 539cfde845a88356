#include "imaging/PngLiterals.h"

#include <algorithm>
#include <array>

namespace imaging {
namespace {

// Literals 0-255 and the end of the block; two distance codes of one bit,
// never used, so that every code the block declares is complete.
constexpr std::size_t Literals = 257;
constexpr std::size_t EndOfBlock = 256;
constexpr std::size_t Distances = 2;
constexpr std::size_t MostSymbols = Literals + Distances;

// Huffman code lengths from the counts, none above limit: where the tree
// grows deeper the counts are halved (none to zero) and the tree built
// again. A symbol of no count gets no code; at least two get one, so that
// the code is complete. Ties go by symbol, so the lengths depend on the
// counts alone.
template <std::size_t N>
void CodeLengths(const std::array<std::uint32_t, N>& counts, unsigned limit, std::array<std::uint8_t, N>& lengths) noexcept {
  std::array<std::uint32_t, N> weight = counts;
  std::size_t used = static_cast<std::size_t>(std::count_if(weight.begin(), weight.end(), [](std::uint32_t w) { return w > 0; }));
  for (std::size_t i = 0; used < 2 && i < N; ++i) {
    if (weight[i] == 0) {
      weight[i] = 1;
      ++used;
    }
  }
  for (;;) {
    std::array<std::uint16_t, N> order{};
    std::size_t m = 0;
    for (std::size_t i = 0; i < N; ++i) {
      if (weight[i] > 0) order[m++] = static_cast<std::uint16_t>(i);
    }
    std::sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(m), [&weight](std::uint16_t a, std::uint16_t b) {
      return weight[a] != weight[b] ? weight[a] < weight[b] : a < b;
    });
    // Leaves 0 to m - 1 in order of weight, then the inner nodes as they
    // are made, each of a weight no less than the one before: the two
    // lightest are always at the head of one queue or the other.
    std::array<std::uint64_t, 2 * N> w{};
    std::array<std::uint16_t, 2 * N> parent{};
    for (std::size_t k = 0; k < m; ++k) w[k] = weight[order[k]];
    std::size_t leaf = 0, inner = m, next = m;
    auto take = [&]() {
      if (leaf < m && (inner == next || w[leaf] <= w[inner])) return leaf++;
      return inner++;
    };
    while (next < 2 * m - 1) {
      const std::size_t a = take();
      const std::size_t b = take();
      w[next] = w[a] + w[b];
      parent[a] = parent[b] = static_cast<std::uint16_t>(next);
      ++next;
    }
    // A parent comes after its children: depths from the root down.
    // Wider than a length: a tree of skewed counts may be N deep.
    std::array<std::uint16_t, 2 * N> depth{};
    const std::size_t root = 2 * m - 2;
    depth[root] = 0;
    for (std::size_t k = root; k-- > 0;) depth[k] = static_cast<std::uint16_t>(depth[parent[k]] + 1);
    unsigned deepest = 0;
    for (std::size_t k = 0; k < m; ++k) deepest = std::max<unsigned>(deepest, depth[k]);
    if (deepest <= limit) {
      lengths.fill(0);
      for (std::size_t k = 0; k < m; ++k) lengths[order[k]] = static_cast<std::uint8_t>(depth[k]);
      return;
    }
    for (std::uint32_t& x : weight) {
      if (x > 0) x = (x + 1) / 2;
    }
  }
}

// Canonical codes of the lengths, bit-reversed: deflate sends codes from
// their first bit, into the low end of each byte.
template <std::size_t N>
void Codes(const std::array<std::uint8_t, N>& lengths, std::array<std::uint16_t, N>& codes) noexcept {
  std::array<unsigned, 16> count{};
  for (const std::uint8_t length : lengths) ++count[length];
  count[0] = 0;
  std::array<unsigned, 16> next{};
  unsigned code = 0;
  for (std::size_t bits = 1; bits < 16; ++bits) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  for (std::size_t i = 0; i < N; ++i) {
    const unsigned length = lengths[i];
    if (length == 0) continue;
    unsigned value = next[length]++, reversed = 0;
    for (unsigned b = 0; b < length; ++b, value >>= 1) reversed = reversed << 1 | (value & 1);
    codes[i] = static_cast<std::uint16_t>(reversed);
  }
}

// One code length of the sequence, run-length coded: 0-15 as they are, 16
// the one before again 3-6 times, 17 zeros 3-10 times, 18 zeros 11-138.
struct LengthCode {
  std::uint8_t symbol;
  std::uint8_t extra;
};

constexpr unsigned ExtraBits[19] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};
// The order in which the block's head lists the code lengths' code.
constexpr std::uint8_t LengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

std::size_t RunLengths(const std::array<std::uint8_t, MostSymbols>& sequence, std::array<LengthCode, MostSymbols>& out) noexcept {
  std::size_t n = 0;
  for (std::size_t i = 0; i < sequence.size();) {
    const std::uint8_t value = sequence[i];
    std::size_t run = 1;
    while (i + run < sequence.size() && sequence[i + run] == value) ++run;
    i += run;
    if (value == 0) {
      while (run >= 11) {
        const std::size_t r = std::min<std::size_t>(run, 138);
        out[n++] = {18, static_cast<std::uint8_t>(r - 11)};
        run -= r;
      }
      if (run >= 3) {
        out[n++] = {17, static_cast<std::uint8_t>(run - 3)};
        run = 0;
      }
    } else {
      out[n++] = {value, 0};
      --run;
      while (run >= 3) {
        const std::size_t r = std::min<std::size_t>(run, 6);
        out[n++] = {16, static_cast<std::uint8_t>(r - 3)};
        run -= r;
      }
    }
    for (; run > 0; --run) out[n++] = {value, 0};
  }
  return n;
}

class BitWriter {
 public:
  explicit BitWriter(std::uint8_t* out) noexcept : out_(out) {}
  // At most 32 bits at a time.
  void Put(std::uint32_t value, unsigned bits) noexcept {
    pending_ |= std::uint64_t{value} << count_;
    count_ += bits;
    if (count_ >= 32) {
      for (int k = 0; k < 4; ++k) out_[at_++] = static_cast<std::uint8_t>(pending_ >> (8 * k));
      pending_ >>= 32;
      count_ -= 32;
    }
  }
  // The last bits, padded with zeros to a byte.
  void Align() noexcept {
    for (; count_ > 0; count_ = count_ > 8 ? count_ - 8 : 0) {
      out_[at_++] = static_cast<std::uint8_t>(pending_);
      pending_ >>= 8;
    }
  }
  std::size_t Bytes() const noexcept { return at_; }

 private:
  std::uint8_t* out_;
  std::size_t at_ = 0;
  std::uint64_t pending_ = 0;
  unsigned count_ = 0;
};

}  // namespace

std::size_t DeflateLiterals(std::span<const std::uint8_t> data, bool last, std::uint8_t* out, std::size_t room) noexcept {
  std::array<std::uint32_t, Literals> counts{};
  for (const std::uint8_t byte : data) ++counts[byte];
  counts[EndOfBlock] = 1;
  std::array<std::uint8_t, Literals> lengths{};
  CodeLengths(counts, 15, lengths);
  std::array<std::uint16_t, Literals> codes{};
  Codes(lengths, codes);

  std::array<std::uint8_t, MostSymbols> sequence{};
  std::copy(lengths.begin(), lengths.end(), sequence.begin());
  std::fill(sequence.begin() + Literals, sequence.end(), std::uint8_t{1});
  std::array<LengthCode, MostSymbols> runs{};
  const std::size_t runCount = RunLengths(sequence, runs);
  std::array<std::uint32_t, 19> lengthCounts{};
  for (std::size_t i = 0; i < runCount; ++i) ++lengthCounts[runs[i].symbol];
  std::array<std::uint8_t, 19> lengthLengths{};
  CodeLengths(lengthCounts, 7, lengthLengths);
  std::array<std::uint16_t, 19> lengthCodes{};
  Codes(lengthLengths, lengthCodes);
  std::size_t listed = 19;
  while (listed > 4 && lengthLengths[LengthOrder[listed - 1]] == 0) --listed;

  // The whole size first, so that nothing is written past room.
  std::uint64_t bits = 3 + 5 + 5 + 4 + 3 * listed;
  for (std::size_t i = 0; i < runCount; ++i) bits += lengthLengths[runs[i].symbol] + ExtraBits[runs[i].symbol];
  for (std::size_t s = 0; s < Literals; ++s) bits += std::uint64_t{counts[s]} * lengths[s];
  const std::uint64_t size = last ? (bits + 7) / 8 : (bits + 3 + 7) / 8 + 4;
  // Room for the writer's last whole word as well.
  if (size + 8 > room) return 0;

  BitWriter writer(out);
  writer.Put(last ? 1 : 0, 1);
  writer.Put(2, 2);  // Huffman codes of the block's own
  writer.Put(static_cast<std::uint32_t>(Literals - 257), 5);
  writer.Put(static_cast<std::uint32_t>(Distances - 1), 5);
  writer.Put(static_cast<std::uint32_t>(listed - 4), 4);
  for (std::size_t i = 0; i < listed; ++i) writer.Put(lengthLengths[LengthOrder[i]], 3);
  for (std::size_t i = 0; i < runCount; ++i) {
    const LengthCode& run = runs[i];
    writer.Put(lengthCodes[run.symbol], lengthLengths[run.symbol]);
    if (ExtraBits[run.symbol] > 0) writer.Put(run.extra, ExtraBits[run.symbol]);
  }
  for (const std::uint8_t byte : data) writer.Put(codes[byte], lengths[byte]);
  writer.Put(codes[EndOfBlock], lengths[EndOfBlock]);
  if (!last) {
    // An empty stored block: the stream open at a byte boundary.
    writer.Put(0, 3);
    writer.Align();
    const std::size_t at = writer.Bytes();
    out[at] = 0;
    out[at + 1] = 0;
    out[at + 2] = 0xFF;
    out[at + 3] = 0xFF;
    return at + 4;
  }
  writer.Align();
  return writer.Bytes();
}

}  // namespace imaging
