/*
 * Takes a finished JPEG stream apart into marker pieces, and builds the bytes of single segments
 * for one being written. The splitter walks from marker to marker by each segment's length field,
 * and searches byte values only inside scan data, which has no length. The two builders share no
 * state with it: the frame data one returns is a payload that the other can wrap in marker and
 * length. Input that breaks the format's limits ends in a Fault, not a partial result.
 */
#include "imaging/JpegSplice.h"

#include <cstring>

#include "shared/Fault.h"

namespace imaging {
namespace {

[[noreturn]] void Broken(const wchar_t* why) {
  throw Fault(FaultNumber::InvalidFormat, std::wstring(L"JPEG stream: ") + why);
}

constexpr std::uint8_t kSoi = 0xD8, kEoi = 0xD9, kSos = 0xDA;

bool IsRestart(std::uint8_t marker) { return marker >= 0xD0 && marker <= 0xD7; }

// The next 0xFF at or after `at`, eight bytes at a time (the C runtime's
// memchr under Wine goes byte by byte); s.size() when there is none.
std::size_t NextFF(std::span<const std::uint8_t> s, std::size_t at) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
  while (at + 8 <= s.size()) {
    std::uint64_t word = 0;
    std::memcpy(&word, s.data() + at, 8);
    const std::uint64_t inverted = ~word;  // a 0xFF byte is a zero byte here
    // Nonzero exactly when some byte of the word is 0xFF. Which byte it is doesn't matter here, as
    // the loop below finds it, and also covers a tail shorter than eight bytes.
    if (((inverted - kOnes) & ~inverted & kHighs) != 0) break;
    at += 8;
  }
  while (at < s.size() && s[at] != 0xFF) ++at;
  return at;
}

}  // namespace

std::vector<JpegPiece> SplitJpeg(std::span<const std::uint8_t> s) {
  std::vector<JpegPiece> pieces;
  if (s.size() < 4 || s[0] != 0xFF || s[1] != kSoi) Broken(L"no start of image");
  pieces.push_back({kSoi, 0, 2, 0});
  std::size_t at = 2;
  while (true) {
    if (at + 2 > s.size()) Broken(L"no end of image");
    if (s[at] != 0xFF) Broken(L"bytes between segments");
    const std::uint8_t marker = s[at + 1];
    if (marker == kEoi) {
      if (at + 2 != s.size()) Broken(L"bytes after the end of image");
      pieces.push_back({kEoi, at, at + 2, 0});
      return pieces;
    }
    // Fill bytes (0xFF before a marker) are refused too, although the format permits them.
    if (marker == 0x00 || marker == 0xFF || marker == kSoi || IsRestart(marker)) Broken(L"misplaced marker");
    if (at + 4 > s.size()) Broken(L"truncated segment");
    const std::size_t length = (static_cast<std::size_t>(s[at + 2]) << 8) | static_cast<std::size_t>(s[at + 3]);
    // The length counts its own two bytes but not the marker: a segment at 2 with length 16 ends
    // at 20.
    if (length < 2 || at + 2 + length > s.size()) Broken(L"segment longer than the stream");
    std::size_t end = at + 2 + length;
    if (marker == kSos) {
      // The entropy-coded data runs to the next marker that is neither a
      // stuffed 0xFF nor a restart.
      while (true) {
        end = NextFF(s, end);
        // Also catches a lone 0xFF as the last byte, so the read of end + 1 below stays in bounds.
        if (end + 1 >= s.size()) Broken(L"scan without an end");
        if (s[end + 1] != 0x00 && !IsRestart(s[end + 1])) break;
        end += 2;
      }
    }
    // Each piece begins where the last ended, so together they cover the stream without gaps.
    pieces.push_back({marker, at, end, length});
    at = end;
  }
}

void AppendSegment(std::vector<std::uint8_t>& out, std::uint8_t code, std::span<const std::uint8_t> data) {
  // With the field's own two bytes, 65533 gives 65535, the most 16 bits hold. Checked before out
  // is touched.
  if (data.size() > 65533) throw Fault(FaultNumber::InvalidFormat, L"JPEG segment too long");
  const std::size_t length = data.size() + 2;
  out.push_back(0xFF);
  out.push_back(code);
  out.push_back(static_cast<std::uint8_t>(length >> 8));
  out.push_back(static_cast<std::uint8_t>(length & 0xFF));
  out.insert(out.end(), data.begin(), data.end());
}

std::vector<std::uint8_t> ProgressiveFrameData(std::uint32_t width, std::uint32_t height,
                                               std::span<const FrameComponent> components) {
  if (width == 0 || height == 0 || width > 65535 || height > 65535 || components.empty() || components.size() > 4) {
    throw Fault(FaultNumber::InvalidFormat, L"JPEG frame out of range");
  }
  // Height goes before width: 1920x1080 gives 8, 0x04, 0x38, 0x07, 0x80.
  std::vector<std::uint8_t> d = {8,
                                 static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height & 0xFF),
                                 static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width & 0xFF),
                                 static_cast<std::uint8_t>(components.size())};
  for (const FrameComponent& c : components) {
    d.push_back(c.id);
    // One nibble each, so both factors must stay below 16; 2 and 1 give 0x21.
    d.push_back(static_cast<std::uint8_t>((c.hSampling << 4) | c.vSampling));
    d.push_back(c.quantTable);
  }
  return d;
}

}  // namespace imaging
