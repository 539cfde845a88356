// Bitmaps for the reader's tests and the fuzzing seeds, made with the tests'
// BMP writer: every kind the reader takes, with the pixels it must give, and
// every class of broken file, with the fault it must be refused with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/BmpWriter.h"

namespace bmptest {

// Bitmaps of every kind the reader takes, with the pixels they must give.
struct Sample {
  std::string name;
  std::vector<std::uint8_t> bytes;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<Bgr> expected;  // top row first
};
std::vector<Sample> ValidSamples();

// Broken bitmaps, each of which must be refused with the fault number given.
struct BadSample {
  std::string name;
  std::vector<std::uint8_t> bytes;
  long fault = 0;
  bool unlimited = false;  // refused even when no size limit applies
};
std::vector<BadSample> MalformedSamples();

}  // namespace bmptest
