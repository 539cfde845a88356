// The end-to-end tests of the real manager under Wine start from the same
// world: Documents pointed at a folder of the test's own inside the prefix,
// no manager running, no game registered and no setting stored, and they
// leave it so.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "tests/support/E2eSupport.h"

namespace e2e {

class ManagerFixture : public ::testing::Test {
 protected:
  // documents: where Documents points while the test runs; removed after.
  explicit ManagerFixture(std::wstring documents) : documents_(std::move(documents)) {}

  void SetUp() override;
  void TearDown() override;
  // What the test leaves besides managers, games and settings, removed
  // before it and after it.
  virtual void RemoveLeftovers() {}

  // Whether the run keeps Central European time (TZ=Europe/Berlin), in
  // which the tests' names and file times are reckoned.
  static bool InBerlinTime();
  // Oblivion installed in folder, made.
  static void InstallOblivion(const std::wstring& folder);
  // Waits until the bitmap is gone and the JPEG is there.
  static bool Converted(const std::wstring& bitmap, const std::wstring& jpeg,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Asks the manager to stop, expects it to within the time and its stop
  // request to be cleared; answers how long it took.
  std::optional<std::chrono::milliseconds> ExpectOrderlyStop(
      std::chrono::milliseconds timeout = std::chrono::seconds(12)) {
    return ExpectOrderlyStop(manager, timeout);
  }
  static std::optional<std::chrono::milliseconds> ExpectOrderlyStop(
      Manager& running, std::chrono::milliseconds timeout = std::chrono::seconds(12));

  // No manager, game or setting, nor the test's leftovers.
  void CleanUp();

  Manager manager;

 private:

  std::wstring documents_;
  std::optional<std::wstring> documentsEntry_;
  bool pointed_ = false;
};

}  // namespace e2e
