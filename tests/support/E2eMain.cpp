// GoogleTest's start for the end-to-end programs, which read wide arguments
// of their own.
#include <gtest/gtest.h>

#include "tests/support/E2eSupport.h"

namespace e2e {

void InitGoogleTest(const std::vector<std::wstring>& args) {
  std::vector<std::string> narrow;
  for (const auto& arg : args) narrow.push_back(Narrow(arg));
  std::vector<char*> argv;
  for (auto& arg : narrow) argv.push_back(arg.data());
  int argc = static_cast<int>(argv.size());
  testing::InitGoogleTest(&argc, argv.data());
}

}  // namespace e2e
