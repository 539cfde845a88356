// The JPEG writer on libjpeg-turbo: JFIF, optimized Huffman tables, fed
// straight from the picture's BGR(X) rows.
//
// Progressive files: libjpeg converts, transforms and quantizes horizontal
// bands of the picture (on several threads when the picture is large), and
// the coefficients are coded in scans of spectral selection only, each
// component's DC, AC 1 to 9 and AC 10 to 63, each with its own optimal
// table (JpegEntropy.h), every scan on a thread of its own. Every bit of
// every coefficient is sent, so the decoded pixels are those of libjpeg's
// own progression at the same quality and sampling; the bytes are those
// libjpeg writes for the same scans. Pictures too large to keep their
// coefficients whole (beyond about 90 Mpx) are transformed again, band by
// band, for the statistics and then for each scan, which goes to the sink
// as it is coded: the same bytes, in the memory of the picture and a few
// bands, for about three times the CPU.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/BmpDecoder.h"
#include "imaging/ByteSink.h"
#include "imaging/JpegExtras.h"
#include "imaging/SaveOptions.h"

namespace imaging {

// Quality 0 and below (nothing read yet) and above 100 encode at 100: never
// at a destructive quality by accident.
std::int32_t EffectiveQuality(std::int32_t quality) noexcept;

// Raises a Fault when the encoder fails, a marker cannot be written or the
// sink refuses bytes. A progressive file kept whole as coefficients reaches
// the sink only once every component is encoded, so a failed component
// leaves the sink untouched; a larger one goes to the sink scan by scan,
// and a failure leaves part of it there.
// Of the options it takes the quality, greyscale, progression, threads
// (for a progressive file) and stored blocks.
void EncodeJpeg(const BmpImage& image, const SaveOptions& options, const JpegExtras& extras, ByteSink& sink);

}  // namespace imaging
