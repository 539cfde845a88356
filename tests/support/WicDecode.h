// A picture file as Windows' own imaging decoder (WIC, which the photo
// viewer uses) reads it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace wictest {

struct Decoded {
  GUID Container{};  // GUID_ContainerFormatPng, GUID_ContainerFormatJpeg, ...
  UINT Width = 0, Height = 0;
  UINT Channels = 3;
  // Rows top first, no padding: 24-bit BGR, or 8-bit grey.
  std::vector<BYTE> Pixels;
};
// The decoded picture, or what WIC refused. COM must be initialized.
std::variant<Decoded, std::string> Decode(const std::vector<std::uint8_t>& file, bool grey = false);

}  // namespace wictest
