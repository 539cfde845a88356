#include "JpegWriter.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "Fault.h"
#include "JpegSplice.h"
#include "Workers.h"

namespace imaging {

std::atomic<int> testing::failComponent{-1};

namespace {

constexpr std::size_t kOutputBuffer = 4096;  // as small as stdio's: the picture itself is the memory that counts
constexpr JDIMENSION kRowsPerCall = 16;  // one MCU row at 4:2:0
// Below this many pixels a thread costs more than it saves.
constexpr std::uint64_t kThreadedPixels = 512 * 512;

// The scans of one component: its DC coefficients, then its AC coefficients
// in two bands, each band in full (no successive approximation). The split
// gives the low and the high frequencies their own Huffman tables, which
// keeps the file within 3 % of libjpeg's default progression (one AC band
// came to 5 % more on rendered scenes at quality 100).
constexpr int kDcScan[] = {0, 0};
constexpr int kAcBands[][2] = {{1, 9}, {10, 63}};

// libjpeg reports errors by calling error_exit, which must not return: it
// jumps back to the encoder's entry. Only C data lives between the two.
struct Encoder {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  jpeg_destination_mgr dest{};
  std::jmp_buf jump{};
  char message[JMSG_LENGTH_MAX] = {};
  JpegSink* sink = nullptr;
  bool sinkFailed = false;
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

// Keeps a component's stream in memory until the whole file can be joined.
class MemorySink : public JpegSink {
 public:
  explicit MemorySink(std::size_t expected) : data_(std::make_unique_for_overwrite<std::uint8_t[]>(expected)), capacity_(expected) {}
  // Called from inside libjpeg, so nothing may be thrown through it.
  bool Write(const std::uint8_t* data, std::size_t size) noexcept override {
    if (size > capacity_ - size_) {
      std::size_t capacity = capacity_ * 2;
      while (size > capacity - size_) capacity *= 2;
      try {
        auto grown = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
        std::memcpy(grown.get(), data_.get(), size_);
        data_ = std::move(grown);
        capacity_ = capacity;
      } catch (const std::bad_alloc&) {
        outOfMemory_ = true;
        return false;
      }
    }
    std::memcpy(data_.get() + size_, data, size);
    size_ += size;
    return true;
  }
  std::span<const std::uint8_t> Bytes() const noexcept { return {data_.get(), size_}; }
  bool OutOfMemory() const noexcept { return outOfMemory_; }

