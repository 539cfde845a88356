// The literals-only deflate block the PNG writer codes noise with, read by
// zlib's inflate: the bytes back exactly, the block ended as the writer's
// bands need (the stream's end, or open at a byte boundary for the next
// band), and never a byte past the room given.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/PngLiterals.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Inflates a raw deflate stream; answers zlib's last code and the bytes.
int Inflate(const Bytes& stream, Bytes& out, std::size_t expected) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return Z_STREAM_ERROR;
  out.assign(expected + 16, 0);
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int code = inflate(&z, Z_SYNC_FLUSH);
  out.resize(out.size() - z.avail_out);
  const bool allRead = z.avail_in == 0;
  inflateEnd(&z);
  return allRead ? code : Z_DATA_ERROR;
}

Bytes Coded(const Bytes& data, bool last) {
  Bytes out(data.size() * 2 + 1024);
  const std::size_t size = imaging::DeflateLiterals(data, last, out.data(), out.size());
  out.resize(size);
  return out;
}

TEST(PngLiterals, EveryKindOfBytesInflatesBackAndEndsAsAsked) {
  std::uint32_t state = 2463534242u;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  const struct {
    const char* name;
    Bytes data;
  } cases[] = {
      {"one byte", Bytes{7}},
      {"one value throughout", Bytes(5000, 0)},
      {"two values", [&] { Bytes b(3000); for (auto& v : b) v = next() % 2 ? 0xFF : 0x01; return b; }()},
      {"noise over every value", [&] { Bytes b(200000); for (auto& v : b) v = static_cast<std::uint8_t>(next()); return b; }()},
      {"noise around zero, as filtered grain", [&] {
         Bytes b(100000);
         for (auto& v : b) v = static_cast<std::uint8_t>(static_cast<int>(next() % 9) - 4);
         return b;
       }()},
      // Counts that double from value to value: an unlimited code would be
      // far deeper than deflate's 15 bits.
      {"counts growing as powers of two", [] {
         Bytes b;
         for (unsigned value = 0; value < 20; ++value) b.insert(b.end(), std::size_t{1} << (value < 17 ? value : 17), static_cast<std::uint8_t>(value));
         return b;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool last : {true, false}) {
      SCOPED_TRACE(last ? "the last block" : "a block with more to follow");
      const Bytes stream = Coded(c.data, last);
      ASSERT_GT(stream.size(), 0u);
      Bytes back;
      const int code = Inflate(stream, back, c.data.size());
      EXPECT_EQ(code, last ? Z_STREAM_END : Z_OK);
      EXPECT_TRUE(back == c.data) << back.size() << " bytes back of " << c.data.size();
      if (!last) {
        // As after zlib's sync flush: an empty stored block at the end.
        ASSERT_GE(stream.size(), 4u);
        EXPECT_EQ(std::vector<std::uint8_t>(stream.end() - 4, stream.end()), (std::vector<std::uint8_t>{0, 0, 0xFF, 0xFF}));
      }
    }
    // A band's block and the next band's, one stream.
    Bytes joined = Coded(c.data, false);
    const Bytes tail = Coded(Bytes{1, 2, 3}, true);
    joined.insert(joined.end(), tail.begin(), tail.end());
    Bytes back, expected = c.data;
    expected.insert(expected.end(), {1, 2, 3});
    EXPECT_EQ(Inflate(joined, back, expected.size()), Z_STREAM_END);
    EXPECT_TRUE(back == expected);
  }
}

TEST(PngLiterals, NoisyBytesCostNoMoreThanTheirEntropy) {
  // Uniform noise: eight bits a byte, and the code's head besides.
  std::uint32_t state = 88172645u;
  Bytes data(100000);
  for (auto& v : data) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    v = static_cast<std::uint8_t>(state);
  }
  EXPECT_LT(Coded(data, true).size(), data.size() + data.size() / 100);
}

TEST(PngLiterals, TooLittleRoomWritesNothingPastIt) {
  Bytes data(10000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  const std::size_t fits = Coded(data, false).size();
  for (const std::size_t room : {std::size_t{0}, std::size_t{10}, fits - 1}) {
    SCOPED_TRACE(room);
    Bytes out(room + 64, 0xA5);
    EXPECT_EQ(imaging::DeflateLiterals(data, false, out.data(), room), 0u);
    for (std::size_t i = room; i < out.size(); ++i) ASSERT_EQ(out[i], 0xA5) << "written at " << i;
  }
}

}  // namespace
