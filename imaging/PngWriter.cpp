#include "imaging/PngWriter.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <libexif/exif-data.h>
#include <zlib.h>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif
#if defined(_MSC_VER) && defined(_M_X64)
#include <immintrin.h>
#include <intrin.h>
#elif defined(__x86_64__)
#include <cpuid.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "shared/Fault.h"
#include "imaging/PngLiterals.h"
#include "imaging/PngPalette.h"
#include "imaging/Workers.h"

namespace imaging {
namespace {

[[noreturn]] void OutOfMemory() { throw Fault(FaultNumber::OutOfMemory, L"Png: not enough memory"); }
// Z_MEM_ERROR is reported as OutOfMemory like other shortages; every other code becomes an
// InternalError that carries the number.
[[noreturn]] void ZlibFailed(int code) {
  if (code == Z_MEM_ERROR) OutOfMemory();
  throw Fault(FaultNumber::InternalError, L"Png: zlib failed (" + std::to_wstring(code) + L")");
}

// Small enough that a 4K picture's bands spread evenly over the threads,
// large enough that a band's first rows, which match nothing before them,
// cost little.
constexpr std::size_t BandBytes = std::size_t{256} << 10;
// Bands compressed before their bytes go to the sink: memory stays within
// this many bands' coded bytes whatever the picture's size.
constexpr std::size_t BatchBands = 128;

// PNG stores its integers high byte first: 0x01020304 goes out as 01 02 03 04.
void PutBig32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// ISA-L's AVX code returns with the vector registers' upper halves still
// in use (it has no vzeroupper), and every SSE instruction after it, zlib's
// and the filters', then waits on them: a third more CPU on rendered
// scenes. Cleared after each call where the processor has those halves.
bool HasAvxState() noexcept {
#if defined(_MSC_VER) && defined(_M_X64)
  int info[4];
  __cpuid(info, 1);
  return (info[2] & (1 << 27)) != 0 && (info[2] & (1 << 28)) != 0 && (_xgetbv(0) & 6) == 6;
#elif defined(__x86_64__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0) return false;
  unsigned low = 0, high = 0;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (low & 6) == 6;
#else
  return false;
#endif
}

void ClearUpperVectors() noexcept {
  static const bool avx = HasAvxState();
  if (!avx) return;
#if defined(_MSC_VER) && defined(_M_X64)
  _mm256_zeroupper();
#elif defined(__x86_64__)
  __asm__ volatile("vzeroupper");
#endif
}

std::uint32_t Crc(std::uint32_t crc, const std::uint8_t* data, std::size_t size) noexcept {
  crc = crc32_gzip_refl(crc, data, size);
  ClearUpperVectors();
  return crc;
}

std::uint32_t Adler(std::uint32_t adler, const std::uint8_t* data, std::size_t size) noexcept {
  adler = isal_adler32(adler, data, size);
  ClearUpperVectors();
  return adler;
}

// A raw deflate stream of zlib's, ended when it goes.
class Deflater {
 public:
  Deflater(int level, int strategy, int memLevel) {
    const int code = deflateInit2(&stream_, level, Z_DEFLATED, -15, memLevel, strategy);
    if (code != Z_OK) ZlibFailed(code);
  }
  ~Deflater() { deflateEnd(&stream_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  z_stream* operator->() noexcept { return &stream_; }
  z_stream* Get() noexcept { return &stream_; }

 private:
  z_stream stream_{};
};

// Picks the neighbour nearest to a + b - c, ties going to a, then b. With a = 10, b = 20, c = 12
// the estimate is 18, the distances are 8, 2 and 6, and b is the answer.
inline std::uint8_t Paeth(std::uint8_t a, std::uint8_t b, std::uint8_t c) noexcept {
  const int pa = std::abs(int{b} - int{c});
  const int pb = std::abs(int{a} - int{c});
  const int pc = std::abs(int{a} + int{b} - 2 * int{c});
  return (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
}

// The byte's distance from zero when read as signed: 255 counts as 1, 128 as 128.
inline unsigned Magnitude(std::uint8_t value) noexcept { return value < 128 ? value : 256u - value; }

// Everything a band of rows turns into: its IDAT chunk, with room for the
// length before it and after it for the CRC (and, after the last band, the
// Adler-32 that ends the stream), written when the batch goes out.
struct Band {
  // The length's 4 bytes, then "IDAT" and the data, size bytes. Kept for
  // the band in the same place of the next batch: fresh pages cost more
  // than their filling, most of all with several threads.
  std::unique_ptr<std::uint8_t[]> chunk;
  std::size_t capacity = 0;
  std::size_t size = 0;
  std::uint32_t crc = 0;    // of the chunk's bytes
  std::uint32_t adler = 1;  // of the band's filtered rows
  // Length of the filtered rows before compression, filter bytes included; adler32_combine needs
  // it to append this band's sum.
  std::size_t rawSize = 0;
};

// The picture's rows as RGB, converted from the bitmap's BGR(X).
void RgbRow(const BmpImage& image, std::uint32_t y, std::uint8_t* out) noexcept {
  const std::uint8_t* in = image.Row(y);
  const std::size_t step = image.BytesPerPixel();
  for (std::uint32_t x = 0; x < image.width; ++x, in += step, out += 3) {
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
  }
}

// zlib's level for flat bands and paletted frames: their matches are long
// and far back, and level 9's longer chains cost twice the CPU for under
// one percent (bench/imaging/run's UI-like frames).
constexpr int FlatLevel = 8;
// Flat RGB bands search less: every match weighed against the next byte's
// (lazy 258), chains of 512 where level 8 walks 1024 and stops at 258, two
// thirds of level 8's CPU for one percent more bytes on the UI-like frames.
// Paletted rows, a third of the bytes, keep level 8: there the same search
// costs five percent. Set after every reset, which takes the level's own
// values back.
constexpr int FlatGood = 32, FlatLazy = 258, FlatNice = 128, FlatChain = 512;
// Deflate's window: how far back a match may reach.
constexpr std::size_t Window = std::size_t{1} << 15;

// What a band's coding needs besides its chunk, taken by one band at a
// time and kept for the next.
struct Workspace {
  std::vector<std::uint8_t> prior, row, history;
  std::unique_ptr<std::uint8_t[]> filtered;
  std::size_t capacity = 0;
  // Its largest blocks: on noise each block's code tables cost as much as
  // what the finer fit of smaller blocks saves (0.2 % less on the benchmark's
  // photo-like frame and renders).
  Deflater deflater{9, Z_RLE, 9};
  // For flat bands: panels, borders and text repeat at every distance, which
  // run-length matching cannot reach.
  Deflater flatDeflater{FlatLevel, Z_DEFAULT_STRATEGY, 8};
  // ISA-L's hash tables for its best level, kept from band to band.
  std::unique_ptr<std::uint8_t[]> levelBuffer = std::make_unique_for_overwrite<std::uint8_t[]>(ISAL_DEF_LVL3_DEFAULT);
  // The coded bytes of a band's first rows, coded by ISA-L on trial.
  std::vector<std::uint8_t> probe;
};

class WorkspacePool {
 public:
  std::unique_ptr<Workspace> Take() {
    {
      const std::lock_guard lock(mutex_);
      if (!free_.empty()) {
        std::unique_ptr<Workspace> workspace = std::move(free_.back());
        free_.pop_back();
        return workspace;
      }
    }
    return std::make_unique<Workspace>();
  }
  void Give(std::unique_ptr<Workspace> workspace) {
    const std::lock_guard lock(mutex_);
    free_.push_back(std::move(workspace));
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<Workspace>> free_;
};

// What the bytes would take coded one by one (their order-0 entropy), from
// every seventh byte: the size run-length matching comes near on the
// filtered rows of rendered scenes. And the share of zeros among them.
struct BandStats {
  std::size_t estimate = 0;
  double zeros = 0;
};

BandStats MeasureBand(const std::uint8_t* data, std::size_t size) noexcept {
  constexpr std::size_t Step = 7;
  std::uint32_t counts[256] = {};
  std::size_t samples = 0;
  for (std::size_t i = 0; i < size; i += Step, ++samples) ++counts[data[i]];
  double bits = 0;
  for (const std::uint32_t count : counts) {
    if (count > 0) bits -= count * std::log2(static_cast<double>(count) / static_cast<double>(samples));
  }
  return {static_cast<std::size_t>(bits / 8 * static_cast<double>(size) / static_cast<double>(samples)),
          static_cast<double>(counts[0]) / static_cast<double>(samples)};
}

// Where the order-0 estimate is above this share of the filtered bytes,
// the rows hold more than runs and noise, and matching anything earlier
// pays: pictures of small repeating patterns.
constexpr double PatternShare = 0.5;
// Where at least this share of the filtered bytes are zeros, the band is
// flat (panels, borders, text on plain ground) and what is left repeats.
// Smooth renders stay well below it (two thirds at most measured), and
// there a deeper search costs many times the CPU for nothing.
constexpr double FlatZeros = 0.8;

// Bands above this many bytes try ISA-L on their first this many bytes
// before the whole band: on noise (photo-like textures, grain) it loses to
// the bytes coded one by one, and the whole band's trial would be a fifth
// of the save's CPU thrown away.
constexpr std::size_t ProbeBytes = std::size_t{32} << 10;

// ISA-L's best level on size bytes, into out (room bytes): the coded size,
// or nothing when it did not fit. Ended by a full flush at a byte boundary
// with the stream open, as zlib's sync flush would, unless last.
std::optional<std::size_t> IsalDeflate(Workspace& work, std::uint8_t* in, std::size_t size, std::uint8_t* out,
                                       std::size_t room, bool last) noexcept {
  isal_zstream stream;
  isal_deflate_stateless_init(&stream);
  stream.level = 3;
  stream.level_buf = work.levelBuffer.get();
  stream.level_buf_size = ISAL_DEF_LVL3_DEFAULT;
  stream.gzip_flag = IGZIP_DEFLATE;
  stream.next_in = in;
  stream.avail_in = static_cast<std::uint32_t>(size);
  stream.next_out = out;
  stream.avail_out = static_cast<std::uint32_t>(room);
  stream.end_of_stream = last ? 1 : 0;
  stream.flush = last ? NO_FLUSH : FULL_FLUSH;
  const int code = isal_deflate_stateless(&stream);
  ClearUpperVectors();
  if (code != COMP_OK || stream.avail_in != 0) return std::nullopt;
  return stream.total_out;
}

// Whether ISA-L, tried on the band's first bytes, beats what those bytes
// taken one by one would need. Noise shows on a band's first rows as on all
// of them; a band whose patterns begin further down is left to zlib, which
// costs bytes, never pixels.
bool IsalMayPay(Workspace& work, std::uint8_t* filtered, std::size_t size) {
  if (size <= 2 * ProbeBytes) return true;
  const std::size_t estimate = MeasureBand(filtered, ProbeBytes).estimate;
  work.probe.resize(ProbeBytes + ProbeBytes / 8 + 1024);
  const std::optional<std::size_t> coded =
      IsalDeflate(work, filtered, ProbeBytes, work.probe.data(), work.probe.size(), false);
  return coded && *coded < estimate;
}

// A row of palette indices, packed from the high bits down as PNG asks.
void IndexRow(const BmpImage& image, const PngPalette& palette, std::uint32_t y, std::uint8_t* out) noexcept {
  const std::uint8_t* in = image.Row(y);
  const std::size_t step = image.BytesPerPixel();
  const unsigned bits = palette.BitDepth();
  std::uint32_t lastRgb = std::uint32_t{in[2]} << 16 | std::uint32_t{in[1]} << 8 | in[0];
  std::uint8_t lastIndex = palette.IndexOf(lastRgb);
  // The index's place in its byte counted down by shifts, not divisions:
  // a division a pixel was most of a paletted frame's CPU.
  const unsigned top = 8 - bits;
  unsigned shift = top;
  unsigned byte = 0;
  for (std::uint32_t x = 0; x < image.width; ++x, in += step) {
    const std::uint32_t rgb = std::uint32_t{in[2]} << 16 | std::uint32_t{in[1]} << 8 | in[0];
    if (rgb != lastRgb) {
      lastRgb = rgb;
      lastIndex = palette.IndexOf(rgb);
    }
    byte |= unsigned{lastIndex} << shift;
    if (shift == 0) {
      *out++ = static_cast<std::uint8_t>(byte);
      byte = 0;
      shift = top;
    } else {
      shift -= bits;
    }
  }
  if (shift != top) *out = static_cast<std::uint8_t>(byte);
}

void EncodeBand(const BmpImage& image, const PngPalette* palette, std::uint32_t firstRow, std::uint32_t rows,
                bool first, bool last, Workspace& work, Band& band) {
  const std::size_t rowBytes =
      palette != nullptr ? (std::size_t{image.width} * palette->BitDepth() + 7) / 8 : std::size_t{image.width} * 3;
  work.prior.assign(rowBytes, 0);
  work.row.resize(rowBytes);
  if (firstRow > 0 && palette == nullptr) RgbRow(image, firstRow - 1, work.prior.data());
  band.rawSize = rows * (rowBytes + 1);
  if (work.capacity < band.rawSize) {
    work.filtered.reset();
    work.capacity = 0;
    work.filtered = std::make_unique_for_overwrite<std::uint8_t[]>(band.rawSize);
    work.capacity = band.rawSize;
  }
  std::uint8_t* const filtered = work.filtered.get();
  for (std::uint32_t i = 0; i < rows; ++i) {
    std::uint8_t* const out = filtered + i * (rowBytes + 1);
    if (palette != nullptr) {
      // Indices are no quantities: predicting them from their neighbours
      // only scatters the runs deflate finds as they are.
      out[0] = 0;
      IndexRow(image, *palette, firstRow + i, out + 1);
      continue;
    }
    RgbRow(image, firstRow + i, work.row.data());
    FilterPngRow(work.row, work.prior, 3, out);
    work.prior.swap(work.row);
  }
  band.adler = Adler(1, filtered, band.rawSize);

  const BandStats stats = MeasureBand(filtered, band.rawSize);
  const std::size_t estimate = stats.estimate;
  const bool flat = palette != nullptr || stats.zeros >= FlatZeros;
  Deflater& deflater = flat ? work.flatDeflater : work.deflater;
  const int reset = deflateReset(deflater.Get());
  if (reset != Z_OK) ZlibFailed(reset);
  if (flat && palette == nullptr) {
    const int tuned = deflateTune(deflater.Get(), FlatGood, FlatLazy, FlatNice, FlatChain);
    if (tuned != Z_OK) ZlibFailed(tuned);
  }
  if (flat && firstRow > 0) {
    // The stream's last 32 KiB before the band, as the bands above wrote
    // them: a flat band's text and borders repeat what is just above.
    const std::size_t span = rowBytes + 1;
    const std::uint32_t before = static_cast<std::uint32_t>(std::min<std::size_t>(firstRow, (Window + span - 1) / span));
    const std::size_t size = before * span;
    work.history.resize(size);
    work.row.assign(rowBytes, 0);
    const std::uint32_t from = firstRow - before;
    if (palette == nullptr) {
      work.prior.assign(rowBytes, 0);
      if (from > 0) RgbRow(image, from - 1, work.prior.data());
    }
    for (std::uint32_t i = 0; i < before; ++i) {
      std::uint8_t* const out = work.history.data() + i * span;
      if (palette != nullptr) {
        out[0] = 0;
        IndexRow(image, *palette, from + i, out + 1);
        continue;
      }
      RgbRow(image, from + i, work.row.data());
      FilterPngRow(work.row, work.prior, 3, out);
      work.prior.swap(work.row);
    }
    const std::size_t kept = std::min(size, Window);
    const int primed = deflateSetDictionary(deflater.Get(), work.history.data() + size - kept, static_cast<uInt>(kept));
    if (primed != Z_OK) ZlibFailed(primed);
  }
  // A band is far below zlib's 32-bit counts (a row is at most 196 KiB).
  // Room for the chunk's length before it, and after it the empty stored
  // block, the stream's Adler-32 and the chunk's CRC.
  const std::size_t room = deflateBound(deflater.Get(), static_cast<uLong>(band.rawSize));
  const std::size_t bound = 4 + 4 + 2 + room + 5 + 8;
  if (band.capacity < bound) {
    band.chunk.reset();
    band.capacity = 0;
    // Not cleared: every byte kept is written by the compressor.
    band.chunk = std::make_unique_for_overwrite<std::uint8_t[]>(bound);
    band.capacity = bound;
  }
  std::uint8_t* const idat = band.chunk.get() + 4;
  std::memcpy(idat, "IDAT", 4);
  std::size_t at = 4;
  if (first) {
    // zlib's header: deflate with a 32 KiB window, the fastest kind.
    idat[at++] = 0x78;
    idat[at++] = 0x01;
  }
  const bool dense = !flat && static_cast<double>(estimate) > PatternShare * static_cast<double>(band.rawSize);
  if (dense && IsalMayPay(work, filtered, band.rawSize)) {
    // Kept where it beats what the bytes one by one would take; a stream
    // that did not fit goes to zlib as any other band.
    const std::optional<std::size_t> coded = IsalDeflate(work, filtered, band.rawSize, idat + at, room + 5, last);
    if (coded && *coded < estimate) {
      band.size = at + *coded;
      band.crc = Crc(0, idat, band.size);
      return;
    }
  }
  if (dense) {
    // Noise, where matching found nothing: its literals under one code.
    const std::size_t coded = DeflateLiterals({filtered, band.rawSize}, last, idat + at, room + 5);
    if (coded > 0) {
      band.size = at + coded;
      band.crc = Crc(0, idat, band.size);
      return;
    }
  }
  deflater->next_in = filtered;
  deflater->avail_in = static_cast<uInt>(band.rawSize);
  deflater->next_out = idat + at;
  deflater->avail_out = static_cast<uInt>(room + 5);
  const int code = deflate(deflater.Get(), last ? Z_FINISH : Z_SYNC_FLUSH);
  // With room for all of it, a sync flush leaves room over and a finish ends the stream.
  if (code != (last ? Z_STREAM_END : Z_OK) || deflater->avail_in != 0 || deflater->avail_out == 0) {
    ZlibFailed(code == Z_OK || code == Z_STREAM_END ? Z_BUF_ERROR : code);
  }
  band.size = at + room + 5 - deflater->avail_out;
  band.crc = Crc(0, idat, band.size);
}

// What an EXIF segment says of the program and the picture, for the texts.
struct ExifTexts {
  std::string software;
  std::string title;
};

struct ExifDataRelease {
  void operator()(ExifData* data) const noexcept { exif_data_unref(data); }
};

// Looks in IFD 0 only. A missing entry, one of another format or one without data gives an empty
// string, for which EncodePng writes no chunk.
std::string EntryText(ExifData* data, ExifTag tag) {
  ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], tag);
  if (entry == nullptr || entry->format != EXIF_FORMAT_ASCII || entry->data == nullptr) return {};
  std::string text(reinterpret_cast<const char*>(entry->data), entry->size);
  // EXIF counts the closing NUL in an ASCII entry's size, and TextChunk refuses any NUL, so the
  // text is cut at the first.
  text.erase(std::find(text.begin(), text.end(), '\0'), text.end());
  return text;
}

ExifTexts ReadExifTexts(const std::vector<std::uint8_t>& segment) {
  // libexif gets the segment with its "Exif" head, while the eXIf chunk is written without it.
  const std::unique_ptr<ExifData, ExifDataRelease> data(
      exif_data_new_from_data(segment.data(), static_cast<unsigned int>(segment.size())));
  if (!data) OutOfMemory();
  return {EntryText(data.get(), EXIF_TAG_SOFTWARE), EntryText(data.get(), EXIF_TAG_IMAGE_DESCRIPTION)};
}

constexpr std::uint8_t ExifHead[] = {'E', 'x', 'i', 'f', 0, 0};

bool IsExif(const JpegMarker& marker) {
  // Longer than the head, not equal, so the eXIf chunk cut from it has at least one byte.
  return marker.code == 0xE1 && marker.data.size() > sizeof(ExifHead) &&
         std::equal(std::begin(ExifHead), std::end(ExifHead), marker.data.begin());
}

// A tEXt chunk for ASCII, an uncompressed iTXt chunk for any other UTF-8.
std::vector<std::uint8_t> TextChunk(const std::string& keyword, const std::string& text) {
  // A NUL separates the keyword from the text, so one within the text is refused. Comment segments
  // arrive uncut and can fail here.
  if (text.find('\0') != std::string::npos) {
    throw Fault(FaultNumber::InvalidFormat, L"Png: a text holding a NUL cannot be written");
  }
  // Without the cast a signed char of 0x80 or more would be negative and pass as ASCII.
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  std::vector<std::uint8_t> data(keyword.begin(), keyword.end());
  data.push_back(0);
  if (!ascii) {
    // No compression, no language, no translated keyword.
    data.insert(data.end(), {0, 0, 0, 0});
  }
  data.insert(data.end(), text.begin(), text.end());
  return ascii ? PngChunk("tEXt", data) : PngChunk("iTXt", data);
}

// Civil date of a count of days since 1 January 1970 (Howard Hinnant's
// algorithm), for tIME.
void CivilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day) noexcept {
  // Moves day 0 to 1 March of year 0, so that a leap day is the last day of its counted year. Day
  // 0 of 1970 becomes 719468: era 4, doe 135080, yoe 369, doy 306, mp 10, which gives 1 January
  // 1970.
  days += 719468;
  // Rounds down for negative days too, which keeps doe between 0 and 146096.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the counted year that began the March before, hence the 1
  // added.
  year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
}

std::vector<std::uint8_t> TimeChunk(std::uint64_t fileTime) {
  // 100-ns ticks since 1601 to seconds since 1970.
  const std::int64_t seconds = static_cast<std::int64_t>(fileTime / 10000000) - 11644473600;
  // Rounds down, so times before 1970 keep a positive time of day: -1 second is day -1 with inDay
  // 86399, 23:59:59.
  const std::int64_t days = (seconds >= 0 ? seconds : seconds - 86399) / 86400;
  const std::int64_t inDay = seconds - days * 86400;
  std::int64_t year = 0;
  unsigned month = 0, day = 0;
  CivilFromDays(days, year, month, day);
  if (year < 0 || year > 65535) return {};
  const std::uint8_t data[7] = {static_cast<std::uint8_t>(year >> 8), static_cast<std::uint8_t>(year & 0xFF),
                                static_cast<std::uint8_t>(month),     static_cast<std::uint8_t>(day),
                                static_cast<std::uint8_t>(inDay / 3600), static_cast<std::uint8_t>(inDay / 60 % 60),
                                static_cast<std::uint8_t>(inDay % 60)};
  return PngChunk("tIME", data);
}

class Writer {
 public:
  explicit Writer(ByteSink& sink) : sink_(sink) {}
  void Put(const std::uint8_t* data, std::size_t size) {
    if (size > 0 && !sink_.Write(data, size)) {
      throw Fault(FaultNumber::DeviceError, L"Png: the output refused the bytes");
    }
  }
  void Put(const std::vector<std::uint8_t>& bytes) { Put(bytes.data(), bytes.size()); }

