#include "JpegWriter.h"

#include <csetjmp>
#include <memory>
#include <cstdio>
#include <string>

#include <jpeglib.h>
#include <jerror.h>

#include "Fault.h"

namespace imaging {
namespace {

constexpr std::size_t kOutputBuffer = 4096;  // as small as stdio's: the picture itself is the memory that counts
constexpr JDIMENSION kRowsPerCall = 16;  // one MCU row at 4:2:0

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

void ErrorExit(j_common_ptr cinfo) {
  Encoder& e = Of(cinfo);
  (*cinfo->err->format_message)(cinfo, e.message);
  std::longjmp(e.jump, 1);
}

void OutputMessage(j_common_ptr) {}  // warnings are not shown to anyone

void InitDestination(j_compress_ptr cinfo) {
  Encoder& e = Of(reinterpret_cast<j_common_ptr>(cinfo));
  cinfo->dest->next_output_byte = e.buffer;
  cinfo->dest->free_in_buffer = kOutputBuffer;
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo) {
  Encoder& e = Of(reinterpret_cast<j_common_ptr>(cinfo));
  if (!e.sink->Write(e.buffer, kOutputBuffer)) {
    e.sinkFailed = true;
    ERREXIT(cinfo, JERR_FILE_WRITE);
  }
  cinfo->dest->next_output_byte = e.buffer;
  cinfo->dest->free_in_buffer = kOutputBuffer;
  return TRUE;
}

void TermDestination(j_compress_ptr cinfo) {
  Encoder& e = Of(reinterpret_cast<j_common_ptr>(cinfo));
  const std::size_t used = kOutputBuffer - cinfo->dest->free_in_buffer;
  if (used > 0 && !e.sink->Write(e.buffer, used)) {
    e.sinkFailed = true;
    ERREXIT(cinfo, JERR_FILE_WRITE);
  }
}

bool Run(Encoder& e, const BmpImage& image, const JpegOptions& options) {
  jpeg_compress_struct* cinfo = &e.cinfo;
  cinfo->err = jpeg_std_error(&e.err);
  e.err.error_exit = ErrorExit;
  e.err.output_message = OutputMessage;
  cinfo->client_data = &e;
  if (setjmp(e.jump) != 0) {
    jpeg_destroy_compress(cinfo);
    return false;
  }
  jpeg_create_compress(cinfo);
  cinfo->client_data = &e;
  e.dest.init_destination = InitDestination;
  e.dest.empty_output_buffer = EmptyOutputBuffer;
  e.dest.term_destination = TermDestination;
  cinfo->dest = &e.dest;

  cinfo->image_width = image.width;
  cinfo->image_height = image.height;
  const bool bgr = image.format == PixelFormat::BGR;
  cinfo->input_components = bgr ? 3 : 4;
  cinfo->in_color_space = bgr ? JCS_EXT_BGR : JCS_EXT_BGRX;
  jpeg_set_defaults(cinfo);
  const int quality = EffectiveQuality(options.quality);
  jpeg_set_quality(cinfo, quality, TRUE);
  if (options.greyscale) {
    jpeg_set_colorspace(cinfo, JCS_GRAYSCALE);
  } else if (quality >= 90) {
    // 4:4:4: screenshots carry text and thin lines that 4:2:0 smears.
    cinfo->comp_info[0].h_samp_factor = 1;
    cinfo->comp_info[0].v_samp_factor = 1;
  }
  cinfo->write_JFIF_header = TRUE;
  cinfo->optimize_coding = TRUE;
  if (options.progressive) jpeg_simple_progression(cinfo);

  jpeg_start_compress(cinfo, TRUE);
  for (const JpegMarker& marker : options.extras.markers) {
    jpeg_write_marker(cinfo, marker.code, marker.data.data(), static_cast<unsigned>(marker.data.size()));
  }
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
  jpeg_finish_compress(cinfo);
  jpeg_destroy_compress(cinfo);
  return true;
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
  auto e = std::make_unique_for_overwrite<Encoder>();
  e->sink = &sink;
  if (!Run(*e, image, options)) {
    if (e->sinkFailed) throw Fault(FaultNumber::InvalidFormat, L"JPEG data could not be written");
    std::wstring text = L"JPEG encoder: ";
    for (const char* c = e->message; *c != '\0'; ++c) text += static_cast<wchar_t>(static_cast<unsigned char>(*c));
    throw Fault(FaultNumber::InvalidFormat, text);
  }
}

}  // namespace imaging
