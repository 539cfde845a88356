#include <algorithm>

#include "tests/manager/ManagerTest.h"

using fake::NotifyHandle;
using Saw = Manager::WaitSaw::Kind;

namespace {

// What a wait may answer.
const Manager::WaitSaw Signalled{Saw::Change, 0}, Quiet{Saw::Timeout, 0}, Abandoned{Saw::Abandoned, 0},
    Failed{Saw::Failed, 0}, Other{Saw::Other, 0};

std::size_t Count(const std::vector<std::wstring>& log, const std::wstring& prefix) {
  return static_cast<std::size_t>(
      std::count_if(log.begin(), log.end(), [&](const std::wstring& line) { return line.rfind(prefix, 0) == 0; }));
}

}  // namespace

class WaitTest : public WatchedGameTest {
 protected:
  // Answers the waits from a list; a wait beyond it fails the test.
  void Script(std::vector<Manager::WaitSaw> results) {
    script_ = std::move(results);
    os.ScriptedWait = [this]() -> std::optional<Manager::WaitSaw> {
      if (next_ >= script_.size()) {
        ADD_FAILURE() << "more waits than scripted";
        return Failed;
      }
      return script_[next_++];
    };
  }
  // The game folder as an earlier pass leaves it: its notification made and
  // signalled once, the folder looked at. What that pass did is not counted.
  void Prime() {
    auto scripted = std::move(os.ScriptedWait);
    os.ScriptedWait = [] { return std::optional<Manager::WaitSaw>(Signalled); };
    manager->Watching().WaitForChanges();
    os.ScriptedWait = std::move(scripted);
    os.Log.clear();
    os.ReadsOf.clear();
    os.SettingReads = 0;
    os.Waits = 0;
  }
  // The game folder's notification by the fake's name for it; 0 for none.
  NotifyHandle Slot() const { return os.OpenNotificationOn(GameDir); }
  // The player is told the folders cannot be watched.
  bool WatchProblemTold() const {
    const auto status = os.Report.Status();
    if (!status) return false;
    return std::any_of(status->Problems.begin(), status->Problems.end(), [](const ManagerStatus::Problem& p) {
      return p.Cause == ManagerStatus::CauseCode::WatchFailed;
    });
  }
  // Seen changing and not yet quiet: a scan leaves it out while it is there.
  bool Seen(const std::wstring& folder, const std::wstring& name) {
    if (!os.HasFile(folder + L"\\" + name)) return false;
    FileWatch::FileList list;
    manager->Watching().ScanFolders(list);
    return FileWatch::FindFileEntry(list, folder, name) == -1;
  }
  std::vector<Manager::WaitSaw> script_;
  std::size_t next_ = 0;
};

