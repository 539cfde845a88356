/*
 * Weighs a WebP against a bitmap in order of rising cost: the RIFF header and size, a walk over
 * the chunks, libwebp's reading of the features, and only then a full decode compared pixel by
 * pixel. Both public comparisons end in Compare, one straight from memory, the other after reading
 * the whole file, and both answer Unreadable when memory runs out. ReadWebpSourceRecords shares
 * the header test and the chunk walk but decodes nothing.
 */
#include "imaging/WebpCheck.h"

#include <webp/decode.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>

#include "imaging/FileIO.h"
#include "imaging/WebpWriter.h"
#include "shared/Fault.h"

namespace imaging {
namespace {

constexpr std::uint8_t AnimationFlag = 0x02;  // VP8X

std::uint32_t Le32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}
std::uint32_t Le24(const std::uint8_t* p) { return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16; }

bool Is(const std::uint8_t* p, const char* fourcc) { return std::memcmp(p, fourcc, 4) == 0; }

WebpComparison Unreadable(std::wstring why) { return {WebpMatch::Unreadable, 0, 0, std::move(why)}; }
WebpComparison Different(std::wstring why) { return {WebpMatch::Different, 0, 0, std::move(why)}; }

// Calls visit(type, data, size) for every chunk after the header while it
// lies whole within end; answers whether the chunks fill the bytes exactly.
template <class Visit>
bool WalkChunks(std::span<const std::uint8_t> webp, std::size_t end, Visit&& visit) {
  // Skips RIFF, its size and WEBP. Callers pass an end of at least 12, since the unsigned end - at
  // would wrap below that.
  std::size_t at = 12;
  while (end - at >= 8) {
    const std::uint64_t size = Le32(&webp[at + 4]);
    // A chunk's size leaves out its pad byte, so one of 5 bytes takes 8 + 6. In 64 bits the
    // largest size, 0xFFFFFFFF, rounds up without wrapping to 0.
    const std::uint64_t padded = size + size % 2;
    if (padded > end - at - 8) return false;
    visit(&webp[at], &webp[at + 8], static_cast<std::size_t>(size));
    at += 8 + static_cast<std::size_t>(padded);
  }
  return at == end;
}

bool OpensAsWebp(std::span<const std::uint8_t> webp) {
  return webp.size() >= 12 && Is(&webp[0], "RIFF") && Is(&webp[8], "WEBP");
}

WebpComparison Compare(std::span<const std::uint8_t> webp, const BmpImage& image) {
  if (!OpensAsWebp(webp)) return Unreadable(L"no RIFF WebP header");
  // The RIFF size leaves out its own field and the four letters before it: a 100-byte file must
  // state 92.
  if (std::uint64_t{Le32(&webp[4])} + 8 != webp.size()) {
    return Unreadable(L"the RIFF size does not match the file's: cut short or with bytes past its end");
  }
  int images = 0, lossless = 0;
  bool animated = false, alpha = false, first = true, canvasKnown = false;
  std::uint32_t canvasWidth = 0, canvasHeight = 0;
  const bool whole = WalkChunks(webp, webp.size(), [&](const std::uint8_t* type, const std::uint8_t* data, std::size_t size) {
    // Ten bytes are what the reads below need, data + 7 being the start of a three-byte field. A
    // VP8X that is shorter or not the first chunk is passed over, and the canvas stays unknown.
    if (Is(type, "VP8X") && first && size >= 10) {
      animated = (data[0] & AnimationFlag) != 0;
      // Sides are stored less one: 1919 means 1920.
      canvasWidth = Le24(data + 4) + 1;
      canvasHeight = Le24(data + 7) + 1;
      canvasKnown = true;
    } else if (Is(type, "VP8L")) {
      ++images;
      ++lossless;
    } else if (Is(type, "VP8 ")) {
      ++images;
    } else if (Is(type, "ALPH")) {
      alpha = true;
    } else if (Is(type, "ANMF") || Is(type, "ANIM")) {
      animated = true;
    }
    first = false;
  });
  if (!whole) return Unreadable(L"a chunk runs past the end of the file");
  // An animation's images lie inside its ANMF chunks, where the walk does not look, so their count
  // is no sign of damage there.
  if (images != 1 && !animated) return Unreadable(L"not one image in the file");
  if (animated) return Different(L"an animation");
  if (lossless != 1 || alpha) return Different(L"not a lossless image");

  WebPBitstreamFeatures features;
  if (WebPGetFeatures(webp.data(), webp.size(), &features) != VP8_STATUS_OK) return Unreadable(L"libwebp cannot read its headers");
  if (features.width <= 0 || features.height <= 0) return Unreadable(L"no picture size");
  const auto width = static_cast<std::uint32_t>(features.width), height = static_cast<std::uint32_t>(features.height);
  if (canvasKnown && (canvasWidth != width || canvasHeight != height)) return Unreadable(L"the canvas and the image differ in size");
  if (width != image.width || height != image.height) {
    return Different(L"a picture of " + std::to_wstring(width) + L"x" + std::to_wstring(height) + L" pixels, not " +
                     std::to_wstring(image.width) + L"x" + std::to_wstring(image.height));
  }

  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  const std::size_t bytes = stride * height;
  if (stride > static_cast<std::size_t>(std::numeric_limits<int>::max())) return Unreadable(L"rows too long to decode");
  std::unique_ptr<std::uint8_t[]> decoded(new std::uint8_t[bytes]);
  if (WebPDecodeBGRAInto(webp.data(), webp.size(), decoded.get(), bytes, static_cast<int>(stride)) == nullptr) {
    return Unreadable(L"libwebp cannot decode the image");
  }
  // Both rows hold blue, green, red first, but their steps may differ. The alpha must be 0xFF in
  // the decoded pixel; a fourth byte in the bitmap's is not looked at.
  const std::size_t bpp = image.BytesPerPixel();
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* want = image.Row(y);
    const std::uint8_t* got = decoded.get() + static_cast<std::size_t>(y) * stride;
    for (std::uint32_t x = 0; x < width; ++x, want += bpp, got += 4) {
      if (got[0] != want[0] || got[1] != want[1] || got[2] != want[2] || got[3] != 0xFF) {
        return {WebpMatch::Different, x, y,
                L"the pixel at " + std::to_wstring(x) + L"," + std::to_wstring(y) + L" differs"};
      }
    }
  }
  return {WebpMatch::Same, 0, 0, {}};
}

}  // namespace

