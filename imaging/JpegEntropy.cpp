#include "imaging/JpegEntropy.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace imaging {
namespace {

// Magnitude categories for 8-bit samples: an AC coefficient needs at most
// 10 bits, a DC difference 11.
constexpr int kMaxAcBits = 10;
constexpr int kMaxDcBits = 11;

// How a packed AC coefficient is kept: its size (the number of bits it
// is sent in) above the bits themselves, so that neither walk works them
// out again.
constexpr unsigned kSizeShift = 10;
constexpr unsigned kExtraMask = (1u << kSizeShift) - 1;

// The longest end-of-band run libjpeg lets grow before sending it.
constexpr std::uint32_t kMaxEobRun = 0x7FFF;

int Size(int value) noexcept { return static_cast<int>(std::bit_width(static_cast<unsigned>(std::abs(value)))); }

// The bits sent after a symbol: the value itself when positive, else the
// complement of its magnitude, in `size` bits.
std::uint32_t Extra(int value, int size) noexcept {
  // value - 1 when negative, without a branch: signs come at random.
  return static_cast<std::uint32_t>(value + (value >> 31)) & ((std::uint32_t{1} << size) - 1);
}

// Every AC coefficient 8-bit samples give (magnitudes below kAcLimit),
// packed, by value + kAcLimit: a look-up instead of working out each one.
constexpr int kAcLimit = 1 << kMaxAcBits;
struct PackedAc {
  std::int16_t coded[2 * kAcLimit] = {};
  constexpr PackedAc() {
    for (int value = 1 - kAcLimit; value < kAcLimit; ++value) {
      const unsigned magnitude = static_cast<unsigned>(value < 0 ? -value : value);
      const auto size = static_cast<unsigned>(std::bit_width(magnitude));
      const auto extra = static_cast<unsigned>(value < 0 ? value - 1 : value) & ((1u << size) - 1);
      coded[value + kAcLimit] = static_cast<std::int16_t>((size << kSizeShift) | extra);
    }
  }
};
constexpr PackedAc kPackedAc;

bool ValidBand(ScanBand band) noexcept {
  return band.ss == 0 ? band.se == 0 : band.ss >= 1 && band.ss <= band.se && band.se <= 63;
}

// Bit k set where zigzag position k of the block holds a nonzero
// coefficient: the comparisons in natural order, then a table look-up a
// byte to put the bits in zigzag order.
struct ZigzagBits {
  std::uint64_t table[8][256] = {};
  constexpr ZigzagBits() {
    std::uint8_t zigzag[64] = {};
    for (std::uint8_t k = 0; k < 64; ++k) zigzag[kZigzagToNatural[k]] = k;
    for (int byte = 0; byte < 8; ++byte) {
      for (int value = 0; value < 256; ++value) {
        std::uint64_t bits = 0;
        for (int bit = 0; bit < 8; ++bit) {
          if ((value >> bit) & 1) bits |= std::uint64_t{1} << zigzag[byte * 8 + bit];
        }
        table[byte][value] = bits;
      }
    }
  }
};
constexpr ZigzagBits kZigzagBits;

// Bit i set where coefficient i (natural order) is not zero.
std::uint64_t NonzeroNatural(const std::int16_t* block) noexcept {
#if defined(__SSE2__) || defined(_M_X64)
  // Eight at a time; saturation keeps a nonzero coefficient nonzero.
  const __m128i zero = _mm_setzero_si128();
  std::uint64_t bits = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i + 8));
    const int zeros = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_packs_epi16(low, high), zero));
    bits |= std::uint64_t{~static_cast<unsigned>(zeros) & 0xFFFFu} << (16 * i);
  }
  return bits;
#else
  std::uint64_t bits = 0;
  for (int i = 0; i < 64; ++i) bits |= std::uint64_t{block[i] != 0} << i;
  return bits;
#endif
}

