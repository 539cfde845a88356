// The manager's report: the status written on a change and only then, the
// problems standing until they are over, the log bounded to two files, and
// outputs that fail never stopping it. Under Wine the Win32 output too.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shared/ManagerStatus.h"
#include "manager/StatusReport.h"

#ifdef _WIN32
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "manager/StatusReportWin.h"
#include "shared/ManagerStatusWin.h"
#endif

namespace {

using Manager::ProblemKind;
using Manager::StatusReport;

// Keeps status and log in memory and refuses on demand. A refused call changes nothing, so a test
// can tell what got through from what was only tried.
struct FakeOutput : Manager::ReportOutput {
  std::vector<std::wstring> statusWrites;
  std::string log;
  std::string older;
  int rotations = 0;
  bool statusFails = false;
  bool logFails = false;
  bool rotateFails = false;  // the older file held by another program
  std::optional<std::wstring> stored;  // another program's text; nothing: what was written
  int statusReads = 0;
  // Returns another program's text if a test has put one there, otherwise the last status written,
  // or an empty string before the first write. The calls are counted so that a test can see how
  // often the report looks.
  std::optional<std::wstring> ReadStatus() override {
    ++statusReads;
    if (stored) return stored;
    return statusWrites.empty() ? std::wstring() : statusWrites.back();
  }
  bool WriteStatus(const std::wstring& text) override {
    if (statusFails) return false;
    statusWrites.push_back(text);
    // A successful write covers the other program's text, so the next read gives the report its
    // own status again.
    stored.reset();
    return true;
  }
  std::uint64_t LogSize() override { return log.size(); }
  bool AppendLog(const std::string& bytes) override {
    if (logFails) return false;
    log += bytes;
    return true;
  }
  // The older text is replaced, not added to, as only one older file is kept. Only rotations that
  // succeed are counted.
  bool RotateLog() override {
    if (logFails || rotateFails) return false;
    older = log;
    log.clear();
    ++rotations;
    return true;
  }
  // Needs at least one status written, as it takes the last element. Text that cannot be decoded
  // fails the test but still gives an empty status, because the fatal ASSERT form cannot be used
  // in a function that returns a value.
  ManagerStatus::Status Last() const {
    const auto status = ManagerStatus::Decode(statusWrites.back());
    EXPECT_TRUE(status.has_value());
    return status.value_or(ManagerStatus::Status{});
  }
  // Splits at CR LF and leaves the pair out: "a\r\nb\r\n" gives a and b. It relies on each line
  // being closed by that pair.
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < log.size()) {
      const std::size_t end = log.find("\r\n", start);
      lines.push_back(log.substr(start, end - start));
      start = end + 2;
    }
    return lines;
  }
};

// Stands still until a test moves it, so log lines have a time known beforehand and the limit of
// once a second can be tested without waiting.
struct FakeClock : Manager::ReportClock {
  DateTime now{2026, 3, 5, 14, 7, 30};
  DateTime Now() override { return now; }
};

// The report is built from the two members above it and must stay last: members are initialised in
// the order they are declared.
struct Rig {
  FakeOutput output;
  FakeClock clock;
  StatusReport report{output, clock};
};

// The ë takes two bytes in UTF-8, so the expected log lines also show that paths are converted and
// not cut down to ASCII.
const std::wstring Shots = L"C:\\Users\\Zoë\\Documents\\My Games\\Oblivion\\Screen Shots";

