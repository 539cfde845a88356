// How a picture is saved, one record for every kind: each takes what applies
// to it (a PNG is lossless and in colour whatever the quality). Free of the
// encoders.
#pragma once

#include <cstdint>

namespace imaging {

struct SaveOptions {
  // JPEG: 1 to 100; EffectiveQuality says what others encode at.
  std::int32_t Quality = 100;
  bool Greyscale = false;
  bool Progressive = true;
  // An existing file of the name is replaced; otherwise it is a fault and
  // stays as it is.
  bool Overwrite = false;
  // Threads, the caller's included: 0 chooses (a JPEG one for every 96 Ki
  // 8x8 blocks started, 2 Mpx at 4:4:4; every kind at most half the cores).
  // The bytes written are the same for every count.
  unsigned Threads = 0;
  // JPEG: pictures of more 8x8 blocks than this are transformed again for
  // every scan instead of being kept whole as coefficients (the same bytes,
  // with the memory of the picture and a few bands, which together keep
  // within this many blocks where a row of MCUs allows); 0 chooses (4 Mi
  // blocks).
  std::uint64_t MaxStoredBlocks = 0;
  // PNG: rows in a band; 0 chooses from the width (about 256 KiB of filtered
  // rows). For tests, which need several bands in a small picture.
  std::uint32_t BandRows = 0;
};

}  // namespace imaging
