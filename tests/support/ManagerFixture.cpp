/*
 * Gives a test an empty starting state and restores it afterwards. SetUp saves the former
 * Documents entry before cleaning; TearDown cleans while Documents still points at the test's
 * folder, then puts the entry back.
 */
#include "tests/support/ManagerFixture.h"

namespace e2e {

void ManagerFixture::SetUp() {
  documentsEntry_ = PointDocumentsAt(documents_);
  // Set before the assertion: if that fails, SetUp returns early, yet GoogleTest still runs
  // TearDown, which must restore the entry.
  pointed_ = true;
  ASSERT_EQ(Documents(), documents_);
  CleanUp();
}

void ManagerFixture::TearDown() {
  // Skipped before it pointed Documents anywhere: nothing to undo.
  if (!pointed_) return;
  manager.Kill();
  CleanUp();
  RemoveTree(documents_);
  SetDocumentsEntry(documentsEntry_);
}

void ManagerFixture::CleanUp() {
  KillStrayManagers();
  RemoveGames();
  RemoveSettings();
  RemoveLeftovers();
}

bool ManagerFixture::InBerlinTime() {
  TIME_ZONE_INFORMATION zone{};
  GetTimeZoneInformation(&zone);
  // Bias is UTC minus local time in minutes: -60 means UTC+1, and another -60 in summer means
  // UTC+2.
  return zone.Bias == -60 && zone.DaylightBias == -60;
}

void ManagerFixture::InstallOblivion(const std::wstring& folder) {
  MakeFolders(folder);
  SetInstalledPath(L"Oblivion", folder);
}

bool ManagerFixture::Converted(const std::wstring& bitmap, const std::wstring& jpeg,
                               std::chrono::milliseconds timeout) {
  return WaitUntil([&] { return !Exists(bitmap) && Exists(jpeg); }, timeout);
}

std::optional<std::chrono::milliseconds> ManagerFixture::ExpectOrderlyStop(Manager& running,
                                                                           std::chrono::milliseconds timeout) {
  const auto took = running.Stop(timeout);
  EXPECT_TRUE(took.has_value()) << "the manager did not stop";
  EXPECT_EQ(GetSetting(L"Quit"), std::wstring());
  return took;
}

}  // namespace e2e
