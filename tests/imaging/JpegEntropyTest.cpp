// The scans' entropy coding on its own: optimal tables the very ones
// libjpeg builds from the same counts, blocks packed with the right
// coefficients, and the faults that must not reach a file.
#include <gtest/gtest.h>

#include <bit>
#include <csetjmp>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "imaging/JpegEntropy.h"
#include "tests/imaging/TestFiles.h"

// libjpeg's own table builder. Not in its public header, but exported by
// the library on both platforms; only this test calls it, as the reference.
extern "C" void jpeg_gen_optimal_table(j_compress_ptr cinfo, JHUFF_TBL* htbl, long freq[]);

namespace {

using imaging::HuffmanTable;
using imaging::SymbolCounts;

struct LibjpegTable {
  bool ok = false;
  JHUFF_TBL table{};
};

LibjpegTable Libjpeg(const SymbolCounts& counts) {
  LibjpegTable out;
  jpeg_compress_struct cinfo{};
  imagingtest::JumpingError err{};
  cinfo.err = imagingtest::JumpOnError(err);
  if (setjmp(err.jump) != 0) {
    jpeg_destroy_compress(&cinfo);
    return out;
  }
  jpeg_create_compress(&cinfo);
  long freq[257] = {};
  for (std::size_t i = 0; i < 256; ++i) freq[i] = static_cast<long>(counts[i]);
  jpeg_gen_optimal_table(&cinfo, &out.table, freq);
  jpeg_destroy_compress(&cinfo);
  out.ok = true;
  return out;
}

SymbolCounts Counts(std::initializer_list<std::pair<int, std::int64_t>> entries) {
  SymbolCounts counts{};
  for (const auto& [symbol, count] : entries) counts[static_cast<std::size_t>(symbol)] = count;
  return counts;
}

TEST(JpegEntropy, OptimalTablesAreLibjpegs) {
  struct Case {
    std::string name;
    SymbolCounts counts;
  };
  std::vector<Case> cases = {
      {"one symbol", Counts({{0x00, 5}})},
      {"two symbols", Counts({{0x00, 1}, {0x11, 1}})},
      {"ties", Counts({{0x01, 7}, {0x02, 7}, {0x03, 7}, {0x04, 7}, {0xF0, 7}})},
  };
  // Counts that grow like Fibonacci numbers give codes longer than 16 bits,
  // which the standard's procedure then shortens.
  SymbolCounts fibonacci{};
  std::int64_t a = 1, b = 1;
  for (std::size_t s = 0; s < 40; ++s, b += a, a = b - a) fibonacci[s * 5] = a;
  cases.push_back({"codes past 16 bits", fibonacci});
  SymbolCounts flat{};
  for (std::size_t s = 0; s < 256; ++s) flat[s] = 1000;
  cases.push_back({"every symbol alike", flat});
  std::mt19937 random(2463534242u);
  for (int round = 0; round < 20; ++round) {
    SymbolCounts counts{};
    for (std::size_t s = 0; s < 256; ++s) {
      // Many zeros, and counts over a wide range, as in real scans.
      if (random() % 3 != 0) counts[s] = static_cast<std::int64_t>(random() % 100000) >> (random() % 16);
    }
    cases.push_back({"random " + std::to_string(round), counts});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LibjpegTable theirs = Libjpeg(c.counts);
    ASSERT_TRUE(theirs.ok);
    const std::optional<HuffmanTable> ours = imaging::OptimalTable(c.counts);
    ASSERT_TRUE(ours.has_value());
    for (std::size_t k = 1; k <= 16; ++k) EXPECT_EQ(ours->bits[k], theirs.table.bits[k]) << "codes of length " << k;
    for (std::size_t i = 0; i < ours->Count(); ++i) {
      EXPECT_EQ(ours->values[i], theirs.table.huffval[i]) << "symbol " << i;
    }
  }
}

TEST(JpegEntropy, PackedBlocksHoldTheNonzeroCoefficientsInZigzagOrder) {
  std::vector<std::int16_t> blocks(64 * 3, 0);
  // Block 0: natural indices 0, 1, 8 (zigzag 0, 1, 2), 7 (zigzag 28) and 63
  // (zigzag 63); block 1 empty; block 2 full.
  blocks[0] = -5;
  blocks[1] = 3;
  blocks[8] = 1023;
  blocks[7] = -1;
  blocks[63] = 2;
  for (std::size_t i = 0; i < 64; ++i) blocks[128 + i] = static_cast<std::int16_t>(i + 1);
  std::uint64_t masks[3] = {};
  std::vector<std::int16_t> values(64 * 3, 0);
  std::size_t used = 0;
  ASSERT_TRUE(imaging::PackBlocks(blocks.data(), 3, masks, values.data(), used));
  EXPECT_EQ(used, 5u + 64u);
  EXPECT_EQ(masks[0], (std::uint64_t{1} << 0) | (std::uint64_t{1} << 1) | (std::uint64_t{1} << 2) |
                          (std::uint64_t{1} << 28) | (std::uint64_t{1} << 63));
  EXPECT_EQ(masks[1], 0u);
  EXPECT_EQ(masks[2], ~std::uint64_t{0});
  // DC -5 as it is; 3 in 2 bits (11); 1023 in 10; -1 in 1 bit (0); 2 in 2 (10).
  const std::vector<std::int16_t> first(values.begin(), values.begin() + 5);
  EXPECT_EQ(first, (std::vector<std::int16_t>{-5, 2 * 1024 + 3, 10 * 1024 + 1023, 1 * 1024 + 0, 2 * 1024 + 2}));
  // Zigzag positions 2 and 3 of the full block: natural 8 and 16.
  EXPECT_EQ(values[5 + 2], 4 * 1024 + 9);
  EXPECT_EQ(values[5 + 3], 5 * 1024 + 17);
  // An AC coefficient of 11 bits, more than 8-bit samples give, is
  // refused; the DC coefficient may take 11.
  blocks[8] = 1024;
  EXPECT_FALSE(imaging::PackBlocks(blocks.data(), 3, masks, values.data(), used));
  blocks[8] = 1023;
  blocks[0] = -1024;
  EXPECT_TRUE(imaging::PackBlocks(blocks.data(), 3, masks, values.data(), used));
}

// A plane of one packed block with the given coefficients (natural order).
struct OneBlock {
  std::uint64_t mask = 0;
  std::vector<std::int16_t> values = std::vector<std::int16_t>(64);
  imaging::PackedBlocks run;
  explicit OneBlock(const std::vector<std::pair<int, int>>& coefficients) {
    std::vector<std::int16_t> block(64, 0);
    for (const auto& [at, value] : coefficients) block[static_cast<std::size_t>(at)] = static_cast<std::int16_t>(value);
    std::size_t used = 0;
    imaging::PackBlocks(block.data(), 1, &mask, values.data(), used);
    run = {&mask, values.data(), 1};
  }
  imaging::PackedPlane Plane() const { return {&run, 1}; }
};

// A scan coded a part at a time, the parts cut anywhere (inside a DC
// chain, inside runs of empty bands longer than the longest libjpeg lets
// grow): the same symbols and the same bytes as the whole plane at once.
TEST(JpegEntropy, ScansCodedInPartsAreTheWholeScan) {
  constexpr std::size_t kBlocks = 90000;
  std::mt19937 random(12345u);
  std::vector<std::int16_t> blocks(kBlocks * 64, 0);
  for (std::size_t b = 0; b < kBlocks; ++b) {
    // Stretches of 40000 flat blocks (DC alone), longer than an end-of-band
    // run may grow, between busy ones.
    const bool busy = (b / 40000) % 2 == 1 && random() % 4 != 0;
    blocks[b * 64] = static_cast<std::int16_t>(static_cast<int>(random() % 2001) - 1000);
    if (!busy) continue;
    for (int k = 0; k < 6; ++k) {
      blocks[b * 64 + 1 + random() % 63] = static_cast<std::int16_t>(static_cast<int>(random() % 201) - 100);
    }
  }
  std::vector<std::uint64_t> masks(kBlocks);
  std::vector<std::int16_t> values(kBlocks * 64);
  std::size_t used = 0;
  ASSERT_TRUE(imaging::PackBlocks(blocks.data(), kBlocks, masks.data(), values.data(), used));
  std::vector<std::size_t> starts(kBlocks + 1, 0);  // each block's first value
  for (std::size_t b = 0; b < kBlocks; ++b) starts[b + 1] = starts[b] + static_cast<std::size_t>(std::popcount(masks[b]));
  auto run = [&](std::size_t from, std::size_t to) {
    return imaging::PackedBlocks{masks.data() + from, values.data() + starts[from], to - from};
  };
  const imaging::PackedBlocks whole = run(0, kBlocks);
  // Cuts at block 0, single blocks, and parts of 40000 and more.
  const std::vector<std::size_t> cuts = {0, 0, 1, 2, 777, 40777, 40778, 89999, kBlocks};

  for (const imaging::ScanBand band : {imaging::ScanBand{0, 0}, imaging::ScanBand{1, 9}, imaging::ScanBand{10, 63},
                                       imaging::ScanBand{1, 63}}) {
    SCOPED_TRACE(std::to_string(band.ss) + "-" + std::to_string(band.se));
    SymbolCounts wholeCounts{};
    ASSERT_TRUE(imaging::CountScanSymbols({&whole, 1}, band, wholeCounts));
    const std::optional<HuffmanTable> table = imaging::OptimalTable(wholeCounts);
    ASSERT_TRUE(table.has_value());
    std::vector<std::uint8_t> wholeData;
    ASSERT_TRUE(imaging::WriteScanData({&whole, 1}, band, wholeCounts, *table, wholeData));

    SymbolCounts partCounts{};
    imaging::ScanState counting, writing;
    std::vector<std::uint8_t> data;
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
      // Each part as two runs, cut once more inside.
      const std::size_t middle = (cuts[i] + cuts[i + 1]) / 2;
      const imaging::PackedBlocks part[2] = {run(cuts[i], middle), run(middle, cuts[i + 1])};
      ASSERT_TRUE(imaging::CountScanPart({part, 2}, band, counting, partCounts));
      ASSERT_TRUE(imaging::WriteScanPart({part, 2}, band, *table, writing, data));
    }
    imaging::FinishCount(counting, partCounts);
    ASSERT_TRUE(imaging::FinishScan(*table, writing, data));
    EXPECT_TRUE(partCounts == wholeCounts);
    EXPECT_TRUE(data == wholeData) << data.size() << " bytes against " << wholeData.size();
  }

