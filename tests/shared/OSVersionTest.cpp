/*
 * Checks how a version answer (success flag, platform number, major version) is written into the
 * globals IsWin9x and WindowsMajorVersion. The tests share those globals, so each one sets them
 * itself before it judges them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "shared/OSVersion.h"

namespace {

TEST(OSVersion, RecordsTheFactsOfTheAnswer) {
  struct Case {
    const char* what;
    VersionAnswer answer;
    bool win9x;
    std::int32_t major;
  };
  const std::vector<Case> cases = {
      {"Windows 98", {true, 1, 4}, true, 4},
      {"Windows ME", {true, 1, 4}, true, 4},
      {"Windows XP", {true, 2, 5}, false, 5},
      {"Windows 7", {true, 2, 6}, false, 6},
      {"failed query keeps the major version", {false, 2, 9}, false, 0},
      {"unknown platform keeps the major version", {true, 3, 9}, false, 0},
  };
  for (const auto& c : cases) {
    // Set again on each pass, so that a kept major version shows as 0 and not as the 6 left by the
    // Windows 7 case.
    IsWin9x = true;
    WindowsMajorVersion = 0;
    ApplyVersionAnswer(c.answer);
    EXPECT_EQ(IsWin9x, c.win9x) << c.what;
    EXPECT_EQ(WindowsMajorVersion, c.major) << c.what;
  }
}

TEST(OSVersion, FailedQueryAfterASuccessfulOne) {
  ApplyVersionAnswer({true, 1, 4});
  ApplyVersionAnswer({false, 0, 0});
  EXPECT_FALSE(IsWin9x);
  EXPECT_EQ(WindowsMajorVersion, 4);
}

#ifdef _WIN32
TEST(OSVersion, ThePlatformReportsTheNtFamily) {
  IsWin9x = true;
  WindowsMajorVersion = 0;
  GetOSVersion();
  EXPECT_FALSE(IsWin9x);
  EXPECT_GE(WindowsMajorVersion, 5);
}
#endif

}  // namespace
