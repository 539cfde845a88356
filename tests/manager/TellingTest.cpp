// What the running manager tells the player through its status and log: the
// last picture, and each problem from the moment it stands until it is over.
#include <optional>

#include "tests/manager/ManagerTest.h"

namespace {

using ManagerStatus::ProblemKind;

// Made when asked: the folders they build on belong to another unit's
// start-up.
std::wstring Shot() { return GameDir + L"\\ScreenShot1.bmp"; }
// The name is the capture time, 9:05:03 on 1 January 2012, with underscores for the colons. The
// tests add Shot() without giving a time, so they rely on the fake stamping new files with this
// one.
std::wstring Jpeg() { return ShotsDir + L"\\Jan 1 2012 09_05_03.jpg"; }
// The same under a folder the player chose while the manager ran.
std::wstring ChosenShots() { return L"D:\\Pictures\\Oblivion"; }
std::wstring ChosenJpeg() { return ChosenShots() + L"\\Jan 1 2012 09_05_03.jpg"; }

// Kind and subject must both match exactly; the cause is not compared. An empty status answers
// false, so callers may pass one unchecked and the expectation fails instead of reading through
// nothing.
bool Stands(const std::optional<ManagerStatus::Status>& status, ProblemKind kind, const std::wstring& subject) {
  if (!status) return false;
  for (const ManagerStatus::Problem& p : status->Problems) {
    if (p.Kind == kind && p.Subject == subject) return true;
  }
  return false;
}

class TellingTest : public ManagerTest {
 protected:
  void SetUp() override {
    ManagerTest::SetUp();
    os.InstallGame(L"Oblivion", GameDir);
  }
  // The time is in milliseconds on the fake's virtual clock. The request has to arrive while Main
  // runs: start-up clears a Quit left from before, so one set ahead of the call would be lost.
  void QuitAt(std::int64_t at) {
    os.At(at, [this] { os.Settings[L"Quit"] = L"Y"; });
  }
};

TEST_F(TellingTest, ASavedScreenshotIsTheLastPictureAndALine) {
  // Added after start-up, so the picture has to be found by the running watch. The quit at 8000
  // leaves six virtual seconds for the quiet time and the conversion.
  os.At(2000, [this] { os.AddFile(Shot()); });
  QuitAt(8000);
  manager->Main();

  ASSERT_TRUE(os.HasFile(Jpeg()));
  const std::optional<ManagerStatus::Status> status = os.Report.Status();
  ASSERT_TRUE(status);
  // Read after Main has returned: the run is marked as over, while the last picture and the count
  // stay readable.
  EXPECT_FALSE(status->Running);
  ASSERT_TRUE(status->Last);
  EXPECT_EQ(status->Last->Game, L"Oblivion");
  EXPECT_EQ(status->Last->Path, Jpeg());
  EXPECT_EQ(status->Last->Captured, (DateTime{2012, 1, 1, 9, 5, 3}));
  EXPECT_EQ(status->SavedSinceStart, 1u);
  EXPECT_TRUE(status->Problems.empty());
  EXPECT_TRUE(os.Report.Logged("Started, watching 1 game"));
  EXPECT_TRUE(os.Report.Logged("Jan 1 2012 09_05_03.jpg"));
  EXPECT_TRUE(os.Report.Logged("Stopped after saving 1 screenshot"));
}

TEST_F(TellingTest, NoGameStaysToldAfterTheManagerEnds) {
  // Drops the game that SetUp installed. No quit is scheduled because Main returns by itself when
  // it finds nothing to watch.
  Restart();
  manager->Main();
  const std::optional<ManagerStatus::Status> status = os.Report.Status();
  ASSERT_TRUE(status);
  EXPECT_FALSE(status->Running);
  EXPECT_TRUE(Stands(status, ProblemKind::NoGame, L""));
  EXPECT_TRUE(os.Report.Logged("No supported game found"));
}

// Each problem stands while its cause does and goes once it is mended, and
// the screenshot it kept waiting is then converted.
TEST_F(TellingTest, AProblemStandsUntilItIsOver) {
  // One row is one run: cause strikes at 2000, mend follows at 60000, and subject is the folder or
  // bitmap the status must name in between.
  struct Case {
    const char* what;
    ProblemKind kind;
    std::wstring subject;
    std::function<void(fake::FakePlatform&)> cause, mend;
    bool converted;  // the screenshot becomes its JPEG once mended
    std::wstring jpeg = Jpeg();  // where
  } cases[] = {
      {"Screen Shots made a file", ProblemKind::TargetNotFolder, ShotsDir,
       [](fake::FakePlatform& p) {
         // The folder goes first so that a plain file can take its path. The mend only removes
         // that file, so the JPEG expected afterwards also needs the manager to make the folder
         // again.
         p.RemoveFolder(ShotsDir);
         p.AddFile(ShotsDir).Bitmap = false;
         p.AddFile(Shot());
       },
       [](fake::FakePlatform& p) { p.RemoveFile(ShotsDir); }, true},
      {"Screen Shots read-only", ProblemKind::TargetNotWritable, ShotsDir,
       [](fake::FakePlatform& p) {
         p.ReadOnlyFolders.insert(LowerCase(ShotsDir));
         p.AddFile(Shot());
       },
       [](fake::FakePlatform& p) { p.ReadOnlyFolders.clear(); }, true},
      {"the disk full", ProblemKind::DiskFull, ShotsDir,
       [](fake::FakePlatform& p) {
         p.DiskFull = true;
         p.AddFile(Shot());
       },
       [](fake::FakePlatform& p) { p.DiskFull = false; }, true},
      {"a bitmap no picture", ProblemKind::BitmapRefused, Shot(),
       [](fake::FakePlatform& p) { p.AddFile(Shot()).Bitmap = false; },
       [](fake::FakePlatform& p) { p.RemoveFile(Shot()); }, false},
      {"a bitmap held by another program", ProblemKind::BitmapWaiting, Shot(),
       [](fake::FakePlatform& p) { p.AddFile(Shot()).Locked = true; },
       [](fake::FakePlatform& p) { p.FindFile(Shot())->Locked = false; }, true},
      {"the chosen folder cannot be made", ProblemKind::TargetNotWritable, ChosenShots(),
       [](fake::FakePlatform& p) {
         // The setting holds the parent folder, and the game's name is added below it: D:\Pictures
         // gives D:\Pictures\Oblivion, the subject expected here. It changes in mid-run, so the
         // manager must pick it up without a restart.
         p.Settings[L"SaveFolder"] = L"D:\\Pictures";
         p.MakePathAllowed = [](const std::wstring& path) { return !path.starts_with(L"D:"); };
         p.AddFile(Shot());
       },
       [](fake::FakePlatform& p) { p.MakePathAllowed = [](const std::wstring&) { return true; }; }, true,
       ChosenJpeg()},
      {"the chosen folder a file", ProblemKind::TargetNotFolder, ChosenShots(),
       [](fake::FakePlatform& p) {
         p.Settings[L"SaveFolder"] = L"D:\\Pictures";
         p.AddFile(ChosenShots()).Bitmap = false;
         p.AddFile(Shot());
       },
       [](fake::FakePlatform& p) { p.RemoveFile(ChosenShots()); }, true, ChosenJpeg()},
      {"the chosen folder's disk full", ProblemKind::DiskFull, ChosenShots(),
       [](fake::FakePlatform& p) {
         p.Settings[L"SaveFolder"] = L"D:\\Pictures";
         // The flag is the same one the earlier disk-full row sets; only the chosen folder makes
         // the expected subject and cause differ.
         p.DiskFull = true;
         p.AddFile(Shot());
       },
       [](fake::FakePlatform& p) { p.DiskFull = false; }, true, ChosenJpeg()},
      {"the chosen folder read-only", ProblemKind::TargetNotWritable, ChosenShots(),
       [](fake::FakePlatform& p) {
         p.Settings[L"SaveFolder"] = L"D:\\Pictures";
         p.ReadOnlyFolders.insert(LowerCase(ChosenShots()));
         p.AddFile(Shot());
       },
       [](fake::FakePlatform& p) { p.ReadOnlyFolders.clear(); }, true, ChosenJpeg()},
      {"the game folder gone", ProblemKind::GameFolder, GameDir,
       [](fake::FakePlatform& p) { p.RemoveFolder(GameDir); },
       [](fake::FakePlatform& p) {
         // The bitmap is added only now, since none could wait in a folder that was gone. The
         // folder has to exist before it.
         p.AddFolder(GameDir);
         p.AddFile(Shot());
       },
       true},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    // Restart leaves no game installed, so what SetUp did must be repeated for each row.
    os.InstallGame(L"Oblivion", GameDir);
    // Declared inside the loop so that no row sees the last one's result. If the callback never
    // ran, this would stay empty and the checks below would fail.
    std::optional<ManagerStatus::Status> during;
    bool keptDuring = false;
    os.At(2000, [&] { c.cause(os); });
    // Past the retries that tell a waiting bitmap.
    os.At(60000, [&] {
      // Taken before the mend in the same callback, so it shows the problem still standing.
      during = os.Report.Status();
      // The missing game folder is exempt because its row has no screenshot yet.
      keptDuring = os.HasFile(Shot()) || c.kind == ProblemKind::GameFolder;
      c.mend(os);
    });
    // Leaves 60 s after the mend. Waits between retries double up to about 45 s, so even the
    // longest one ends in time for a conversion before the quit.
    QuitAt(120000);
    manager->Main();

    EXPECT_TRUE(Stands(during, c.kind, c.subject));
    EXPECT_EQ(during ? during->Problems.size() : 0u, 1u) << "one problem, told once";
    EXPECT_TRUE(keptDuring) << "the screenshot waited";
    // A folder's problem names the folder as the player knows it.
    const bool folder = c.kind == ProblemKind::TargetNotFolder || c.kind == ProblemKind::TargetNotWritable ||
                        c.kind == ProblemKind::DiskFull;
    // An empty status gives an empty list, so the loop runs zero times and the failure is reported
    // by the checks above.
    for (const ManagerStatus::Problem& problem : during ? during->Problems : std::vector<ManagerStatus::Problem>{}) {
      if (!folder) continue;
      const bool chosen = c.subject == ChosenShots();
      const bool ofChosen = problem.Cause == ManagerStatus::CauseCode::ChosenNotFolder ||
                            problem.Cause == ManagerStatus::CauseCode::ChosenNotWritable ||
                            problem.Cause == ManagerStatus::CauseCode::ChosenDiskFull;
      // Checked both ways: a chosen folder needs one of the three Chosen causes, and the usual
      // folder must have none of them.
      EXPECT_EQ(ofChosen, chosen) << ManagerStatus::CauseName(problem.Cause);
    }
    const std::optional<ManagerStatus::Status> after = os.Report.Status();
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->Problems.empty());
    // For the refused bitmap this expects no JPEG, as its mend deletes the file instead of making
    // it readable.
    EXPECT_EQ(os.HasFile(c.jpeg), c.converted);
    EXPECT_FALSE(os.HasFile(Shot()));
    // The log keeps both the start and the end of the problem, though the status no longer lists
    // it.
    EXPECT_TRUE(os.Report.Logged("Problem: "));
    EXPECT_TRUE(os.Report.Logged("Over: "));
  }
}

