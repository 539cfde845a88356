// A fault the encoder's tests inject, so that a failure inside libjpeg on a
// worker thread can be seen. Only a build with the tests carries it
// (QUARROW_FAULT_INJECTION, set where QUARROW_TESTS is on): the shipped
// encoder has no such hook.
#pragma once

#include <atomic>

namespace imaging::testing {

// The band of the picture (0 the top one) whose compressor is given a scan
// libjpeg refuses; -1 for none.
inline std::atomic<int> failBand{-1};

}  // namespace imaging::testing
