// Where the PNG writer's tests let it write: every byte kept. For tests that
// link the imaging component.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/PngWriter.h"

namespace imagingtest {

class PngBytes : public imaging::ByteSink {
 public:
  bool Write(const std::uint8_t* data, std::size_t size) override {
    bytes.insert(bytes.end(), data, data + size);
    return true;
  }
  std::vector<std::uint8_t> bytes;
};

}  // namespace imagingtest