WebpComparison CompareWebpBytes(std::span<const std::uint8_t> webp, const BmpImage& image) {
  try {
    return Compare(webp, image);
  } catch (const std::bad_alloc&) {
    return Unreadable(L"not enough memory");
  }
}

WebpComparison CompareWebpFile(const std::wstring& path, const BmpImage& image) {
  try {
    // Held outside the inner try so that the open file outlives it, and only a failure to open can
    // answer Unopened; a later read failure is Unreadable.
    std::optional<InputFile> opened;
    try {
      opened.emplace(path);
    } catch (const Fault& fault) {
      // A file that stands but is held by a viewer or a sync tool is no
      // answer about its pixels.
      if (PathExists(path)) return {WebpMatch::Unopened, 0, 0, L"cannot open the file: " + fault.Text()};
      // PathExists said no: the outer handler takes this fault and answers Unreadable.
      throw;
    }
    InputFile& file = *opened;
    // RIFF sizes are 32-bit: anything larger is no WebP, whatever it holds.
    if (file.Size() > std::uint64_t{std::numeric_limits<std::uint32_t>::max()} + 8) return Unreadable(L"too large for a WebP");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.Size()));
    file.Read(0, bytes.data(), bytes.size());
    return Compare(bytes, image);
  } catch (const Fault& fault) {
    return Unreadable(L"cannot read the file: " + fault.Text());
  } catch (const std::bad_alloc&) {
    return Unreadable(L"not enough memory");
  }
}

std::vector<std::vector<std::uint8_t>> ReadWebpSourceRecords(std::span<const std::uint8_t> webp) {
  std::vector<std::vector<std::uint8_t>> records;
  if (!OpensAsWebp(webp)) return records;
  // Within the RIFF's own size, when the bytes hold more.
  const auto end = static_cast<std::size_t>(std::min<std::uint64_t>(webp.size(), std::uint64_t{Le32(&webp[4])} + 8));
  // A RIFF size under 4 puts the end inside the header: 0 gives 8.
  if (end < 12) return records;
  try {
    // The walk's answer goes unused: in a file's start the last chunk may be cut, and the records
    // before it still count.
    WalkChunks(webp, end, [&](const std::uint8_t* type, const std::uint8_t* data, std::size_t size) {
      if (Is(type, WebpSourceChunk)) records.emplace_back(data, data + size);
    });
  } catch (const std::bad_alloc&) {
    // Out of memory gives no records rather than the first few.
    records.clear();
  }
  return records;
}

}  // namespace imaging
