// The imaging component: one picture in memory, loaded from a BMP file and
// saved as a JPEG or PNG file. Failures are Faults (see Fault.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/JpegExtras.h"
#include "imaging/PngCheck.h"
#include "imaging/Picture.h"

namespace imaging {
struct BmpImage;
}

class PhotoObject final : public imaging::Picture {
 public:
  PhotoObject();
  ~PhotoObject() override;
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
  void CreateFromBMPData(std::vector<std::uint8_t> file) override;

  // Writes the loaded image as a file of the kind: a JFIF JPEG (quality 1
  // to 100; 0 or below and above 100 encode at 100), or a lossless PNG,
  // paletted for at most 256 colours, else 8-bit RGB (PngWriter.h says
  // where its extras go). The file appears complete under its name or not
  // at all; with overwrite false an existing file is a Fault and stays as
  // it is. The extras' markers follow the JFIF header; the
  // extras' file time is the file's before it appears under its name.
  void Save(imaging::PictureKind kind, const std::wstring& filename, const imaging::SaveOptions& options,
            const imaging::JpegExtras& extras = {}) override;

  // Reads a PNG back and compares its pixels with the loaded image's; no
  // image loaded, or a kind that is not lossless, is a Different answer.
  // Never raises.
  imaging::PngComparison ReadBack(imaging::PictureKind kind, const std::wstring& filename) const override;

  // Lets the loaded image go (a large screenshot holds its bitmap's bytes).
  void Release() noexcept override;
  bool HasImage() const noexcept;
  std::vector<std::uint8_t> CopyAsDib() const override;
  std::int32_t Width() const noexcept override;
  std::int32_t Height() const noexcept override;

 private:
  // Encodes through a temporary file beside the target, renamed at the end.
  template <class Encode>
  void SaveThrough(const wchar_t* routine, const std::wstring& filename, bool overwrite,
                   const imaging::JpegExtras& extras, Encode&& encode);

  std::unique_ptr<imaging::BmpImage> image_;
};
