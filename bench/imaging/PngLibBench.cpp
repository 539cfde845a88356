// The candidates for the PNG writer's compression, measured on one bitmap in
// one thread: libpng and libspng as they come (all filters, zlib level 6,
// and libpng at ImageMagick's level 7), and the writer's own filtered rows
// deflated in 1 MiB bands by zlib (levels, strategies) and by libdeflate
// (levels; libdeflate cannot end a stream at a flush point, so its bands
// would need zlib's inflate to find and clear each band's last-block bit,
// whose cost is shown too) and by ISA-L (levels; a full flush ends each
// band). Then the writer itself and its read-back check.
//   png_lib_bench BITMAP.bmp [REPEATS]
// Prints CPU seconds (best of REPEATS) and bytes for each.
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <png.h>
#include <spng.h>
#include <zlib.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "imaging/BmpFile.h"
#include "imaging/PngCheck.h"
#include "imaging/PngWriter.h"
#include "shared/Utilities.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Counts the CPU time of the whole process, threads included, so time spent waiting is left out.
// Only the difference between two readings is used.
double Cpu() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A bitmap stores blue first, so the outer two channels change places on the way to PNG's red,
// green, blue. The input steps by BytesPerPixel, which passes over a fourth byte where there is
// one; the output is packed at three bytes a pixel.
Bytes Rgb(const imaging::BmpImage& image) {
  Bytes rgb(std::size_t{image.width} * image.height * 3);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* in = image.Row(y);
    unsigned char* out = &rgb[std::size_t{y} * image.width * 3];
    for (std::uint32_t x = 0; x < image.width; ++x, in += image.BytesPerPixel(), out += 3) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
    }
  }
  return rgb;
}

// Lays the rows out as PNG compresses them: a filter-type byte, then the row's bytes. At 1920x1080
// a row of 5,760 bytes takes 5,761 here, 6,221,880 in all.
Bytes Filtered(const Bytes& rgb, std::uint32_t width, std::uint32_t height) {
  const std::size_t row = std::size_t{width} * 3;
  Bytes out((row + 1) * height);
  const Bytes zero(row, 0);
  for (std::uint32_t y = 0; y < height; ++y) {
    // PNG filters the first row as if a row of zeros stood above it. The prior row comes from rgb,
    // not from the filtered output, because a decoder has the restored row at hand when it undoes
    // the next one.
    const std::span<const std::uint8_t> prior(y > 0 ? &rgb[(y - 1) * row] : zero.data(), row);
    imaging::FilterPngRow(std::span<const std::uint8_t>(&rgb[y * row], row), prior, 3, &out[y * (row + 1)]);
  }
  return out;
}

// Keeps every band's length within the 32-bit counts zlib and ISA-L take, so the casts below lose
// nothing.
constexpr std::size_t Band = std::size_t{1} << 20;

// Starts a fresh deflate state for each band, so no match reaches back into the band before. Only
// the size is kept: out is overwritten by the next band.
std::size_t ZlibBands(const Bytes& raw, int level, int strategy, int memLevel) {
  // The two-byte zlib header and four-byte Adler-32 that would wrap the joined bands; they are
  // counted here, not produced.
  std::size_t total = 6;
  Bytes out;
  for (std::size_t s = 0; s < raw.size(); s += Band) {
    const std::size_t n = std::min(Band, raw.size() - s);
    z_stream z{};
    // Negative window bits ask for raw deflate with a 32 KiB window: a header or checksum inside
    // each band would stop the bands from joining into one stream.
    deflateInit2(&z, level, Z_DEFLATED, -15, memLevel, strategy);
    out.resize(deflateBound(&z, n) + 16);
    z.next_in = const_cast<unsigned char*>(&raw[s]);
    z.avail_in = static_cast<uInt>(n);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    // A sync flush ends a band on a whole byte without marking the stream's end; only the last
    // band finishes it. With 2.5 MiB the bands are 1, 1 and 0.5 MiB, and the third gets Z_FINISH.
    // With exactly 2 MiB the second does, and no empty band follows.
    deflate(&z, s + n == raw.size() ? Z_FINISH : Z_SYNC_FLUSH);
    total += out.size() - z.avail_out;
    deflateEnd(&z);
  }
  return total;
}

