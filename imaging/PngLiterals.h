// A deflate block of literals alone under one Huffman code fitted to the
// bytes: for noise (photo-like textures, grain), where matches find
// nothing, one code for a whole band comes nearer the bytes' entropy than
// zlib's blocks of 32 Ki symbols, at a fraction of its CPU.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace imaging {

// Writes data as one dynamic block to out and answers the bytes written,
// or 0 when they would not fit in room. The block ends the stream when
// last (its final bit set, padded to a byte); otherwise an empty stored
// block follows it, so that the stream stays open at a byte boundary as
// after zlib's sync flush. data is not empty.
std::size_t DeflateLiterals(std::span<const std::uint8_t> data, bool last, std::uint8_t* out, std::size_t room) noexcept;

}  // namespace imaging
