/*
 * Gives the imaging tests scratch folders, whole-file reads and writes, and libjpeg as an
 * independent judge of JPEG data. Paths travel as wide strings; P and W convert them where the
 * file system is touched. libjpeg's default error handler ends the process, so the decoder and the
 * reference encoder install handlers that longjmp back to a setjmp, where the libjpeg object is
 * destroyed and the error becomes a test failure or a false result. Both public reference encoders
 * go through Reference and RunReference and differ in the scan script alone.
 */
#include "tests/imaging/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <jpeglib.h>

#include "imaging/FileIO.h"
#include "shared/Utilities.h"

namespace fs = std::filesystem;

namespace imagingtest {

fs::path P(const std::wstring& path) {
#ifdef _WIN32
  return fs::path(path);
#else
  // Paths are byte strings here, so the text goes through UTF-8; W reverses it, which lets names
  // be compared with wide literals.
  return fs::path(Utf8Text(path));
#endif
}

std::wstring W(const fs::path& path) {
#ifdef _WIN32
  return path.wstring();
#else
  return WideFromUtf8(path.string());
#endif
}

TempFolder::TempFolder(const std::wstring& leaf) {
  // The process id keeps test programs running at the same time apart, the counter the folders
  // within one program.
  static unsigned counter = 0;
  const fs::path base = fs::temp_directory_path() /
                        ("quarrow-imaging-" + std::to_string(imaging::CurrentProcessId()) + "-" + std::to_string(++counter));
  fs::path folder = base;
  if (!leaf.empty()) folder /= P(leaf);
  fs::create_directories(folder);
  path_ = W(folder);
  // Removed from the base, so that a leaf folder of its own goes too.
  base_ = W(base);
}

TempFolder::~TempFolder() {
  // The overload with an error code does not throw, as an exception leaving a destructor would end
  // the program. A folder that cannot be removed stays behind.
  std::error_code ignored;
  fs::remove_all(P(base_), ignored);
}

std::wstring TempFolder::operator/(const std::wstring& name) const { return W(P(path_) / P(name)); }

std::vector<std::wstring> TempFolder::Names() const {
  std::vector<std::wstring> names;
  for (const auto& e : fs::directory_iterator(P(path_))) names.push_back(W(e.path().filename()));
  // Directory order is unspecified; sorting lets tests compare with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

void WriteAll(const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(P(path), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // In a helper ASSERT returns from the helper alone: the test is marked failed but runs on.
  ASSERT_TRUE(out.good()) << "cannot write the fixture";
}

// A file that cannot be opened reads as empty, without a failure of its own.
std::vector<std::uint8_t> ReadAll(const std::wstring& path) {
  std::ifstream in(P(path), std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<Segment> Segments(const std::vector<std::uint8_t>& jpeg) {
  std::vector<Segment> out;
  if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return out;
  std::size_t i = 2;
  while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF) {
    const std::uint8_t marker = jpeg[i + 1];
    // The length counts its own two bytes but not the marker: 16 means 14 bytes of data, with the
    // next marker 18 bytes on.
    const std::size_t length = std::size_t{jpeg[i + 2]} << 8 | jpeg[i + 3];
    // A length below 2 would put the end of the data before its start. Here, as at a segment
    // running past the file, the walk stops and keeps what it has.
    if (length < 2 || i + 2 + length > jpeg.size()) break;
    out.push_back(Segment{marker, std::vector<std::uint8_t>(jpeg.begin() + static_cast<std::ptrdiff_t>(i + 4),
                                                            jpeg.begin() + static_cast<std::ptrdiff_t>(i + 2 + length))});
    // Entropy-coded data follows the scan header, with no length to step over it by.
    if (marker == 0xDA) break;  // first scan
    i += 2 + length;
  }
  return out;
}

namespace {
// pub must stay the first member: cinfo->err points to it, and the error handler casts that
// pointer back to the whole struct.
struct TestError {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};
// libjpeg requires that this does not return. The message is formatted before the jump, while
// cinfo still holds the error's details.
void TestErrorExit(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<TestError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->message);
  std::longjmp(e->jump, 1);
}
// An error jumps out of here to DecodeJpeg, so this must own no object with a destructor; the
// samples belong to the caller's out.
bool RunDecoder(jpeg_decompress_struct& cinfo, const std::vector<std::uint8_t>& jpeg, Decoded& out) {
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&cinfo, TRUE);
  jpeg_start_decompress(&cinfo);
  out.width = cinfo.output_width;
  out.height = cinfo.output_height;
  out.components = static_cast<std::uint32_t>(cinfo.output_components);
  out.samples.resize(std::size_t{out.width} * out.height * out.components);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out.samples.data() + std::size_t{cinfo.output_scanline} * out.width * out.components;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  return true;
}
}  // namespace

Decoded DecodeJpeg(const std::vector<std::uint8_t>& jpeg) {
  Decoded out;
  // Zeroed, so that destroying it is valid even if creating it fails. The error manager has to be
  // in place before jpeg_create_decompress, which can itself report errors.
  jpeg_decompress_struct cinfo{};
  TestError err{};
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = TestErrorExit;
  if (setjmp(err.jump) != 0) {
    jpeg_destroy_decompress(&cinfo);
    ADD_FAILURE() << "libjpeg cannot decode the file: " << err.message;
    // A new, empty result, so that no half-decoded picture gets out.
    return Decoded{};
  }
  RunDecoder(cinfo, jpeg, out);
  jpeg_destroy_decompress(&cinfo);
  return out;
}

double Psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  // Pictures that cannot be compared score 0, which fails any positive threshold.
  if (a.size() != b.size() || a.empty()) return 0;
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
    sum += d * d;
  }
  const double mse = sum / static_cast<double>(a.size());
  // Equal data would divide by zero, so it gets a fixed 99. A mean squared error of 1 gives about
  // 48.1 dB.
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

namespace {
void JumpBack(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JumpingError*>(cinfo->err)->jump, 1); }
}  // namespace

