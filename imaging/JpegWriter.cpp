#include "imaging/JpegWriter.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "shared/Fault.h"
#include "imaging/JpegEntropy.h"
#include "imaging/JpegSplice.h"
#include "imaging/Workers.h"

#ifdef QUARROW_FAULT_INJECTION
#include "imaging/JpegFaults.h"
#endif

namespace imaging {

namespace {

constexpr std::size_t kOutputBuffer = 4096;  // as small as stdio's: the picture itself is the memory that counts
constexpr JDIMENSION kRowsPerCall = 16;  // one MCU row at 4:2:0
// A thread for every 96 Ki blocks started (2 Mpx of 4:4:4): each costs CPU
// of its own (with the work split 8 ways, a 1920x1080 picture at quality
// 85 took about a quarter more CPU than on one thread; a 3840x2160 one at
// quality 85, 4:2:0, took 88-91 ms on four threads, 76-80 ms on two, for
// a wall time within 10 %), so a full-HD picture is done on the caller's
// thread alone, a 4K one on four at 4:4:4 and on two at 4:2:0, which has
// half the blocks.
constexpr std::uint64_t kBlocksPerThread = 96u << 10;
// Bands of MCU rows transformed at once, at most.
constexpr std::size_t kMaxBands = 8;
// Pictures of more blocks than this are not kept whole as coefficients
// (about 90 Mpx at 4:4:4; the packed coefficients of a rendered scene at
// quality 100 took 1.3 to 1.7 times the bitmap's own memory): each scan is
// coded from bands transformed again (EncodeStreamed), which took 3.4
// times the CPU for a 16384x16384 render.
constexpr std::uint64_t kMaxStoredBlocks = std::uint64_t{1} << 22;

struct Hooks;

// libjpeg reports errors by calling error_exit, which must not return: it
// jumps back to the encoder's entry. Only C data lives between the two.
struct Encoder {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  jpeg_destination_mgr dest{};
  std::jmp_buf jump{};
  char message[JMSG_LENGTH_MAX] = {};
  ByteSink* sink = nullptr;
  bool sinkFailed = false;
  Hooks* hooks = nullptr;  // the coefficient store's, for the memory manager's methods
  JOCTET buffer[kOutputBuffer];  // left uninitialized: libjpeg fills it
};

Encoder& Of(j_common_ptr cinfo) { return *static_cast<Encoder*>(cinfo->client_data); }
Encoder& Of(j_compress_ptr cinfo) { return Of(reinterpret_cast<j_common_ptr>(cinfo)); }

void ErrorExit(j_common_ptr cinfo) {
  Encoder& e = Of(cinfo);
  (*cinfo->err->format_message)(cinfo, e.message);
  std::longjmp(e.jump, 1);
}

void OutputMessage(j_common_ptr) {}  // warnings are not shown to anyone

void InitDestination(j_compress_ptr cinfo) {
  Encoder& e = Of(cinfo);
  cinfo->dest->next_output_byte = e.buffer;
  cinfo->dest->free_in_buffer = kOutputBuffer;
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  Encoder& e = Of(cinfo);
  if (!e.sink->Write(e.buffer, kOutputBuffer)) {
    e.sinkFailed = true;
    ERREXIT(cinfo, JERR_FILE_WRITE);
  }
  cinfo->dest->next_output_byte = e.buffer;
  cinfo->dest->free_in_buffer = kOutputBuffer;
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  Encoder& e = Of(cinfo);
  const std::size_t used = kOutputBuffer - cinfo->dest->free_in_buffer;
  if (used > 0 && !e.sink->Write(e.buffer, used)) {
    e.sinkFailed = true;
    ERREXIT(cinfo, JERR_FILE_WRITE);
  }
}

// Sets up a compressor whose output goes to sink; libjpeg's errors jump to
// the caller's setjmp.
void Create(Encoder& e, ByteSink& sink) {
  jpeg_compress_struct* cinfo = &e.cinfo;
  e.sink = &sink;
  cinfo->err = jpeg_std_error(&e.err);
  e.err.error_exit = ErrorExit;
  e.err.output_message = OutputMessage;
  cinfo->client_data = &e;
  jpeg_create_compress(cinfo);
  cinfo->client_data = &e;
  e.dest.init_destination = InitDestination;
  e.dest.empty_output_buffer = EmptyOutputBuffer;
  e.dest.term_destination = TermDestination;
  cinfo->dest = &e.dest;
}

void SetPictureInput(jpeg_compress_struct* cinfo, const BmpImage& image) {
  cinfo->image_width = image.width;
  cinfo->image_height = image.height;
  const bool bgr = image.format == PixelFormat::BGR;
  cinfo->input_components = bgr ? 3 : 4;
  cinfo->in_color_space = bgr ? JCS_EXT_BGR : JCS_EXT_BGRX;
}

void WritePictureRows(jpeg_compress_struct* cinfo, const BmpImage& image) {
  JSAMPROW rows[kRowsPerCall];
  while (cinfo->next_scanline < cinfo->image_height) {
    JDIMENSION count = cinfo->image_height - cinfo->next_scanline;
    if (count > kRowsPerCall) count = kRowsPerCall;
    for (JDIMENSION i = 0; i < count; ++i) {
      // libjpeg only reads the rows it is given.
      rows[i] = const_cast<JSAMPROW>(image.Row(cinfo->next_scanline + i));
    }
    jpeg_write_scanlines(cinfo, rows, count);
  }
}

[[noreturn]] void Failed(const Encoder& e) {
  if (e.sinkFailed) throw Fault(FaultNumber::InvalidFormat, L"JPEG data could not be written");
  std::wstring text = L"JPEG encoder: ";
  for (const char* c = e.message; *c != '\0'; ++c) text += static_cast<wchar_t>(static_cast<unsigned char>(*c));
  throw Fault(FaultNumber::InvalidFormat, text);
}

// Sequential files: one compressor straight into the sink.
bool RunBaseline(Encoder& e, const BmpImage& image, const SaveOptions& options, const JpegExtras& extras,
                 ByteSink& sink) {
  jpeg_compress_struct* cinfo = &e.cinfo;
  if (setjmp(e.jump) != 0) {
    jpeg_destroy_compress(cinfo);
    return false;
  }
  Create(e, sink);
  SetPictureInput(cinfo, image);
  jpeg_set_defaults(cinfo);
  const int quality = EffectiveQuality(options.Quality);
  jpeg_set_quality(cinfo, quality, TRUE);
  if (options.Greyscale) {
    jpeg_set_colorspace(cinfo, JCS_GRAYSCALE);
  } else if (quality >= 90) {
    cinfo->comp_info[0].h_samp_factor = 1;
    cinfo->comp_info[0].v_samp_factor = 1;
  }
  cinfo->write_JFIF_header = TRUE;
  cinfo->optimize_coding = TRUE;
  jpeg_start_compress(cinfo, TRUE);
  for (const JpegMarker& marker : extras.markers) {
    jpeg_write_marker(cinfo, marker.code, marker.data.data(), static_cast<unsigned>(marker.data.size()));
  }
  WritePictureRows(cinfo, image);
  jpeg_finish_compress(cinfo);
  jpeg_destroy_compress(cinfo);
  return true;
}

// The geometry of a component as libjpeg lays it out.
struct ComponentPlane {
  std::uint8_t id = 1;
  std::uint8_t hSampling = 1, vSampling = 1;
  std::uint8_t quantTable = 0;
  std::uint32_t width = 0, height = 0;  // real blocks
  std::uint32_t paddedWidth = 0;        // whole MCUs
};

// One band's coefficients of one component, packed (JpegEntropy.h).
struct PackedBand {
  std::unique_ptr<std::uint64_t[]> masks;
  std::unique_ptr<std::int16_t[]> values;
  std::unique_ptr<JBLOCK[]> row;  // the MCU row libjpeg transforms into
  std::size_t blocks = 0, expected = 0, used = 0;  // blocks packed and due, values used
};

// The quantized coefficients of the whole picture. Horizontal bands of MCU
// rows are transformed by compressors of their own (see RunBand), each
// packing its blocks as libjpeg finishes them; the scans are then coded
// from the packed blocks (JpegEntropy.h).
struct CoefficientStore {
  int quality = 100;
  bool greyscale = false;
  std::uint8_t maxV = 1;
  std::uint32_t mcuRows = 0;  // rows of MCUs (libjpeg's iMCU rows)
  std::vector<ComponentPlane> planes;
  std::vector<std::vector<PackedBand>> bands;  // [band][plane]
  // The quantization tables in natural order, as the first band's
  // compressor made them: luma, chroma.
  std::uint16_t quant[2][64] = {};

