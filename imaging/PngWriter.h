// The PNG writer, lossless: paletted (1, 2, 4 or 8 bits, the fewest that
// hold the colours) when the picture has at most 256 colours, 8-bit RGB
// otherwise. Each RGB row gets the filter whose output has the least sum
// of absolute (signed) bytes, as most encoders choose; paletted rows none.
// The rows are deflated in bands of a fixed number of rows, each band on
// its own on a worker thread and ended at a flush point, joined into the
// one zlib stream with one Adler-32 over all. The bands depend on the
// picture's width alone, and each band's coding on its own rows alone, so
// the bytes are the same for every thread count.
//
// A band is deflated by zlib's run-length matching: on rendered scenes the
// filtered bytes are noise but for runs, and longer matches cost more than
// they save. A flat band (mostly zeros once filtered: panels, borders,
// text) and every paletted band get zlib's lazy search instead (level 8;
// for flat RGB bands shorter chains), primed with the 32 KiB of rows above
// it. Where the band's bytes taken one by one would need more than half
// their size (small repeating patterns, where long matches pay, but also
// noise), ISA-L's best level tries the band's first 32 KiB, then, where it
// beat their estimate, the whole band, kept when it beats the band's
// estimate, its band ended by a full flush where more follow
// (bench/imaging/PngLibBench.cpp measured the alternatives). Where it does
// not, the band is noise and goes as literals under one code of its own
// (PngLiterals.h).
//
// The extras are those a JPEG takes: the EXIF segment goes into an eXIf
// chunk and its software and image description into tEXt chunks (Software,
// Title), comment segments into Comment texts, the file time into tIME.
// A text outside ASCII goes into an iTXt chunk as UTF-8 instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "imaging/BmpDecoder.h"
#include "imaging/ByteSink.h"
#include "imaging/JpegExtras.h"
#include "imaging/SaveOptions.h"

namespace imaging {

// Raises a Fault when an extra cannot be carried (an application segment
// other than EXIF, a text holding a NUL), memory runs out, zlib fails or the
// sink refuses bytes. The bands go to the sink in batches, so a failure may
// leave part of the file there. Memory beyond the picture: the coded bytes
// of a batch of bands (128 bands, 32 MiB of rows), and a band's filtered
// rows for each thread.
// Of the options it takes the threads and the rows of a band.
void EncodePng(const BmpImage& image, const SaveOptions& options, const JpegExtras& extras, ByteSink& sink);

// The rows of a band for a picture of that width.
std::uint32_t PngBandRows(std::uint32_t width) noexcept;

// One PNG chunk: length, type (four letters), data and the CRC-32 of type
// and data.
std::vector<std::uint8_t> PngChunk(std::string_view type, std::span<const std::uint8_t> data);

// PNG's filters of one row of bpp-byte pixels, prior the row above (zeros
// for the first row): 0 none, 1 sub, 2 up, 3 average, 4 Paeth.
// FilterPngRow writes the chosen filter's byte and the filtered row (1 +
// row.size() bytes) to out and answers the filter.
std::uint8_t FilterPngRow(std::span<const std::uint8_t> row, std::span<const std::uint8_t> prior,
                          std::size_t bpp, std::uint8_t* out) noexcept;

}  // namespace imaging
