// Reading a bitmap file: headers first, then the pixel data straight into
// the picture's rows where the file's layout allows it.
#pragma once

#include <string>

#include "imaging/BmpDecoder.h"

namespace imaging {

BmpImage ReadBmpFile(const std::wstring& path, const BmpLimits& limits = {});

}  // namespace imaging