std::uint64_t NonzeroZigzag(const std::int16_t* block) noexcept {
  const std::uint64_t natural = NonzeroNatural(block);
  std::uint64_t bits = 0;
  for (int byte = 0; byte < 8; ++byte) bits |= kZigzagBits.table[byte][(natural >> (8 * byte)) & 0xFF];
  return bits;
}

// Set bits, without the library call that std::popcount becomes for the
// baseline x86-64 instruction set.
int Ones(std::uint64_t x) noexcept {
  x -= (x >> 1) & 0x5555555555555555u;
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<int>((x * 0x0101010101010101u) >> 56);
}

// The symbols of a scan in the order they are sent, each with the bits
// that follow it, handed to a Coder: Symbol(symbol, extra, extraSize).
// One walk for counting and for writing, so that the two cannot disagree.
template <class Coder>
bool WalkDc(PackedPlane plane, ScanState& state, Coder& coder) {
  int previous = state.previousDc;
  int widest = 0;
  for (const PackedBlocks& run : plane) {
    const std::int16_t* values = run.values;
    for (std::size_t i = 0; i < run.count; ++i) {
      const std::uint64_t mask = run.masks[i];
      const int dc = (mask & 1) != 0 ? values[0] : 0;
      values += Ones(mask);
      const int diff = dc - previous;
      previous = dc;
      const int size = Size(diff);
      widest = std::max(widest, size);
      coder.Symbol(static_cast<unsigned>(size), Extra(diff, size), size);
    }
  }
  state.previousDc = previous;
  return widest <= kMaxDcBits;
}

template <class Coder>
void EobRun(std::uint32_t run, Coder& coder) {
  if (run == 0) return;
  const int size = static_cast<int>(std::bit_width(run)) - 1;
  coder.Symbol(static_cast<unsigned>(size) << 4, run & ((std::uint32_t{1} << size) - 1), size);
}

// The run of empty bands still pending at the end stays in the state:
// the next part carries it on, the scan's end sends it (EobRun).
template <class Coder>
bool WalkAc(PackedPlane plane, ScanBand band, ScanState& state, Coder& coder) {
  const std::uint64_t below = (std::uint64_t{1} << band.ss) - 1;
  const std::uint64_t inBand = (band.se == 63 ? ~std::uint64_t{0} : (std::uint64_t{1} << (band.se + 1)) - 1) & ~below;
  std::uint32_t eobRun = state.eobRun;
  for (const PackedBlocks& run : plane) {
    const std::int16_t* values = run.values;
    for (std::size_t i = 0; i < run.count; ++i) {
      const std::uint64_t mask = run.masks[i];
      std::uint64_t bits = mask & inBand;
      int next = band.ss;  // the position after the last coefficient sent
      if (bits != 0) {
        // A pending run of empty bands goes out before the block's first
        // coefficient.
        EobRun(eobRun, coder);
        eobRun = 0;
        const std::int16_t* value = values + Ones(mask & below);
        do {
          const int k = std::countr_zero(bits);
          int zeros = k - next;
          for (; zeros > 15; zeros -= 16) coder.Symbol(0xF0, 0, 0);
          const auto coded = static_cast<unsigned>(*value);
          const unsigned size = coded >> kSizeShift;
          coder.Symbol((static_cast<unsigned>(zeros) << 4) + size, coded & kExtraMask, static_cast<int>(size));
          ++value;
          next = k + 1;
          bits &= bits - 1;
        } while (bits != 0);
      }
      values += Ones(mask);
      if (next <= band.se && ++eobRun == kMaxEobRun) {
        EobRun(eobRun, coder);
        eobRun = 0;
      }
    }
  }
  state.eobRun = eobRun;
  return true;  // PackBlocks refuses AC coefficients out of range
}

template <class Coder>
bool Walk(PackedPlane plane, ScanBand band, ScanState& state, Coder& coder) {
  return band.ss == 0 ? WalkDc(plane, state, coder) : WalkAc(plane, band, state, coder);
}

// The scan's end: the pending run of empty bands.
template <class Coder>
void EndWalk(ScanState& state, Coder& coder) {
  EobRun(state.eobRun, coder);
  state.eobRun = 0;
}

