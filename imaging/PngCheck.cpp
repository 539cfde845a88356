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

// Reads size bytes at an offset; false when the source holds fewer.
using Source = std::function<bool(std::uint64_t offset, std::uint8_t* dest, std::size_t size)>;

constexpr std::size_t Piece = std::size_t{1} << 20;

std::uint32_t Big32(const std::uint8_t* p) noexcept {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

PngComparison Unreadable(std::wstring reason) { return {PngMatch::Unreadable, 0, 0, std::move(reason)}; }
PngComparison Different(std::wstring reason, std::uint32_t x = 0, std::uint32_t y = 0) {
  return {PngMatch::Different, x, y, std::move(reason)};
}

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
  for (std::size_t i = 0; i < n; ++i) {
    const int a = i >= bpp ? row[i - bpp] : 0;
    const int b = prior[i];
    const int c = i >= bpp ? prior[i - bpp] : 0;
    int predicted = 0;
    switch (filter) {
      case 0: break;
      case 1: predicted = a; break;
      case 2: predicted = b; break;
      case 3: predicted = (a + b) / 2; break;
      case 4: predicted = PaethPredictor(a, b, c); break;
      default: return false;
    }
    row[i] = static_cast<std::uint8_t>(row[i] + predicted);
  }
  return true;
}

// How the rows hold the pixels: 8-bit RGB, or indices of bitDepth bits into
// the palette (RGB triples).
struct Layout {
  std::uint8_t bitDepth = 8;
  std::vector<std::uint8_t> palette;  // empty for RGB
};

class Comparer {
 public:
  Comparer(const BmpImage& image, Layout layout)
      : image_(image),
        layout_(std::move(layout)),
        rowBytes_(layout_.palette.empty() ? std::size_t{image.width} * 3
                                          : (std::size_t{image.width} * layout_.bitDepth + 7) / 8),
        row_(rowBytes_ + 1),
        prior_(rowBytes_, 0) {}

  bool Start() { return inflater_.Ok(); }

  // Inflates one IDAT chunk's data; an answer when the comparison is decided.
  std::optional<PngComparison> Feed(const std::uint8_t* data, std::size_t size) {
    z_stream* z = inflater_.Get();
    z->next_in = const_cast<Bytef*>(data);
    z->avail_in = static_cast<uInt>(size);
    while (z->avail_in > 0) {
      if (ended_) return Unreadable(L"data after the end of the zlib stream");
      z->next_out = row_.data() + filled_;
      z->avail_out = static_cast<uInt>(row_.size() - filled_);
      const int code = inflate(z, Z_NO_FLUSH);
      filled_ = row_.size() - z->avail_out;
      if (code == Z_STREAM_END) {
        ended_ = true;
      } else if (code != Z_OK) {
        return Unreadable(code == Z_DATA_ERROR ? L"the zlib stream is damaged" : L"inflate failed");
      }
      if (filled_ == row_.size()) {
        if (auto answer = Row()) return answer;
      } else if (ended_ && z->avail_in > 0) {
        return Unreadable(L"data after the end of the zlib stream");
      }
    }
    return std::nullopt;
  }

  PngComparison Finish() const {
    if (!ended_ || y_ != image_.height || filled_ != 0) return Unreadable(L"the image data ends early");
    return {PngMatch::Same, 0, 0, {}};
  }

