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
  std::vector<BYTE> Bgr;  // 24-bit BGR rows, top row first, no padding
};
// The decoded picture, or what WIC refused. COM must be initialized.
std::variant<Decoded, std::string> Decode(const std::vector<std::uint8_t>& file);

}  // namespace wictest
