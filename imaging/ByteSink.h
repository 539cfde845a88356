// Where an encoder's bytes go, in order, whichever format it writes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace imaging {

// Answers false when the bytes cannot be kept (the sink remembers why).
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual bool Write(const std::uint8_t* data, std::size_t size) = 0;
};

}  // namespace imaging