// Returns a pointer into err, which must therefore outlive the libjpeg object using it.
jpeg_error_mgr* JumpOnError(JumpingError& err) {
  jpeg_error_mgr* manager = jpeg_std_error(&err.pub);
  manager->error_exit = JumpBack;
  return manager;
}

// The reference encoder: libjpeg alone, the way cjpeg drives it.
namespace {

// buffer and size belong to the caller, so they survive a jump and the caller can free the memory
// after success and failure alike.
bool RunReference(jpeg_compress_struct& cinfo, const imaging::BmpImage& image, int quality, bool greyscale,
                  bool spectral, unsigned char** buffer, unsigned long* size) {
  JumpingError err{};
  cinfo.err = JumpOnError(err);
  if (setjmp(err.jump) != 0) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, buffer, size);
  cinfo.image_width = image.width;
  cinfo.image_height = image.height;
  cinfo.input_components = image.format == imaging::PixelFormat::BGR ? 3 : 4;
  cinfo.in_color_space = image.format == imaging::PixelFormat::BGR ? JCS_EXT_BGR : JCS_EXT_BGRX;
  // Derives its settings from the input colour space, so it must follow that, and the changes
  // below must follow it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  if (greyscale) {
    jpeg_set_colorspace(&cinfo, JCS_GRAYSCALE);
  } else if (quality >= 90) {
    // The default samples luma 2 x 2 against chroma's 1 x 1; making luma 1 x 1 as well gives
    // 4:4:4.
    cinfo.comp_info[0].h_samp_factor = 1;
    cinfo.comp_info[0].v_samp_factor = 1;
  }
  cinfo.optimize_coding = TRUE;
  // Three scans for each of up to three components. cinfo keeps a pointer to this array, so it has
  // to live until compression is finished.
  jpeg_scan_info scans[9] = {};
  if (spectral) {
    int n = 0;
    for (int c = 0; c < cinfo.num_components; ++c) {
      // Chroma would use slot 1 by default. Set after the colour space, which assigns the slots
      // anew.
      cinfo.comp_info[c].dc_tbl_no = 0;
      cinfo.comp_info[c].ac_tbl_no = 0;
      // Component count and indices, first and last coefficient, then the two bit positions of
      // successive approximation; both are 0, so coefficients are sent at full precision in one
      // go.
      scans[n++] = {1, {c, 0, 0, 0}, 0, 0, 0, 0};
      scans[n++] = {1, {c, 0, 0, 0}, 1, 9, 0, 0};
      scans[n++] = {1, {c, 0, 0, 0}, 10, 63, 0, 0};
    }
    cinfo.scan_info = scans;
    cinfo.num_scans = n;
  } else {
    jpeg_simple_progression(&cinfo);
  }
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(image.Row(cinfo.next_scanline));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

}  // namespace

namespace {
std::vector<std::uint8_t> Reference(const imaging::BmpImage& image, int quality, bool greyscale, bool spectral) {
  jpeg_compress_struct cinfo{};
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const bool ok = RunReference(cinfo, image, quality, greyscale, spectral, &buffer, &size);
  std::vector<std::uint8_t> out;
  if (ok && buffer != nullptr) out.assign(buffer, buffer + size);
  // jpeg_mem_dest allocates with malloc, so free is the match; a null buffer is fine.
  std::free(buffer);
  EXPECT_TRUE(ok) << "the reference encoder failed";
  return out;
}
}  // namespace

std::vector<std::uint8_t> LibjpegProgressive(const imaging::BmpImage& image, int quality, bool greyscale) {
  return Reference(image, quality, greyscale, false);
}

std::vector<std::uint8_t> LibjpegSpectral(const imaging::BmpImage& image, int quality, bool greyscale) {
  return Reference(image, quality, greyscale, true);
}


}  // namespace imagingtest