// Pass null for lastBlockSearch to measure compression alone; otherwise the CPU seconds of the
// search are added to what it already holds.
std::size_t DeflateBands(const Bytes& raw, int level, double* lastBlockSearch) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(level);
  std::size_t total = 6;
  Bytes out, junk;
  for (std::size_t s = 0; s < raw.size(); s += Band) {
    const std::size_t n = std::min(Band, raw.size() - s);
    out.resize(libdeflate_deflate_compress_bound(c, n));
    const std::size_t m = libdeflate_deflate_compress(c, &raw[s], n, out.data(), out.size());
    // Every band but the last is charged five bytes for an empty stored block, which would bring
    // it to a whole byte as zlib's flush does. The last band is left out of the search too, as its
    // last-block bit has to stay set.
    total += m + (s + n < raw.size() ? 5 : 0);
    if (lastBlockSearch != nullptr && s + n < raw.size()) {
      // Inflate block by block (as zlib's gzjoin does) to reach the last block.
      const double t0 = Cpu();
      z_stream z{};
      inflateInit2(&z, -15);
      junk.resize(n);
      z.next_in = out.data();
      z.avail_in = static_cast<uInt>(m);
      z.next_out = junk.data();
      z.avail_out = static_cast<uInt>(n);
      // Z_BLOCK makes inflate return at block boundaries, so each pass covers about one block; the
      // loop leaves on the stream's end or on an error.
      while (inflate(&z, Z_BLOCK) == Z_OK) {
      }
      inflateEnd(&z);
      *lastBlockSearch += Cpu() - t0;
    }
  }
  libdeflate_free_compressor(c);
  return total;
}

// The io pointer is the caller's size counter: the bytes are counted and dropped, so no file or
// memory cost enters the timing.
void PngWrite(png_structp png, png_bytep, png_size_t size) {
  *static_cast<std::size_t*>(png_get_io_ptr(png)) += size;
}
// Must be given although it does nothing: with a null flush function libpng falls back to one that
// takes the io pointer for a FILE.
void PngFlush(png_structp) {}

std::size_t Libpng(const Bytes& rgb, std::uint32_t w, std::uint32_t h, int level) {
  std::size_t size = 0;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &size, PngWrite, PngFlush);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, 0, PNG_ALL_FILTERS);
  png_set_compression_level(png, level);
  png_write_info(png, info);
  for (std::uint32_t y = 0; y < h; ++y) png_write_row(png, &rgb[std::size_t{y} * w * 3]);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return size;
}