TEST_F(WaitTest, WaitResults) {
  // A change is renewed and its folder looked at: the new bitmap waits its
  // quiet time. A failed wait stops nothing: the player is told, the
  // notifications go, and the folders are scanned after a quiet wait's sleep.
  struct Case {
    const char* what;
    std::vector<Manager::WaitSaw> waits;
    bool pendingBefore;
    bool pendingAfter;
    bool renewed;
    int rescans;
    bool told;
  } cases[] = {
      {"signalled", {Signalled}, false, false, true, 0, false},
      {"quiet cycles, then signalled", {Quiet, Quiet, Signalled}, false, false, true, 0, false},
      {"rescan at the first quiet cycle", {Quiet, Quiet, Signalled}, true, false, true, 1, false},
      {"other results wait on without a rescan", {Other, Other, Signalled}, true, true, true, 0, false},
      {"a change beyond the notifications waited on waits on", {{Saw::Change, 1}, Signalled}, true, true, true, 0,
       false},
      {"abandoned", {Quiet, Abandoned}, false, false, false, 1, true},
      {"abandoned with a rescan due", {Abandoned}, true, false, false, 1, true},
      {"failed", {Failed}, false, false, false, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    next_ = 0;
    Script(c.waits);
    Prime();
    os.AddFile(GameDir + L"\\ScreenShot1.bmp");
    if (c.pendingBefore) manager->Watching().RescanAtNextQuiet();
    manager->Watching().WaitForChanges();
    EXPECT_EQ(next_, c.waits.size());
    // The stop request: once a wait cycle, and before each conversion of a rescan.
    EXPECT_EQ(os.ReadsOf[L"Quit"], static_cast<int>(c.waits.size()) + c.rescans);
    EXPECT_FALSE(manager->Watching().Stopping());
    EXPECT_EQ(manager->Watching().RescanDue(), c.pendingAfter);
    EXPECT_EQ(Count(os.Log, L"Renew"), c.renewed ? 1u : 0u);
    EXPECT_EQ(Count(os.Log, L"ReadQuality"), static_cast<std::size_t>(c.rescans));
    EXPECT_EQ(os.HasFile(GameDir + L"\\ScreenShot1.bmp"), c.rescans == 0);
    // Seen by the look after the change, not yet quiet.
    EXPECT_EQ(Seen(GameDir, L"ScreenShot1.bmp"), c.renewed && c.rescans == 0);
    EXPECT_EQ(WatchProblemTold(), c.told);
    EXPECT_EQ(os.Report.Logged("The game folders cannot be watched"), c.told);
    if (c.told) {
      EXPECT_EQ(os.OpenNotifications(), 0u);  // made anew at the next pass
      EXPECT_EQ(Count(os.Log, L"Sleep 800"), 1u);
    }
  }
}

TEST_F(WaitTest, StopRequestEndsThePassAfterItsWait) {
  Script({Signalled});
  os.Settings[L"Quit"] = L"Y";
  manager->Watching().WaitForChanges();
  EXPECT_TRUE(manager->Watching().Stopping());
  EXPECT_FALSE(manager->Watching().RescanDue());
  EXPECT_EQ(Count(os.Log, L"Renew"), 0u);

  // A set flag stays set, even when the request is gone.
  os.Settings[L"Quit"] = L"";
  next_ = 0;
  Script({Quiet});
  manager->Watching().WaitForChanges();
  EXPECT_TRUE(manager->Watching().Stopping());
}

TEST_F(WaitTest, NotificationSlots) {
  // A live handle is kept from pass to pass.
  Script({Signalled, Signalled});
  manager->Watching().WaitForChanges();
  manager->Watching().WaitForChanges();
  EXPECT_EQ(Count(os.Log, L"Notify"), 1u);

  // A failed creation is tried again at the next pass.
  Restart();
  next_ = 0;
  Script({Signalled, Signalled});
  os.FailNotificationsLeft = 1;
  manager->Watching().WaitForChanges();
  EXPECT_EQ(Count(os.Log, L"Notify"), 1u);
  EXPECT_EQ(Slot(), 0);
  manager->Watching().WaitForChanges();
  EXPECT_EQ(Count(os.Log, L"Notify"), 2u);
  EXPECT_NE(Slot(), 0);
}

TEST_F(WaitTest, NoWatchedFolderLeftStillReadsTheStopRequest) {
  os.RemoveFolder(GameDir);
  os.Settings[L"Quit"] = L"Y";
  manager->Watching().WaitForChanges();
  EXPECT_EQ(os.Waits, 0);
  EXPECT_EQ(os.SettingReads, 1);
  EXPECT_TRUE(manager->Watching().Stopping());
  // One cycle of the usual length, as a wait would take.
  EXPECT_EQ(Count(os.Log, L"Sleep 800"), 1u);
}

TEST_F(WaitTest, ASlotWithoutANotificationIsLeftOutOfTheWait) {
  // A folder missing at the first pass (none), one whose notification
  // fails (the invalid-handle value): the wait covers the live one only.
  const std::wstring twin = L"C:\\users\\Player\\AppData\\Local\\VirtualStore\\Games\\Oblivion";
  const std::wstring other = L"C:\\Games\\Other";
  for (const std::wstring& folder : {twin, other}) {
    os.AddFolder(folder);
    manager->AddWatch(L"Oblivion", folder, ShotsDir);
  }
  os.RemoveFolder(twin);
  os.FailNotificationsLeft = 1;  // the first one made: the game folder's
  os.At(1000, [this] { os.AddFile(L"C:\\Games\\Other\\ScreenShot1.bmp"); });
  manager->Watching().WaitForChanges();
  EXPECT_FALSE(manager->Watching().Stopping());
  // Tried and failed for the game folder, never tried for the missing one.
  EXPECT_EQ(Count(os.Log, L"Notify " + GameDir), 1u);
  EXPECT_EQ(Slot(), 0);
  EXPECT_EQ(Count(os.Log, L"Notify " + twin), 0u);
  EXPECT_EQ(Count(os.Log, L"Renew"), 1u);  // the live slot signalled
  EXPECT_TRUE(Seen(other, L"ScreenShot1.bmp"));
}

TEST_F(WaitTest, AFolderDeletedAndMadeAgainIsWatchedAgain) {
  // The old notification watches the folder that was deleted: nothing in the
  // new one signals it.
  const std::wstring shot = GameDir + L"\\ScreenShot1.bmp";
  const std::wstring jpeg = ShotsDir + L"\\Jan 1 2012 09_05_03.jpg";
  struct Case {
    const char* what;
    bool goneAtThePass;
  } cases[] = {{"made again between two passes", false}, {"gone at a pass, back at the next", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    Prime();
    const NotifyHandle first = Slot();
    os.RemoveFolder(GameDir);
    const auto comeBack = [&] {
      os.AddFolder(GameDir);
      os.AddFile(shot);
    };
    if (c.goneAtThePass) {
      // The pass waits, reading the stop request, until the folder is back.
      os.At(os.Now + 5000, comeBack);
      manager->Watching().WaitForChanges();
      EXPECT_EQ(Count(os.Log, L"Notify"), 0u);
      EXPECT_EQ(os.OpenNotifications(), 0u);
      EXPECT_GE(os.SettingReads, 5);
    } else {
      comeBack();
    }
    manager->Watching().WaitForChanges();
    EXPECT_NE(Slot(), first);
    EXPECT_EQ(os.OpenNotifications(), 1u);
    // Scanned once the new notification stands; the deletion signals it.
    EXPECT_FALSE(os.HasFile(shot));
    EXPECT_TRUE(os.HasFile(jpeg));
    EXPECT_EQ(Count(os.Log, L"Renew"), 1u);
  }
}

TEST_F(WaitTest, AFolderReplacedWhileThePassWaitsEndsThePass) {
  Prime();
  os.At(5000, [this] { os.ReplaceFolder(GameDir); });
  manager->Watching().WaitForChanges();  // the deaf notification never signals
  EXPECT_LT(os.Now, 7000);
  EXPECT_FALSE(manager->Watching().Stopping());
  os.At(os.Now + 1000, [this] { os.AddFile(GameDir + L"\\ScreenShot1.bmp"); });
  manager->Watching().WaitForChanges();  // renews the slot; the new bitmap signals it
  EXPECT_TRUE(Seen(GameDir, L"ScreenShot1.bmp"));
  manager->Watching().WaitForChanges();  // quiet since: converted
  EXPECT_FALSE(os.HasFile(GameDir + L"\\ScreenShot1.bmp"));
}

TEST_F(WaitTest, StopWatchTimerDoesNotWaitForItself) {
  // The callback runs on the manager's one thread: from inside it or after
  // it, a sleep cannot let it end sooner and only delays the stop.
  struct Case {
    bool inCallback;
    std::vector<std::wstring> sleeps;
  } cases[] = {{false, {}}, {true, {}}};
  for (const Case& c : cases) {
    Restart();
    manager->Watching().StartWatchTimer(1000);
    EXPECT_EQ(os.LiveTimers(), 1u);
    if (c.inCallback) {
      // The stop request heard by the timer's own pass, which stops it.
      os.Settings[L"Quit"] = L"Y";
      for (int pumps = 0; pumps < 50 && os.LiveTimers() != 0; ++pumps) os.PumpMessages(100, true, 100);
      EXPECT_TRUE(manager->Watching().Stopping());
    } else {
      manager->Watching().StopWatchTimer();
    }
    EXPECT_EQ(os.LiveTimers(), 0u);
    // Stopped for good: the main loop's ask for a refused timer makes none.
    manager->Watching().KeepTimer();
    EXPECT_EQ(os.LiveTimers(), 0u);
    std::vector<std::wstring> sleeps;
    for (auto& line : os.Log) {
      if (line.rfind(L"Sleep", 0) == 0) sleeps.push_back(line);
    }
    EXPECT_EQ(sleeps, c.sleeps);
  }
}

// --- The whole manager over the virtual clock

class RunTest : public ManagerTest {
 protected:
  void SetUp() override {
    ManagerTest::SetUp();
    os.InstallGame(L"Oblivion", GameDir);
  }
  // Runs Main; answers the virtual time at which it returned.
  std::int64_t Run() {
    manager->Main();
    return os.Now;
  }
  void RequestStopAt(std::int64_t at) {
    os.At(at, [this] { os.Settings[L"Quit"] = L"Y"; });
  }
  std::wstring Jpeg(const std::wstring& name) { return ShotsDir + L"\\" + name; }
};

TEST_F(RunTest, StartUpPassWatchAndOrderlyStop) {
  os.Settings[L"Quit"] = L"Y";  // left from an earlier run
  os.AddFile(GameDir + L"\\ScreenShot1.bmp", {2012, 1, 1, 9, 5, 3});
  os.AddFile(GameDir + L"\\picture.bmp");
  std::int64_t created = 5000, converted = -1;
  os.At(created, [&] { os.AddFile(GameDir + L"\\ScreenShot2.bmp", {2012, 1, 1, 9, 6, 0}); });
  // Looked for every 10 ms from then on.
  std::function<void()> poll = [&] {
    if (converted < 0 && os.HasFile(Jpeg(L"Jan 1 2012 09_06_00.jpg"))) converted = os.Now;
    if (converted < 0) os.At(os.Now + 10, poll);
  };
  os.At(created + 1, poll);
  RequestStopAt(12000);
  const std::int64_t ended = Run();

  EXPECT_EQ(os.FilesIn(ShotsDir), (std::vector<std::wstring>{L"Jan 1 2012 09_05_03.jpg", L"Jan 1 2012 09_06_00.jpg"}));
  EXPECT_EQ(os.FilesIn(GameDir), (std::vector<std::wstring>{L"picture.bmp"}));
  ASSERT_GT(converted, 0);
  EXPECT_GE(converted - created, 1800);  // a whole quiet wait after the next pass
  EXPECT_LE(converted - created, 3200);
  EXPECT_LE(ended - 12000, 1000);  // heard after the wait under way, then no sleep
  EXPECT_EQ(os.Settings[L"Quit"], L"");
  EXPECT_EQ(os.OpenNotifications(), 0u);
  EXPECT_EQ(os.LiveTimers(), 0u);

  // Start-up in its order.
  const std::vector<std::wstring> start(os.Log.begin(), os.Log.begin() + 4);
  EXPECT_EQ(start, (std::vector<std::wstring>{L"GetOSVersion", L"TakeManagerInstance", L"SaveSetting Quit=",
                                              L"CreateImager"}));
  const auto priority = std::find(os.Log.begin(), os.Log.end(), L"SetPriority -15 64");
  const auto firstQuality = std::find(os.Log.begin(), os.Log.end(), L"ReadQuality");
  const auto firstNotify = std::find_if(os.Log.begin(), os.Log.end(), [](auto& l) { return l.rfind(L"Notify", 0) == 0; });
  EXPECT_LT(priority, firstQuality);
  EXPECT_LT(firstQuality, firstNotify);  // the start-up pass runs before the watch
  EXPECT_EQ(os.Log.back(), L"SaveSetting Quit=");
}

TEST_F(RunTest, BurstIsConvertedInOneRescan) {
  for (int i = 0; i < 50; ++i) {
    os.At(3000 + 10 * i, [this, i] {
      os.AddFile(GameDir + L"\\ScreenShot" + std::to_wstring(i) + L".bmp", {2012, 1, 1, 9, 5, 3});
    });
  }
  RequestStopAt(15000);
  Run();
  EXPECT_TRUE(os.FilesIn(GameDir).empty());
  const std::vector<std::wstring> jpegs = os.FilesIn(ShotsDir);
  EXPECT_EQ(jpegs.size(), 50u);
  EXPECT_TRUE(std::count(jpegs.begin(), jpegs.end(), L"Jan 1 2012 09_05_03.jpg") == 1);
  EXPECT_TRUE(std::count(jpegs.begin(), jpegs.end(), L"Jan 1 2012 09_05_03 50.jpg") == 1);
  EXPECT_EQ(Count(os.Log, L"ReadQuality"), 1u);
}

TEST_F(RunTest, LowerCaseYDoesNotStop) {
  os.At(2000, [this] { os.Settings[L"Quit"] = L"y"; });
  RequestStopAt(9000);
  EXPECT_GT(Run(), 9000);
  EXPECT_EQ(os.Settings[L"Quit"], L"");
}

TEST_F(RunTest, SecondInstanceLeavesEverythingAlone) {
  os.OtherManager = true;
  os.Settings[L"Quit"] = L"Y";
  os.AddFile(GameDir + L"\\ScreenShot1.bmp");
  Run();
  EXPECT_EQ(os.Log, (std::vector<std::wstring>{L"GetOSVersion", L"TakeManagerInstance"}));
  EXPECT_EQ(os.Settings[L"Quit"], L"Y");
  EXPECT_TRUE(os.HasFile(GameDir + L"\\ScreenShot1.bmp"));
}

TEST_F(RunTest, NoGameEndsAtOnceAndClearsTheRequest) {
  Restart();
  os.Settings[L"Quit"] = L"Y";
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(os.Settings[L"Quit"], L"");
  EXPECT_EQ(Count(os.Log, L"SetPriority"), 0u);
  EXPECT_EQ(Count(os.Log, L"SaveSetting Quit="), 2u);
}

TEST_F(RunTest, FaultReachingMainIsShown) {
  os.ImagerFails = true;
  os.Settings[L"Quit"] = L"Y";
  Run();
  EXPECT_EQ(os.Log.back(), L"ShowFault 429 ActiveX component can't create object");
  EXPECT_EQ(Count(os.Log, L"SaveSetting Quit="), 1u);
  EXPECT_EQ(Count(os.Log, L"MakePath"), 0u);
}

TEST_F(RunTest, WatchedFolderRemovedBeforeTheFirstPassLeavesTheOthersWatched) {
  const std::wstring install = L"C:\\Program Files\\Oblivion";
  const std::wstring twin = L"C:\\users\\Player\\AppData\\Local\\VirtualStore\\Program Files\\Oblivion";
  Restart();
  os.InstallGame(L"Oblivion", install);
  os.AddFolder(twin);
  os.At(500, [&] { os.RemoveFolder(twin); });
  os.At(4000, [&] { os.AddFile(install + L"\\ScreenShot1.bmp"); });
  RequestStopAt(9000);
  const std::int64_t ended = Run();
  EXPECT_GT(ended, 9000);
  EXPECT_TRUE(os.FilesIn(install).empty());
  EXPECT_EQ(os.FilesIn(ShotsDir), (std::vector<std::wstring>{L"Jan 1 2012 09_05_03.jpg"}));
  EXPECT_EQ(os.Settings[L"Quit"], L"");
  EXPECT_EQ(os.OpenNotifications(), 0u);
}

TEST_F(RunTest, StopRequestIsHonouredWithoutAnyWatchedFolder) {
  os.At(3000, [this] { os.RemoveFolder(GameDir); });
  RequestStopAt(6000);
  const std::int64_t ended = Run();
  EXPECT_LE(ended - 6000, 1000);  // read within a cycle, as with folders
  EXPECT_EQ(os.Settings[L"Quit"], L"");
}

TEST_F(RunTest, ATimerThePlatformRefusesIsAskedForAgain) {
  os.FailTimersLeft = 3;
  os.At(3000, [this] { os.AddFile(GameDir + L"\\ScreenShot1.bmp"); });
  RequestStopAt(8000);
  const std::int64_t ended = Run();
  EXPECT_LE(ended - 8000, 7000);
  EXPECT_TRUE(os.FilesIn(GameDir).empty());
}

TEST_F(RunTest, ScreenshotsThatWaitAreTriedAgainWithoutAnotherChange) {
  struct Case {
    const char* what;
    std::function<void(fake::FakePlatform&)> setUp;
    std::int64_t convertedBy;
  } cases[] = {
      // Writes to a file signal nothing: the game still writing it when the
      // rescan came is the same as this.
      {"locked at the rescan, released 6 s later",
       [](fake::FakePlatform& p) {
         p.At(3000, [&p] { p.AddFile(GameDir + L"\\ScreenShot1.bmp").Locked = true; });
         p.At(9000, [&p] { p.FindFile(GameDir + L"\\ScreenShot1.bmp")->Locked = false; });
       },
       15000},
      {"written after the start-up pass, before the first notification",
       [](fake::FakePlatform& p) { p.At(300, [&p] { p.AddFile(GameDir + L"\\ScreenShot1.bmp"); }); }, 4000},
      {"locked at the start-up pass",
       [](fake::FakePlatform& p) {
         p.AddFile(GameDir + L"\\ScreenShot1.bmp").Locked = true;
         p.At(20000, [&p] { p.FindFile(GameDir + L"\\ScreenShot1.bmp")->Locked = false; });
       },
       40000},
      {"target not writable for a while",
       [](fake::FakePlatform& p) {
         p.ReadOnlyFolders.insert(LowerCase(ShotsDir));
         p.At(3000, [&p] { p.AddFile(GameDir + L"\\ScreenShot1.bmp"); });
         p.At(12000, [&p] { p.ReadOnlyFolders.clear(); });
       },
       20000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    os.InstallGame(L"Oblivion", GameDir);
    c.setUp(os);
    std::int64_t converted = -1;
    std::function<void()> poll = [&] {
      if (converted < 0 && os.HasFile(ShotsDir + L"\\Jan 1 2012 09_05_03.jpg")) converted = os.Now;
      if (converted < 0) os.At(os.Now + 100, poll);
    };
    os.At(100, poll);
    RequestStopAt(60000);
    Run();
    EXPECT_GT(converted, 0);
    EXPECT_LE(converted, c.convertedBy);
    EXPECT_TRUE(os.FilesIn(GameDir).empty());
    EXPECT_EQ(os.FilesIn(ShotsDir).size(), 1u);
  }
}

TEST_F(RunTest, ABitmapThatNeverLoadsIsTriedGently) {
  // Every retry that settles nothing doubles the wait, to about 45 s.
  os.AddFile(GameDir + L"\\ScreenShot1.bmp").Bitmap = false;
  RequestStopAt(10 * 60 * 1000 - 10000);
  Run();
  const std::size_t tries = Count(os.Log, L"ReadQuality");
  EXPECT_GE(tries, 10u);
  EXPECT_LE(tries, 25u);
  EXPECT_TRUE(os.HasFile(GameDir + L"\\ScreenShot1.bmp"));
}

TEST_F(RunTest, ABurstOfCollidingNamesIsConvertedWhole) {
  // 300 at once: names like ScreenShot142 and 214 share a checksum key.
  os.At(3000, [this] {
    for (int i = 0; i < 300; ++i) os.AddFile(GameDir + L"\\ScreenShot" + std::to_wstring(i) + L".bmp");
  });
  RequestStopAt(30000);
  Run();
  EXPECT_TRUE(os.FilesIn(GameDir).empty());
  EXPECT_EQ(os.FilesIn(ShotsDir).size(), 300u);
}

TEST_F(RunTest, LeftoverTemporaryFilesGoAtStartUp) {
  const std::vector<std::wstring> leftovers{L"Mar 5 2011 14_07_09.jpg.4242-0.tmp", L"Jan 1 2012 09_05_03 2.jpg.17-3.tmp"};
  const std::vector<std::wstring> kept{L"Mar 5 2011 14_07_09.jpg", L"notes.tmp", L"x.jpg.tmp"};
  for (const auto& name : leftovers) os.AddFile(ShotsDir + L"\\" + name).Bitmap = false;
  for (const auto& name : kept) os.AddFile(ShotsDir + L"\\" + name).Bitmap = false;
  os.AddFile(GameDir + L"\\a.jpg.1-0.tmp").Bitmap = false;  // not a target folder
  RequestStopAt(2000);
  Run();
  std::vector<std::wstring> expected = kept;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(os.FilesIn(ShotsDir), expected);
  EXPECT_TRUE(os.HasFile(GameDir + L"\\a.jpg.1-0.tmp"));
}

TEST_F(RunTest, AStopRequestIsHeardBetweenTwoConversions) {
  // A backlog must not keep an upgrade or the player waiting: the request
  // ends the batch after the conversion under way, whole.
  struct Case {
    const char* what;
    std::int64_t addAt;  // 0: waiting at start-up
  } cases[] = {{"the start-up pass", 0}, {"a rescan", 3000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    os.InstallGame(L"Oblivion", GameDir);
    const auto add = [this] {
      for (int i = 0; i < 40; ++i) {
        os.AddFile(GameDir + L"\\ScreenShot" + std::to_wstring(i) + L".bmp", {2012, 1, 1, 9, 5, i % 60});
      }
    };
    if (c.addAt == 0) {
      add();
    } else {
      os.At(c.addAt, add);
    }
    int saved = 0;
    std::int64_t requested = -1;
    os.AfterSave = [&](const std::wstring&) {
      if (++saved == 3) {
        os.Settings[L"Quit"] = L"Y";
        requested = os.Now;
      }
    };
    const std::int64_t ended = Run();
    ASSERT_GE(requested, 0);
    EXPECT_LE(ended - requested, 1000);
    EXPECT_EQ(os.FilesIn(ShotsDir).size(), 3u);
    EXPECT_EQ(os.FilesIn(GameDir).size(), 37u);
    EXPECT_EQ(os.Settings[L"Quit"], L"");
    EXPECT_EQ(os.OpenNotifications(), 0u);
    EXPECT_EQ(os.LiveTimers(), 0u);
  }
}

// --- Many folders, failed waits and busy folders

namespace {

// When the bitmap at path is gone into a picture: looked for every 10 ms
// from the moment given; -1 until then.
struct Converted {
  std::int64_t At = -1;
  void Watch(fake::FakePlatform& os, std::wstring path, std::int64_t from) {
    poll_ = [this, &os, path] {
      if (At < 0 && !os.HasFile(path)) At = os.Now;
      if (At < 0) os.At(os.Now + 10, poll_);
    };
    os.At(from, poll_);
  }

 private:
  std::function<void()> poll_;
};

bool WatchProblemIn(const fake::FakeReport& report) {
  const auto status = report.Status();
  return status && std::any_of(status->Problems.begin(), status->Problems.end(), [](const ManagerStatus::Problem& p) {
           return p.Kind == ManagerStatus::ProblemKind::Other && p.Cause == ManagerStatus::CauseCode::WatchFailed;
         });
}

}  // namespace

TEST_F(RunTest, MoreFoldersThanOneSystemWaitTakesAreAllWatched) {
  // Windows waits on at most 64 handles at once: the seam takes any number,
  // and a change in any of them is seen.
  constexpr int Added = 100;
  for (int i = 1; i <= Added; ++i) {
    const std::wstring folder = L"D:\\Added\\F" + std::to_wstring(i);
    os.AddFolder(folder);
    os.AddedFolders.emplace_back(L"Added " + std::to_wstring(i), folder);
  }
  const std::wstring last = L"D:\\Added\\F" + std::to_wstring(Added);
  os.At(3000, [&] { os.AddFile(last + L"\\ScreenShot1.bmp"); });
  os.At(3000, [&] { os.AddFile(GameDir + L"\\ScreenShot2.bmp"); });
  Converted lastShot, gameShot;
  lastShot.Watch(os, last + L"\\ScreenShot1.bmp", 3001);
  gameShot.Watch(os, GameDir + L"\\ScreenShot2.bmp", 3001);
  std::size_t watching = 0;
  os.At(2500, [&] { watching = os.OpenNotifications(); });
  RequestStopAt(9000);
  EXPECT_GT(Run(), 9000);
  EXPECT_EQ(watching, static_cast<std::size_t>(Added) + 1);
  ASSERT_GT(lastShot.At, 0);
  ASSERT_GT(gameShot.At, 0);
  EXPECT_LE(lastShot.At - 3000, 3000);
  EXPECT_LE(gameShot.At - 3000, 3000);
  const std::wstring lastShots = L"C:\\users\\Player\\Documents\\My Games\\Added " + std::to_wstring(Added) + L"\\Screen Shots";
  EXPECT_EQ(os.FilesIn(lastShots).size(), 1u);
  EXPECT_EQ(os.FilesIn(ShotsDir).size(), 1u);
}

TEST_F(RunTest, AFailedWaitIsToldAndTheManagerGoesOn) {
  // Waits fail until 8 s: the player is told, each pass scans instead, and
  // once a wait holds again the notifications watch and the problem is over.
  int failures = 0;
  os.ScriptedWait = [&]() -> std::optional<Manager::WaitSaw> {
    if (os.Now >= 8000) return std::nullopt;
    ++failures;
    return Manager::WaitSaw{failures % 2 == 0 ? Saw::Failed : Saw::Abandoned, 0};
  };
  os.At(3000, [&] { os.AddFile(GameDir + L"\\ScreenShot1.bmp", {2012, 1, 1, 9, 5, 3}); });
  os.At(11000, [&] { os.AddFile(GameDir + L"\\ScreenShot2.bmp", {2012, 1, 1, 9, 6, 0}); });
  Converted first, second;
  first.Watch(os, GameDir + L"\\ScreenShot1.bmp", 3001);
  second.Watch(os, GameDir + L"\\ScreenShot2.bmp", 11001);
  bool toldWhileFailing = false, runningWhileFailing = false;
  os.At(7000, [&] {
    toldWhileFailing = WatchProblemIn(os.Report);
    runningWhileFailing = os.Report.Status() && os.Report.Status()->Running;
  });
  RequestStopAt(16000);
  EXPECT_GT(Run(), 16000);
  EXPECT_GE(failures, 2);
  EXPECT_TRUE(toldWhileFailing);
  EXPECT_TRUE(runningWhileFailing);
  EXPECT_TRUE(os.Report.Logged("Problem: The game folders cannot be watched"));
  EXPECT_TRUE(os.Report.Logged("Over: The game folders cannot be watched"));
  EXPECT_FALSE(WatchProblemIn(os.Report));
  ASSERT_GT(first.At, 0);
  EXPECT_LE(first.At - 3000, 4000);  // found by the scans while the waits fail
  ASSERT_GT(second.At, 0);
  EXPECT_LE(second.At - 11000, 3000);
  EXPECT_EQ(os.FilesIn(ShotsDir).size(), 2u);
  EXPECT_EQ(os.OpenNotifications(), 0u);
}

TEST_F(RunTest, AScreenshotIsConvertedOnTimeWhateverElseItsFolderDoes) {
  // Another file made and deleted every second (a game's log, a mod's
  // cache) in the screenshot's folder and in another watched one holds
  // nothing back; a bitmap that still grows waits its quiet time all the same.
  const std::wstring busy = L"D:\\Busy";
  struct Case {
    const char* what;
    bool othersChange;
    std::int64_t growsFor;  // the bitmap is written in pieces so long
  } cases[] = {
      {"nothing else changes", false, 0},
      {"other files change every second", true, 0},
      {"written slowly, nothing else changes", false, 3000},
      {"written slowly while other files change every second", true, 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    os.InstallGame(L"Oblivion", GameDir);
    os.AddFolder(busy);
    os.AddedFolders = {{L"Busy", busy}};
    if (c.othersChange) {
      for (std::int64_t t = 1000; t < 30000; t += 1000) {
        os.At(t, [this] { os.AddFile(GameDir + L"\\game.log").Bitmap = false; });
        os.At(t + 20, [this] { os.EraseFile(GameDir + L"\\game.log"); });
        os.At(t + 400, [this, busy] { os.AddFile(busy + L"\\cache.tmp").Bitmap = false; });
        os.At(t + 430, [this, busy] { os.EraseFile(busy + L"\\cache.tmp"); });
      }
    }
    const std::wstring shot = GameDir + L"\\ScreenShot1.bmp";
    constexpr std::int64_t Made = 10050;
    os.At(Made, [&] { os.AddFile(shot).Size = 1000; });
    for (std::int64_t t = 200; t <= c.growsFor; t += 200) {
      os.At(Made + t, [&] {
        fake::File* file = os.FindFile(shot);
        if (file == nullptr) return;
        file->Size += 1000;
        ++file->Written;
      });
    }
    Converted converted;
    converted.Watch(os, shot, Made + 1);
    RequestStopAt(25000);
    Run();
    if (converted.At < 0) {
      ADD_FAILURE() << "never converted";
      continue;
    }
    const std::int64_t written = Made + c.growsFor;
    // A whole quiet wait after its last change, and not much more.
    EXPECT_GE(converted.At - written, 800);
    EXPECT_LE(converted.At - written, 2600);
    EXPECT_EQ(os.FilesIn(ShotsDir).size(), 1u);
  }
}

TEST_F(RunTest, ABitmapWrittenAgainAsItWasAfterItsConversionIsConvertedAgain) {
  // Deleted by the conversion, written again at once under the same name,
  // size and time, and given the same file index (a file system reusing it).
  const std::wstring shot = GameDir + L"\\ScreenShot0.bmp";
  os.At(3000, [&] { os.AddFile(shot); });
  fake::File first;
  bool rewritten = false;
  os.AfterSave = [&](const std::wstring&) { first = *os.FindFile(shot); };
  std::function<void()> rewrite = [&] {
    if (!rewritten && !os.HasFile(shot) && first.Index != 0) {
      fake::File& again = os.AddFile(shot);
      again.Index = first.Index;
      again.Written = first.Written;
      again.Pixels = first.Pixels + 1;
      rewritten = true;
      os.AfterSave = nullptr;
    }
    if (!rewritten) os.At(os.Now + 1, rewrite);
  };
  os.At(3001, rewrite);
  RequestStopAt(12000);
  Run();
  EXPECT_TRUE(rewritten);
  EXPECT_FALSE(os.HasFile(shot));
  EXPECT_EQ(os.FilesIn(ShotsDir).size(), 2u);
}