TEST(StatusReport, AStartSavesAndAStopEachWriteTheStatusAndALogLine) {
  Rig rig;
  rig.report.Started(2);
  ASSERT_EQ(rig.output.statusWrites.size(), 1u);
  EXPECT_TRUE(rig.output.Last().Running);
  EXPECT_EQ(rig.output.Last().Started, rig.clock.now);
  EXPECT_TRUE(rig.output.Last().Problems.empty());

  rig.report.Saved(L"Oblivion", Shots + L"\\Mar 5 2011 14_07_09.jpg", {2011, 3, 5, 14, 7, 9});
  rig.report.Saved(L"Oblivion", Shots + L"\\Mar 5 2011 14_07_10.jpg", {2011, 3, 5, 14, 7, 10});
  // One write for the start and one for each picture; a status held back until the stop would
  // leave its readers behind.
  ASSERT_EQ(rig.output.statusWrites.size(), 3u);
  const auto saved = rig.output.Last();
  EXPECT_EQ(saved.SavedSinceStart, 2u);
  ASSERT_TRUE(saved.Last.has_value());
  EXPECT_EQ(saved.Last->Game, L"Oblivion");
  EXPECT_EQ(saved.Last->Path, Shots + L"\\Mar 5 2011 14_07_10.jpg");
  EXPECT_EQ(saved.Last->Captured, (DateTime{2011, 3, 5, 14, 7, 10}));

  rig.report.Stopped();
  EXPECT_FALSE(rig.output.Last().Running);
  EXPECT_TRUE(rig.output.Last().Last.has_value()) << "the last picture stays readable";

  const auto lines = rig.output.Lines();
  // The start, two pictures and the stop. The two times in a picture's line differ: the first is
  // the clock's, the second the time the screenshot was taken.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "2026-03-05 14:07:30  Started, watching 2 games");
  EXPECT_EQ(lines[1], "2026-03-05 14:07:30  Saved Oblivion screenshot taken 2011-03-05 14:07:09: "
                      "C:\\Users\\Zo\xC3\xAB\\Documents\\My Games\\Oblivion\\Screen Shots\\Mar 5 2011 14_07_09.jpg");
  EXPECT_EQ(lines[3], "2026-03-05 14:07:30  Stopped after saving 2 screenshots");

  // A new start begins a new count.
  rig.report.Started(1);
  // The count and the last picture survive a stop but not the next start, so they describe the
  // current run, or the last one after its end.
  EXPECT_EQ(rig.output.Last().SavedSinceStart, 0u);
  EXPECT_FALSE(rig.output.Last().Last.has_value());
}

TEST(StatusReport, NoGameIsAProblemThatOutlivesTheStop) {
  Rig rig;
  rig.report.Started(0);
  rig.report.Stopped();
  const auto status = rig.output.Last();
  EXPECT_FALSE(status.Running);
  ASSERT_EQ(status.Problems.size(), 1u);
  // Starting with zero games raises this by itself, with no call to Problem. It stays in the
  // status after the stop, so the reason can still be read when the manager no longer runs.
  EXPECT_EQ(status.Problems[0].Kind, ProblemKind::NoGame);
  EXPECT_EQ(status.Problems[0].Cause, ManagerStatus::KindCause(ProblemKind::NoGame));
  const auto lines = rig.output.Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[1].find("Problem: No supported game found"), std::string::npos) << lines[1];
}

