// Where the encoder's tests let it write: every byte kept, or only counted.
// For tests that link the imaging component.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/JpegWriter.h"

namespace imagingtest {

class VectorSink : public imaging::ByteSink {
 public:
  bool Write(const std::uint8_t* data, std::size_t size) override {
    bytes.insert(bytes.end(), data, data + size);
    return true;
  }
  std::vector<std::uint8_t> bytes;
};

class CountingSink : public imaging::ByteSink {
 public:
  bool Write(const std::uint8_t*, std::size_t size) override {
    bytes += size;
    return true;
  }
  std::size_t bytes = 0;
};

}  // namespace imagingtest