struct Counter {
  SymbolCounts& counts;
  void Symbol(unsigned symbol, std::uint32_t, int) noexcept { ++counts[symbol]; }
};

// The code of every symbol of a table (section C.2 of the standard);
// length 0 for a symbol without one. Not valid for a table that is no
// prefix code.
struct Codebook {
  std::uint32_t codes[256] = {};
  std::uint8_t lengths[256] = {};
  bool valid = false;
  explicit Codebook(const HuffmanTable& table) noexcept {
    std::uint32_t code = 0;
    std::size_t at = 0;
    for (unsigned length = 1; length <= 16; ++length) {
      const unsigned n = table.bits[length];
      if (at + n > 256) return;
      for (unsigned i = 0; i < n; ++i, ++at, ++code) {
        const std::uint8_t symbol = table.values[at];
        if (lengths[symbol] != 0) return;
        codes[symbol] = code;
        lengths[symbol] = static_cast<std::uint8_t>(length);
      }
      if (code >= (std::uint32_t{1} << length)) return;
      code <<= 1;
    }
    valid = true;
  }
};

// Bits into bytes, most significant first, a 0x00 after every 0xFF: 64
// bits gathered, then written at once. Its state stays in locals of the
// walk (nothing takes its address), so the byte stores do not make the
// compiler reload it.
class Writer {
 public:
  // Appends to out; bits is what an earlier part left short of a whole
  // byte (ScanState).
  Writer(const Codebook& book, std::vector<std::uint8_t>& out, std::size_t expected, std::uint64_t bits = 0,
         int free = 64)
      : book_(book), out_(out), buffer_(bits), free_(free) {
    const std::size_t kept = out_.size();
    out_.resize(kept + expected + 64);
    at_ = out_.data() + kept;
    end_ = out_.data() + out_.size();
  }

  void Symbol(unsigned symbol, std::uint32_t extra, int extraSize) {
    Put((std::uint64_t{book_.codes[symbol]} << extraSize) | extra, book_.lengths[symbol] + extraSize);
  }

  // The scan's end: one bits up to a whole byte.
  void Finish() {
    Put(0x7F, 7);
    const int pending = 64 - free_;
    for (int shift = pending - 8; shift >= 0; shift -= 8) Byte(static_cast<std::uint8_t>(buffer_ >> shift));
    out_.resize(static_cast<std::size_t>(at_ - out_.data()));
  }

  // A part's end: the whole bytes stay in out, the bits short of a word
  // go to the state for the next part.
  void Pause(ScanState& state) {
    out_.resize(static_cast<std::size_t>(at_ - out_.data()));
    state.bits = buffer_;
    state.freeBits = free_;
  }

 private:
  // size is at most 16 bits of code and 14 more.
  void Put(std::uint64_t bits, int size) {
    free_ -= size;
    if (free_ >= 0) {
      buffer_ = (buffer_ << size) | bits;
      return;
    }
    // The buffer's last bits are the first of these; the rest wait.
    const int rest = -free_;
    Flush((buffer_ << (size - rest)) | (bits >> rest));
    buffer_ = bits;  // the bits above the rest leave the buffer before the next flush
    free_ += 64;
  }

  void Flush(std::uint64_t word) {
    if (end_ - at_ < 16) Grow();
    if (((~word - 0x0101010101010101u) & word & 0x8080808080808080u) == 0) {  // no 0xFF byte
      for (int i = 0; i < 8; ++i) at_[i] = static_cast<std::uint8_t>(word >> (56 - 8 * i));
      at_ += 8;
    } else {
      for (int shift = 56; shift >= 0; shift -= 8) Byte(static_cast<std::uint8_t>(word >> shift));
    }
  }

  void Byte(std::uint8_t byte) {
    if (end_ - at_ < 2) Grow();
    *at_++ = byte;
    if (byte == 0xFF) *at_++ = 0;
  }

  void Grow() {
    const std::size_t used = static_cast<std::size_t>(at_ - out_.data());
    out_.resize(out_.size() * 2);
    at_ = out_.data() + used;
    end_ = out_.data() + out_.size();
  }