TEST(StatusReport, AProblemIsWrittenOnceAndGoesWhenItIsOver) {
  Rig rig;
  rig.report.Started(1);
  const std::wstring bitmap = L"D:\\Games\\Oblivion\\ScreenShot3.bmp";
  rig.report.Problem(ProblemKind::TargetNotFolder, Shots);
  rig.report.Problem(ProblemKind::BitmapWaiting, bitmap, ManagerStatus::CauseCode::BitmapWaiting);
  // Counts taken with both problems standing; the repeats below must leave the status writes and
  // the log lines exactly here.
  const auto writes = rig.output.statusWrites.size();
  const auto lines = rig.output.Lines().size();
  // Every poll of the manager reports what it sees again: nothing changes.
  for (int i = 0; i < 5; ++i) rig.report.Problem(ProblemKind::TargetNotFolder, Shots);
  // Clearing something that does not stand is no change either: Shots has a problem, but of
  // another kind.
  rig.report.Cleared(ProblemKind::DiskFull, Shots);
  EXPECT_EQ(rig.output.statusWrites.size(), writes);
  EXPECT_EQ(rig.output.Lines().size(), lines);

  auto status = rig.output.Last();
  ASSERT_EQ(status.Problems.size(), 2u);
  // A problem reported without a cause gets the usual cause of its kind.
  EXPECT_EQ(status.Problems[0], (ManagerStatus::Problem{ProblemKind::TargetNotFolder, Shots,
                                                         ManagerStatus::KindCause(ProblemKind::TargetNotFolder)}));
  EXPECT_EQ(status.Problems[1].Cause, ManagerStatus::CauseCode::BitmapWaiting);

  // A new cause for the same problem is news.
  rig.report.Problem(ProblemKind::BitmapWaiting, bitmap, ManagerStatus::CauseCode::BitmapUndeletable);
  // Kind and subject make up a problem's identity. The same pair with another cause updates the
  // entry instead of adding a second one, so it is still found at index 1.
  EXPECT_EQ(rig.output.Last().Problems[1].Cause, ManagerStatus::CauseCode::BitmapUndeletable);

  rig.report.Cleared(ProblemKind::TargetNotFolder, Shots);
  // Cleared takes away one kind for a subject, while ClearedAll needs only the subject and so fits
  // a bitmap that is gone, whatever was wrong with it.
  rig.report.ClearedAll(bitmap);
  status = rig.output.Last();
  EXPECT_TRUE(status.Problems.empty());
  const auto all = rig.output.Lines();
  // The closing line carries the wording of the cause reported last, undeletable, not the waiting
  // one the problem began with.
  EXPECT_NE(all.back().find("Over: A screenshot was converted, but it cannot be deleted: D:\\Games\\Oblivion\\ScreenShot3.bmp"), std::string::npos)
      << all.back();
}

TEST(StatusReport, TheLogKeepsTwoFilesBelowTheirBound) {
  Rig rig;
  rig.report.Started(1);
  const std::wstring path = Shots + L"\\" + std::wstring(200, L'x') + L".jpg";
  // Each line comes to 335 bytes: 21 for the time and two spaces, 53 up to the path, 259 for the
  // path in UTF-8 and 2 for CR LF. The whole run is about 1.34 million bytes.
  for (int i = 0; i < 4000; ++i) rig.report.Saved(L"Oblivion", path, {2011, 3, 5, 14, 7, 9});
  // Two rotations are the least that show an older file being replaced. With one, its size would
  // prove nothing about the bound on both files.
  EXPECT_GE(rig.output.rotations, 2);
  EXPECT_LE(rig.output.log.size(), Manager::LogFileBytes);
  EXPECT_LE(rig.output.older.size(), Manager::LogFileBytes);
  // A file is rotated when the next line would not fit, so it may fall short by less than one
  // line. At 335 bytes a line, 400 leaves room for that and no more.
  EXPECT_GT(rig.output.older.size(), Manager::LogFileBytes - 400) << "the older file is full, not cut short";
  // Whole lines in each.
  EXPECT_EQ(rig.output.older.substr(rig.output.older.size() - 2), "\r\n");
  // The newer file begins with a date, so the rotation fell between two lines.
  EXPECT_EQ(rig.output.log.rfind("2026-03-05", 0), 0u);
}

