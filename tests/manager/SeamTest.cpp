// One screenshot from its change notification to its deleted bitmap: every
// crossing of the seam, calls down and callbacks up. Each one is a Win32
// round trip under Wine and a place the two sides must agree.
#include <algorithm>
#include <iostream>
#include <map>

#include "tests/manager/ManagerTest.h"

namespace {

// The most crossings the chain may take, as it takes them now (72 of them the
// main loop's pumps until the next pass, 3 the player's status and log of the
// saved picture, 3 the batch's reads of the format, folder and naming beside
// its quality, 1 the look for its picture under the other naming, 3 the look
// at the folder's screenshots after its change and the check that the bitmap
// stayed as it was, 2 the batch's reads of the sound and clipboard switches,
// 2 the shutter sound and its clock): more means the decision code went back to asking the
// platform for what it already knows.
constexpr std::size_t CrossingBudget = 115;

class SeamTest : public ManagerTest {
 protected:
  void SetUp() override {
    ManagerTest::SetUp();
    os.InstallGame(L"Oblivion", GameDir);
  }
};

TEST_F(SeamTest, OneScreenshotFromNotificationToDeletedBitmap) {
  const std::wstring shot = GameDir + L"\\ScreenShot1.bmp";
  os.At(5000, [&] {
    os.Counting = true;
    os.CountUntil = L"Remove";
    os.AddFile(shot, {2012, 1, 1, 9, 5, 3});
  });
  os.At(12000, [this] { os.Settings[L"Quit"] = L"Y"; });
  manager->Main();

  EXPECT_FALSE(os.HasFile(shot));
  EXPECT_TRUE(os.HasFile(ShotsDir + L"\\Jan 1 2012 09_05_03.jpg"));
  ASSERT_FALSE(os.Counting) << "the bitmap was never removed through its hold";
  EXPECT_LE(os.Crossings.size(), CrossingBudget);

  std::map<std::wstring, int> byCall;
  for (const std::wstring& call : os.Crossings) ++byCall[call];
  std::wcout << L"seam crossings, notification to deleted bitmap: " << os.Crossings.size() << L"\n";
  for (const auto& [call, count] : byCall) std::wcout << L"  " << call << L" " << count << L"\n";
  std::wcout << L"  in order:";
  for (const std::wstring& call : os.Crossings) std::wcout << L" " << call;
  std::wcout << L"\n";
}

}  // namespace
