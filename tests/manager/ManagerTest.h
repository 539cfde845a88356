// Fixture: a fresh manager state over the fake platform.
#pragma once

#include <gtest/gtest.h>

#include "FakePlatform.h"
#include "FileWatch.h"
#include "ListCrc.h"
#include "System.h"

// Each module's globals as in a freshly started process.
inline void ResetManager() {
  System::ResetGlobals();
  FileWatch::ResetGlobals();
}

class ManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetManager();
    Manager::UsePlatform(os);
    ListCrc::UseLoader(ListCrc::MakePlatformLoader());
  }
  void TearDown() override { ResetManager(); }
  // A new process over a new machine, for tables of cases.
  virtual void Restart() {
    ResetManager();
    os = fake::FakePlatform{};
    Manager::UsePlatform(os);
  }

  // One watched folder with its target, as discovery leaves them.
  void Watch(const std::wstring& folder, const std::wstring& target) {
    os.AddFolder(folder);
    os.AddFolder(target);
    System::AddWatch(L"Oblivion", folder, target);
  }

  fake::FakePlatform os;
};

inline const std::wstring GameDir = L"C:\\Games\\Oblivion";
inline const std::wstring ShotsDir = L"C:\\users\\Player\\Documents\\My Games\\Oblivion\\Screen Shots";

// One watched game folder with its target and the imaging object, as the
// start-up leaves them; kept across Restart.
class WatchedGameTest : public ManagerTest {
 protected:
  void SetUp() override {
    ManagerTest::SetUp();
    WatchGame();
  }
  void Restart() override {
    ManagerTest::Restart();
    WatchGame();
  }

 private:
  void WatchGame() {
    Watch(GameDir, ShotsDir);
    FileWatch::Imager = os.CreateImager();
  }
};
