/*
 * Checks how a version query's answer reaches the global WindowsMajorVersion: only a successful
 * answer of platform 2 is taken, and a refused one leaves the old value standing. Because the
 * global outlives each test, a test sets it or applies a known answer first.
 */
#include <gtest/gtest.h>

#include <vector>

#include "shared/OSVersion.h"
#ifdef _WIN32
#include "shared/OSVersionWin.h"
#endif

namespace {

TEST(OSVersion, RecordsTheFactsOfTheAnswer) {
  struct Case {
    const char* what;
    VersionAnswer answer;
    std::int32_t major;
  };
  const std::vector<Case> cases = {
      {"Windows 7", {true, 2, 6}, 6},
      {"Windows 10 and 11", {true, 2, 10}, 10},
      {"failed query keeps the major version", {false, 2, 9}, 0},
      {"unknown platform keeps the major version", {true, 3, 9}, 0},
  };
  for (const auto& c : cases) {
    // Without this reset, the refused answers would find the 10 left by the case before them, not
    // 0.
    WindowsMajorVersion = 0;
    ApplyVersionAnswer(c.answer);
    EXPECT_EQ(WindowsMajorVersion, c.major) << c.what;
  }
}

TEST(OSVersion, FailedQueryAfterASuccessfulOne) {
  ApplyVersionAnswer({true, 2, 6});
  ApplyVersionAnswer({false, 0, 0});
  EXPECT_EQ(WindowsMajorVersion, 6);
}

#ifdef _WIN32
TEST(OSVersion, ThePlatformReportsTheNtFamily) {
  WindowsMajorVersion = 0;
  GetOSVersion();
  EXPECT_GE(WindowsMajorVersion, 6);
}
#endif

}  // namespace
