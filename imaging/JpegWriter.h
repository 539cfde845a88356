// The JPEG writer on libjpeg-turbo: JFIF, optimized Huffman tables, fed
// straight from the picture's BGR(X) rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "BmpDecoder.h"
#include "JpegExtras.h"

namespace imaging {

struct JpegOptions {
  std::int32_t quality = 100;
  bool greyscale = false;
  bool progressive = true;
  JpegExtras extras;
};

// Quality 0 and below (nothing read yet) and above 100 encode at 100: never
// at a destructive quality by accident.
std::int32_t EffectiveQuality(std::int32_t quality) noexcept;

// Receives the encoded bytes; answers false when they cannot be kept (the
// sink remembers why).
class JpegSink {
 public:
  virtual ~JpegSink() = default;
  virtual bool Write(const std::uint8_t* data, std::size_t size) = 0;
};

// Raises a Fault when the encoder fails, a marker cannot be written or the
// sink refuses bytes.
void EncodeJpeg(const BmpImage& image, const JpegOptions& options, JpegSink& sink);

}  // namespace imaging
