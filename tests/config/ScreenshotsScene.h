// Pictures as the manager files them, for the Screenshots window's tests:
// rendered scenes (sky, sun, hills, noise) written as JPEG or PNG by the
// project's own writers, with their capture time as their write time.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "imaging/BmpDecoder.h"
#include "imaging/JpegWriter.h"
#include "imaging/PngWriter.h"
#include "shared/Handles.h"
#include "tests/support/E2eSupport.h"
#include "tests/support/PngSinks.h"

namespace screenshotstest {

// The Unix folder of an environment variable as Wine shows it (Z:): where
// the scratch home's Trash is.
inline std::filesystem::path UnixFolder(const wchar_t* variable) {
  wchar_t value[MAX_PATH] = {};
  if (!GetEnvironmentVariableW(variable, value, MAX_PATH)) return {};
  std::wstring path = std::wstring(L"Z:") + value;
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return std::filesystem::path(path);
}

// A small rendered scene: sky, sun, hills with shading and noise, so that
// thumbnails and files look like a game's frame and not like flat colour.
inline imaging::BmpImage Scene(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
  imaging::BmpImage image;
  image.width = width;
  image.height = height;
  image.stride = std::size_t{width} * 3;
  image.size = image.stride * height;
  image.data = std::make_unique<std::uint8_t[]>(image.size);
  image.pixels = image.data.get();
  std::uint32_t state = seed * 2654435761u + 1;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
      const double hill = 0.6 + 0.1 * std::sin(u * 9 + seed) + 0.05 * std::sin(u * 23 + seed * 3);
      double r, g, b;
      if (v < hill) {
        r = 90 + 120 * v;
        g = 140 + 90 * v;
        b = 230 - 40 * v;
        const double dx = u - 0.2 - 0.1 * (seed % 5), dy = v - 0.25;
        if (dx * dx + dy * dy < 0.004) r = g = 250, b = 200;
      } else {
        const double shade = 0.6 + 0.4 * std::cos((u * 7 + v * 5 + seed) * 3.0);
        r = (60 + 30 * (seed % 3)) * shade;
        g = (120 + 20 * (seed % 4)) * shade;
        b = 50 * shade;
      }
      const double noise = static_cast<double>(state & 0x1F) - 16;
      std::uint8_t* pixel = image.pixels + std::size_t{y} * image.stride + std::size_t{x} * 3;
      pixel[0] = static_cast<std::uint8_t>(std::clamp(b + noise, 0.0, 255.0));
      pixel[1] = static_cast<std::uint8_t>(std::clamp(g + noise, 0.0, 255.0));
      pixel[2] = static_cast<std::uint8_t>(std::clamp(r + noise, 0.0, 255.0));
    }
  }
  return image;
}

class FileSink final : public imaging::ByteSink {
 public:
  bool Write(const std::uint8_t* data, std::size_t size) override {
    bytes.insert(bytes.end(), data, data + size);
    return true;
  }
  std::vector<std::uint8_t> bytes;
};

// A picture as the manager files it, with its capture time as its write time.
inline void WritePicture(const std::filesystem::path& path, std::uint32_t seed, const FILETIME& time,
                         std::uint32_t width = 640, std::uint32_t height = 360) {
  const imaging::BmpImage scene = Scene(width, height, seed);
  std::vector<std::uint8_t> bytes;
  if (path.extension() == L".png") {
    imagingtest::PngBytes sink;
    imaging::EncodePng(scene, {}, {}, sink);
    bytes = std::move(sink.bytes);
  } else {
    FileSink sink;
    imaging::SaveOptions options;
    options.Quality = 90;
    imaging::EncodeJpeg(scene, options, {}, sink);
    bytes = std::move(sink.bytes);
  }
  e2e::MakeFolders(path.parent_path().wstring());
  const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
  ASSERT_TRUE(file.Valid()) << path.string();
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  ASSERT_TRUE(SetFileTime(file.Get(), &time, nullptr, &time));
}

}  // namespace screenshotstest
