/*
 * Decodes a PNG piece by piece, holding neither the file nor the picture whole, and compares it
 * with a bitmap. Decode walks the chunks and checks their CRCs, RowDecoder inflates and unfilters
 * one row at a time, and each row goes to a callback as RGB. Compare supplies callbacks that check
 * the size first and then the pixels, stopping at the first difference. The header callback runs
 * before any row, and a paletted image needs its palette before its data. Interlaced images and
 * colour layouts other than 8-bit RGB or palette are recognised but not decoded.
 */
#include "imaging/PngCheck.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "shared/Fault.h"
#include "imaging/FileIO.h"

namespace imaging {
namespace {

// Chunk data is read at most 1 MiB at a time, so a false length near 2 GiB costs no such
// allocation, and each size fits zlib's uInt.
constexpr std::size_t Piece = std::size_t{1} << 20;

// PNG stores numbers with the high byte first: 0, 0, 1, 2 is 258. Widening before the shift keeps
// a high first byte out of an int's sign bit.
std::uint32_t Big32(const std::uint8_t* p) noexcept {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

PngComparison Unreadable(std::wstring reason) { return {PngMatch::Unreadable, 0, 0, std::move(reason)}; }
// The position stays 0, 0 for differences that belong to no pixel, such as another size.
PngComparison Different(std::wstring reason, std::uint32_t x = 0, std::uint32_t y = 0) {
  return {PngMatch::Different, x, y, std::move(reason)};
}

// Ends the stream only if it was begun. It can be neither copied nor moved, because zlib's inner
// state points back to its z_stream.
class Inflater {
 public:
  Inflater() { ok_ = inflateInit(&stream_) == Z_OK; }
  ~Inflater() {
    if (ok_) inflateEnd(&stream_);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  bool Ok() const noexcept { return ok_; }
  z_stream* Get() noexcept { return &stream_; }

 private:
  z_stream stream_{};
  bool ok_ = false;
};

// Ties go to a, then b, then c; PNG fixes this order, and another would restore wrong bytes. With
// a 10, b 25 and c 20, p is 15, pa and pc are both 5, and a wins.
std::uint8_t PaethPredictor(int a, int b, int c) noexcept {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// Undoes a row's filter in place (bpp bytes a pixel, at least one); false
// for an unknown one.
bool Unfilter(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* prior, std::size_t n,
              std::size_t bpp) noexcept {
  // Must run upward: the byte to the left has to be restored already when it serves as a. Bytes
  // left of the first pixel count as 0.
  for (std::size_t i = 0; i < n; ++i) {
    const int a = i >= bpp ? row[i - bpp] : 0;
    const int b = prior[i];
    const int c = i >= bpp ? prior[i - bpp] : 0;
    int predicted = 0;
    switch (filter) {
      case 0: break;
      case 1: predicted = a; break;
      case 2: predicted = b; break;
      // The sum is taken in int: 200 and 100 give 150, where a sum cut to a byte would give 22.
      case 3: predicted = (a + b) / 2; break;
      case 4: predicted = PaethPredictor(a, b, c); break;
      default: return false;
    }
    // Addition is modulo 256, as PNG defines it: 250 plus 10 becomes 4.
    row[i] = static_cast<std::uint8_t>(row[i] + predicted);
  }
  return true;
}

// Inflates the IDAT data into rows and unfilters them, handing each on as
// RGB: a paletted row (indices of bitDepth bits) is looked up first.
class RowDecoder {
 public:
  // Packed rows round up to whole bytes: 5 pixels of 4 bits take (20 + 7) / 8 = 3 bytes. row_ has
  // one more for the filter byte, and prior_ starts as zeros, which is what the filters of the
  // first row expect above them.
  RowDecoder(std::uint32_t width, std::uint32_t height, bool indexed, std::uint8_t bitDepth,
             const std::function<bool(std::uint32_t, const std::uint8_t*)>& row)
      : width_(width),
        height_(height),
        indexed_(indexed),
        bitDepth_(bitDepth),
        rowBytes_(indexed ? (std::size_t{width} * bitDepth + 7) / 8 : std::size_t{width} * 3),
        row_(rowBytes_ + 1),
        prior_(rowBytes_, 0),
        rgb_(indexed ? std::size_t{width} * 3 : 0),
        onRow_(row) {}

  bool Start() { return inflater_.Ok(); }

  // RGB triples; before the first Feed of a paletted image.
  void UsePalette(std::vector<std::uint8_t> palette) { palette_ = std::move(palette); }

  // Inflates one IDAT chunk's data; an answer when the decoding is decided.
  std::optional<PngDecoded> Feed(const std::uint8_t* data, std::size_t size) {
    z_stream* z = inflater_.Get();
    // zlib only reads the input, but its field is not const by default.
    z->next_in = const_cast<Bytef*>(data);
    z->avail_in = static_cast<uInt>(size);
    // The output space ends with the current row, so inflate returns at the latest when that row
    // is whole. A row split between two IDAT chunks goes on at filled_ with the next call.
    while (z->avail_in > 0) {
      // Catches a further IDAT chunk with bytes in it, and bytes left over when the stream's end
      // filled a row exactly; the check at the foot of the loop has the remaining case.
      if (ended_) return Bad(L"data after the end of the zlib stream");
      z->next_out = row_.data() + filled_;
      // Never 0, because Row() resets filled_ as soon as a row is full; without space inflate
      // could make no progress and would report an error.
      z->avail_out = static_cast<uInt>(row_.size() - filled_);
      const int code = inflate(z, Z_NO_FLUSH);
      filled_ = row_.size() - z->avail_out;
      if (code == Z_STREAM_END) {
        ended_ = true;
      } else if (code != Z_OK) {
        // Z_DATA_ERROR includes a wrong checksum at the stream's end. The other text covers codes
        // such as a missing dictionary or lack of memory.
        return Bad(code == Z_DATA_ERROR ? L"the zlib stream is damaged" : L"inflate failed");
      }
      if (filled_ == row_.size()) {
        if (auto answer = Row()) return answer;
      } else if (ended_ && z->avail_in > 0) {
        return Bad(L"data after the end of the zlib stream");
      }
    }
    return std::nullopt;
  }

  PngDecoded Finish() const {
    // All three are needed: the stream reached its end, every row was handed on, and no partial
    // surplus row is left over.
    if (!ended_ || y_ != height_ || filled_ != 0) return Bad(L"the image data ends early");
    return {PngDecodeOutcome::Done, {}};
  }

 private:
  static PngDecoded Bad(std::wstring reason) { return {PngDecodeOutcome::Unreadable, std::move(reason)}; }

  std::optional<PngDecoded> Row() {
    filled_ = 0;
    // Tested before the callback, which therefore never sees a row number outside the picture.
    if (y_ >= height_) return Bad(L"more image data than rows");
    std::uint8_t* pixels = row_.data() + 1;
    // With packed indices several pixels share a byte, and PNG then filters with a distance of one
    // whole byte.
    if (!Unfilter(row_[0], pixels, prior_.data(), rowBytes_, indexed_ ? 1 : 3)) {
      return Bad(L"a row has an unknown filter");
    }
    if (indexed_ && !Expand(pixels)) return Bad(L"an index beyond the palette");
    if (!onRow_(y_, indexed_ ? rgb_.data() : pixels)) return PngDecoded{PngDecodeOutcome::Stopped, {}};
    // Keeps the unfiltered bytes as stored, indices and not colours, since the next row's filter
    // works on those.
    std::memcpy(prior_.data(), pixels, rowBytes_);
    ++y_;
    return std::nullopt;
  }

  // Looks the row's indices up in the palette; false for one beyond it.
  bool Expand(const std::uint8_t* indices) noexcept {
    const unsigned bits = bitDepth_;
    const unsigned mask = (1u << bits) - 1;
    const std::size_t entries = palette_.size() / 3;
    std::uint8_t* out = rgb_.data();
    for (std::uint32_t x = 0; x < width_; ++x, out += 3) {
      const std::size_t bit = std::size_t{x} * bits;
      // Pixels are packed from the high bit down. At 2 bits, x = 5 starts at bit 10, so byte 1 is
      // shifted right by 8 - 2 - 2 = 4.
      const unsigned index = (unsigned{indices[bit / 8]} >> (8 - bits - bit % 8)) & mask;
      // A palette may be shorter than the bit depth allows: with 3 entries at 2 bits, index 3 has
      // no colour.
      if (index >= entries) return false;
      std::memcpy(out, &palette_[std::size_t{index} * 3], 3);
    }
    return true;
  }

  std::uint32_t width_;
  std::uint32_t height_;
  bool indexed_;
  std::uint8_t bitDepth_;
  // Declared before row_ and prior_, whose sizes are initialized from it.
  std::size_t rowBytes_;
  std::vector<std::uint8_t> row_;  // filter byte and pixels
  std::vector<std::uint8_t> prior_;
  std::vector<std::uint8_t> rgb_;      // a paletted row looked up
  std::vector<std::uint8_t> palette_;
  // Not a copy, so the function must outlive the decoder, as Decode's parameter does.
  const std::function<bool(std::uint32_t, const std::uint8_t*)>& onRow_;
  std::size_t filled_ = 0;
  std::uint32_t y_ = 0;
  bool ended_ = false;
  Inflater inflater_;
};

// Takes each chunk as length and type, data, then CRC. IHDR is acted on after its CRC matched,
// while IDAT data goes to the row decoder as it is read, with any answer held in decided. Chunks
// of other types are only checked for their CRC, and nothing after IEND is read.
PngDecoded Decode(const PngSource& read, const std::function<bool(std::uint32_t, std::uint32_t)>& onHeader,
                  const std::function<bool(std::uint32_t, const std::uint8_t*)>& onRow) {
  const auto bad = [](std::wstring reason) { return PngDecoded{PngDecodeOutcome::Unreadable, std::move(reason)}; };
  static constexpr std::uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::uint8_t head[8];
  if (!read(0, head, 8) || !std::equal(head, head + 8, Signature)) return bad(L"no PNG signature");
  std::uint64_t at = 8;
  std::vector<std::uint8_t> data;
  std::optional<RowDecoder> rows;
  bool indexed = false;
  std::vector<std::uint8_t> palette;  // of a paletted image, until its data
  bool dataBegun = false;             // an IDAT chunk came, even an empty one
  bool first = true;
  bool seenData = false;
  std::optional<PngDecoded> decided;
  for (;;) {
    std::uint8_t header[8];
    if (!read(at, header, 8)) return bad(L"the file ends before IEND");
    at += 8;
    const std::uint32_t length = Big32(header);
    if (length > 0x7FFFFFFF) return bad(L"a chunk length beyond 2^31 - 1");
    const std::string type(header + 4, header + 8);
    if (first && type != "IHDR") return bad(L"the first chunk is not IHDR");
    // The CRC covers the type and the data but not the length.
    uLong crc = crc32(0, header + 4, 4);
    std::uint32_t left = length;
    std::vector<std::uint8_t> ihdr;
    // A suggested palette of an RGB file has no say in its pixels.
    if (indexed && type == "PLTE") {
      // A palette that is not empty shows an earlier PLTE; once data has begun it has been moved
      // away, and dataBegun takes over.
      if (dataBegun || !palette.empty()) return bad(L"PLTE twice or after the data");
      if (length == 0 || length % 3 != 0 || length > 256 * 3) return bad(L"a PLTE of no whole entries");
    }
    if (indexed && type == "IDAT" && !dataBegun) {
      if (palette.empty()) return bad(L"a paletted PNG without PLTE before its data");
      // rows exists here: indexed becomes true only in the IHDR branch, which either creates it or
      // returns.
      rows->UsePalette(std::move(palette));
      // A moved-from vector has no promised content, so it is emptied explicitly.
      palette.clear();
    }
    if (type == "IDAT") dataBegun = true;
    while (left > 0) {
      data.resize(std::min<std::size_t>(left, Piece));
      if (!read(at, data.data(), data.size())) return bad(L"the file ends inside a chunk");
      at += data.size();
      left -= static_cast<std::uint32_t>(data.size());
      crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
      if (type == "IHDR") ihdr.insert(ihdr.end(), data.begin(), data.end());
      if (indexed && type == "PLTE") palette.insert(palette.end(), data.begin(), data.end());
      // Once decided, the rest of the chunk is read for its CRC alone.
      if (type == "IDAT" && !first && !decided) {
        seenData = true;
        decided = rows->Feed(data.data(), data.size());
      }
    }
    std::uint8_t stored[4];
    if (!read(at, stored, 4)) return bad(L"the file ends inside a chunk");
    at += 4;
    // A damaged chunk is told as such, even when its pixels already decided.
    if (Big32(stored) != static_cast<std::uint32_t>(crc)) return bad(L"a chunk's CRC is wrong");
    if (decided) return *decided;
    if (first) {
      first = false;
      if (ihdr.size() != 13) return bad(L"IHDR is not 13 bytes");
      const std::uint32_t width = Big32(ihdr.data()), height = Big32(ihdr.data() + 4);
      if (ihdr[10] != 0 || ihdr[11] != 0) return bad(L"an unknown compression or filter method");
      const std::uint8_t bitDepth = ihdr[8];
      indexed = ihdr[9] == 3;
      if (indexed) {
        if (bitDepth != 1 && bitDepth != 2 && bitDepth != 4 && bitDepth != 8) {
          return bad(L"a paletted PNG of an unknown bit depth");
        }
        // Not damage but a kind this decoder does not handle; Compare reports it as Different, not
        // Unreadable.
        if (ihdr[12] != 0) return {PngDecodeOutcome::OtherKind, L"a paletted PNG with interlace"};
      } else if (bitDepth != 8 || ihdr[9] != 2 || ihdr[12] != 0) {
        return {PngDecodeOutcome::OtherKind, L"not 8-bit RGB without interlace"};
      }
      // Asked before the row buffers are allocated, so a header with a huge false width can be
      // turned down at no cost.
      if (!onHeader(width, height)) return {PngDecodeOutcome::Stopped, {}};
      // Built in place, as the Inflater inside cannot be moved.
      rows.emplace(width, height, indexed, bitDepth, onRow);
      if (!rows->Start()) return bad(L"not enough memory to inflate");
    } else if (type == "IEND") {
      if (!seenData) return bad(L"no image data");
      return rows->Finish();
    }
  }
}

PngComparison Compare(const PngSource& read, const BmpImage& image) {
  // The callbacks can only answer true or false, so they leave the reason and position here.
  std::optional<PngComparison> differs;
  const PngDecoded decoded = Decode(
      read,
      [&](std::uint32_t width, std::uint32_t height) {
        if (width == image.width && height == image.height) return true;
        differs = Different(L"another size");
        return false;
      },
      [&](std::uint32_t y, const std::uint8_t* pixels) {
        // y is within the image because the header callback has let only an equal size through.
        const std::uint8_t* in = image.Row(y);
        const std::size_t step = image.BytesPerPixel();
        for (std::uint32_t x = 0; x < image.width; ++x, in += step) {
          const std::uint8_t* out = pixels + std::size_t{x} * 3;
          // The PNG row is RGB and the bitmap BGR, so the outer two are crossed. A fourth byte in
          // the bitmap's pixel is stepped over, not compared.
          if (out[0] != in[2] || out[1] != in[1] || out[2] != in[0]) {
            differs = Different(L"a pixel differs", x, y);
            return false;
          }
        }
        return true;
      });
  switch (decoded.outcome) {
    case PngDecodeOutcome::Done: return {PngMatch::Same, 0, 0, {}};
    case PngDecodeOutcome::OtherKind: return Different(decoded.reason);
    case PngDecodeOutcome::Stopped: return differs ? *differs : Different(L"a pixel differs");
    case PngDecodeOutcome::Unreadable: break;
  }
  return Unreadable(decoded.reason);
}

}  // namespace

// Unlike the two comparisons below, this catches nothing: lack of memory and exceptions from the
// callbacks reach the caller.
PngDecoded DecodePngRows(const PngSource& read,
                         const std::function<bool(std::uint32_t width, std::uint32_t height)>& header,
                         const std::function<bool(std::uint32_t y, const std::uint8_t* rgb)>& row) {
  return Decode(read, header, row);
}

PngComparison ComparePngBytes(std::span<const std::uint8_t> png, const BmpImage& image) {
  try {
    return Compare(
        [png](std::uint64_t offset, std::uint8_t* dest, std::size_t size) {
          // Subtracting after the first test avoids a sum that could wrap. Of 100 bytes, 8 from
          // offset 96 are refused because only 4 are left.
          if (offset > png.size() || png.size() - offset < size) return false;
          std::memcpy(dest, png.data() + offset, size);
          return true;
        },
        image);
  } catch (const std::bad_alloc&) {
    return Unreadable(L"not enough memory");
  }
}

PngComparison ComparePngFile(const std::wstring& path, const BmpImage& image) {
  try {
    // Opening has a try of its own so that a file that cannot be opened is told apart from one
    // that fails while being read.
    std::optional<InputFile> opened;
    try {
      opened.emplace(path);
    } catch (const Fault& fault) {
      // A file that stands but is held by a viewer or a sync tool is no
      // answer about its pixels.
      if (PathExists(path)) return {PngMatch::Unopened, 0, 0, L"cannot open the file: " + fault.Text()};
      // Goes to the outer handler, which answers Unreadable.
      throw;
    }
    InputFile& file = *opened;
    const std::uint64_t size = file.Size();
    return Compare(
        [&file, size](std::uint64_t offset, std::uint8_t* dest, std::size_t count) {
          // A file cut short gets false here, and with it Decode's own reason for where it ends,
          // rather than a read fault.
          if (offset > size || size - offset < count) return false;
          file.Read(offset, dest, count);
          return true;
        },
        image);
  } catch (const Fault& fault) {
    return Unreadable(L"cannot read the file: " + fault.Text());
  } catch (const std::bad_alloc&) {
    return Unreadable(L"not enough memory");
  }
}

}  // namespace imaging