  // A table made for other counts: the part is refused and nothing of it
  // written.
  const std::optional<HuffmanTable> other = imaging::OptimalTable(Counts({{0x00, 3}, {0x01, 1}}));
  ASSERT_TRUE(other.has_value());
  imaging::ScanState state;
  std::vector<std::uint8_t> data = {7};
  const imaging::PackedBlocks busy = run(40000, 40100);
  EXPECT_FALSE(imaging::WriteScanPart({&busy, 1}, {1, 63}, *other, state, data));
  EXPECT_EQ(data, std::vector<std::uint8_t>{7});
}

TEST(JpegEntropy, WhatCannotBeCodedIsRefused) {
  SymbolCounts counts{};
  const OneBlock block({{0, 40}, {1, -3}});
  // Bands that are no first scan of spectral selection.
  for (const imaging::ScanBand band : {imaging::ScanBand{0, 5}, imaging::ScanBand{5, 4}, imaging::ScanBand{1, 64}}) {
    SCOPED_TRACE(std::to_string(band.ss) + "-" + std::to_string(band.se));
    EXPECT_FALSE(imaging::CountScanSymbols(block.Plane(), band, counts));
  }
  ASSERT_TRUE(imaging::CountScanSymbols(block.Plane(), {1, 63}, counts));
  EXPECT_EQ(counts[0x02], 1);  // -3: no zeros before it, two bits
  EXPECT_EQ(counts[0x00], 1);  // then the end of the band
  // A DC difference beyond what 8-bit samples give (12 bits).
  const OneBlock first({{0, 1020}}), second({{0, -1030}});
  const imaging::PackedBlocks two[2] = {first.run, second.run};
  EXPECT_FALSE(imaging::CountScanSymbols(imaging::PackedPlane(two, 2), {0, 0}, counts));
  // A table made for other counts lacks a symbol this scan needs.
  const std::optional<HuffmanTable> other = imaging::OptimalTable(Counts({{0x00, 3}, {0x01, 1}}));
  ASSERT_TRUE(other.has_value());
  std::vector<std::uint8_t> data;
  ASSERT_TRUE(imaging::CountScanSymbols(block.Plane(), {1, 63}, counts));
  EXPECT_FALSE(imaging::WriteScanData(block.Plane(), {1, 63}, counts, *other, data));
  const std::optional<HuffmanTable> own = imaging::OptimalTable(counts);
  ASSERT_TRUE(own.has_value());
  ASSERT_TRUE(imaging::WriteScanData(block.Plane(), {1, 63}, counts, *own, data));
  // The table gives the end of band (0x00) code 0 and 0x02 code 10: the
  // -3 is 10 then 00 (the complement of 3 in two bits), the end 0, and
  // ones to the byte's end.
  ASSERT_EQ(data.size(), 1u);
  EXPECT_EQ(data[0], 0x87);
}

}  // namespace
