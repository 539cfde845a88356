// The picture role a program relies on: load a bitmap's bytes, save a JPEG.
// PhotoObject plays it; a program's tests put a stand-in in its place. Both
// calls raise a Fault on failure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/JpegExtras.h"

namespace imaging {

// How a JPEG is written.
struct JpegSaveOptions {
  std::int32_t Quality = 100;
  bool Greyscale = false;
  bool Progressive = true;
  bool Overwrite = false;  // an existing file of the name is a fault, never replaced
};

class Picture {
 public:
  virtual ~Picture() = default;
  // A bitmap file's bytes, as the caller read them.
  virtual void CreateFromBMPData(std::vector<std::uint8_t> file) = 0;
  // Lets the loaded picture go once it is saved: nothing keeps a large
  // screenshot's bytes while the caller waits.
  virtual void Release() noexcept = 0;
  virtual void SaveAsJPGFile(const std::wstring& filename, const JpegSaveOptions& options, const JpegExtras& extras) = 0;
  // The loaded picture's size in pixels; 0 when none is loaded.
  virtual std::int32_t Width() const noexcept = 0;
  virtual std::int32_t Height() const noexcept = 0;
};

}  // namespace imaging