  const Codebook& book_;
  std::vector<std::uint8_t>& out_;
  std::uint8_t* at_ = nullptr;
  std::uint8_t* end_ = nullptr;
  std::uint64_t buffer_ = 0;
  int free_ = 64;
};

// Whether the table has a code for every symbol counted.
bool Covers(const Codebook& book, const SymbolCounts& counts) noexcept {
  for (std::size_t s = 0; s < 256; ++s) {
    if (counts[s] != 0 && book.lengths[s] == 0) return false;
  }
  return true;
}

}  // namespace

bool PackBlocks(const std::int16_t* blocks, std::size_t count, std::uint64_t* masks, std::int16_t* values,
                std::size_t& used) noexcept {
  std::int16_t* out = values;
  bool inRange = true;
  for (std::size_t i = 0; i < count; ++i, blocks += 64) {
    std::uint64_t mask = NonzeroZigzag(blocks);
    masks[i] = mask;
    if ((mask & 1) != 0) *out++ = blocks[0];
    for (mask &= ~std::uint64_t{1}; mask != 0; mask &= mask - 1) {
      const int value = blocks[kZigzagToNatural[std::countr_zero(mask)]];
      inRange &= static_cast<unsigned>(value + kAcLimit - 1) <= 2u * (kAcLimit - 1);
      *out++ = kPackedAc.coded[static_cast<unsigned>(value + kAcLimit) & (2 * kAcLimit - 1)];
    }
  }
  used = static_cast<std::size_t>(out - values);
  return inRange;
}

bool CountScanSymbols(PackedPlane plane, ScanBand band, SymbolCounts& counts) noexcept {
  counts.fill(0);
  ScanState state;
  if (!CountScanPart(plane, band, state, counts)) return false;
  FinishCount(state, counts);
  return true;
}

bool CountScanPart(PackedPlane part, ScanBand band, ScanState& state, SymbolCounts& counts) noexcept {
  if (!ValidBand(band)) return false;
  Counter counter{counts};
  return Walk(part, band, state, counter);
}

void FinishCount(ScanState& state, SymbolCounts& counts) noexcept {
  Counter counter{counts};
  EndWalk(state, counter);
}

std::size_t ScanDataBytes(const SymbolCounts& counts, const HuffmanTable& table, ScanBand band) noexcept {
  std::uint64_t bits = 0;
  std::size_t at = 0;
  for (std::size_t length = 1; length <= 16; ++length) {
    for (std::size_t i = 0; i < table.bits[length] && at < table.values.size(); ++i, ++at) {
      const std::uint8_t symbol = table.values[at];
      // A DC symbol is the number of bits that follow it; an AC symbol's
      // low four bits are, except for the end-of-band runs (the high four)
      // and the run of 16 zeros (none).
      const unsigned low = symbol & 0x0F;
      const unsigned extra = band.ss == 0 ? symbol : low != 0 ? low : symbol == 0xF0 ? 0 : symbol >> 4u;
      bits += static_cast<std::uint64_t>(counts[symbol]) * (length + extra);
    }
  }
  return static_cast<std::size_t>((bits + 7) / 8);
}

bool WriteScanData(PackedPlane plane, ScanBand band, const SymbolCounts& counts, const HuffmanTable& table,
                   std::vector<std::uint8_t>& out) {
  if (!ValidBand(band)) return false;
  const Codebook book(table);
  // The walk sends exactly the symbols it counted: each needs a code.
  if (!book.valid || !Covers(book, counts)) return false;
  const std::size_t expected = ScanDataBytes(counts, table, band);
  out.clear();
  // Stuffed bytes come on top of the expected size.
  Writer writer(book, out, expected + expected / 128);
  ScanState state;
  if (!Walk(plane, band, state, writer)) return false;
  EndWalk(state, writer);
  writer.Finish();
  return true;
}

