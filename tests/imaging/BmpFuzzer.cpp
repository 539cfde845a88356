// libFuzzer target for the BMP reader: any input is refused with a Fault or
// decoded into rows that can be read in full.
#include <cstddef>
#include <cstdint>

#include "imaging/BmpDecoder.h"
#include "shared/Fault.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Smaller limits than the real ones keep every run quick; the checks are
  // the same.
  imaging::BmpLimits limits;
  limits.maxPixels = std::uint64_t{1} << 22;
  limits.maxImageBytes = std::uint64_t{1} << 24;
  try {
    const imaging::BmpImage image = imaging::DecodeBmp(std::span<const std::uint8_t>(data, size), limits);
    if (image.width == 0 || image.height == 0 || image.size < image.stride * image.height) __builtin_trap();
    unsigned sum = 0;
    const std::size_t rowBytes = std::size_t{image.width} * image.BytesPerPixel();
    if (rowBytes > image.stride) __builtin_trap();
    for (std::uint32_t y = 0; y < image.height; ++y) {
      const std::uint8_t* row = image.Row(y);
      for (std::size_t k = 0; k < rowBytes; ++k) sum += row[k];
    }
    volatile unsigned keep = sum;
    (void)keep;
  } catch (const Fault&) {
  }
  return 0;
}