// A log whose older file is held cannot rotate: it grows to what the two
// files would take and no further, and the player is told once.
TEST(StatusReport, ALogThatCannotRotateStaysWithinTwiceItsBoundAndIsTold) {
  Rig rig;
  rig.output.rotateFails = true;
  rig.report.Started(1);
  const std::wstring path = Shots + L"\\" + std::wstring(200, L'x') + L".jpg";
  for (int i = 0; i < 4000; ++i) rig.report.Saved(L"Oblivion", path, {2011, 3, 5, 14, 7, 9});
  EXPECT_LE(rig.output.log.size(), 2 * Manager::LogFileBytes);
  // The same margin of a little over one line as for a full file: lines are dropped only once the
  // doubled bound is reached.
  EXPECT_GT(rig.output.log.size(), 2 * Manager::LogFileBytes - 400) << "it kept what it could";
  EXPECT_EQ(rig.output.log.substr(rig.output.log.size() - 2), "\r\n") << "whole lines";
  // Counts the entries with one cause in the last status written, to tell a problem listed once
  // from one added again by each failing rotation.
  const auto told = [&](ManagerStatus::CauseCode cause) {
    int count = 0;
    for (const auto& p : rig.output.Last().Problems) count += p.Cause == cause ? 1 : 0;
    return count;
  };
  EXPECT_EQ(told(ManagerStatus::CauseCode::LogNotRotated), 1);
  EXPECT_EQ(rig.output.Last().Problems.front().Subject, Manager::OlderLogName);
  std::size_t lines = 0;
  for (std::size_t at = rig.output.log.find("is full"); at != std::string::npos; at = rig.output.log.find("is full", at + 1)) {
    // Counts the times the words occur in the whole log. The thousands of failed attempts after
    // the first must not add a line each.
    ++lines;
  }
  EXPECT_EQ(lines, 1u) << "one line says so";

  // Released: it rotates again and the problem is over.
  rig.output.rotateFails = false;
  // The next picture alone sets things right: its line does not fit, the rotation is tried again
  // and now works. The count is 1 because the refused attempts were not counted.
  rig.report.Saved(L"Oblivion", path, {2011, 3, 5, 14, 7, 9});
  EXPECT_EQ(rig.output.rotations, 1);
  EXPECT_EQ(told(ManagerStatus::CauseCode::LogNotRotated), 0);
}

TEST(StatusReport, ALogThatCannotBeWrittenIsToldOnceAndOverWhenItCanAgain) {
  Rig rig;
  rig.output.logFails = true;
  rig.report.Started(1);
  for (int i = 0; i < 5; ++i) rig.report.Saved(L"Oblivion", Shots + L"\\a.jpg", {2011, 3, 5, 14, 7, 9});
  const auto problems = rig.output.Last().Problems;
  // The start and five pictures make six failed appends but one problem, since kind, subject and
  // cause are the same each time. It can reach the player only through the status, as the log is
  // what fails.
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0], (ManagerStatus::Problem{ProblemKind::Other, Manager::LogName,
                                                 ManagerStatus::CauseCode::LogNotWritten}));
  rig.output.logFails = false;
  rig.report.Saved(L"Oblivion", Shots + L"\\b.jpg", {2011, 3, 5, 14, 7, 9});
  EXPECT_TRUE(rig.output.Last().Problems.empty());
  // The first append that works also leaves a line about the gap, so a reader of the log can see
  // that entries may be missing before it.
  EXPECT_NE(rig.output.log.find("Over: The manager's log cannot be written"), std::string::npos) << rig.output.log;
}

// Another program writing over the status would leave the window without
// the warning that stands: the manager writes it again, at most once a
// second.
TEST(StatusReport, AStatusAnotherProgramChangedIsWrittenAgain) {
  Rig rig;
  rig.report.Started(1);
  rig.report.Problem(ProblemKind::TargetNotFolder, Shots);
  // The exact text to be restored. Comparing text and not decoded fields means that any difference
  // counts, even in a record that is valid.
  const std::wstring mine = rig.output.statusWrites.back();
  const auto writes = rig.output.statusWrites.size();
  // This look finds the report's own text and uses up the current second, which is why the first
  // look in the loop below does nothing.
  rig.report.Recheck();
  EXPECT_EQ(rig.output.statusWrites.size(), writes) << "unchanged: nothing written";
  struct Case {
    const char* what;
    std::wstring text;
  };
  // An encoded empty status is a valid record, so being readable is not enough to be left alone;
  // it would hide the problem that stands just as the other two would.
  for (const Case& c : {Case{"another record", L"something else\n"}, Case{"removed", L""},
                        Case{"a record of its own", ManagerStatus::Encode({})}}) {
    rig.output.stored = c.text;
    const auto before = rig.output.statusWrites.size();
    rig.report.Recheck();
    EXPECT_EQ(rig.output.statusWrites.size(), before) << c.what << ": not twice in the same second";
    // Moves the clock on by the one second needed before the report looks again. Three cases take
    // it from 30 to 33, well inside the minute.
    rig.clock.now.Second += 1;
    rig.report.Recheck();
    EXPECT_EQ(rig.output.statusWrites.size(), before + 1) << c.what;
    EXPECT_EQ(rig.output.statusWrites.back(), mine) << c.what;
  }
  // The clock stands still from here on, so ten more looks must not read the store once.
  const int reads = rig.output.statusReads;
  for (int i = 0; i < 10; ++i) rig.report.Recheck();
  EXPECT_EQ(rig.output.statusReads, reads) << "read at most once a second";
}