 private:
  ByteSink& sink_;
};

}  // namespace

// For a width of 1920 a filtered row is 5761 bytes and 1048576 / 5761 gives 182 rows. A row longer
// than BandBytes still makes a band of one.
std::uint32_t PngBandRows(std::uint32_t width) noexcept {
  const std::size_t rowBytes = std::size_t{width} * 3 + 1;
  return static_cast<std::uint32_t>(std::max<std::size_t>(1, BandBytes / rowBytes));
}

// type must hold at least four characters; only the first four are used. The 12 bytes reserved
// beyond the data are length, type and CRC.
std::vector<std::uint8_t> PngChunk(std::string_view type, std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> chunk;
  chunk.reserve(12 + data.size());
  PutBig32(chunk, static_cast<std::uint32_t>(data.size()));
  chunk.insert(chunk.end(), type.begin(), type.begin() + 4);
  chunk.insert(chunk.end(), data.begin(), data.end());
  // Starts past the length field, which the CRC leaves out.
  PutBig32(chunk, Crc(0, chunk.data() + 4, chunk.size() - 4));
  return chunk;
}

namespace {

// The predictor of one byte under filter f (1 to 4; 0 predicts 0).
inline std::uint8_t Predict(std::uint8_t f, std::uint8_t a, std::uint8_t b, std::uint8_t c) noexcept {
  switch (f) {
    case 1: return a;
    case 2: return b;
    // The sum is formed as int, so it cannot wrap: 255 and 255 average to 255.
    case 3: return static_cast<std::uint8_t>((a + b) >> 1);
    case 4: return Paeth(a, b, c);
    default: return 0;
  }
}

#if defined(__SSE2__) || defined(_M_X64)
// Sixteen bytes at a time: a the bytes one pixel left, b above, c above left.
inline __m128i AveragePredictor(__m128i a, __m128i b) noexcept {
  // _mm_avg_epu8 rounds up; PNG's average rounds down.
  return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

// Paeth for eight pixels' bytes widened to 16 bits, where the differences, at most 510 either way,
// fit. sum is a + b - 2c, built from the two differences already at hand.
inline __m128i PaethHalf(__m128i a, __m128i b, __m128i c) noexcept {
  const __m128i zero = _mm_setzero_si128();
  const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
  const __m128i sum = _mm_add_epi16(bc, ac);
  // The larger of a number and its negative is its absolute value; SSE2 has no 16-bit instruction
  // for that.
  const __m128i pa = _mm_max_epi16(bc, _mm_sub_epi16(zero, bc));
  const __m128i pb = _mm_max_epi16(ac, _mm_sub_epi16(zero, ac));
  const __m128i pc = _mm_max_epi16(sum, _mm_sub_epi16(zero, sum));
  // a where pa <= pb and pa <= pc; else b where pb <= pc; else c.
  const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
  const __m128i notB = _mm_cmpgt_epi16(pb, pc);
  // Comparison masks are all ones or all zeros per lane, so and, andnot and or choose without
  // branching.
  const __m128i bOrC = _mm_or_si128(_mm_andnot_si128(notB, b), _mm_and_si128(notB, c));
  return _mm_or_si128(_mm_andnot_si128(notA, a), _mm_and_si128(notA, bOrC));
}

inline __m128i PaethPredictor(__m128i a, __m128i b, __m128i c) noexcept {
  const __m128i zero = _mm_setzero_si128();
  const __m128i low = PaethHalf(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero));
  const __m128i high = PaethHalf(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero));
  // Each lane holds one of a, b or c, so packing with saturation changes nothing.
  return _mm_packus_epi16(low, high);
}

// Unaligned loads, because addresses such as r + j - bpp fall anywhere.
inline __m128i Load(const std::uint8_t* p) noexcept { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// The sum of the bytes' magnitudes (a byte and its negative, the smaller).
inline __m128i AddMagnitudes(__m128i sums, __m128i residual) noexcept {
  // The unsigned minimum matches Magnitude: 0xFF against its negative 0x01 gives 1, and 0x80 stays
  // 0x80.
  const __m128i magnitude = _mm_min_epu8(residual, _mm_sub_epi8(_mm_setzero_si128(), residual));
  // The sum of absolute differences against zero adds up eight bytes into each 64-bit half; Total
  // joins the halves.
  return _mm_add_epi64(sums, _mm_sad_epu8(magnitude, _mm_setzero_si128()));
}

inline unsigned long Total(__m128i sums) noexcept {
  return static_cast<unsigned long>(_mm_cvtsi128_si32(sums)) +
         static_cast<unsigned long>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
}
#endif

}  // namespace

// Scores all five filters without storing their output, then writes the winner in a second pass.
// prior must be at least as long as row, and out must overlap neither, as both are still read
// while out is written.
std::uint8_t FilterPngRow(std::span<const std::uint8_t> row, std::span<const std::uint8_t> prior, std::size_t bpp,
                          std::uint8_t* out) noexcept {
  const std::size_t n = row.size();
  const std::uint8_t* r = row.data();
  const std::uint8_t* p = prior.data();
  // The sums of all five at once, one pass over the row: the first pixel
  // and what is left past the last whole 16 bytes one by one.
  unsigned long sums[5] = {0, 0, 0, 0, 0};
  auto addOne = [&](std::size_t i) {
    const std::uint8_t a = i >= bpp ? r[i - bpp] : 0;
    const std::uint8_t b = p[i];
    const std::uint8_t c = i >= bpp ? p[i - bpp] : 0;
    // The difference wraps to a byte before it is measured, as it will be stored: 2 - 5 is 253,
    // magnitude 3.
    for (std::uint8_t f = 0; f < 5; ++f) sums[f] += Magnitude(static_cast<std::uint8_t>(r[i] - Predict(f, a, b, c)));
  };
  std::size_t i = 0;
  // The first pixel has no left neighbour, and a vector load at j - bpp would start before the
  // row.
  for (; i < std::min(n, bpp); ++i) addOne(i);
#if defined(__SSE2__) || defined(_M_X64)
  // With n = 5760 and i = 3, 359 whole vectors end at 5747 and the last 13 bytes go through
  // addOne, so no load passes the row's end.
  const std::size_t vectorEnd = i + (n - i) / 16 * 16;
  {
    __m128i s0 = _mm_setzero_si128(), s1 = s0, s2 = s0, s3 = s0, s4 = s0;
    for (std::size_t j = i; j < vectorEnd; j += 16) {
      const __m128i x = Load(r + j), a = Load(r + j - bpp), b = Load(p + j), c = Load(p + j - bpp);
      s0 = AddMagnitudes(s0, x);
      s1 = AddMagnitudes(s1, _mm_sub_epi8(x, a));
      s2 = AddMagnitudes(s2, _mm_sub_epi8(x, b));
      s3 = AddMagnitudes(s3, _mm_sub_epi8(x, AveragePredictor(a, b)));
      s4 = AddMagnitudes(s4, _mm_sub_epi8(x, PaethPredictor(a, b, c)));
    }
    sums[0] += Total(s0);
    sums[1] += Total(s1);
    sums[2] += Total(s2);
    sums[3] += Total(s3);
    sums[4] += Total(s4);
  }
  i = vectorEnd;
#endif
  for (; i < n; ++i) addOne(i);

  std::uint8_t best = 0;
  for (std::uint8_t f = 1; f < 5; ++f) {
    // Strictly less, so a tie keeps the lower number; an all-zero row under a zero prior takes
    // filter 0.
    if (sums[f] < sums[best]) best = f;
  }
  out[0] = best;
  std::uint8_t* o = out + 1;
  auto filterOne = [&](std::size_t k) {
    const std::uint8_t a = k >= bpp ? r[k - bpp] : 0;
    const std::uint8_t c = k >= bpp ? p[k - bpp] : 0;
    // Predicts from the original bytes in r and p, never from the filtered output.
    o[k] = static_cast<std::uint8_t>(r[k] - Predict(best, a, p[k], c));
  };
  std::size_t k = 0;
  for (; k < std::min(n, bpp); ++k) filterOne(k);
#if defined(__SSE2__) || defined(_M_X64)
  const std::size_t end = k + (n - k) / 16 * 16;
  for (std::size_t j = k; j < end; j += 16) {
    const __m128i x = Load(r + j), a = Load(r + j - bpp), b = Load(p + j);
    __m128i predicted = _mm_setzero_si128();
    switch (best) {
      case 1: predicted = a; break;
      case 2: predicted = b; break;
      case 3: predicted = AveragePredictor(a, b); break;
      case 4: predicted = PaethPredictor(a, b, Load(p + j - bpp)); break;
      default: break;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + j), _mm_sub_epi8(x, predicted));
  }
  k = end;
#endif
  for (; k < n; ++k) filterOne(k);
  return best;
}

void EncodePng(const BmpImage& image, const SaveOptions& options, const JpegExtras& extras, ByteSink& sink) {
  if (image.width == 0 || image.height == 0 || image.width > 0x7FFFFFFF || image.height > 0x7FFFFFFF) {
    throw Fault(FaultNumber::InvalidFormat, L"Png: a picture of that size cannot be written");
  }
  // Everything but the pixels first, so that a bad extra writes nothing.
  std::vector<std::uint8_t> head = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> ihdr;
  PutBig32(ihdr, image.width);
  PutBig32(ihdr, image.height);
  const std::optional<PngPalette> palette = PngPalette::Find(image);
  if (palette) {
    // Indices into a palette of the frame's own colours: RGB kept exactly.
    ihdr.insert(ihdr.end(), {palette->BitDepth(), 3, 0, 0, 0});
  } else {
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, adaptive filters, not interlaced
  }
  auto append = [&head](const std::vector<std::uint8_t>& chunk) { head.insert(head.end(), chunk.begin(), chunk.end()); };
  append(PngChunk("IHDR", ihdr));
  std::vector<std::vector<std::uint8_t>> texts;
  for (const JpegMarker& marker : extras.markers) {
    if (IsExif(marker)) {
      append(PngChunk("eXIf", std::span<const std::uint8_t>(marker.data).subspan(sizeof(ExifHead))));
      const ExifTexts found = ReadExifTexts(marker.data);
      if (!found.software.empty()) texts.push_back(TextChunk("Software", found.software));
      if (!found.title.empty()) texts.push_back(TextChunk("Title", found.title));
    } else if (marker.code == 0xFE) {
      texts.push_back(TextChunk("Comment", std::string(marker.data.begin(), marker.data.end())));
    } else {
      throw Fault(FaultNumber::InvalidFormat,
                  L"Png: a PNG cannot carry the JPEG segment 0xFF" + std::to_wstring(marker.code));
    }
  }
  if (extras.fileTime) append(TimeChunk(*extras.fileTime));
  for (const auto& text : texts) append(text);
  // Last before the data: the extras stay where readers of the head find
  // them in files without one.
  if (palette) {
    std::vector<std::uint8_t> plte;
    for (const std::uint32_t rgb : palette->Colours()) {
      plte.insert(plte.end(), {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                               static_cast<std::uint8_t>(rgb)});
    }
    append(PngChunk("PLTE", plte));
  }

  Writer out(sink);
  out.Put(head);
  const std::uint32_t bandRows = options.BandRows > 0 ? options.BandRows : PngBandRows(image.width);
  const std::size_t bands = (std::size_t{image.height} + bandRows - 1) / bandRows;
  const unsigned threads = options.Threads > 0 ? options.Threads : ThreadBudget(bands);
  std::uint32_t adler = 1;
  WorkspacePool pool;
  std::vector<Band> done(std::min(BatchBands, bands));
  for (std::size_t start = 0; start < bands; start += BatchBands) {
    const std::size_t count = std::min(BatchBands, bands - start);
    std::vector<std::function<void()>> tasks;
    tasks.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t b = start + i;
      const auto firstRow = static_cast<std::uint32_t>(b * bandRows);
      const std::uint32_t rows = std::min(bandRows, image.height - firstRow);
      tasks.emplace_back([&, i, b, firstRow, rows] {
        std::unique_ptr<Workspace> work = pool.Take();
        EncodeBand(image, palette ? &*palette : nullptr, firstRow, rows, b == 0, b + 1 == bands, *work, done[i]);
        pool.Give(std::move(work));
      });
    }
    RunTasks(tasks, threads);
    for (std::size_t i = 0; i < count; ++i) {
      Band& band = done[i];
      adler = static_cast<std::uint32_t>(adler32_combine(adler, band.adler, static_cast<z_off_t>(band.rawSize)));
      const bool last = start + i + 1 == bands;
      // The chunk whole in one write: its length, its bytes, the stream's
      // Adler-32 after the last band, the CRC.
      std::uint8_t* const chunk = band.chunk.get();
      std::size_t end = 4 + band.size;
      auto put32 = [&chunk](std::size_t at, std::uint32_t value) {
        for (int k = 0; k < 4; ++k) chunk[at + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(value >> (24 - 8 * k));
      };
      put32(0, static_cast<std::uint32_t>(band.size - 4 + (last ? 4 : 0)));
      std::uint32_t crc = band.crc;
      if (last) {
        put32(end, adler);
        crc = Crc(crc, chunk + end, 4);
        end += 4;
      }
      put32(end, crc);
      out.Put(chunk, end + 4);
    }
  }
  out.Put(PngChunk("IEND", {}));
}

}  // namespace imaging
