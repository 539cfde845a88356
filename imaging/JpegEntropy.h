// The entropy-coded data of progressive scans without successive
// approximation, straight from the quantized coefficients: the Huffman
// statistics of a scan, its optimal table, and the scan coded with it.
//
// libjpeg's progressive coder does the same, but in two passes over each
// scan (its coder run once only to count, for the optimal table), and its
// writing pass alone, a few bits at a time, took as much CPU as 0.6 of
// cjpeg's whole progressive encode of a 4K screenshot at quality 100. Only
// the simplest progression is coded here (first scans of one component,
// Al = 0, no restart intervals), by the rules of section G.1.2 of the JPEG
// standard, with the tables built by the procedure of its section K.2 in
// the very steps libjpeg takes; the tests check that the bytes are those
// libjpeg writes with its own optimized tables. Platform-free.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace imaging {

// Zigzag position to natural (row-major) index within a block.
inline constexpr std::uint8_t kZigzagToNatural[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Quantized coefficients packed as the scans read them: for each block, a
// mask with bit k set where the coefficient at zigzag position k is not
// zero, and those coefficients alone, in zigzag order, one block after the
// other: the DC coefficient as it is, each AC coefficient as the scan
// sends it, its size (the number of its bits) times 1024 plus the bits
// (the value when positive, else the complement of its magnitude). At the
// qualities used most blocks hold a few coefficients, so the packed
// picture takes a fraction of the memory of whole blocks.
struct PackedBlocks {
  const std::uint64_t* masks = nullptr;
  const std::int16_t* values = nullptr;
  std::size_t count = 0;  // blocks
};

// Packs count blocks of 64 coefficients in natural (row-major) order into
// masks (count entries) and values (at most 64 * count); used is the number
// of values written. False when an AC coefficient is out of range for
// 8-bit samples (the blocks are packed all the same).
bool PackBlocks(const std::int16_t* blocks, std::size_t count, std::uint64_t* masks, std::int16_t* values,
                std::size_t& used) noexcept;

// One component's blocks in raster order, without the padding of its MCUs,
// as consecutive runs.
using PackedPlane = std::span<const PackedBlocks>;

// A scan of one component: ss 0 with se 0 is its DC scan (the differences
// from block to block, in raster order), ss 1 to se 63 one band of its AC
// coefficients (zigzag positions), with zero runs and end-of-band runs.
struct ScanBand {
  int ss = 0;
  int se = 0;
};

// How often each symbol of a scan occurs (the 257th entry is unused).
using SymbolCounts = std::array<std::int64_t, 257>;

// False when the band is not one of the above or a DC difference is out of
// range for 8-bit samples.
bool CountScanSymbols(PackedPlane plane, ScanBand band, SymbolCounts& counts) noexcept;

// A scan coded a part at a time, the plane's blocks in consecutive parts
// (for pictures whose blocks are not all kept at once): what one part
// leaves to the next. The parts give the same symbols and bytes as the
// whole plane at once.
struct ScanState {
  int previousDc = 0;        // DC scans: the last block's DC value
  std::uint32_t eobRun = 0;  // AC scans: blocks of empty bands not yet sent
  std::uint64_t bits = 0;    // written scans: the bits not yet in whole bytes
  int freeBits = 64;
};

// Adds the part's symbols to counts; FinishCount adds the scan's last
// (the pending run of empty bands).
bool CountScanPart(PackedPlane part, ScanBand band, ScanState& state, SymbolCounts& counts) noexcept;
void FinishCount(ScanState& state, SymbolCounts& counts) noexcept;

// A Huffman table as a DHT segment holds it: bits[k] codes of length k
// (k = 1 to 16, bits[0] unused), then the symbols in order of code length.
struct HuffmanTable {
  std::array<std::uint8_t, 17> bits{};
  std::array<std::uint8_t, 256> values{};
  std::size_t Count() const noexcept;
};

// The optimal table for the counts, as libjpeg's jpeg_gen_optimal_table
// makes it (the same ties, the same limit of 16 bits). Symbols that never
// occur get no code. Nothing when a code would pass 32 bits before the
// limit is applied, which libjpeg refuses too.
std::optional<HuffmanTable> OptimalTable(const SymbolCounts& counts) noexcept;

// The bytes the scan's coded data takes with the table, stuffed bytes
// left out (a close first size for its buffer).
std::size_t ScanDataBytes(const SymbolCounts& counts, const HuffmanTable& table, ScanBand band) noexcept;

// The scan's entropy-coded data (what follows its SOS segment), padded
// with one bits to a whole byte, every 0xFF followed by 0x00, into out
// (replacing what it held). counts are CountScanSymbols's for the same
// plane and band. False, with out unspecified, when the table has no code
// for a symbol the scan needs. Throws std::bad_alloc.
bool WriteScanData(PackedPlane plane, ScanBand band, const SymbolCounts& counts, const HuffmanTable& table,
                   std::vector<std::uint8_t>& out);

// The same a part at a time: appends the part's whole bytes to out;
// FinishScan appends the rest and the padding, and resets the state. False,
// with nothing appended, when the table lacks a code the part needs.
bool WriteScanPart(PackedPlane part, ScanBand band, const HuffmanTable& table, ScanState& state,
                   std::vector<std::uint8_t>& out);
bool FinishScan(const HuffmanTable& table, ScanState& state, std::vector<std::uint8_t>& out);

}  // namespace imaging