// A folder is a file, cannot be written or lies on a full disk, one at a
// time: the cause found last replaces the one before it.
TEST(StatusReport, TheTargetsCurrentCauseReplacesTheOneBefore) {
  Rig rig;
  rig.report.Started(1);
  const std::wstring chosen = L"D:\\Pictures\\Oblivion";
  rig.report.Problem(ProblemKind::TargetNotWritable, chosen, ManagerStatus::CauseCode::ChosenNotWritable);
  rig.report.Problem(ProblemKind::TargetNotWritable, Shots);
  rig.report.Problem(ProblemKind::TargetNotFolder, chosen, ManagerStatus::CauseCode::ChosenNotFolder);
  auto problems = rig.output.Last().Problems;
  ASSERT_EQ(problems.size(), 2u);
  // The first report for the chosen folder is gone and its replacement stands behind the one for
  // Shots: an earlier cause is removed and the new one added at the end.
  EXPECT_EQ(problems[0], (ManagerStatus::Problem{ProblemKind::TargetNotWritable, Shots,
                                                 ManagerStatus::KindCause(ProblemKind::TargetNotWritable)}))
      << "another folder's problem stays";
  EXPECT_EQ(problems[1], (ManagerStatus::Problem{ProblemKind::TargetNotFolder, chosen,
                                                 ManagerStatus::CauseCode::ChosenNotFolder}));
  rig.report.Problem(ProblemKind::DiskFull, chosen, ManagerStatus::CauseCode::ChosenDiskFull);
  problems = rig.output.Last().Problems;
  // The full disk took the place of the file standing where the folder should be, so the number
  // stays at two.
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[1].Kind, ProblemKind::DiskFull);
  // A bitmap's problem is not the folder's.
  rig.report.Problem(ProblemKind::BitmapWaiting, chosen);
  rig.report.Problem(ProblemKind::TargetNotWritable, chosen, ManagerStatus::CauseCode::ChosenNotWritable);
  problems = rig.output.Last().Problems;
  ASSERT_EQ(problems.size(), 3u);
  // The bitmap's problem has the same path as its subject and still stays, as only the kinds about
  // a target folder push each other out. The full disk between them is gone, which moves the
  // bitmap up to index 1.
  EXPECT_EQ(problems[1].Kind, ProblemKind::BitmapWaiting);
  EXPECT_EQ(problems[2].Kind, ProblemKind::TargetNotWritable);
}

TEST(StatusReport, FailingOutputsNeverStopTheReport) {
  Rig rig;
  rig.output.statusFails = true;
  rig.output.logFails = true;
  rig.report.Started(1);
  rig.report.Problem(ProblemKind::DiskFull, Shots);
  // The report keeps its state in itself and not in what it managed to write, so Current below
  // knows both problems although no status has gone out.
  EXPECT_TRUE(rig.output.statusWrites.empty());
  // The disk, and the log that cannot be written.
  EXPECT_EQ(rig.report.Current().Problems.size(), 2u);
  // Once the store works again, the next change writes the whole status.
  rig.output.statusFails = false;
  rig.report.Saved(L"Oblivion", Shots + L"\\a.jpg", {2011, 3, 5, 14, 7, 9});
  ASSERT_EQ(rig.output.statusWrites.size(), 1u);
  // One write carries everything missed before: both problems and the picture just counted. The
  // log still fails here, so its problem still stands.
  EXPECT_EQ(rig.output.Last().Problems.size(), 2u);
  EXPECT_EQ(rig.output.Last().SavedSinceStart, 1u);
}

