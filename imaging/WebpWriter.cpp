/*
 * Turns a bitmap into a complete lossless WebP in memory. The pixels are copied into libwebp's
 * ARGB picture and encoded into a growing buffer, which is returned as it stands or, when there is
 * EXIF data or a source record, rebuilt in the extended format with those chunks after the
 * image's. EncodeWebp wraps Encode to turn a failed allocation into a Fault, and WebpLevelFor
 * picks the preset when the options leave it open. The caller gets a whole file or an exception,
 * not a partial result.
 */
#include "imaging/WebpWriter.h"

#include <webp/encode.h>

#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "shared/Fault.h"

namespace imaging {
namespace {

constexpr std::uint8_t ExifFlag = 0x08;  // VP8X: the file carries an EXIF chunk

[[noreturn]] void Refuse(const std::wstring& why) { throw Fault(FaultNumber::InvalidFormat, L"WebP: " + why); }

// libwebp's picture and output buffer, freed on every way out.
struct Encoding {
  // Zeroed first, because Encode may leave before libwebp has set the picture up, and the
  // destructor then frees null pointers.
  WebPPicture picture{};
  WebPMemoryWriter output{};
  Encoding() { WebPMemoryWriterInit(&output); }
  ~Encoding() {
    WebPPictureFree(&picture);
    WebPMemoryWriterClear(&output);
  }
  Encoding(const Encoding&) = delete;
  Encoding& operator=(const Encoding&) = delete;
};

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Put24(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 3; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutChunk(std::vector<std::uint8_t>& out, const char* type, const std::uint8_t* data, std::size_t size) {
  out.insert(out.end(), type, type + 4);
  Put32(out, static_cast<std::uint32_t>(size));
  out.insert(out.end(), data, data + size);
  if (size % 2 != 0) out.push_back(0);  // RIFF pads every chunk to an even size
}

std::wstring EncoderError(WebPEncodingError error) {
  return L"libwebp's encoder failed (error " + std::to_wstring(static_cast<int>(error)) + L")";
}

std::vector<std::uint8_t> Encode(const BmpImage& image, const WebpExtras& extras, const WebpOptions& options);

}  // namespace

int WebpLevelFor(const BmpImage& image) noexcept {
  // A picture one pixel wide has no pairs, and the test at the end would take 0 >= 0 for a flat
  // frame.
  if (image.pixels == nullptr || image.width < 2) return 2;
  const std::size_t bpp = image.BytesPerPixel();
  std::uint64_t pairs = 0, repeats = 0;
  // Every eighth row: a millisecond at 4K, and menus are flat throughout.
  for (std::uint32_t y = 0; y < image.height; y += 8) {
    const std::uint8_t* p = image.Row(y);
    for (std::uint32_t x = 1; x < image.width; ++x, p += bpp) {
      if (p[0] == p[bpp] && p[1] == p[bpp + 1] && p[2] == p[bpp + 2]) ++repeats;
    }
    pairs += image.width - 1;
  }
  // Nine tenths in whole numbers: of 1000 pairs, 900 repeats give 9000 >= 9000 and preset 4, while
  // 899 give 2.
  return repeats * 10 >= pairs * 9 ? 4 : 2;
}

std::vector<std::uint8_t> EncodeWebp(const BmpImage& image, const WebpExtras& extras, const WebpOptions& options) {
  try {
    return Encode(image, extras, options);
  } catch (const std::bad_alloc&) {
    throw Fault(FaultNumber::OutOfMemory, L"WebP: not enough memory");
  }
}

namespace {

std::vector<std::uint8_t> Encode(const BmpImage& image, const WebpExtras& extras, const WebpOptions& options) {
  if (image.width == 0 || image.height == 0 || image.pixels == nullptr) Refuse(L"the picture is empty");
  if (image.width > WebpMaxSide || image.height > WebpMaxSide) {
    Refuse(L"a picture of " + std::to_wstring(image.width) + L"x" + std::to_wstring(image.height) +
           L" pixels is larger than WebP's " + std::to_wstring(WebpMaxSide) + L" a side");
  }
  const std::uint8_t* exif = extras.exif.data();
  std::size_t exifSize = extras.exif.size();
  static constexpr std::uint8_t ExifPrefix[6] = {'E', 'x', 'i', 'f', 0, 0};
  // The length is tested first, so short or empty data is not read past its end. The prefix alone
  // leaves size 0 and so no chunk.
  if (exifSize >= sizeof ExifPrefix && std::memcmp(exif, ExifPrefix, sizeof ExifPrefix) == 0) {
    exif += sizeof ExifPrefix;
    exifSize -= sizeof ExifPrefix;
  }

  WebPConfig config;
  // Any negative level chooses, not just -1; one above 9 has no preset and is refused below.
  const int level = options.level >= 0 ? options.level : WebpLevelFor(image);
  if (!WebPConfigInit(&config) || !WebPConfigLosslessPreset(&config, level)) Refuse(L"no lossless preset " + std::to_wstring(level));
  // Exact: the RGB of every pixel as it is, whatever its alpha.
  config.exact = 1;
  config.thread_level = options.threaded ? 1 : 0;
  if (!WebPValidateConfig(&config)) Refuse(L"libwebp refuses the settings");

  Encoding enc;
  if (!WebPPictureInit(&enc.picture)) Refuse(L"libwebp's version does not match its header");
  // Set before the allocation, as WebPPictureAlloc goes by this flag and the two sides to make the
  // ARGB plane rather than YUV ones.
  enc.picture.use_argb = 1;
  enc.picture.width = static_cast<int>(image.width);
  enc.picture.height = static_cast<int>(image.height);
  if (!WebPPictureAlloc(&enc.picture)) throw Fault(FaultNumber::OutOfMemory, L"WebP: not enough memory for the picture");
  // ARGB filled here, from rows in either order, rather than through
  // libwebp's importers, whose stride is an int.
  const std::size_t bpp = image.BytesPerPixel();
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* p = image.Row(y);
    std::uint32_t* out = enc.picture.argb + static_cast<std::size_t>(y) * static_cast<std::size_t>(enc.picture.argb_stride);
    for (std::uint32_t x = 0; x < image.width; ++x, p += bpp) {
      // Blue 10, green 20, red 30 in hex give 0xFF302010: alpha is opaque whatever the bitmap
      // holds beside the colours.
      out[x] = 0xFF000000u | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0];
    }
  }
  enc.picture.writer = WebPMemoryWrite;
  enc.picture.custom_ptr = &enc.output;
  if (!WebPEncode(&config, &enc.picture)) {
    if (enc.picture.error_code == VP8_ENC_ERROR_OUT_OF_MEMORY ||
        enc.picture.error_code == VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY) {
      throw Fault(FaultNumber::OutOfMemory, L"WebP: not enough memory to encode");
    }
    Refuse(EncoderError(enc.picture.error_code));
  }