 private:
  std::optional<PngComparison> Row() {
    filled_ = 0;
    if (y_ >= image_.height) return Unreadable(L"more image data than rows");
    std::uint8_t* pixels = row_.data() + 1;
    const bool indexed = !layout_.palette.empty();
    if (!Unfilter(row_[0], pixels, prior_.data(), rowBytes_, indexed ? 1 : 3)) {
      return Unreadable(L"a row has an unknown filter");
    }
    const std::uint8_t* in = image_.Row(y_);
    const std::size_t step = image_.BytesPerPixel();
    const unsigned bits = layout_.bitDepth;
    const std::size_t entries = layout_.palette.size() / 3;
    for (std::uint32_t x = 0; x < image_.width; ++x, in += step) {
      const std::uint8_t* out = pixels + std::size_t{x} * 3;
      if (indexed) {
        const std::size_t bit = std::size_t{x} * bits;
        const unsigned index = (unsigned{pixels[bit / 8]} >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        if (index >= entries) return Unreadable(L"an index beyond the palette");
        out = &layout_.palette[std::size_t{index} * 3];
      }
      if (out[0] != in[2] || out[1] != in[1] || out[2] != in[0]) return Different(L"a pixel differs", x, y_);
    }
    std::memcpy(prior_.data(), pixels, rowBytes_);
    ++y_;
    return std::nullopt;
  }

  const BmpImage& image_;
  Layout layout_;
  std::size_t rowBytes_;
  std::vector<std::uint8_t> row_;  // filter byte and pixels
  std::vector<std::uint8_t> prior_;
  std::size_t filled_ = 0;
  std::uint32_t y_ = 0;
  bool ended_ = false;
  Inflater inflater_;
};

PngComparison Compare(const Source& read, const BmpImage& image) {
  static constexpr std::uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::uint8_t head[8];
  if (!read(0, head, 8) || !std::equal(head, head + 8, Signature)) return Unreadable(L"no PNG signature");
  std::uint64_t at = 8;
  std::vector<std::uint8_t> data;
  // Made at the first IDAT, when the layout (and any palette) is known.
  std::optional<Comparer> comparer;
  Layout layout;
  bool indexed = false;
  bool first = true;
  bool seenData = false;
  std::optional<PngComparison> decided;
  for (;;) {
    std::uint8_t header[8];
    if (!read(at, header, 8)) return Unreadable(L"the file ends before IEND");
    at += 8;
    const std::uint32_t length = Big32(header);
    if (length > 0x7FFFFFFF) return Unreadable(L"a chunk length beyond 2^31 - 1");
    const std::string type(header + 4, header + 8);
    if (first && type != "IHDR") return Unreadable(L"the first chunk is not IHDR");
    uLong crc = crc32(0, header + 4, 4);
    std::uint32_t left = length;
    std::vector<std::uint8_t> ihdr;
    if (type == "IDAT" && !first && !comparer) {
      if (indexed && layout.palette.empty()) return Unreadable(L"a paletted PNG without PLTE before its data");
      comparer.emplace(image, std::move(layout));
      if (!comparer->Start()) return Unreadable(L"not enough memory to inflate");
    }
    if (type == "PLTE" && (comparer || !layout.palette.empty())) return Unreadable(L"PLTE twice or after the data");
    if (type == "PLTE" && (length == 0 || length % 3 != 0 || length > 256 * 3)) return Unreadable(L"a PLTE of no whole entries");
    while (left > 0) {
      data.resize(std::min<std::size_t>(left, Piece));
      if (!read(at, data.data(), data.size())) return Unreadable(L"the file ends inside a chunk");
      at += data.size();
      left -= static_cast<std::uint32_t>(data.size());
      crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
      if (type == "IHDR") ihdr.insert(ihdr.end(), data.begin(), data.end());
      // A suggested palette of an RGB file has no say in its pixels.
      if (type == "PLTE" && indexed) layout.palette.insert(layout.palette.end(), data.begin(), data.end());
      if (type == "IDAT" && !first && !decided) {
        seenData = true;
        decided = comparer->Feed(data.data(), data.size());
      }
    }
    std::uint8_t stored[4];
    if (!read(at, stored, 4)) return Unreadable(L"the file ends inside a chunk");
    at += 4;
    // A damaged chunk is told as such, even when its pixels already differed.
    if (Big32(stored) != static_cast<std::uint32_t>(crc)) return Unreadable(L"a chunk's CRC is wrong");
    if (decided) return *decided;
    if (first) {
      first = false;
      if (ihdr.size() != 13) return Unreadable(L"IHDR is not 13 bytes");
      const std::uint32_t width = Big32(ihdr.data()), height = Big32(ihdr.data() + 4);
      if (ihdr[10] != 0 || ihdr[11] != 0) return Unreadable(L"an unknown compression or filter method");
      indexed = ihdr[9] == 3;
      if (indexed && ihdr[8] != 1 && ihdr[8] != 2 && ihdr[8] != 4 && ihdr[8] != 8) {
        return Unreadable(L"a paletted PNG of an unknown bit depth");
      }
      if ((ihdr[9] != 2 || ihdr[8] != 8) && !indexed) return Different(L"not 8-bit RGB or paletted");
      if (ihdr[12] != 0) return Different(L"interlaced");
      if (width != image.width || height != image.height) return Different(L"another size");
      layout.bitDepth = ihdr[8];
    } else if (type == "IEND") {
      if (!seenData) return Unreadable(L"no image data");
      return comparer->Finish();
    }
  }
}

}  // namespace

PngComparison ComparePngBytes(std::span<const std::uint8_t> png, const BmpImage& image) {
  try {
    return Compare(
        [png](std::uint64_t offset, std::uint8_t* dest, std::size_t size) {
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
    std::optional<InputFile> opened;
    try {
      opened.emplace(path);
    } catch (const Fault& fault) {
      // A file that stands but is held by a viewer or a sync tool is no
      // answer about its pixels.
      if (PathExists(path)) return {PngMatch::Unopened, 0, 0, L"cannot open the file: " + fault.Text()};
      throw;
    }
    InputFile& file = *opened;
    const std::uint64_t size = file.Size();
    return Compare(
        [&file, size](std::uint64_t offset, std::uint8_t* dest, std::size_t count) {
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