bool WriteScanPart(PackedPlane part, ScanBand band, const HuffmanTable& table, ScanState& state,
                   std::vector<std::uint8_t>& out) {
  if (!ValidBand(band)) return false;
  const Codebook book(table);
  if (!book.valid) return false;
  // The part's symbols first, on a copy of the state: a table made from
  // other counts must not code a symbol it lacks.
  SymbolCounts counts{};
  ScanState probe = state;
  if (!CountScanPart(part, band, probe, counts) || !Covers(book, counts)) return false;
  const std::size_t expected = ScanDataBytes(counts, table, band);
  Writer writer(book, out, expected + expected / 128, state.bits, state.freeBits);
  if (!Walk(part, band, state, writer)) return false;
  writer.Pause(state);
  return true;
}

bool FinishScan(const HuffmanTable& table, ScanState& state, std::vector<std::uint8_t>& out) {
  const Codebook book(table);
  if (!book.valid) return false;
  SymbolCounts counts{};
  ScanState probe = state;
  FinishCount(probe, counts);
  if (!Covers(book, counts)) return false;
  Writer writer(book, out, 16, state.bits, state.freeBits);
  EndWalk(state, writer);
  writer.Finish();
  state = ScanState{};
  return true;
}

std::size_t HuffmanTable::Count() const noexcept {
  std::size_t n = 0;
  for (std::size_t k = 1; k <= 16; ++k) n += bits[k];
  return n;
}

// Section K.2 of the standard, step by step as libjpeg's
// jpeg_gen_optimal_table does it, so that ties fall the same way.
std::optional<HuffmanTable> OptimalTable(const SymbolCounts& counts) noexcept {
  constexpr int kMaxLength = 32;
  std::int64_t freq[257];
  int codeSize[257] = {};
  int others[257];
  for (int i = 0; i <= 256; ++i) {
    freq[i] = counts[static_cast<std::size_t>(i)];
    others[i] = -1;
  }
  // The reserved symbol keeps every real code from being all ones.
  freq[256] = 1;
  while (true) {
    // The two smallest nonzero counts; on ties the larger symbol.
    int c1 = -1, c2 = -1;
    std::int64_t v = INT64_MAX;
    for (int i = 0; i <= 256; ++i) {
      if (freq[i] != 0 && freq[i] <= v) {
        v = freq[i];
        c1 = i;
      }
    }
    v = INT64_MAX;
    for (int i = 0; i <= 256; ++i) {
      if (freq[i] != 0 && freq[i] <= v && i != c1) {
        v = freq[i];
        c2 = i;
      }
    }
    if (c2 < 0) break;
    freq[c1] += freq[c2];
    freq[c2] = 0;
    ++codeSize[c1];
    while (others[c1] >= 0) {
      c1 = others[c1];
      ++codeSize[c1];
    }
    others[c1] = c2;
    ++codeSize[c2];
    while (others[c2] >= 0) {
      c2 = others[c2];
      ++codeSize[c2];
    }
  }
  int bits[kMaxLength + 1] = {};
  for (int i = 0; i <= 256; ++i) {
    if (codeSize[i] > kMaxLength) return std::nullopt;
    if (codeSize[i] != 0) ++bits[codeSize[i]];
  }
  // Codes longer than 16 bits: pairs moved up the tree, as the standard says.
  int i = kMaxLength;
  for (; i > 16; --i) {
    while (bits[i] > 0) {
      int j = i - 2;
      while (bits[j] == 0) --j;
      bits[i] -= 2;
      bits[i - 1] += 1;
      bits[j + 1] += 2;
      bits[j] -= 1;
    }
  }
  // The reserved symbol leaves the longest length still used.
  while (bits[i] == 0) --i;
  --bits[i];
  HuffmanTable table;
  for (int k = 0; k <= 16; ++k) table.bits[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(bits[k]);
  std::size_t p = 0;
  for (int length = 1; length <= kMaxLength; ++length) {
    for (int symbol = 0; symbol <= 255; ++symbol) {
      if (codeSize[symbol] == length) table.values[p++] = static_cast<std::uint8_t>(symbol);
    }
  }
  return table;
}

}  // namespace imaging
