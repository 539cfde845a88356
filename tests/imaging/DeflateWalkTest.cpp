// The block walker against zlib's inflate, stopped at every block boundary
// (Z_BLOCK), on streams of both libraries with every kind of block, cut
// short, damaged and made of garbage.
#include <gtest/gtest.h>

#include <libdeflate.h>
#include <zlib.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "imaging/DeflateWalk.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// What zlib's inflate finds: the bit of the final block's header, the bits
// up to its end and the bytes inflated; nothing where inflate fails or the
// stream ends before its final block.
std::optional<imaging::DeflateBlocks> InflateAnswer(const Bytes& stream) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return std::nullopt;
  Bytes scratch(1 << 16);
  z.next_in = const_cast<Bytes::value_type*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  std::optional<imaging::DeflateBlocks> answer = imaging::DeflateBlocks{};
  bool ended = false;
  for (;;) {
    z.next_out = scratch.data();
    z.avail_out = static_cast<uInt>(scratch.size());
    const int code = inflate(&z, Z_BLOCK);
    if (code == Z_STREAM_END) break;
    if (code != Z_OK) {
      answer.reset();
      break;
    }
    if ((z.data_type & 128) == 0) continue;
    // At a block boundary: the bits still held are the byte's last ones.
    const std::size_t at = static_cast<std::size_t>(z.next_in - stream.data()) * 8 -
                           static_cast<std::size_t>(z.data_type & 63);
    if ((z.data_type & 64) != 0) {
      answer->streamBits = at;
      ended = true;
    } else {
      answer->finalHeaderBit = at;
    }
  }
  if (answer) answer->inflatedBytes = z.total_out;
  inflateEnd(&z);
  if (!ended) return std::nullopt;
  return answer;
}