TEST(StatusReport, Utf8KeepsEveryLetterAndReplacesALoneSurrogate) {
  EXPECT_EQ(Manager::Utf8(L"Zo\u00eb \u65e5"), "Zo\xC3\xAB \xE6\x97\xA5");
  const std::wstring pair{static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)};
  const std::wstring lone{L'a', static_cast<wchar_t>(0xD83D), L'b'};
  // Only with 16-bit wide characters do the two units form one character: 0x10000 + (0x3D << 10) +
  // 0x200 is U+1F600, or F0 9F 98 80. With wider ones each unit stands for itself and is no
  // character.
  if (sizeof(wchar_t) == 2) {
    EXPECT_EQ(Manager::Utf8(pair), "\xF0\x9F\x98\x80");
  }
  // EF BF BD is the replacement character U+FFFD. The b stands in a literal of its own because it
  // is a hex digit and would otherwise be taken into the escape.
  EXPECT_EQ(Manager::Utf8(lone), "a\xEF\xBF\xBD" "b");
}

#ifdef _WIN32
namespace fs = std::filesystem;

// Runs against the real status in the registry and real files. The user's own status is read
// before each test and put back after it, so a run on a machine in use leaves it as it was.
class WindowsOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps two runs at the same time apart, and the é puts a letter outside ASCII
    // into each path used. The folder is only named here, not made.
    work_ = fs::path(temp) / (L"status-report-\u00e9-" + std::to_wstring(GetCurrentProcessId()));
    saved_ = ManagerStatus::ReadText();
  }
  void TearDown() override {
    // With an error code remove_all does not throw, so a folder that was never made or a file
    // still held does not keep the status below from being restored.
    std::error_code ignored;
    fs::remove_all(work_, ignored);
    // An empty text means there was no status to keep, so the value the test wrote is removed
    // instead of being replaced by an empty one.
    if (saved_.empty()) {
      RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\SHOTWARD\\Status", L"Value");
    } else {
      ManagerStatus::Write(saved_);
    }
  }
  // Read as binary so that CR LF arrives as two bytes; text mode on Windows would turn it into a
  // single one and hide a wrong line end. A file that is not there gives an empty string.
  static std::string Contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  fs::path work_;
  std::wstring saved_;
};

TEST_F(WindowsOutput, MakesTheLogFolderAndRotatesIntoTheOlderFile) {
  const fs::path folder = work_ / L"Quarrow Screenshot Manager";
  Manager::WindowsReportOutput output(folder.wstring());
  // Nothing exists on disk yet, not even the folder above; a missing log counts as empty, and the
  // first append makes the folders.
  EXPECT_EQ(output.LogSize(), 0u);
  ASSERT_TRUE(output.AppendLog("one\r\n"));
  ASSERT_TRUE(output.AppendLog("two\r\n"));
  EXPECT_EQ(Contents(folder / L"manager.log"), "one\r\ntwo\r\n");
  // Five bytes for each of the two lines, CR LF included.
  EXPECT_EQ(output.LogSize(), 10u);

  ASSERT_TRUE(output.RotateLog());
  ASSERT_TRUE(output.AppendLog("three\r\n"));
  EXPECT_EQ(Contents(folder / L"manager.log"), "three\r\n");
  EXPECT_EQ(Contents(folder / L"manager.log.1"), "one\r\ntwo\r\n");
  ASSERT_TRUE(output.RotateLog());
  EXPECT_EQ(Contents(folder / L"manager.log.1"), "three\r\n") << "the older file is replaced";
  // Rotating moves the file away and leaves none in its place until the next append.
  EXPECT_FALSE(fs::exists(folder / L"manager.log"));
}