  // libwebp writes the simple format: RIFF, WEBP and the VP8L chunk.
  const std::uint8_t* simple = enc.output.mem;
  const std::size_t simpleSize = enc.output.size;
  // The 20 bytes are the 12 of the RIFF header and the 8 of the chunk's; testing the size first
  // keeps both comparisons within the buffer.
  if (simpleSize < 20 || std::memcmp(simple, "RIFF", 4) != 0 || std::memcmp(simple + 8, "WEBPVP8L", 8) != 0) {
    Refuse(L"libwebp's output is no lossless WebP");
  }
  std::vector<std::uint8_t> file;
  if (exifSize == 0 && extras.source.empty()) {
    file.assign(simple, simple + simpleSize);
    return file;
  }

  // The extended format: VP8X, the image's chunk, EXIF, then ours (unknown
  // chunks belong at the end).
  const std::uint64_t total = 4 + 18 + (simpleSize - 12) + (exifSize ? 8 + exifSize + exifSize % 2 : 0) +
                              (extras.source.empty() ? 0 : 8 + extras.source.size() + extras.source.size() % 2);
  // The total is the value of the RIFF size field, so it leaves out the first 8 bytes. 18 is the
  // VP8X chunk with its header, and 12 the simple header that is not copied: 1012 simple bytes and
  // 101 of EXIF give 4 + 18 + 1000 + 110 = 1132, a file of 1140.
  if (total > std::numeric_limits<std::uint32_t>::max() - 1) Refuse(L"the file would pass 4 GiB");
  file.reserve(static_cast<std::size_t>(total) + 8);
  file.insert(file.end(), {'R', 'I', 'F', 'F'});
  Put32(file, static_cast<std::uint32_t>(total));
  file.insert(file.end(), {'W', 'E', 'B', 'P', 'V', 'P', '8', 'X'});
  Put32(file, 10);
  // The flag speaks for the EXIF chunk alone; the private chunk is not announced here.
  file.push_back(exifSize ? ExifFlag : 0);
  file.insert(file.end(), {0, 0, 0});
  // Stored less one, which WebpMaxSide keeps within 24 bits; Compare in WebpCheck.cpp adds the one
  // back.
  Put24(file, image.width - 1);
  Put24(file, image.height - 1);
  file.insert(file.end(), simple + 12, simple + simpleSize);
  if (exifSize) PutChunk(file, "EXIF", exif, exifSize);
  if (!extras.source.empty()) PutChunk(file, WebpSourceChunk, extras.source.data(), extras.source.size());
  return file;
}

}  // namespace
}  // namespace imaging