  std::vector<PackedBlocks> Plane(std::size_t c) const {
    std::vector<PackedBlocks> runs;
    for (const auto& band : bands) runs.push_back({band[c].masks.get(), band[c].values.get(), band[c].blocks});
    return runs;
  }
};

std::uint32_t Ceil(std::uint64_t a, std::uint64_t b) { return static_cast<std::uint32_t>((a + b - 1) / b); }

// The components libjpeg makes of the picture with these settings.
void LayOut(CoefficientStore& store, const BmpImage& image, int quality, bool greyscale) {
  store.quality = quality;
  store.greyscale = greyscale;
  // 4:4:4 at quality 90 and above: screenshots carry text and thin lines
  // that 4:2:0 smears.
  const std::uint8_t lumaSampling = !greyscale && quality < 90 ? 2 : 1;
  store.maxV = lumaSampling;
  store.planes.push_back({1, lumaSampling, lumaSampling, 0});
  if (!greyscale) {
    store.planes.push_back({2, 1, 1, 1});
    store.planes.push_back({3, 1, 1, 1});
  }
  store.mcuRows = Ceil(image.height, 8u * store.maxV);
  for (ComponentPlane& p : store.planes) {
    p.width = Ceil(std::uint64_t{image.width} * p.hSampling, 8u * lumaSampling);
    p.height = Ceil(std::uint64_t{image.height} * p.vSampling, 8u * lumaSampling);
    p.paddedWidth = Ceil(p.width, p.hSampling) * p.hSampling;
  }
}

// A band's compressor runs in libjpeg's multi-pass mode, in which it keeps
// the coefficients of every component in an array it asks its memory
// manager for, and transforms one MCU row after the other into them. Its
// memory manager's two methods for such arrays are replaced: the arrays it
// gets hold one MCU row, and each row is packed when the compressor moves
// on to the next (or the band ends), so whole blocks of the picture are
// never kept.
struct Hooks {
  CoefficientStore* store = nullptr;
  std::vector<PackedBand>* out = nullptr;
  std::uint32_t firstMcuRow = 0;  // the band's
  std::uint32_t mcuRows = 0;
  std::uint32_t current = 0;  // the MCU row in the arrays, within the band
  std::size_t requested = 0;
  bool inRange = true;  // every AC coefficient packed
  std::size_t planes[4] = {0, 1, 2, 3};  // the arrays' handles
  JBLOCKROW rows[4][2] = {};  // at most two block rows an MCU row
};

// One array a component, in order, of the component's padded width and the
// band's height; anything else than the layout worked out above is refused.
jvirt_barray_ptr RequestRow(j_common_ptr cinfo, int, boolean, JDIMENSION blocksPerRow, JDIMENSION rows, JDIMENSION) {
  Hooks& h = *Of(cinfo).hooks;
  if (h.requested >= h.store->planes.size()) ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
  const ComponentPlane& p = h.store->planes[h.requested];
  if (blocksPerRow != p.paddedWidth || rows != h.mcuRows * p.vSampling) ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
  return reinterpret_cast<jvirt_barray_ptr>(&h.planes[h.requested++]);
}

void PackRow(Hooks& h) {
  for (std::size_t c = 0; c < h.store->planes.size(); ++c) {
    const ComponentPlane& p = h.store->planes[c];
    PackedBand& band = (*h.out)[c];
    for (std::uint32_t y = 0; y < p.vSampling; ++y) {
      // Rows below the picture's last block row are padding.
      if ((h.firstMcuRow + h.current) * p.vSampling + y >= p.height) continue;
      std::size_t used = 0;
      h.inRange &= PackBlocks(h.rows[c][y][0], p.width, band.masks.get() + band.blocks,
                              band.values.get() + band.used, used);
      band.used += used;
      band.blocks += p.width;
    }
  }
}

// Rows are reached an MCU row at a time, in order: the compressor writes a
// row's blocks of every component, then reads them for its first scan,
// then starts the next row with the first component.
JBLOCKARRAY AccessRow(j_common_ptr cinfo, jvirt_barray_ptr handle, JDIMENSION firstRow, JDIMENSION rows,
                      boolean writable) {
  Hooks& h = *Of(cinfo).hooks;
  const std::size_t c = *reinterpret_cast<const std::size_t*>(handle);
  const std::uint32_t v = h.store->planes[c].vSampling;
  if (rows != v || firstRow % v != 0) ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
  const std::uint32_t row = firstRow / v;
  if (row != h.current) {
    if (row != h.current + 1 || row >= h.mcuRows || !writable || c != 0) ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
    PackRow(h);
    h.current = row;
  }
  return h.rows[c];
}

// Discards what a band's compressor writes: only its coefficients count.
class NullSink : public ByteSink {
 public:
  bool Write(const std::uint8_t*, std::size_t) noexcept override { return true; }
};

// Colour conversion, downsampling, DCT and quantization of the MCU rows
// [first, first + count), all libjpeg's own; the compressor is put away
// once its last picture row is in, before it would code a scan. Its script
// starts with a DC scan of the last component alone, so that the
// statistics its first pass gathers cover the fewest blocks. Bands are
// whole MCU rows and libjpeg transforms MCU rows apart from each other
// (only the picture's own last row and column are repeated into the
// padding), so the coefficients are those of one compressor over the whole
// picture. index, the band's number, is what the tests' fault injection
// goes by.
bool RunBand(Encoder& e, ByteSink& discard, const BmpImage& image, CoefficientStore& store, std::uint32_t first,
             std::uint32_t count, [[maybe_unused]] std::uint32_t index) {
  jpeg_compress_struct* cinfo = &e.cinfo;
  if (setjmp(e.jump) != 0) {
    jpeg_destroy_compress(cinfo);
    return false;
  }
  Create(e, discard);
  cinfo->mem->request_virt_barray = RequestRow;
  cinfo->mem->access_virt_barray = AccessRow;
  SetPictureInput(cinfo, image);
  const std::uint32_t rowsPerMcu = 8u * store.maxV;
  const std::uint32_t top = first * rowsPerMcu;
  cinfo->image_height = std::min(image.height, (first + count) * rowsPerMcu) - top;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, store.quality, TRUE);
  if (store.greyscale) {
    jpeg_set_colorspace(cinfo, JCS_GRAYSCALE);
  } else {
    cinfo->comp_info[0].h_samp_factor = store.planes[0].hSampling;
    cinfo->comp_info[0].v_samp_factor = store.planes[0].vSampling;
  }
  cinfo->optimize_coding = TRUE;
  jpeg_scan_info scans[4] = {};
  const int components = cinfo->num_components;
  for (int i = 0; i < components; ++i) scans[i] = {1, {components - 1 - i, 0, 0, 0}, 0, 0, 0, 0};
  cinfo->scan_info = scans;
  cinfo->num_scans = components;
#ifdef QUARROW_FAULT_INJECTION
  if (testing::failBand.load() == static_cast<int>(index)) scans[0].Se = DCTSIZE2;  // refused by libjpeg
#endif
  e.hooks->firstMcuRow = first;
  e.hooks->mcuRows = count;
  jpeg_start_compress(cinfo, FALSE);
  if (e.hooks->requested != store.planes.size()) ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
  if (first == 0) {
    for (std::size_t t = 0; t < 2; ++t) {
      if (cinfo->quant_tbl_ptrs[t] == nullptr) ERREXIT1(cinfo, JERR_NO_QUANT_TABLE, static_cast<int>(t));
      std::memcpy(store.quant[t], cinfo->quant_tbl_ptrs[t]->quantval, sizeof store.quant[t]);
    }
  }
  JSAMPROW rows[kRowsPerCall];
  while (cinfo->next_scanline < cinfo->image_height) {
    JDIMENSION n = std::min<JDIMENSION>(cinfo->image_height - cinfo->next_scanline, kRowsPerCall);
    for (JDIMENSION i = 0; i < n; ++i) rows[i] = const_cast<JSAMPROW>(image.Row(top + cinfo->next_scanline + i));
    jpeg_write_scanlines(cinfo, rows, n);
  }
  if (e.hooks->current + 1 != count) ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
  PackRow(*e.hooks);
  for (const PackedBand& band : *e.hooks->out) {
    if (band.blocks != band.expected) ERREXIT(cinfo, JERR_BAD_VIRTUAL_ACCESS);
  }
  if (!e.hooks->inRange) ERREXIT(cinfo, JERR_BAD_DCT_COEF);
  jpeg_destroy_compress(cinfo);
  return true;
}

// A band's memory, set aside before any thread starts (so that the
// threads do not contend for the process's address space): its packed
// blocks for up to mcuRows rows of MCUs, with room for every coefficient
// (pages that stay unwritten cost no memory), and its compressor's one MCU
// row of whole blocks.
void AllocateBand(const CoefficientStore& store, std::vector<PackedBand>& bands, std::uint32_t mcuRows) {
  bands.resize(store.planes.size());
  for (std::size_t c = 0; c < store.planes.size(); ++c) {
    const ComponentPlane& p = store.planes[c];
    PackedBand& band = bands[c];
    const std::size_t blocks = std::size_t{std::min(mcuRows * p.vSampling, p.height)} * p.width;
    band.masks = std::make_unique_for_overwrite<std::uint64_t[]>(blocks);
    band.values = std::make_unique_for_overwrite<std::int16_t[]>(blocks * 64);
    band.row = std::make_unique_for_overwrite<JBLOCK[]>(std::size_t{p.paddedWidth} * p.vSampling);
  }
}

// The blocks the MCU rows [first, first + count) are to give, with none
// packed yet.
void StartBand(const CoefficientStore& store, std::vector<PackedBand>& bands, std::uint32_t first,
               std::uint32_t count) {
  for (std::size_t c = 0; c < store.planes.size(); ++c) {
    const ComponentPlane& p = store.planes[c];
    const std::uint32_t top = std::min(first * p.vSampling, p.height);
    const std::uint32_t bottom = std::min((first + count) * p.vSampling, p.height);
    bands[c].expected = std::size_t{bottom - top} * p.width;
    bands[c].blocks = 0;
    bands[c].used = 0;
  }
}

void PrepareBand(CoefficientStore& store, std::uint32_t first, std::uint32_t count, std::uint32_t index) {
  AllocateBand(store, store.bands[index], count);
  StartBand(store, store.bands[index], first, count);
}

// Transforms the MCU rows [first, first + count) into out; index is the
// band's number in the picture.
void ComputeBand(const BmpImage& image, CoefficientStore& store, std::vector<PackedBand>& out, std::uint32_t first,
                 std::uint32_t count, std::uint32_t index) {
  auto e = std::make_unique_for_overwrite<Encoder>();
  Hooks hooks;
  hooks.store = &store;
  hooks.out = &out;
  for (std::size_t c = 0; c < store.planes.size(); ++c) {
    const ComponentPlane& p = store.planes[c];
    for (std::uint32_t y = 0; y < p.vSampling; ++y) hooks.rows[c][y] = (*hooks.out)[c].row.get() + y * p.paddedWidth;
  }
  e->hooks = &hooks;
  NullSink discard;  // out here: libjpeg's jump back must not skip a destructor
  if (!RunBand(*e, discard, image, store, first, count, index)) Failed(*e);
}

// The scans of a component: its DC coefficients, then its AC coefficients
// in two bands, each band in full (no successive approximation). The split
// gives the low and the high frequencies their own Huffman tables, which
// keeps the file within 3 % of libjpeg's default progression (one AC band
// came to 5 % more on rendered scenes at quality 100).
constexpr ScanBand kScans[] = {{0, 0}, {1, 9}, {10, 63}};

// One scan of the file: its table and its coded data.
struct ScanJob {
  std::size_t plane = 0;
  ScanBand band;
  HuffmanTable table;
  std::vector<std::uint8_t> data;
};

void EncodeScan(const CoefficientStore& store, ScanJob& job) {
  const std::vector<PackedBlocks> plane = store.Plane(job.plane);
  SymbolCounts counts;
  if (!CountScanSymbols(plane, job.band, counts)) {
    throw Fault(FaultNumber::InvalidFormat, L"JPEG encoder: a coefficient out of range");
  }
  const std::optional<HuffmanTable> table = OptimalTable(counts);
  if (!table) throw Fault(FaultNumber::InvalidFormat, L"JPEG encoder: a Huffman code too long");
  job.table = *table;
  if (!WriteScanData(plane, job.band, counts, job.table, job.data)) {
    throw Fault(FaultNumber::InvalidFormat, L"JPEG encoder: a scan its table does not fit");
  }
}

void Put(ByteSink& sink, std::span<const std::uint8_t> bytes) {
  if (!bytes.empty() && !sink.Write(bytes.data(), bytes.size())) {
    throw Fault(FaultNumber::InvalidFormat, L"JPEG data could not be written");
  }
}

// The segments before the first scan, as libjpeg writes them: its default
// JFIF header (version 1.01, no unit, 1:1), the extras, one quantization
// table a segment, the frame.
std::vector<std::uint8_t> FileHeader(const CoefficientStore& store, const BmpImage& image, const JpegExtras& extras) {
  std::vector<std::uint8_t> header = {0xFF, 0xD8};
  const std::uint8_t jfif[] = {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
  AppendSegment(header, 0xE0, jfif);
  for (const JpegMarker& marker : extras.markers) AppendSegment(header, marker.code, marker.data);
  for (std::uint8_t t = 0; t < (store.greyscale ? 1 : 2); ++t) {
    // 8-bit entries in zigzag order: libjpeg limits them to 255 at every quality.
    std::uint8_t dqt[65] = {t};
    for (std::size_t k = 0; k < 64; ++k) dqt[k + 1] = static_cast<std::uint8_t>(store.quant[t][kZigzagToNatural[k]]);
    AppendSegment(header, 0xDB, dqt);
  }
  std::vector<FrameComponent> components;
  for (const ComponentPlane& p : store.planes) components.push_back({p.id, p.hSampling, p.vSampling, p.quantTable});
  AppendSegment(header, 0xC2, ProgressiveFrameData(image.width, image.height, components));
  return header;
}

// A scan's head: its table (in slot 0, DC or AC), defined right before it,
// and its SOS segment.
std::vector<std::uint8_t> ScanHead(const CoefficientStore& store, const ScanJob& job) {
  std::vector<std::uint8_t> head;
  std::vector<std::uint8_t> dht = {static_cast<std::uint8_t>(job.band.ss == 0 ? 0x00 : 0x10)};
  dht.insert(dht.end(), job.table.bits.begin() + 1, job.table.bits.end());
  const auto symbols = job.table.values.begin();
  dht.insert(dht.end(), symbols, symbols + static_cast<std::ptrdiff_t>(job.table.Count()));
  AppendSegment(head, 0xC4, dht);
  const std::uint8_t sos[] = {1, store.planes[job.plane].id, 0x00, static_cast<std::uint8_t>(job.band.ss),
                              static_cast<std::uint8_t>(job.band.se), 0x00};
  AppendSegment(head, 0xDA, sos);
  return head;
}

std::uint64_t BlocksOf(const CoefficientStore& store) {
  std::uint64_t blocks = 0;
  for (const ComponentPlane& p : store.planes) blocks += std::uint64_t{p.width} * p.height;
  return blocks;
}

std::vector<ScanJob> ScanJobs(const CoefficientStore& store) {
  std::vector<ScanJob> jobs;
  for (std::size_t c = 0; c < store.planes.size(); ++c) {
    for (const ScanBand band : kScans) jobs.push_back({c, band, {}, {}});
  }
  return jobs;
}

// The whole picture's coefficients at once, a band of MCU rows a thread
// (the split changes no coefficient, so any number of bands gives the same
// file); then every scan on its own, and the file in its order.
void EncodeStored(const BmpImage& image, CoefficientStore& store, unsigned threads, const JpegExtras& extras,
                  ByteSink& sink) {
  const std::uint32_t bands = std::min<std::uint32_t>(threads, store.mcuRows);
  store.bands.resize(bands);
  for (auto& band : store.bands) band.resize(store.planes.size());
  std::vector<std::vector<std::function<void()>>> phases(2);
  for (std::uint32_t b = 0; b < bands; ++b) {
    const std::uint32_t first = store.mcuRows * b / bands, next = store.mcuRows * (b + 1) / bands;
    PrepareBand(store, first, next - first, b);
    phases[0].emplace_back(
        [&image, &store, first, next, b] { ComputeBand(image, store, store.bands[b], first, next - first, b); });
  }
  std::vector<ScanJob> jobs = ScanJobs(store);
  for (ScanJob& job : jobs) phases[1].emplace_back([&store, &job] { EncodeScan(store, job); });
  RunPhases(phases, threads);

  Put(sink, FileHeader(store, image, extras));
  for (const ScanJob& job : jobs) {
    Put(sink, ScanHead(store, job));
    Put(sink, job.data);
  }
}

// A band of MCU rows of a picture transformed a band at a time.
struct BandRows {
  std::uint32_t first = 0, count = 0;
};

// Bands of about kBlocksPerThread blocks, enough work for a thread, or
// fewer, so that a window of them keeps within maxBlocks: whole MCU rows.
std::vector<BandRows> SplitRows(const CoefficientStore& store, std::uint64_t maxBlocks, unsigned threads) {
  std::uint64_t perRow = 0;
  for (const ComponentPlane& p : store.planes) perRow += std::uint64_t{p.paddedWidth} * p.vSampling;
  const std::uint64_t bandBlocks = std::min<std::uint64_t>(kBlocksPerThread, maxBlocks / std::max(threads, 1u));
  const auto rows = static_cast<std::uint32_t>(std::clamp<std::uint64_t>(bandBlocks / perRow, 1, store.mcuRows));
  std::vector<BandRows> out;
  for (std::uint32_t first = 0; first < store.mcuRows; first += std::min(rows, store.mcuRows - first)) {
    out.push_back({first, std::min(rows, store.mcuRows - first)});
  }
  return out;
}

// One pass over the picture: its bands transformed, as many at once as
// store.bands holds, then each window of bands handed to every one of uses
// (each a task of its own), in the picture's order, before the next window
// is transformed into the same memory.
using WindowUse = std::function<void(const CoefficientStore& store, std::size_t bands)>;
void EachWindow(const BmpImage& image, CoefficientStore& store, const std::vector<BandRows>& rows, unsigned threads,
                const std::vector<WindowUse>& uses) {
  std::vector<std::vector<std::function<void()>>> phases;
  const std::size_t slots = store.bands.size();
  for (std::size_t w = 0; w < rows.size(); w += slots) {
    const std::size_t n = std::min(slots, rows.size() - w);
    std::vector<std::function<void()>>& transforms = phases.emplace_back();
    for (std::size_t i = 0; i < n; ++i) {
      const BandRows band = rows[w + i];
      const auto index = static_cast<std::uint32_t>(w + i);
      transforms.emplace_back([&image, &store, band, i, index] {
        StartBand(store, store.bands[i], band.first, band.count);
        ComputeBand(image, store, store.bands[i], band.first, band.count, index);
      });
    }
    std::vector<std::function<void()>>& users = phases.emplace_back();
    for (const WindowUse& use : uses) users.emplace_back([&use, &store, n] { use(store, n); });
  }
  RunPhases(phases, threads);
}

// The blocks of a component in the window's bands.
std::vector<PackedBlocks> WindowPlane(const CoefficientStore& store, std::size_t plane, std::size_t bands) {
  std::vector<PackedBlocks> runs;
  for (std::size_t b = 0; b < bands; ++b) {
    const PackedBand& band = store.bands[b][plane];
    runs.push_back({band.masks.get(), band.values.get(), band.blocks});
  }
  return runs;
}

// Pictures whose coefficients are not kept whole: one pass over the
// picture counts every scan's symbols, then each scan is coded from a pass
// of its own, and goes to the sink as it is coded. Memory: the picture
// and a window of bands. libjpeg gives the same coefficients for a band
// every time, so the scans are those of EncodeStored; a part that needs a
// code its table lacks (a band that came out otherwise) is a Fault.
void EncodeStreamed(const BmpImage& image, CoefficientStore& store, std::uint64_t maxBlocks, unsigned threads,
                    const JpegExtras& extras, ByteSink& sink) {
  const std::vector<BandRows> rows = SplitRows(store, maxBlocks, threads);
  std::uint32_t tallest = 0;
  for (const BandRows& band : rows) tallest = std::max(tallest, band.count);
  store.bands.resize(std::min<std::size_t>(std::max(threads, 1u), rows.size()));
  for (auto& band : store.bands) AllocateBand(store, band, tallest);

  std::vector<ScanJob> jobs = ScanJobs(store);
  std::vector<ScanState> states(jobs.size());
  std::vector<SymbolCounts> counts(jobs.size(), SymbolCounts{});
  std::vector<WindowUse> counters;
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    counters.emplace_back([&jobs, &states, &counts, j](const CoefficientStore& s, std::size_t bands) {
      const std::vector<PackedBlocks> part = WindowPlane(s, jobs[j].plane, bands);
      if (!CountScanPart(part, jobs[j].band, states[j], counts[j])) {
        throw Fault(FaultNumber::InvalidFormat, L"JPEG encoder: a coefficient out of range");
      }
    });
  }
  EachWindow(image, store, rows, threads, counters);
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    FinishCount(states[j], counts[j]);
    const std::optional<HuffmanTable> table = OptimalTable(counts[j]);
    if (!table) throw Fault(FaultNumber::InvalidFormat, L"JPEG encoder: a Huffman code too long");
    jobs[j].table = *table;
  }