std::size_t Libspng(const Bytes& rgb, std::uint32_t w, std::uint32_t h) {
  spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = w;
  ihdr.height = h;
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
  spng_set_ihdr(ctx, &ihdr);
  spng_encode_image(ctx, rgb.data(), rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  std::size_t size = 0;
  int error = 0;
  // The encoder hands the finished buffer over to the caller, so it is freed here and not by
  // spng_ctx_free.
  std::free(spng_get_png_buffer(ctx, &size, &error));
  spng_ctx_free(ctx);
  return size;
}

// Keeps the bytes as well as their count, because the read-back check needs the whole file.
class CountingSink : public imaging::ByteSink {
 public:
  bool Write(const std::uint8_t* data, std::size_t size) override {
    bytes.insert(bytes.end(), data, data + size);
    return true;
  }
  Bytes bytes;
};

std::size_t IsalBands(const Bytes& raw, int level) {
  // Indexed by level, so level must be 0 to 3. Level 0 works without a buffer.
  const std::size_t sizes[] = {0, ISAL_DEF_LVL1_DEFAULT, ISAL_DEF_LVL2_DEFAULT, ISAL_DEF_LVL3_DEFAULT};
  Bytes levelBuffer(sizes[level]), out;
  std::size_t total = 6;
  for (std::size_t s = 0; s < raw.size(); s += Band) {
    const std::size_t n = std::min(Band, raw.size() - s);
    out.resize(n + n / 8 + 1024);
    isal_zstream z;
    isal_deflate_stateless_init(&z);
    z.level = static_cast<std::uint32_t>(level);
    z.level_buf = levelBuffer.data();
    z.level_buf_size = static_cast<std::uint32_t>(levelBuffer.size());
    z.gzip_flag = IGZIP_DEFLATE;
    z.next_in = const_cast<std::uint8_t*>(&raw[s]);
    z.avail_in = static_cast<std::uint32_t>(n);
    z.next_out = out.data();
    z.avail_out = static_cast<std::uint32_t>(out.size());
    z.end_of_stream = s + n == raw.size() ? 1 : 0;
    z.flush = s + n == raw.size() ? NO_FLUSH : FULL_FLUSH;
    // A failed band makes the whole result 0, which shows in the bytes column.
    if (isal_deflate_stateless(&z) != COMP_OK) return 0;
    total += z.total_out;
  }
  // ISA-L leaves the vector registers' upper halves in use, which slows
  // the SSE code measured after it.
  if (__builtin_cpu_supports("avx")) __asm__ volatile("vzeroupper");
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: png_lib_bench BITMAP.bmp [REPEATS]\n");
    return 2;
  }
  const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const imaging::BmpImage image = imaging::ReadBmpFile(WideFromUtf8(argv[1]));
  const std::uint32_t w = image.width, h = image.height;
  // Keeps the least time of all repeats but the size of the last one.
  auto run = [&](const std::string& name, const std::function<std::size_t()>& f) {
    double best = 1e9;
    std::size_t size = 0;
    for (int i = 0; i < repeats; ++i) {
      const double t0 = Cpu();
      size = f();
      best = std::min(best, Cpu() - t0);
    }
    std::printf("%-44s %8.3f %10zu\n", name.c_str(), best, size);
    std::fflush(stdout);
  };
  std::printf("%-44s %8s %10s\n", "candidate (one thread)", "cpu_s", "bytes");
  const Bytes rgb = Rgb(image);
  run("libpng 1.6, all filters, zlib level 6", [&] { return Libpng(rgb, w, h, 6); });
  run("libpng 1.6, all filters, zlib level 7", [&] { return Libpng(rgb, w, h, 7); });
  run("libspng 0.7, all filters, zlib level 6", [&] { return Libspng(rgb, w, h); });
  // Filled by the next run and read by every band candidate after it, so that run has to stay
  // first.
  Bytes raw;
  run("our filters (least absolute sum)", [&] {
    raw = Filtered(rgb, w, h);
    return raw.size();
  });
  for (const int level : {1, 3, 6}) {
    run("  + zlib bands, level " + std::to_string(level), [&] { return ZlibBands(raw, level, Z_DEFAULT_STRATEGY, 8); });
  }
  run("  + zlib bands, level 6, filtered strategy", [&] { return ZlibBands(raw, 6, Z_FILTERED, 8); });
  run("  + zlib bands, Huffman only", [&] { return ZlibBands(raw, 9, Z_HUFFMAN_ONLY, 9); });
  run("  + zlib bands, run-length, memLevel 8", [&] { return ZlibBands(raw, 9, Z_RLE, 8); });
  run("  + zlib bands, run-length, memLevel 9", [&] { return ZlibBands(raw, 9, Z_RLE, 9); });
  for (const int level : {1, 3, 6, 9}) {
    run("  + libdeflate bands, level " + std::to_string(level), [&] { return DeflateBands(raw, level, nullptr); });
  }
  for (const int level : {0, 1, 2, 3}) {
    run("  + ISA-L bands, level " + std::to_string(level), [&] { return IsalBands(raw, level); });
  }
  double search = 0;
  // Called once and outside run, since search adds up over calls and repeats would inflate it.
  DeflateBands(raw, 1, &search);
  std::printf("%-44s %8.3f\n", "  libdeflate bands' last-block search (zlib)", search);
  CountingSink png;
  run("the writer (EncodePng), one thread", [&] {
    // Without this each repeat would append another file to the last.
    png.bytes.clear();
    imaging::EncodePng(image, {.Threads = 1}, {}, png);
    return png.bytes.size();
  });
  run("its read-back check (ComparePngBytes)", [&] {
    // Checks the file left by the run above; 0 bytes in the table means the pixels did not match.
    return imaging::ComparePngBytes(png.bytes, image).outcome == imaging::PngMatch::Same ? png.bytes.size() : 0;
  });
  return 0;
}