 private:
  std::unique_ptr<std::uint8_t[]> data_;  // untouched capacity costs no memory
  std::size_t capacity_;
  std::size_t size_ = 0;
  bool outOfMemory_ = false;
};

// Sets up a compressor whose output goes to sink; libjpeg's errors jump to
// the caller's setjmp.
void Create(Encoder& e, JpegSink& sink) {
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
bool RunBaseline(Encoder& e, const BmpImage& image, const JpegOptions& options, JpegSink& sink) {
  jpeg_compress_struct* cinfo = &e.cinfo;
  if (setjmp(e.jump) != 0) {
    jpeg_destroy_compress(cinfo);
    return false;
  }
  Create(e, sink);
  SetPictureInput(cinfo, image);
  jpeg_set_defaults(cinfo);
  const int quality = EffectiveQuality(options.quality);
  jpeg_set_quality(cinfo, quality, TRUE);
  if (options.greyscale) {
    jpeg_set_colorspace(cinfo, JCS_GRAYSCALE);
  } else if (quality >= 90) {
    cinfo->comp_info[0].h_samp_factor = 1;
    cinfo->comp_info[0].v_samp_factor = 1;
  }
  cinfo->write_JFIF_header = TRUE;
  cinfo->optimize_coding = TRUE;
  jpeg_start_compress(cinfo, TRUE);
  for (const JpegMarker& marker : options.extras.markers) {
    jpeg_write_marker(cinfo, marker.code, marker.data.data(), static_cast<unsigned>(marker.data.size()));
  }
  WritePictureRows(cinfo, image);
  jpeg_finish_compress(cinfo);
  jpeg_destroy_compress(cinfo);
  return true;
}

enum class Channel { Luma, Cb, Cr };

// One component of a progressive file, encoded on its own.
struct ComponentJob {
  const BmpImage* image = nullptr;
  int quality = 100;
  Channel channel = Channel::Luma;
  bool halved = false;  // chroma at half resolution both ways (4:2:0)
  std::uint8_t id = 1;
  std::uint8_t quantTable = 0;
  int index = 0;
  std::unique_ptr<MemorySink> out;
};

// Fixed-point weights of libjpeg's RGB to YCbCr conversion, so that a
// chroma sample here is the very one libjpeg computes for the same pixel.
constexpr std::int32_t Fix(double x) { return static_cast<std::int32_t>(x * 65536.0 + 0.5); }
struct Weights {
  std::int32_t r, g, b;
};
constexpr Weights kCb = {-Fix(0.16874), -Fix(0.33126), Fix(0.5)};
constexpr Weights kCr = {Fix(0.5), -Fix(0.41869), -Fix(0.08131)};
constexpr std::int32_t kChromaOffset = (128 << 16) + (1 << 15) - 1;

// Full-resolution chroma of one picture row, widened to `width` samples by
// repeating the last one.
template <std::size_t BytesPerPixel>
void ChromaRow(const std::uint8_t* row, std::uint32_t pixels, const Weights& w, std::uint8_t* out,
               std::uint32_t width) {
  const std::int32_t wb = w.b, wg = w.g, wr = w.r;
  for (std::uint32_t x = 0; x < pixels; ++x) {
    const std::uint8_t* p = row + BytesPerPixel * x;
    out[x] = static_cast<std::uint8_t>((wb * p[0] + wg * p[1] + wr * p[2] + kChromaOffset) >> 16);
  }
  for (std::uint32_t x = pixels; x < width; ++x) out[x] = out[pixels - 1];
}

// Rows of a chroma component as libjpeg's colour converter and (for 4:2:0)
// its downsampler produce them, edges included: the picture's last column
// and row repeated, and 2x2 sums rounded with the alternating bias 1, 2.
class ChromaSource {
 public:
  ChromaSource(const BmpImage& image, Channel channel, bool halved)
      : image_(image), weights_(channel == Channel::Cb ? kCb : kCr), halved_(halved) {
    width_ = halved ? (image.width + 15) / 16 * 8 : image.width;
    height_ = halved ? (image.height + 1) / 2 : image.height;
    if (halved) {
      a_.resize(std::size_t{width_} * 2);
      b_.resize(std::size_t{width_} * 2);
    }
  }
  std::uint32_t Width() const noexcept { return width_; }
  std::uint32_t Height() const noexcept { return height_; }

  void Row(std::uint32_t y, std::uint8_t* out) {
    if (!halved_) {
      Convert(image_.Row(y), out, width_);
      return;
    }
    const std::uint32_t top = 2 * y;
    const std::uint32_t bottom = top + 1 < image_.height ? top + 1 : top;
    Convert(image_.Row(top), a_.data(), width_ * 2);
    Convert(image_.Row(bottom), b_.data(), width_ * 2);
    const std::uint8_t* a = a_.data();
    const std::uint8_t* b = b_.data();
    for (std::uint32_t x = 0; x < width_; ++x) {
      const int sum = a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1];
      out[x] = static_cast<std::uint8_t>((sum + 1 + static_cast<int>(x & 1)) >> 2);
    }
  }

 private:
  void Convert(const std::uint8_t* row, std::uint8_t* out, std::uint32_t width) const {
    if (image_.format == PixelFormat::BGR) {
      ChromaRow<3>(row, image_.width, weights_, out, width);
    } else {
      ChromaRow<4>(row, image_.width, weights_, out, width);
    }
  }

  const BmpImage& image_;
  Weights weights_;
  bool halved_;
  std::uint32_t width_ = 0, height_ = 0;
  std::vector<std::uint8_t> a_, b_;
};

bool RunComponent(Encoder& e, ComponentJob& job, ChromaSource* chroma, std::vector<std::uint8_t>& rowBuffer) {
  jpeg_compress_struct* cinfo = &e.cinfo;
  if (setjmp(e.jump) != 0) {
    jpeg_destroy_compress(cinfo);
    return false;
  }
  Create(e, *job.out);
  if (chroma == nullptr) {
    // Luma: libjpeg's own conversion of the picture's rows to grey is the
    // Y of its YCbCr conversion.
    SetPictureInput(cinfo, *job.image);
  } else {
    cinfo->image_width = chroma->Width();
    cinfo->image_height = chroma->Height();
    cinfo->input_components = 1;
    cinfo->in_color_space = JCS_GRAYSCALE;
  }
  jpeg_set_defaults(cinfo);
  jpeg_set_colorspace(cinfo, JCS_GRAYSCALE);
  jpeg_set_quality(cinfo, job.quality, TRUE);
  cinfo->comp_info[0].component_id = job.id;
  cinfo->comp_info[0].quant_tbl_no = job.quantTable;
  cinfo->write_JFIF_header = TRUE;
  cinfo->optimize_coding = TRUE;
  jpeg_scan_info scans[1 + std::size(kAcBands)] = {};
  scans[0] = {1, {0, 0, 0, 0}, kDcScan[0], kDcScan[1], 0, 0};
  for (std::size_t i = 0; i < std::size(kAcBands); ++i) {
    scans[i + 1] = {1, {0, 0, 0, 0}, kAcBands[i][0], kAcBands[i][1], 0, 0};
  }
  cinfo->scan_info = scans;
  cinfo->num_scans = static_cast<int>(std::size(scans));
  if (testing::failComponent.load() == job.index) cinfo->mem->max_memory_to_use = 4096;
  jpeg_start_compress(cinfo, TRUE);
  if (chroma == nullptr) {
    WritePictureRows(cinfo, *job.image);
  } else {
    const std::size_t width = chroma->Width();
    JSAMPROW rows[kRowsPerCall];
    for (JDIMENSION i = 0; i < kRowsPerCall; ++i) rows[i] = rowBuffer.data() + i * width;
    while (cinfo->next_scanline < cinfo->image_height) {
      JDIMENSION count = cinfo->image_height - cinfo->next_scanline;
      if (count > kRowsPerCall) count = kRowsPerCall;
      for (JDIMENSION i = 0; i < count; ++i) chroma->Row(cinfo->next_scanline + i, rows[i]);
      jpeg_write_scanlines(cinfo, rows, count);
    }
  }
  jpeg_finish_compress(cinfo);
  jpeg_destroy_compress(cinfo);
  return true;
}

void EncodeComponent(ComponentJob& job) {
  std::unique_ptr<ChromaSource> chroma;
  std::vector<std::uint8_t> rowBuffer;
  std::uint64_t samples = std::uint64_t{job.image->width} * job.image->height;
  if (job.channel != Channel::Luma) {
    chroma = std::make_unique<ChromaSource>(*job.image, job.channel, job.halved);
    rowBuffer.resize(std::size_t{kRowsPerCall} * chroma->Width());
    samples = std::uint64_t{chroma->Width()} * chroma->Height();
  }
  // Room for a byte a sample, more than a stream usually takes (pages never
  // written cost no memory); it grows for a picture of noise.
  job.out = std::make_unique<MemorySink>(static_cast<std::size_t>(samples + 65536));
  auto e = std::make_unique_for_overwrite<Encoder>();
  if (!RunComponent(*e, job, chroma.get(), rowBuffer)) {
    if (job.out->OutOfMemory()) throw Fault(FaultNumber::OutOfMemory, L"not enough memory for the JPEG data");
    Failed(*e);
  }
}

// The pieces of a component's stream: SOI, JFIF, its quantization table,
// its frame, then its tables and scans, EOI.
struct ComponentStream {
  std::span<const std::uint8_t> bytes;
  std::vector<JpegPiece> pieces;
  const JpegPiece* Find(std::uint8_t marker) const {
    for (const JpegPiece& p : pieces) {
      if (p.marker == marker) return &p;
    }
    return nullptr;
  }
  std::span<const std::uint8_t> Of(const JpegPiece& p) const { return bytes.subspan(p.begin, p.end - p.begin); }
};

void Put(JpegSink& sink, std::span<const std::uint8_t> bytes) {
  if (!bytes.empty() && !sink.Write(bytes.data(), bytes.size())) {
    throw Fault(FaultNumber::InvalidFormat, L"JPEG data could not be written");
  }
}

void EncodeProgressive(const BmpImage& image, const JpegOptions& options, JpegSink& sink) {
  const int quality = EffectiveQuality(options.quality);
  // 4:4:4 at quality 90 and above: screenshots carry text and thin lines
  // that 4:2:0 smears.
  const bool halved = !options.greyscale && quality < 90;
  std::vector<ComponentJob> jobs;
  jobs.push_back({&image, quality, Channel::Luma, halved, 1, 0, 0, nullptr});
  if (!options.greyscale) {
    jobs.push_back({&image, quality, Channel::Cb, halved, 2, 1, 1, nullptr});
    jobs.push_back({&image, quality, Channel::Cr, halved, 3, 1, 2, nullptr});
  }
  std::vector<std::function<void()>> tasks;
  for (ComponentJob& job : jobs) tasks.emplace_back([&job] { EncodeComponent(job); });
  unsigned threads = options.threads;
  if (threads == 0) {
    threads = std::uint64_t{image.width} * image.height < kThreadedPixels ? 1 : ThreadBudget(tasks.size());
  }
  RunTasks(tasks, threads);

  std::vector<ComponentStream> streams;
  for (const ComponentJob& job : jobs) {
    ComponentStream s{job.out->Bytes(), SplitJpeg(job.out->Bytes())};
    const JpegPiece* frame = s.Find(0xC2);
    if (s.Find(0xE0) == nullptr || s.Find(0xDB) == nullptr || frame == nullptr) {
      throw Fault(FaultNumber::InvalidFormat, L"JPEG encoder: a component stream without its headers");
    }
    streams.push_back(std::move(s));
  }

  std::vector<std::uint8_t> header;
  header.reserve(1024);
  header.push_back(0xFF);
  header.push_back(0xD8);
  const auto jfif = streams[0].Of(*streams[0].Find(0xE0));
  header.insert(header.end(), jfif.begin(), jfif.end());
  for (const JpegMarker& marker : options.extras.markers) AppendSegment(header, marker.code, marker.data);
  // One table for luma, one shared by the two chroma components.
  for (std::size_t i = 0; i < streams.size() && i < 2; ++i) {
    const auto dqt = streams[i].Of(*streams[i].Find(0xDB));
    header.insert(header.end(), dqt.begin(), dqt.end());
  }
  std::vector<FrameComponent> components;
  for (const ComponentJob& job : jobs) {
    const std::uint8_t sampling = job.channel == Channel::Luma && halved ? 2 : 1;
    components.push_back({job.id, sampling, sampling, job.quantTable});
  }
  AppendSegment(header, 0xC2, ProgressiveFrameData(image.width, image.height, components));
  Put(sink, header);
  // Each component's tables and scans as its compressor wrote them: the
  // scans name the component by the frame's id, and each table is defined
  // right before the scan that uses it.
  for (const ComponentStream& s : streams) {
    bool afterFrame = false;
    for (const JpegPiece& p : s.pieces) {
      if (p.marker == 0xC2) {
        afterFrame = true;
      } else if (afterFrame && (p.marker == 0xC4 || p.marker == 0xDA)) {
        Put(sink, s.Of(p));
      }
    }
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

void EncodeJpeg(const BmpImage& image, const JpegOptions& options, JpegSink& sink) {
  if (!image.data || image.width == 0 || image.height == 0) {
    throw Fault(FaultNumber::InvalidFormat, L"no picture to encode");
  }
  for (const JpegMarker& marker : options.extras.markers) {
    if (!IsWritableMarker(marker)) throw Fault(FaultNumber::InvalidFormat, L"a JPEG marker that cannot be written");
  }
  if (options.progressive) {
    EncodeProgressive(image, options, sink);
    return;
  }
  auto e = std::make_unique_for_overwrite<Encoder>();
  if (!RunBaseline(*e, image, options, sink)) Failed(*e);
}

}  // namespace imaging
