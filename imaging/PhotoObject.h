// The imaging component: one picture in memory, loaded from a BMP file and
// saved as a JPEG file. Failures are Faults (see Fault.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "JpegExtras.h"

namespace imaging {
struct BmpImage;
}

class PhotoObject {
 public:
  PhotoObject();
  ~PhotoObject();
  PhotoObject(const PhotoObject&) = delete;
  PhotoObject& operator=(const PhotoObject&) = delete;
  PhotoObject(PhotoObject&&) noexcept;
  PhotoObject& operator=(PhotoObject&&) noexcept;

  // Loads a bitmap file, replacing any earlier image. Raises a Fault when the
  // file is missing, empty, unreadable, locked, not a valid or supported
  // bitmap, truncated or beyond safe limits; the earlier image is then gone.
  void CreateFromBMPFile(const std::wstring& filename);

  // The same for a bitmap file's bytes already read (by a caller that chose
  // the file with care): the picture keeps them, and uses the rows of 24-
  // and 32-bit bitmaps in place.
  void CreateFromBMPData(std::vector<std::uint8_t> file);

  // Writes the loaded image as a JFIF JPEG. Quality 1 to 100; 0 or below and
  // above 100 encode at 100. The file appears complete under its name or not
  // at all; with overwrite false an existing file is a Fault and stays as it is.
  // The extras' markers follow the JFIF header; the extras' file time is the
  // file's before it appears under its name.
  void SaveAsJPGFile(const std::wstring& filename, std::int32_t quality, bool greyscale, bool progressive,
                     bool overwrite, const imaging::JpegExtras& extras = {});

  // Lets the loaded image go (a large screenshot holds its bitmap's bytes).
  void Release() noexcept;
  bool HasImage() const noexcept;
  std::int32_t Width() const noexcept;
  std::int32_t Height() const noexcept;

 private:
  std::unique_ptr<imaging::BmpImage> image_;
};