  Put(sink, FileHeader(store, image, extras));
  for (ScanJob& job : jobs) {
    Put(sink, ScanHead(store, job));
    ScanState state;
    const WindowUse writer = [&job, &state, &sink](const CoefficientStore& s, std::size_t bands) {
      job.data.clear();
      if (!WriteScanPart(WindowPlane(s, job.plane, bands), job.band, job.table, state, job.data)) {
        throw Fault(FaultNumber::InvalidFormat, L"JPEG encoder: a scan its table does not fit");
      }
      Put(sink, job.data);
    };
    EachWindow(image, store, rows, threads, {writer});
    job.data.clear();
    if (!FinishScan(job.table, state, job.data)) {
      throw Fault(FaultNumber::InvalidFormat, L"JPEG encoder: a scan its table does not fit");
    }
    Put(sink, job.data);
    job.data = {};
  }
}

void EncodeProgressive(const BmpImage& image, const SaveOptions& options, const JpegExtras& extras, ByteSink& sink) {
  CoefficientStore store;
  LayOut(store, image, EffectiveQuality(options.Quality), options.Greyscale);
  const std::uint64_t blocks = BlocksOf(store);
  const std::uint64_t maxBlocks = options.MaxStoredBlocks != 0 ? options.MaxStoredBlocks : kMaxStoredBlocks;
  unsigned threads = options.Threads;
  if (threads == 0) {
    const std::uint64_t wanted = (blocks + kBlocksPerThread - 1) / kBlocksPerThread;
    threads = ThreadBudget(static_cast<std::size_t>(std::clamp<std::uint64_t>(wanted, 1, kMaxBands)));
  }
  if (blocks <= maxBlocks) {
    EncodeStored(image, store, threads, extras, sink);
  } else {
    EncodeStreamed(image, store, maxBlocks, threads, extras, sink);
  }
  const std::uint8_t eoi[] = {0xFF, 0xD9};
  Put(sink, eoi);
}

}  // namespace

bool IsWritableMarker(const JpegMarker& marker) noexcept {
  const bool known = (marker.code >= 0xE1 && marker.code <= 0xEF) || marker.code == 0xFE;
  return known && marker.data.size() <= 65533;
}

std::int32_t EffectiveQuality(std::int32_t quality) noexcept {
  return quality <= 0 || quality > 100 ? 100 : quality;
}

void EncodeJpeg(const BmpImage& image, const SaveOptions& options, const JpegExtras& extras, ByteSink& sink) {
  if (image.pixels == nullptr || image.width == 0 || image.height == 0) {
    throw Fault(FaultNumber::InvalidFormat, L"no picture to encode");
  }
  for (const JpegMarker& marker : extras.markers) {
    if (!IsWritableMarker(marker)) throw Fault(FaultNumber::InvalidFormat, L"a JPEG marker that cannot be written");
  }
  if (options.Progressive) {
    EncodeProgressive(image, options, extras, sink);
    return;
  }
  auto e = std::make_unique_for_overwrite<Encoder>();
  if (!RunBaseline(*e, image, options, extras, sink)) Failed(*e);
}

}  // namespace imaging
