// A small marker writer and reader for JPEG streams. The progressive writer
// writes its own headers and scan segments (its scans are not coded by a
// libjpeg compressor, see JpegEntropy.h); the reader splits a whole stream
// into its pieces, for checking what was written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace imaging {

// One piece of a stream: a marker segment, or a scan (its SOS segment and
// the entropy-coded data after it, restart markers included). begin is at
// the 0xFF of the marker, end just past the piece.
struct JpegPiece {
  std::uint8_t marker = 0;
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t length = 0;  // the segment's own length field (0 for SOI and EOI)
};

// The pieces of a whole stream, SOI to EOI. A stream that is not one
// (truncated, a length past the end, bytes after EOI) is a Fault.
std::vector<JpegPiece> SplitJpeg(std::span<const std::uint8_t> stream);

// Appends a marker segment: 0xFF, code, the length field, the data.
void AppendSegment(std::vector<std::uint8_t>& out, std::uint8_t code, std::span<const std::uint8_t> data);

// The data of a progressive frame header (SOF2) for 8-bit samples.
struct FrameComponent {
  std::uint8_t id = 0;
  std::uint8_t hSampling = 1;
  std::uint8_t vSampling = 1;
  std::uint8_t quantTable = 0;
};
std::vector<std::uint8_t> ProgressiveFrameData(std::uint32_t width, std::uint32_t height,
                                               std::span<const FrameComponent> components);

}  // namespace imaging