TEST_F(TellingTest, WhatDiscoveryLeftOutIsTold) {
  // Nothing in this test creates D:\Shots, so the added folder is missing when discovery looks for
  // it.
  os.AddedFolders = {{L"Shots", L"D:\\Shots"}};
  os.AddFolder(L"C:\\users\\Player\\Documents\\My Games\\Oblivion");
  // The file stands here before Main is called, unlike the rows above where it appears in mid-run.
  // That is why the cause checked below is the one for start-up.
  os.AddFile(ShotsDir).Bitmap = false;
  QuitAt(3000);
  manager->Main();

  const std::optional<ManagerStatus::Status> status = os.Report.Status();
  EXPECT_TRUE(Stands(status, ProblemKind::GameFolder, L"D:\\Shots"));
  EXPECT_TRUE(Stands(status, ProblemKind::TargetNotFolder, ShotsDir));
  // Neither is watched, so nothing else is: the player is told that too.
  EXPECT_TRUE(Stands(status, ProblemKind::NoGame, L""));
  // Stands copes with an empty status, but the loop below reads through it and needs this stop.
  ASSERT_TRUE(status);
  for (const ManagerStatus::Problem& p : status->Problems) {
    // The loop would pass if no such problem were listed; the earlier check for TargetNotFolder
    // makes sure there is one.
    if (p.Kind == ProblemKind::TargetNotFolder) {
      EXPECT_EQ(p.Cause, ManagerStatus::CauseCode::TargetNotFolderAtStart);
    }
  }
}

}  // namespace