std::uint32_t Next(std::uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

Bytes Noise(std::size_t size, std::uint32_t seed) {
  Bytes bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(Next(seed) >> 24);
  return bytes;
}

// Short tiles repeated, a new tile now and then, with a little noise: long
// matches, literals and every length and distance code.
Bytes Patterns(std::size_t size, std::uint32_t seed) {
  Bytes bytes;
  bytes.reserve(size);
  while (bytes.size() < size) {
    const std::size_t tile = 1 + Next(seed) % 64;
    const Bytes pattern = Noise(tile, Next(seed));
    const std::size_t repeats = 1 + Next(seed) % 200;
    for (std::size_t r = 0; r < repeats && bytes.size() < size; ++r) {
      for (std::size_t i = 0; i < tile && bytes.size() < size; ++i) {
        bytes.push_back(Next(seed) % 50 == 0 ? static_cast<std::uint8_t>(Next(seed)) : pattern[i]);
      }
    }
    // Now and then a match far back.
    if (bytes.size() > 40000 && Next(seed) % 4 == 0) {
      const std::size_t from = bytes.size() - 20000 - Next(seed) % 12000;
      for (std::size_t i = 0; i < 300 && bytes.size() < size; ++i) bytes.push_back(bytes[from + i]);
    }
  }
  return bytes;
}

Bytes Libdeflate(const Bytes& input, int level) {
  const std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor(
      libdeflate_alloc_compressor(level), &libdeflate_free_compressor);
  Bytes out(libdeflate_deflate_compress_bound(compressor.get(), input.size()));
  out.resize(libdeflate_deflate_compress(compressor.get(), input.data(), input.size(), out.data(), out.size()));
  return out;
}

// zlib's raw stream of the pieces, each with its own level and strategy
// (deflateParams ends the block before), each ended by a flush.
struct Piece {
  Bytes data;
  int level, strategy, flush;
};

Bytes Zlib(const std::vector<Piece>& pieces) {
  z_stream z{};
  if (deflateInit2(&z, pieces.front().level, Z_DEFLATED, -15, 8, pieces.front().strategy) != Z_OK) return {};
  Bytes out;
  Bytes buffer(1 << 16);
  for (const Piece& piece : pieces) {
    // Changing the parameters ends the block so far.
    z.next_out = buffer.data();
    z.avail_out = static_cast<uInt>(buffer.size());
    if (deflateParams(&z, piece.level, piece.strategy) != Z_OK) ADD_FAILURE() << "deflateParams";
    out.insert(out.end(), buffer.data(), buffer.data() + (buffer.size() - z.avail_out));
    z.next_in = const_cast<Bytes::value_type*>(piece.data.data());
    z.avail_in = static_cast<uInt>(piece.data.size());
    int code = Z_OK;
    do {
      z.next_out = buffer.data();
      z.avail_out = static_cast<uInt>(buffer.size());
      code = deflate(&z, piece.flush);
      out.insert(out.end(), buffer.data(), buffer.data() + (buffer.size() - z.avail_out));
    } while (z.avail_out == 0 || (piece.flush == Z_FINISH && code != Z_STREAM_END));
  }
  deflateEnd(&z);
  return out;
}

// A final dynamic block with the given code lengths (symbol, length) and
// body (codes as written, first bit highest), its code-length code giving
// each of the lengths 0 to 15 four bits.
Bytes DynamicBlock(const std::vector<std::pair<unsigned, unsigned>>& literals, unsigned literalCount,
                   const std::vector<std::pair<unsigned, unsigned>>& distances, unsigned distanceCount,
                   const std::vector<std::pair<std::uint32_t, unsigned>>& body) {
  Bytes bytes;
  std::size_t used = 0;
  auto put = [&](std::uint32_t value, unsigned bits) {
    for (unsigned i = 0; i < bits; ++i, ++used) {
      if (used % 8 == 0) bytes.push_back(0);
      bytes.back() = static_cast<std::uint8_t>(bytes.back() | ((value >> i) & 1) << (used % 8));
    }
  };
  auto putCode = [&](std::uint32_t code, unsigned bits) {
    for (unsigned i = bits; i-- > 0;) put(code >> i, 1);
  };
  put(1, 1);
  put(2, 2);
  put(literalCount - 257, 5);
  put(distanceCount - 1, 5);
  put(15, 4);
  constexpr unsigned Order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  for (const unsigned symbol : Order) put(symbol < 16 ? 4 : 0, 3);
  std::vector<unsigned> lengths(literalCount + distanceCount, 0);
  for (const auto& [symbol, length] : literals) lengths[symbol] = length;
  for (const auto& [symbol, length] : distances) lengths[literalCount + symbol] = length;
  for (const unsigned length : lengths) putCode(length, 4);
  for (const auto& [code, bits] : body) putCode(code, bits);
  return bytes;
}

void ExpectSameAnswer(const Bytes& stream, const std::string& what) {
  SCOPED_TRACE(what);
  const auto walked = imaging::WalkDeflateBlocks(stream);
  const auto inflated = InflateAnswer(stream);
  ASSERT_EQ(walked.has_value(), inflated.has_value());
  if (!walked) return;
  EXPECT_EQ(walked->finalHeaderBit, inflated->finalHeaderBit);
  EXPECT_EQ(walked->streamBits, inflated->streamBits);
  EXPECT_EQ(walked->inflatedBytes, inflated->inflatedBytes);
}

struct Stream {
  std::string name;
  Bytes bytes;
  std::size_t inflated;
};

std::vector<Stream> WellFormedStreams() {
  const Bytes patterns = Patterns(150000, 7);
  const Bytes noise = Noise(40000, 11);
  const Bytes small = Patterns(2000, 3);
  std::vector<Stream> streams;
  for (const int level : {0, 1, 6, 12}) {
    streams.push_back({"libdeflate " + std::to_string(level) + ", patterns", Libdeflate(patterns, level), patterns.size()});
    streams.push_back({"libdeflate " + std::to_string(level) + ", noise", Libdeflate(noise, level), noise.size()});
  }
  streams.push_back({"libdeflate 1, nothing", Libdeflate({}, 1), 0});
  streams.push_back({"libdeflate 1, one byte", Libdeflate({42}, 1), 1});
  const Bytes empty;
  streams.push_back({"zlib, nothing", Zlib({{empty, 6, Z_DEFAULT_STRATEGY, Z_FINISH}}), 0});
  streams.push_back({"zlib fixed", Zlib({{small, 6, Z_FIXED, Z_FINISH}}), small.size()});
  streams.push_back({"zlib dynamic", Zlib({{patterns, 9, Z_DEFAULT_STRATEGY, Z_FINISH}}), patterns.size()});
  streams.push_back({"zlib stored", Zlib({{small, 0, Z_DEFAULT_STRATEGY, Z_FINISH}}), small.size()});
  streams.push_back({"zlib run-length", Zlib({{patterns, 9, Z_RLE, Z_FINISH}}), patterns.size()});
  // Blocks of every kind one after another, sync and full flushes (empty
  // stored blocks) between them, the final block an empty fixed one.
  streams.push_back({"zlib, every kind of block in turn",
                     Zlib({{small, 6, Z_FIXED, Z_SYNC_FLUSH},
                           {noise, 0, Z_DEFAULT_STRATEGY, Z_NO_FLUSH},
                           {patterns, 6, Z_DEFAULT_STRATEGY, Z_FULL_FLUSH},
                           {small, 1, Z_HUFFMAN_ONLY, Z_SYNC_FLUSH},
                           {small, 6, Z_FIXED, Z_NO_FLUSH},
                           {empty, 6, Z_FIXED, Z_FINISH}}),
                     small.size() * 3 + noise.size() + patterns.size()});
  return streams;
}

TEST(DeflateWalk, FindsTheFinalBlockAsInflateDoes) {
  for (const Stream& s : WellFormedStreams()) {
    SCOPED_TRACE(s.name);
    ASSERT_FALSE(s.bytes.empty());
    const auto walked = imaging::WalkDeflateBlocks(s.bytes);
    ASSERT_TRUE(walked.has_value());
    EXPECT_EQ(walked->inflatedBytes, s.inflated);
    EXPECT_EQ((walked->streamBits + 7) / 8, s.bytes.size());
    ExpectSameAnswer(s.bytes, "whole");
    // Bytes after the final block are not the walker's concern.
    Bytes longer = s.bytes;
    longer.insert(longer.end(), {0xFF, 0x00, 0x13});
    EXPECT_EQ(imaging::WalkDeflateBlocks(longer)->streamBits, walked->streamBits);
  }
}

TEST(DeflateWalk, ACutOrDamagedStreamIsAnsweredAsInflateAnswers) {
  for (const Stream& s : WellFormedStreams()) {
    SCOPED_TRACE(s.name);
    const std::size_t size = s.bytes.size();
    // Cut anywhere, to the last byte: nothing to answer.
    for (const std::size_t keep : {std::size_t{0}, std::size_t{1}, size / 3, size / 2, size - 2, size - 1}) {
      if (keep >= size) continue;
      const Bytes cut(s.bytes.begin(), s.bytes.begin() + static_cast<std::ptrdiff_t>(keep));
      EXPECT_FALSE(imaging::WalkDeflateBlocks(cut).has_value()) << "cut to " << keep;
    }
    // One bit flipped: the walker answers as inflate does, whether the
    // stream still decodes or not.
    std::uint32_t seed = 12345u + static_cast<std::uint32_t>(size);
    for (int i = 0; i < 60; ++i) {
      Bytes damaged = s.bytes;
      const std::size_t bit = Next(seed) % (size * 8);
      damaged[bit / 8] = static_cast<std::uint8_t>(damaged[bit / 8] ^ (1u << (bit % 8)));
      ExpectSameAnswer(damaged, "bit " + std::to_string(bit) + " flipped");
    }
  }
}

TEST(DeflateWalk, GarbageIsAnsweredAsInflateAnswers) {
  std::uint32_t seed = 99u;
  for (int i = 0; i < 3000; ++i) {
    const Bytes garbage = Noise(1 + Next(seed) % 400, Next(seed));
    ExpectSameAnswer(garbage, "garbage " + std::to_string(i));
  }
  // Hand-made streams, each refused by inflate for one reason, or taken
  // where a rule has its exception.
  const struct {
    const char* name;
    Bytes bytes;
    bool valid;
  } cases[] = {
      {"reserved block type", {0x07, 0x00}, false},
      {"stored length and complement disagree", {0x01, 0x05, 0x00, 0xFA, 0xFE, 1, 2, 3, 4, 5}, false},
      {"stored block longer than the stream", {0x01, 0x05, 0x00, 0xFA, 0xFF, 1, 2}, false},
      // Fixed block: a match one byte back before any byte.
      {"distance before the first byte", {0x03, 0x02, 0x00}, false},
      {"empty", {}, false},
      // 'A' and end-of-block in one bit each, one distance code of one bit.
      {"a single one-bit distance code", DynamicBlock({{65, 1}, {256, 1}}, 257, {{0, 1}}, 1, {{0, 1}, {1, 1}}), true},
      {"no distance code", DynamicBlock({{65, 1}, {256, 1}}, 257, {}, 1, {{0, 1}, {1, 1}}), true},
      {"literal code incomplete", DynamicBlock({{65, 2}, {256, 2}}, 257, {{0, 1}}, 1, {{1, 2}}), false},
      {"literal code over-subscribed", DynamicBlock({{65, 1}, {66, 1}, {256, 1}}, 257, {{0, 1}}, 1, {{1, 1}}), false},
      {"distance code incomplete", DynamicBlock({{65, 1}, {256, 1}}, 257, {{0, 2}, {1, 2}}, 2, {{1, 1}}), false},
      {"287 literal codes", DynamicBlock({{256, 1}, {286, 1}}, 287, {{0, 1}}, 1, {{0, 1}}), false},
      {"no end-of-block code", DynamicBlock({{65, 1}, {66, 1}}, 257, {{0, 1}}, 1, {{0, 1}}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(InflateAnswer(c.bytes).has_value(), c.valid);
    ExpectSameAnswer(c.bytes, c.name);
  }
}

}  // namespace
