// The picture role a program relies on: load a bitmap's bytes, save it as a
// file of any kind (PictureKind.h), and read a lossless one back against the
// picture.
// PhotoObject plays it; a program's tests put a stand-in in its place. The loads and saves raise a
// Fault on failure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/JpegExtras.h"
#include "imaging/PictureKind.h"
#include "imaging/PngCheck.h"
#include "imaging/SaveOptions.h"

namespace imaging {

class Picture {
 public:
  virtual ~Picture() = default;
  // A bitmap file's bytes, as the caller read them.
  virtual void CreateFromBMPData(std::vector<std::uint8_t> file) = 0;
  // Lets the loaded picture go once it is saved: nothing keeps a large
  // screenshot's bytes while the caller waits.
  virtual void Release() noexcept = 0;
  // With overwrite false an existing file of the name is a fault, never
  // replaced.
  virtual void Save(PictureKind kind, const std::wstring& filename, const SaveOptions& options,
                    const JpegExtras& extras) = 0;
  // Whether a lossless file of the kind holds exactly the loaded picture's
  // pixels (a kind that is not lossless is never Same); never raises.
  virtual PngComparison ReadBack(PictureKind kind, const std::wstring& filename) const = 0;
  // The loaded picture as a packed 24-bit DIB (imaging/Dib.h), for the
  // clipboard; empty when none is loaded.
  virtual std::vector<std::uint8_t> CopyAsDib() const = 0;
  // The loaded picture's size in pixels; 0 when none is loaded.
  virtual std::int32_t Width() const noexcept = 0;
  virtual std::int32_t Height() const noexcept = 0;
};

}  // namespace imaging