// A player's "where did my screenshot go?": each start, picture, problem
// and stop is a line of the log file, and the status the window reads says
// the same.
TEST_F(WindowsOutput, EachEventIsALineOfTheLogFileAndTheStatusFollows) {
  const fs::path folder = work_ / L"Quarrow Screenshot Manager";
  Manager::WindowsReportOutput output(folder.wstring());
  // Real output with the fixed clock: files and registry are tested while the time at the start of
  // each line stays known.
  FakeClock clock;
  StatusReport report(output, clock);
  const std::wstring shots = (work_ / L"Screen Shots").wstring();
  report.Started(1);
  report.Problem(ProblemKind::TargetNotFolder, shots);
  // Reads the registry afresh, as the window does, so this shows that the status is already out
  // while the manager still runs.
  ASSERT_TRUE(ManagerStatus::Read().has_value());
  EXPECT_EQ(ManagerStatus::Read()->Problems.size(), 1u);
  report.Cleared(ProblemKind::TargetNotFolder, shots);
  report.Saved(L"Morrowind", shots + L"\\Mar 5 2011 14_07_09.jpg", {2011, 3, 5, 14, 7, 9});
  const auto status = ManagerStatus::Read();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->Problems.empty());
  ASSERT_TRUE(status->Last.has_value());
  EXPECT_EQ(status->Last->Path, shots + L"\\Mar 5 2011 14_07_09.jpg");
  report.Stopped();
  EXPECT_FALSE(ManagerStatus::Read()->Running);

  const std::string log = Contents(folder / L"manager.log");
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < log.size();) {
    const std::size_t end = log.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << "every line ends in CR LF";
    lines.push_back(log.substr(start, end - start));
    start = end + 2;
  }
  // Must stop the test when it fails: the loop below takes its index from lines and uses it on the
  // five expected texts.
  ASSERT_EQ(lines.size(), 5u) << log;
  // Only the parts that are the same on every machine, as the paths depend on the temporary
  // folder. They are in the order of the calls above.
  const char* starts[] = {"Started", "Problem: The Screen Shots folder is a file: ", "Over: ",
                          "Saved Morrowind screenshot taken 2011-03-05 14:07:09: ", "Stopped after saving 1 screenshot"};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].rfind("2026-03-05 14:07:30  ", 0), 0u) << lines[i];
    EXPECT_NE(lines[i].find(starts[i]), std::string::npos) << lines[i];
  }
}

TEST_F(WindowsOutput, AnUnwritableLogFailsQuietlyAndTheStatusStillGoesOut) {
  // A file where the log folder should be.
  fs::create_directories(work_);
  const fs::path blocked = work_ / L"Quarrow Screenshot Manager";
  // The temporary stream is closed at the end of this statement, so the text is on disk and the
  // file no longer held when the output tries to use the path as a folder.
  std::ofstream(blocked) << "not a folder";
  Manager::WindowsReportOutput output(blocked.wstring());
  Manager::LocalReportClock clock;
  StatusReport report(output, clock);
  report.Started(1);
  report.Saved(L"Oblivion", Shots + L"\\a.jpg", {2011, 3, 5, 14, 7, 9});
  // The failed log must not have been written into the file that stands in its way.
  EXPECT_EQ(Contents(blocked), "not a folder");
  const auto status = ManagerStatus::Read();
  ASSERT_TRUE(status.has_value());
  // The status has its own way out, through the registry, and goes on counting pictures while the
  // log cannot be written.
  EXPECT_EQ(status->SavedSinceStart, 1u);
  EXPECT_FALSE(Manager::WindowsReportOutput(L"").AppendLog("x")) << "no folder known";
}

TEST(WindowsLogFolder, LiesInTheLocalApplicationData) {
  wchar_t local[MAX_PATH] = {};
  // Zero means the variable is not set. Stopping here keeps an empty prefix from being compared
  // with the real folder.
  ASSERT_GT(GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH), 0u);
  EXPECT_EQ(Manager::DefaultLogFolder(), std::wstring(local) + L"\\Quarrow Screenshot Manager");
}
#endif

}  // namespace
