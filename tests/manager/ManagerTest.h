// Fixture: a fresh manager over the fake platform.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "tests/manager/FakePlatform.h"
#include "manager/FileWatch.h"
#include "manager/ListCrc.h"
#include "manager/Shotward.h"

class ManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { ListCrc::UseLoader(ListCrc::MakePlatformLoader()); }
  // A new process over a new machine, for tables of cases.
  virtual void Restart() {
    manager.reset();
    os = fake::FakePlatform{};
    FreshManager();
  }
  // A new process over the same machine.
  void FreshManager() { manager = std::make_unique<Manager::Shotward>(os); }

  // One watched folder with its target, as discovery leaves them.
  void Watch(const std::wstring& folder, const std::wstring& target) {
    os.AddFolder(folder);
    os.AddFolder(target);
    manager->AddWatch(L"Oblivion", folder, target);
  }

  // The imaging object the converting works with, kept here to look at.
  void GivePicture() {
    std::unique_ptr<Manager::Picture> picture = os.CreateImager();
    given = picture.get();
    manager->Conversion().UsePicture(std::move(picture));
  }
  // What the player is told, as the status was last written.
  ManagerStatus::Status Told() const { return os.Report.Status().value_or(ManagerStatus::Status{}); }

  fake::FakePlatform os;
  Manager::Picture* given = nullptr;
  // Made after the platform and gone before it.
  std::unique_ptr<Manager::Shotward> manager = std::make_unique<Manager::Shotward>(os);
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

  // A bitmap in the game's folder, made at the moment given.
  fake::File& Shot(const std::wstring& name, DateTime created = {2011, 3, 5, 14, 7, 9}) {
    return os.AddFile(GameDir + L"\\" + name, created);
  }
  FileWatch::FileList ScanAndConvert() {
    FileWatch::FileList list;
    manager->Watching().ScanFolders(list);
    manager->Conversion().ConvertScreenshots(list);
    return list;
  }
  bool Bitmap(const std::wstring& name) { return os.HasFile(GameDir + L"\\" + name); }

 private:
  void WatchGame() {
    Watch(GameDir, ShotsDir);
    GivePicture();
  }
};
