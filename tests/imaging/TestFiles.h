// Test helpers: a scratch folder per test, wide paths on both platforms,
// whole-file reads and writes, and a look into JPEG files (the encoder's
// sinks with them).
#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "imaging/BmpDecoder.h"
#include "tests/support/BmpWriter.h"
#include "tests/support/JpegSinks.h"
#include "imaging/JpegWriter.h"

namespace imagingtest {

std::filesystem::path P(const std::wstring& path);
std::wstring W(const std::filesystem::path& path);

// A fresh folder, removed with everything in it at the end.
class TempFolder {
 public:
  explicit TempFolder(const std::wstring& leaf = L"");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::wstring operator/(const std::wstring& name) const;
  std::vector<std::wstring> Names() const;  // sorted
  const std::wstring& Path() const noexcept { return path_; }

 private:
  std::wstring path_;
  std::wstring base_;
};

// libjpeg's errors as a jump back to the caller's setjmp(err.jump).
struct JumpingError {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};
// The error manager to put in cinfo.err.
jpeg_error_mgr* JumpOnError(JumpingError& err);

void WriteAll(const std::wstring& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> ReadAll(const std::wstring& path);

// The markers of a JPEG file up to its first scan, with their contents.
struct Segment {
  std::uint8_t marker = 0;
  std::vector<std::uint8_t> data;
};
std::vector<Segment> Segments(const std::vector<std::uint8_t>& jpeg);

struct Decoded {
  std::uint32_t width = 0, height = 0, components = 0;
  std::vector<std::uint8_t> samples;  // RGB or grey, top row first
};
// Decodes with libjpeg; an error fails the calling test.
Decoded DecodeJpeg(const std::vector<std::uint8_t>& jpeg);

// libjpeg's own progressive file of the picture, as cjpeg -progressive
// -optimize writes it: the same quality, and 4:4:4 at 90 and above.
std::vector<std::uint8_t> LibjpegProgressive(const imaging::BmpImage& image, int quality, bool greyscale);

// libjpeg's own file with the writer's progression: each component's DC,
// its AC 1 to 9 and 10 to 63, one scan each, every table optimized by
// libjpeg and defined in slot 0 right before its scan.
std::vector<std::uint8_t> LibjpegSpectral(const imaging::BmpImage& image, int quality, bool greyscale);

double Psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);

}  // namespace imagingtest
