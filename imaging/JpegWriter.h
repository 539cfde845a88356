// The JPEG writer on libjpeg-turbo: JFIF, optimized Huffman tables, fed
// straight from the picture's BGR(X) rows.
//
// Progressive files are written component by component: each colour
// component is encoded by its own libjpeg compressor (on its own thread when
// the picture is large) with a scan script of spectral selection only, and
// the scans are joined behind one frame header (JpegSplice.h). Every bit of
// every coefficient is sent, so the decoded pixels are those of libjpeg's
// own progression at the same quality and sampling, at a fraction of its
// CPU time.
#pragma once

#include <atomic>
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
  // Threads for a progressive file, the caller's included: 0 chooses (one
  // for small pictures, otherwise up to half the cores). The bytes written
  // are the same for every count.
  unsigned threads = 0;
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
// sink refuses bytes. A progressive file reaches the sink only once every
// component is encoded, so a failed component leaves the sink untouched.
void EncodeJpeg(const BmpImage& image, const JpegOptions& options, JpegSink& sink);

namespace testing {
// The component (0 luma, 1 and 2 chroma) whose compressor is given too
// little memory to finish, so that a failure inside libjpeg on a worker
// thread can be seen; -1 for none.
extern std::atomic<int> failComponent;
}  // namespace testing

}  // namespace imaging
