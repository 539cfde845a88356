// Walking a raw deflate stream's blocks without inflating it: each symbol
// is decoded and its extra bits skipped, nothing is written out. The PNG
// writer uses it to find where libdeflate's final block begins, so that the
// band's stream can be continued by the next band's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace imaging {

struct DeflateBlocks {
  // The bit (from the stream's first byte, lowest bit first) that holds
  // the final block's BFINAL flag.
  std::size_t finalHeaderBit = 0;
  // Bits up to the end of the final block.
  std::size_t streamBits = 0;
  // The bytes the stream inflates to.
  std::size_t inflatedBytes = 0;
};

// Answers nothing for a stream that is not well formed up to its final
// block: a reserved block type, a code that is over-subscribed or
// incomplete (beyond the one-code case deflate allows), a symbol or
// distance out of range, a stored block whose length check fails, or bits
// that run past the end. Bytes after the final block are not looked at.
std::optional<DeflateBlocks> WalkDeflateBlocks(std::span<const std::uint8_t> stream) noexcept;

}  // namespace imaging
