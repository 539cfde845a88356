/*
 * Exercises the settings window's logic without a window: a Rig joins the settings object to fakes
 * for the view, registry store, clock, processes, launcher, games and platform. A test usually
 * arranges the fakes, calls Form_Load, sends events as the window would, and reads the view and
 * the recorded writes. Time passes through ticks of a quarter second, so several results appear at
 * the tick after an event and not at the event itself. Preparations that loading should see must
 * come before Form_Load. Pure functions such as the games line, date arithmetic and Proton paths
 * are tested directly from tables.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "config/ProtonFolder.h"
#include "shared/SignalSettings.h"
#include "tests/config/SettingsFakes.h"

namespace {

// The full paths the window is expected to build from its own folder and the Startup folder.
// Launches, shortcut targets and deletions are compared with them whole.
const std::wstring Manager = L"C:\\Tools\\Quarrow\\SHOTWARD.exe";
const std::wstring Shortcut =
    L"C:\\Users\\Ann\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\SHOTWARD.lnk";

// Cuts each wide character to a char. That suits failure messages, which is its use here; text
// comparisons stay in wide strings.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// --- The start/stop button

struct ButtonState {
  bool enabled;
  const wchar_t* caption;
  const wchar_t* tooltip;
};
// Compares the three visible parts of the button together, because a caption that changes without
// its enabled state or tooltip would be a mixed state. The last argument names the moment in the
// failure output.
void ExpectButton(const Rig& rig, const ButtonState& state, const char* when) {
  EXPECT_EQ(rig.view.buttonEnabled, state.enabled) << when;
  EXPECT_EQ(rig.view.caption, state.caption) << when;
  EXPECT_EQ(rig.view.tooltip, state.tooltip) << when;
}
// The caption tells what has been asked for, the tooltip what is known to be true. While starting,
// the tooltip still says the manager is not running, and while stopping it still says it is. Both
// states in between are disabled, so a second press cannot start or stop twice.
const ButtonState Stopped{true, L"Stopped, Click to Start", L"Quarrow Screenshot Manager is NOT Running."};
const ButtonState Starting{false, L"Starting\u2026", L"Quarrow Screenshot Manager is NOT Running."};
const ButtonState Running{true, L"Running, Click to Stop", L"Quarrow Screenshot Manager is Running."};
const ButtonState Stopping{false, L"Stopping\u2026", L"Quarrow Screenshot Manager is Running."};

// Walks the full cycle. A press moves the button to the disabled state at once, but the state
// after it comes from a tick that sees the manager appear or vanish. Starting goes through the
// launcher, stopping through a "Y" in the store's Quit value that the manager is to read.
TEST(StartStopButton, RunsThroughStoppedStartingRunningStopping) {
  Rig rig;
  ASSERT_TRUE(rig.settings.Form_Load());
  ExpectButton(rig, Stopped, "after loading with no manager");

  rig.settings.CmdStartStop_Click();
  ExpectButton(rig, Starting, "after pressing Start");
  ASSERT_EQ(rig.launcher.launches.size(), 1u);
  EXPECT_EQ(rig.launcher.launches[0], (Launch{Manager, L"", L"", L"open"}));

  rig.settings.CmdStartStop_Click();
  EXPECT_EQ(rig.launcher.launches.size(), 1u) << "a disabled button ignores a press";
  rig.Tick();
  ExpectButton(rig, Starting, "while the manager is not seen yet");

  rig.platform.managerRunning = true;
  rig.Tick();
  ExpectButton(rig, Running, "once the manager is seen");
  // A Quit value left by the start would tell the new manager to end again, so starting must not
  // write one.
  EXPECT_EQ(rig.Stored(L"Quit"), L"<none>");

  rig.settings.CmdStartStop_Click();
  ExpectButton(rig, Stopping, "after pressing Stop");
  EXPECT_EQ(rig.Stored(L"Quit"), L"Y");
  // The number of writes is taken after the stop request, which makes a repeated request visible
  // even though it would store the same text.
  const auto writes = rig.store.writes.size();
  rig.settings.CmdStartStop_Click();
  rig.Tick();
  EXPECT_EQ(rig.store.writes.size(), writes) << "a disabled button ignores a press";
  ExpectButton(rig, Stopping, "while the manager still runs");

  rig.platform.managerRunning = false;
  rig.Tick();
  ExpectButton(rig, Stopped, "once the manager has gone");
  EXPECT_EQ(rig.launcher.launches.size(), 1u);
}

// Covers a stop pressed while the manager is still starting up. The manager clears the Quit value
// during its own start, which would lose the request, so the window looks at the value on its
// ticks while stopping and writes it again if it has been emptied.
TEST(StartStopButton, AStopRequestTheStartingManagerClearedIsWrittenAgain) {
  Rig rig;
  ASSERT_TRUE(rig.settings.Form_Load());
  rig.settings.CmdStartStop_Click();
  rig.platform.managerRunning = true;
  rig.Tick();
  ExpectButton(rig, Running, "once the manager is seen");
  rig.TickFor(2);
  EXPECT_EQ(rig.Stored(L"Quit"), L"<none>") << "nothing is asked of a running manager unless Stop is pressed";

  rig.settings.CmdStartStop_Click();
  ASSERT_EQ(rig.Stored(L"Quit"), L"Y");
  // Counts the window's own writes of the Quit value. The test plays the manager by assigning to
  // the values map directly, which bypasses the write record, so the count rises from 1 to 2 only
  // through the window.
  const auto quitWrites = [&rig] {
    int n = 0;
    for (const auto& write : rig.store.writes) n += write.first == FakeStore::Name(L"SHOTWARD", L"Quit", L"Value");
    return n;
  };
  rig.TickFor(2);
  EXPECT_EQ(quitWrites(), 1) << "a standing request is left alone";

  // The manager reaches its start-up step only now and clears the request.
  rig.store.values[FakeStore::Name(L"SHOTWARD", L"Quit", L"Value")] = L"";
  rig.Tick();
  EXPECT_EQ(rig.Stored(L"Quit"), L"Y");
  EXPECT_EQ(quitWrites(), 2);
  ExpectButton(rig, Stopping, "while the manager still runs");

  // The manager goes and the value is empty at the same time. The window must look at whether the
  // manager runs before it renews the request, or a leftover "Y" would meet the next manager.
  rig.platform.managerRunning = false;
  rig.store.values[FakeStore::Name(L"SHOTWARD", L"Quit", L"Value")] = L"";  // cleared as it ends
  rig.TickFor(2);
  ExpectButton(rig, Stopped, "once the manager has gone");
  EXPECT_EQ(quitWrites(), 2) << "nothing is written once it has gone";
}

// The button has no memory of who started the manager: loading and each tick take the state from
// the platform, so a start or an end outside this window shows within one tick.
TEST(StartStopButton, FollowsAManagerStartedOrEndedElsewhere) {
  Rig rig;
  rig.platform.managerRunning = true;
  ASSERT_TRUE(rig.settings.Form_Load());
  ExpectButton(rig, Running, "manager started at login");

  rig.platform.managerRunning = false;
  rig.Tick();
  ExpectButton(rig, Stopped, "manager ended by itself");
  rig.platform.managerRunning = true;
  rig.Tick();
  ExpectButton(rig, Running, "manager started by the user");
}

TEST(StartStopButton, AProgramThatOnlyBearsTheManagersNameIsNoManager) {
  Rig rig;
  // The process list holds the right file name while the platform reports no manager. Trusting the
  // name would show Running and keep the player from starting the real one.
  rig.processes.running.insert(L"SHOTWARD.exe");
  ASSERT_TRUE(rig.settings.Form_Load());
  rig.TickFor(1);
  ExpectButton(rig, Stopped, "with a namesake running");
  rig.settings.CmdStartStop_Click();
  EXPECT_EQ(rig.launcher.launches.size(), 1u) << "Start starts the real one";
}

TEST(StartStopButton, StartLaunchesNothingWhenAManagerHasJustTakenTheSession) {
  Rig rig;
  ASSERT_TRUE(rig.settings.Form_Load());
  ExpectButton(rig, Stopped, "before the login shortcut's manager is up");
  // The button still says Stopped because no tick has run since the manager appeared. The press
  // therefore has to ask the platform again before launching, and it passes through Starting so
  // the next tick can settle the state as usual.
  rig.platform.managerRunning = true;  // between two ticks
  rig.settings.CmdStartStop_Click();
  EXPECT_TRUE(rig.launcher.launches.empty());
  ExpectButton(rig, Starting, "after pressing Start");
  rig.Tick();
  ExpectButton(rig, Running, "at the next tick");
  EXPECT_EQ(rig.Stored(L"Quit"), L"<none>");
}

// The games list is read again on a press of Start. Two seconds of ticks with a newly installed
// game leave the line empty, which shows that ticks alone do not look for games.
TEST(StartStopButton, StartingRefreshesTheGamesLineButTheTimerDoesNot) {
  Rig rig;
  ASSERT_TRUE(rig.settings.Form_Load());
  EXPECT_EQ(rig.view.LabelText(LabelId::Games), L"");
  rig.games.installed[L"Skyrim"] = L"D:\\Games\\Skyrim";
  rig.games.AddFolder(L"D:\\Games\\Skyrim");
  rig.TickFor(2);
  EXPECT_EQ(rig.view.LabelText(LabelId::Games), L"");
  rig.settings.CmdStartStop_Click();
  EXPECT_EQ(rig.view.LabelText(LabelId::Games), L"Skyrim");
}

// The button never stays busy: a manager that is not seen to start or stop
// leaves the button showing the real state again, enabled.
TEST(StartStopButton, NeverStaysBusyPastItsBound) {
  // Each case gives a window of time instead of an exact moment: the button must stay busy for at
  // least busyAtLeast and be settled by settledBy. A slow start is thus given nearly 15 seconds,
  // while a start with no game to watch is given up within 3.
  struct Case {
    const char* what;
    bool game;
    bool running;       // before the press
    double settledBy;   // seconds after the press, at the latest
    double busyAtLeast;
    ButtonState after;
  };
  const Case cases[] = {
      {"Start with no game: the manager ends unseen", false, false, 3.0, 1.5, Stopped},
      {"Start that never shows a manager", true, false, 15.25, 14.5, Stopped},
      {"Stop that the manager never hears", true, true, 15.25, 14.5, Running},
  };
  for (const Case& c : cases) {
    Rig rig;
    if (c.game) rig.InstallGame();
    rig.platform.managerRunning = c.running;
    ASSERT_TRUE(rig.settings.Form_Load());
    rig.settings.CmdStartStop_Click();
    ExpectButton(rig, c.running ? Stopping : Starting, c.what);
    double busy = 0;
    // The 30-second limit ends the loop if the button never comes back, and the check against
    // settledBy then fails in place of a test that hangs. Every tick adds the quarter second it
    // stands for.
    while (!rig.view.buttonEnabled && busy < 30) {
      rig.Tick();
      busy += 0.25;
    }
    EXPECT_LE(busy, c.settledBy) << c.what;
    EXPECT_GE(busy, c.busyAtLeast) << c.what;
    ExpectButton(rig, c.after, c.what);
    if (!c.game) {
      EXPECT_EQ(rig.view.LabelText(LabelId::Error), NoGameText) << c.what;
    }
  }
}

// A status of a manager that runs and has no problems or pictures. Tests change the fields they
// need and pass it through Encode, so the window reads it in the same text form the manager
// writes.
ManagerStatus::Status RunningStatus() {
  ManagerStatus::Status status;
  status.Running = true;
  status.Started = {2026, 12, 31, 23, 58, 0};
  return status;
}

// The platform never reports a running manager here; the sole trace of it is a status record that
// has appeared since the press, with a start time and Running false. That settles the button at
// the next tick, where waiting for the process would keep it busy for seconds.
TEST(StartStopButton, AManagerThatRanAndEndedBetweenTwoTicksSettlesItAtOnce) {
  Rig rig;
  rig.InstallGame();
  ASSERT_TRUE(rig.settings.Form_Load());
  rig.settings.CmdStartStop_Click();
  rig.Tick();
  ExpectButton(rig, Starting, "nothing seen yet");
  // Its discovery found nothing it could use (no documents folder, say).
  ManagerStatus::Status ended = RunningStatus();
  ended.Running = false;
  ended.Problems = {{ManagerStatus::ProblemKind::NoGame, L"", ManagerStatus::CauseCode::NoGame}};
  rig.platform.status = ManagerStatus::Encode(ended);
  rig.Tick();
  ExpectButton(rig, Stopped, "its status says it has ended");
  EXPECT_EQ(rig.view.LabelText(LabelId::Error), NoGameText);
}

// A manager started here that ended for want of a game: what discovery left
// out, and why, is what the player reads; the games line still lists it.
TEST(StartStopButton, AManagerThatEndedSaysWhatItLeftOutAndWhy) {
  using ManagerStatus::ProblemKind;
  const std::wstring shots = L"C:\\Users\\Ann\\Documents\\My Games\\Morrowind\\Screen Shots";
  // The list of problems starts with NoGame in every case, yet that one is shown only when it
  // stands alone. Otherwise the first of the remaining problems is shown, as it explains why an
  // installed game was not usable.
  const ManagerStatus::Problem noGame{ProblemKind::NoGame, L"", ManagerStatus::CauseCode::NoGame};
  const ManagerStatus::Problem file{ProblemKind::TargetNotFolder, shots, ManagerStatus::CauseCode::TargetNotFolderAtStart};
  const ManagerStatus::Problem gone{ProblemKind::GameFolder, L"D:\\Shots", ManagerStatus::CauseCode::GameFolder};
  struct Case {
    const char* what;
    std::vector<ManagerStatus::Problem> problems;
    std::wstring shown;
  };
  const Case cases[] = {
      {"nothing left out", {noGame}, NoGameText},
      {"its Screen Shots a file", {noGame, file},
       L"Warning: The Screen Shots folder is a file; restart once it is not: Documents\\My Games\\Morrowind\\"
       L"Screen Shots"},
      {"the first of two causes", {noGame, gone, file}, L"Warning: A game folder is missing or cannot be read: D:\\Shots"},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.InstallGame();
    // With the documents folder known, a path below it is shortened to start at "Documents\". The
    // other drive's path in the last case stays whole.
    rig.platform.documents = L"C:\\Users\\Ann\\Documents";
    ASSERT_TRUE(rig.settings.Form_Load());
    rig.settings.CmdStartStop_Click();
    ManagerStatus::Status ended = RunningStatus();
    ended.Running = false;
    ended.Problems = c.problems;
    rig.platform.status = ManagerStatus::Encode(ended);
    rig.Tick();
    ExpectButton(rig, Stopped, c.what);
    // The window still finds the installed game, so the line naming it must not be emptied by the
    // manager's failure to use it.
    EXPECT_NE(rig.view.LabelText(LabelId::Games), L"") << c.what;
    EXPECT_EQ(rig.view.LabelText(LabelId::Error), c.shown) << c.what;
  }
}

// --- The information rotation

struct Shown {
  std::wstring text;
  double from, to;  // seconds after the first tick; to is exclusive
};

// Records what the message label shows, tick by tick, for a while.
std::vector<Shown> Watch(Rig& rig, std::int64_t seconds) {
  // The label is read after each tick and the clock moves on afterwards, so the first reading is
  // at 0 seconds. A stretch is closed by the start of the next one, and the last by the end of the
  // watch. At least one second must be watched: the final line needs an entry to close.
  std::vector<Shown> shown;
  const std::int64_t start = rig.clock.quarters;
  for (std::int64_t i = 0; i < seconds * 4; ++i) {
    rig.settings.Ticker_Timer();
    const double at = static_cast<double>(rig.clock.quarters - start) / 4;
    const std::wstring text = rig.view.LabelText(LabelId::Error);
    if (shown.empty() || shown.back().text != text) {
      if (!shown.empty()) shown.back().to = at;
      shown.push_back({text, at, at});
    }
    ++rig.clock.quarters;
  }
  shown.back().to = static_cast<double>(rig.clock.quarters - start) / 4;
  return shown;
}

// Checks the order with the gaps left out, then the lengths with the gaps in. Information texts
// last between 10 and 11.25 seconds and gaps between 9.75 and 10.5; the slack takes up the
// quarter-second ticks and where in a second they fall. An empty stretch at the very start is the
// wait before the first text, not a gap, so its length is not judged.
void ExpectRhythm(const std::vector<Shown>& shown, const std::vector<int>& order, const char* what) {
  std::vector<std::wstring> texts;
  for (const auto& s : shown) {
    if (!s.text.empty()) texts.push_back(s.text);
  }
  ASSERT_GE(texts.size(), order.size()) << what;
  for (std::size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(texts[i], InformationTexts[static_cast<std::size_t>(order[i])]) << what << ", text " << i;
  }
  // Every text but the last, which the watch cuts short, and every gap
  // between two texts.
  for (std::size_t i = 0; i + 1 < shown.size(); ++i) {
    const double length = shown[i].to - shown[i].from;
    if (!shown[i].text.empty()) {
      EXPECT_GE(length, 10.0) << what << ": " << Narrow(shown[i].text);
      EXPECT_LE(length, 11.25) << what << ": " << Narrow(shown[i].text);
    } else if (i > 0) {
      EXPECT_GE(length, 9.75) << what << ": gap at " << shown[i].from;
      EXPECT_LE(length, 10.5) << what << ": gap at " << shown[i].from;
    }
  }
}

// The same rhythm must hold wherever the ticks fall within a second, since the logic could
// otherwise gain or lose up to a second by rounding. The rotation opens with text 1, and after 5
// it wraps to 0.
TEST(InformationRotation, FollowsTheRhythm) {
  struct Case {
    const char* what;
    std::int64_t startQuarter;  // where in a second the first tick falls
    std::vector<int> order;
  };
  const std::vector<Case> cases = {
      {"ticks on the second", 0, {1, 2, 3, 4, 5, 0, 1, 2}},
      {"ticks off the second", 2, {1, 2, 3, 4, 5, 0, 1, 2}},
      {"ticks later off the second", 3, {1, 2, 3, 4, 5, 0, 1}},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.InstallGame();
    rig.clock.quarters = c.startQuarter;
    ASSERT_TRUE(rig.settings.Form_Load()) << c.what;
    // A text and its gap take about 21 seconds together, so the watch covers the expected number
    // of rounds with a little over.
    const auto shown = Watch(rig, static_cast<std::int64_t>(c.order.size()) * 21 + 5);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0].text, L"") << c.what << ": the first tick chooses the text, the next shows it";
    // The text chosen at the first tick appears one tick later, a quarter of a second in.
    EXPECT_EQ(shown[1].from, 0.25) << c.what;
    ExpectRhythm(shown, c.order, c.what);
  }
}

TEST(InformationRotation, ShowMessageReplacesTheTextWithItsOwnTenSeconds) {
  Rig rig;
  rig.InstallGame();
  ASSERT_TRUE(rig.settings.Form_Load());
  rig.TickFor(5);
  ASSERT_EQ(rig.view.LabelText(LabelId::Error), InformationTexts[1]);
  rig.settings.ShowMessage(L"first");
  rig.Tick();
  EXPECT_EQ(rig.view.LabelText(LabelId::Error), L"first");
  rig.TickFor(3);
  // The second message arrives about 3 seconds into the first. It must neither wait for the first
  // to finish nor inherit its remaining time: the stretch measured below begins with the second
  // message and lasts its own 10 seconds.
  rig.settings.ShowMessage(L"second");  // within the first one's 10 s
  const auto shown = Watch(rig, 45);
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown[0].text, L"second") << "shown at the next tick";
  EXPECT_GE(shown[0].to - shown[0].from, 10.0);
  EXPECT_LE(shown[0].to - shown[0].from, 11.25);
  EXPECT_EQ(shown[1].text, L"");
  EXPECT_GE(shown[1].to - shown[1].from, 9.75);
  EXPECT_LE(shown[1].to - shown[1].from, 10.5);
  // Text 1 was interrupted and is not repeated; after the message and a normal gap the rotation
  // moves on to 2.
  EXPECT_EQ(shown[2].text, InformationTexts[2]) << "the rotation resumes after the last information text";
}

// Loading ends the old program and prepares the notice. Unlike an information text, it is on
// screen from the first tick, at 0.0 seconds, and after one gap the rotation starts with its usual
// first text.
TEST(InformationRotation, OldProductNoticeComesFirstAtTheFirstTick) {
  Rig rig;
  rig.InstallGame();
  rig.processes.running.insert(L"BRINDLE.exe");
  ASSERT_TRUE(rig.settings.Form_Load());
  EXPECT_EQ(rig.processes.killed, std::vector<std::wstring>{L"BRINDLE.exe"});
  EXPECT_EQ(rig.processes.killed, std::vector<std::wstring>{L"BRINDLE.exe"});
  const auto shown = Watch(rig, 30);
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown[0].text, L"BRINDLE was found running and was closed, please uninstall BRINDLE!");
  EXPECT_EQ(shown[0].from, 0.0);
  EXPECT_GE(shown[0].to, 10.0);
  EXPECT_LE(shown[0].to, 11.25);
  EXPECT_EQ(shown[1].text, L"");
  EXPECT_EQ(shown[2].text, InformationTexts[1]);
}

// --- What the manager reports

TEST(ManagerReport, AProblemStandsOverTheRotationUntilItIsOver) {
  Rig rig;
  rig.InstallGame();
  rig.platform.managerRunning = true;
  ASSERT_TRUE(rig.settings.Form_Load());
  rig.TickFor(2);
  ASSERT_EQ(rig.view.LabelText(LabelId::Error), InformationTexts[1]);

  ManagerStatus::Status status = RunningStatus();
  const std::wstring folder = L"C:\\Users\\Ann\\Documents\\My Games\\Skyrim\\Screen Shots";
  status.Problems = {{ManagerStatus::ProblemKind::TargetNotFolder, folder, ManagerStatus::CauseCode::TargetNotFolder}};
  rig.platform.status = ManagerStatus::Encode(status);
  rig.Tick();
  // Named from the documents folder, as the file browser names it.
  const std::wstring warning = L"Warning: The Screen Shots folder is a file: Documents\\My Games\\Skyrim\\Screen Shots";
  EXPECT_EQ(rig.view.LabelText(LabelId::Error), warning);
  // A minute is more than two rounds of text and gap, so a rotation that still wrote to the line
  // would be caught in between.
  for (int second = 0; second < 60; ++second) {
    rig.TickFor(1);
    ASSERT_EQ(rig.view.LabelText(LabelId::Error), warning) << "through the rotation, at " << second;
  }
  // A notice still shows, and the warning comes back after it.
  rig.settings.ShowMessage(FolderAddedNotice);
  rig.Tick();
  EXPECT_EQ(rig.view.LabelText(LabelId::Error), FolderAddedNotice);
  // Twelve seconds outlast the 11.25 a message may take, so the notice is over and the warning
  // must have returned without a new status.
  rig.TickFor(12);
  EXPECT_EQ(rig.view.LabelText(LabelId::Error), warning);

  // Over: the rotation has the line again.
  status.Problems.clear();
  rig.platform.status = ManagerStatus::Encode(status);
  rig.Tick();
  EXPECT_NE(rig.view.LabelText(LabelId::Error), warning);
  const auto shown = Watch(rig, 25);
  bool tip = false;
  for (const auto& s : shown) {
    for (const std::wstring& text : InformationTexts) tip = tip || s.text == text;
  }
  EXPECT_TRUE(tip);

  // A problem a manager no longer running left behind is not shown as
  // standing; nor is a torn record anything.
  status.Problems = {{ManagerStatus::ProblemKind::DiskFull, folder, ManagerStatus::CauseCode::DiskFull}};
  rig.platform.status = ManagerStatus::Encode(status);
  rig.platform.managerRunning = false;
  rig.Tick();
  EXPECT_EQ(rig.view.LabelText(LabelId::Error).find(L"Warning"), std::wstring::npos);
  rig.platform.managerRunning = true;
  // The first 40 characters of a valid record stand for one read while half written. It must not
  // decode into a warning, even with a manager running.
  rig.platform.status = ManagerStatus::Encode(status).substr(0, 40);
  rig.TickFor(2);
  EXPECT_EQ(rig.view.LabelText(LabelId::Error).find(L"Warning"), std::wstring::npos);
}

TEST(ManagerReport, ANewPictureShowsAtOnceAndThenTakesATurnInTheRotation) {
  Rig rig;
  rig.InstallGame(L"Oblivion", L"D:\\Games\\Oblivion");
  rig.platform.managerRunning = true;
  ManagerStatus::Status status = RunningStatus();
  // This picture is already in the status when the window loads. It counts as old, and the first
  // information text is shown as usual; only a change seen while the window is open is news.
  status.Last = ManagerStatus::Picture{
      L"Oblivion", L"C:\\Users\\Ann\\Documents\\My Games\\Oblivion\\Screen Shots\\Mar 5 2011 14_07_08.jpg",
      {2011, 3, 5, 14, 7, 8}};
  rig.platform.status = ManagerStatus::Encode(status);
  ASSERT_TRUE(rig.settings.Form_Load());
  rig.TickFor(2);
  EXPECT_EQ(rig.view.LabelText(LabelId::Error), InformationTexts[1]) << "a picture from before is not news";

  // The new picture differs by its path and the saved count goes up. The next tick shows it at
  // once, cutting off the text on display.
  status.Last->Path = L"C:\\Users\\Ann\\Documents\\My Games\\Oblivion\\Screen Shots\\Mar 5 2011 14_07_09.jpg";
  status.SavedSinceStart = 1;
  rig.platform.status = ManagerStatus::Encode(status);
  rig.Tick();
  const std::wstring last = L"Last screenshot: Oblivion, Mar 5 2011 14_07_09.jpg";
  EXPECT_EQ(rig.view.LabelText(LabelId::Error), last);

  // Its turn comes after the last tip, every round.
  const auto shown = Watch(rig, 8 * 21);
  std::vector<std::wstring> texts;
  for (const auto& s : shown) {
    if (!s.text.empty()) texts.push_back(s.text);
  }
  const std::vector<std::wstring> expected = {last,
                                              InformationTexts[2],
                                              InformationTexts[3],
                                              InformationTexts[4],
                                              InformationTexts[5],
                                              last,
                                              InformationTexts[0],
                                              InformationTexts[1]};
  ASSERT_GE(texts.size(), expected.size());
  EXPECT_EQ(std::vector<std::wstring>(texts.begin(), texts.begin() + 8), expected);

  // Not once the manager has stopped.
  rig.platform.managerRunning = false;
  const auto stopped = Watch(rig, 8 * 21);
  for (const auto& s : stopped) EXPECT_NE(s.text, last);
}

// Ten seconds are 40 ticks and give 40 reads of the status. The single write of the links comes
// from loading: rewriting an unchanged line on a tick could disturb what the player is about to
// click.
TEST(ManagerReport, TheStatusIsReadOnceATickAndTheLineWrittenOnlyOnAChange) {
  Rig rig;
  rig.InstallGame();
  ASSERT_TRUE(rig.settings.Form_Load());
  const int reads = rig.platform.statusReads;
  rig.TickFor(10);
  EXPECT_EQ(rig.platform.statusReads - reads, 40);
  EXPECT_EQ(rig.view.shotLinkWrites, 1) << "the links are not redone while nothing changes";
}

// --- Opening a game's Screen Shots folder

TEST(ShotLinks, LinksComeFirstAndTheGamesWithoutAFolderAfterThem) {
  struct Case {
    std::vector<ShotLink> links;
    const wchar_t* markup;
    const wchar_t* shown;
  };
  const Case cases[] = {
      {{}, L"", L""},
      {{{L"Morrowind", true}, {L"Oblivion", false}, {L"Skyrim", true}},
       L"<a>Morrowind</a>, <a>Skyrim</a>; No Screen Shots folder yet: Oblivion",
       L"Morrowind, Skyrim; No Screen Shots folder yet: Oblivion"},
      {{{L"Oblivion", false}, {L"<Indie>", false}}, L"No Screen Shots folder yet: Oblivion, \u2039Indie>",
       L"No Screen Shots folder yet: Oblivion, <Indie>"},
      {{{L"<Indie>", true}}, L"<a>\u2039Indie></a>", L"<Indie>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShotLinksText(RealTexts::EnglishBook(), c.links, true), c.markup);
    EXPECT_EQ(ShotLinksText(RealTexts::EnglishBook(), c.links, false), c.shown);
  }
}

TEST(ManagerReport, AWarningNamesItsFolderFromTheDocumentsAndABitmapByItsName) {
  using ManagerStatus::ProblemKind;
  const std::wstring documents = L"C:\\Users\\Ann\\Documents";
  struct Case {
    ProblemKind kind;
    const wchar_t* subject;
    const wchar_t* shown;
  };
  // The documents folder is matched without regard to case but as a whole folder name, so
  // DocumentsOld is not shortened. The two bitmap kinds show the file name alone, and an empty
  // subject leaves out the second colon.
  const Case cases[] = {
      {ProblemKind::TargetNotFolder, L"c:\\users\\ann\\documents\\My Games\\Oblivion\\Screen Shots",
       L"Warning: Something stops the manager: Documents\\My Games\\Oblivion\\Screen Shots"},
      {ProblemKind::TargetNotWritable, L"E:\\Shots", L"Warning: Something stops the manager: E:\\Shots"},
      {ProblemKind::GameFolder, L"C:\\Users\\Ann\\DocumentsOld\\Game", L"Warning: Something stops the manager: C:\\Users\\Ann\\DocumentsOld\\Game"},
      {ProblemKind::BitmapRefused, L"D:\\Games\\Oblivion\\ScreenShot3.bmp", L"Warning: Something stops the manager: ScreenShot3.bmp"},
      {ProblemKind::BitmapWaiting, L"ScreenShot4.bmp", L"Warning: Something stops the manager: ScreenShot4.bmp"},
      {ProblemKind::NoGame, L"", L"Warning: Something stops the manager"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WarningText(RealTexts::EnglishBook(), {c.kind, c.subject, ManagerStatus::CauseCode::Other}, documents), c.shown);
  }
  // A cause a newer manager gave and this window does not know: its kind's words.
  EXPECT_EQ(WarningText(RealTexts::EnglishBook(), {ProblemKind::NoGame, L"", ManagerStatus::CauseCode::Unknown}, documents),
            L"Warning: No supported game found");
}

// The index passed to LinkShots_Click counts through all games of the line, including those
// without a folder, so it must match the order of shotLinks. The folder's name may differ from the
// shown one: a colon becomes an underscore, as Windows allows none in a file name.
TEST(ShotLinks, EachGameOfTheLineOpensItsFolderAndOneNotMadeYetSaysSo) {
  Rig rig;
  rig.InstallGame(L"Morrowind", L"D:\\Games\\Morrowind");
  rig.InstallGame(L"Fallout3", L"D:\\Games\\Fallout 3");
  rig.games.added = {{L"Indie: Game", L"D:\\Indie"}};
  rig.games.AddFolder(L"D:\\Indie");
  const std::wstring myGames = L"C:\\Users\\Ann\\Documents\\My Games\\";
  rig.games.AddFolder(myGames + L"Morrowind\\Screen Shots");
  rig.games.AddFolder(myGames + L"Indie_ Game\\Screen Shots");
  ASSERT_TRUE(rig.settings.Form_Load());
  EXPECT_EQ(rig.view.shotLinks, (std::vector<ShotLink>{{L"Morrowind", true}, {L"Fallout 3", false},
                                                      {L"Indie: Game", true}}));

  rig.settings.LinkShots_Click(2);
  ASSERT_EQ(rig.launcher.launches.size(), 1u);
  // Explorer gets the path in quotes because it contains spaces; without them it would be split
  // into several arguments.
  EXPECT_EQ(rig.launcher.launches[0],
            (Launch{L"C:\\Windows\\explorer.exe", L"", L"\"" + myGames + L"Indie_ Game\\Screen Shots\"", L"open"}));

  // The manager makes the folder as it starts: the link follows.
  rig.games.AddFolder(myGames + L"Fallout3\\Screen Shots");
  ManagerStatus::Status status = RunningStatus();
  rig.platform.status = ManagerStatus::Encode(status);
  rig.platform.managerRunning = true;
  // The link turns on at this tick because a manager has appeared, with no press or reload in
  // between.
  rig.Tick();
  EXPECT_TRUE(rig.view.shotLinks[1].Exists);
  rig.settings.LinkShots_Click(1);
  ASSERT_EQ(rig.launcher.launches.size(), 2u);
  EXPECT_EQ(rig.launcher.launches[1].parameters, L"\"" + myGames + L"Fallout3\\Screen Shots\"");

  // Gone since: nothing opens, a notice says why; an index out of range is
  // nothing.
  rig.games.folders.erase(LowerCase(myGames + L"Morrowind\\Screen Shots"));
  rig.settings.LinkShots_Click(0);
  rig.settings.LinkShots_Click(7);
  rig.settings.LinkShots_Click(-1);
  EXPECT_EQ(rig.launcher.launches.size(), 2u);
  EXPECT_EQ(rig.Shown(), ShotsFolderGoneNotice);
  EXPECT_FALSE(rig.view.shotLinks[0].Exists);

  // A chosen folder: each game's link opens its folder there, also once
  // chosen while the window is open, and the default's again after Default.
  Rig chosen;
  chosen.InstallGame(L"Morrowind", L"D:\\Games\\Morrowind");
  chosen.store.values[FakeStore::Name(L"SHOTWARD", L"SaveFolder", L"Value")] = L"E:\\Shots";
  chosen.games.AddFolder(L"E:\\Shots\\Morrowind");
  ASSERT_TRUE(chosen.settings.Form_Load());
  EXPECT_EQ(chosen.view.shotLinks, (std::vector<ShotLink>{{L"Morrowind", true}}));
  chosen.settings.LinkShots_Click(0);
  ASSERT_EQ(chosen.launcher.launches.size(), 1u);
  EXPECT_EQ(chosen.launcher.launches[0].parameters, L"\"E:\\Shots\\Morrowind\"");
  chosen.settings.CmdDefaultSaveFolder_Click();
  EXPECT_EQ(chosen.view.shotLinks, (std::vector<ShotLink>{{L"Morrowind", false}})) << "the default's is not made yet";

  // Without a documents folder there is no Screen Shots folder to open.
  Rig none;
  none.InstallGame();
  // With no documents folder the default path cannot be formed. The game stays in the line, marked
  // as having no folder.
  none.platform.documents = L"";
  ASSERT_TRUE(none.settings.Form_Load());
  EXPECT_EQ(none.view.shotLinks, (std::vector<ShotLink>{{L"Skyrim", false}}));
}

// With no game the message line holds the no-game text where the tips would be. The text goes once
// a press of Start reads the games again and finds one.
TEST(ManagerReport, WithNoGameTheLineSaysSoAndWhyStartDoesNothing) {
  Rig rig;
  ASSERT_TRUE(rig.settings.Form_Load());
  rig.Tick();
  EXPECT_EQ(rig.view.LabelText(LabelId::Error), NoGameText);
  EXPECT_TRUE(rig.view.shotLinks.empty());
  // A game added while the window is open counts once the games line is
  // read again.
  rig.InstallGame();
  rig.settings.CmdStartStop_Click();
  rig.Tick();
  EXPECT_NE(rig.view.LabelText(LabelId::Error), NoGameText);
}

// --- Quality

TEST(Quality, LoadQualityShowsWhatTheManagerWillUse) {
  // The manager's rule (tests/shared/QualityTest.cpp has its table): a valid
  // value is shown and left as it was stored; anything else is shown as
  // 100 % and 100 is stored in its place.
  struct Case {
    std::optional<std::wstring> stored;
    std::int32_t shown;
    std::int32_t slider;
    std::optional<std::wstring> after;
  };
  // The first case is no number, so 100 replaces it in the store. The second, 85.5, is valid: it
  // is shown rounded as 86 % with the slider at 100 - 86 = 14, and the store keeps the fraction.
  // Rounding it in the store would change the player's setting just by opening the window.
  const std::vector<Case> cases = {
      {L"abc", 100, 0, L"100"},
      {L"85.5", 86, 14, L"85.5"},
  };
  for (const auto& c : cases) {
    Rig rig;
    const std::string what = c.stored ? Narrow(*c.stored) : "no value";
    if (c.stored) rig.store.values[FakeStore::Name(L"SHOTWARD", L"Quality", L"Value")] = *c.stored;
    ASSERT_TRUE(rig.settings.Form_Load()) << what;
    EXPECT_EQ(rig.view.slider, c.slider) << what;
    EXPECT_EQ(rig.view.LabelText(LabelId::Quality), std::to_wstring(c.shown) + L"%") << what;
    EXPECT_EQ(rig.Stored(L"Quality"), c.after.value_or(L"<none>")) << what;
    // Opening the window writes only over what is no quality.
    std::size_t writes = 0;
    for (const auto& write : rig.store.writes) writes += write.first == FakeStore::Name(L"SHOTWARD", L"Quality", L"Value");
    // A changed value allows exactly one write, an unchanged one none. Comparing the stored text
    // alone would miss a rewrite of the same value.
    EXPECT_EQ(writes, c.stored == c.after ? 0u : 1u) << what;
  }
}

// The slider counts down from quality 100 at position 0 to quality 10 at position 90, so a stored
// 5 lies beyond its end and the thumb rests at 90. Moving to 89 and back stores 10: from the first
// move on, the slider's value replaces the lower one.
TEST(Quality, ABottomValueBelowTheSliderIsKeptUntilTheSliderMoves) {
  Rig rig;
  rig.store.values[FakeStore::Name(L"SHOTWARD", L"Quality", L"Value")] = L"5";
  ASSERT_TRUE(rig.settings.Form_Load());
  ASSERT_EQ(rig.view.slider, 90);
  rig.view.slider = 89;
  rig.settings.QSlider_Change();
  EXPECT_EQ(rig.view.LabelText(LabelId::Quality), L"11%");
  rig.view.slider = 90;
  rig.settings.QSlider_Change();
  EXPECT_EQ(rig.view.LabelText(LabelId::Quality), L"10%");
  EXPECT_EQ(rig.Stored(L"Quality"), L"10");
}

TEST(Quality, EverySliderMoveIsStoredAtOnce) {
  Rig rig;
  ASSERT_TRUE(rig.settings.Form_Load());
  struct Move {
    std::int32_t slider;
    bool drag;
    const wchar_t* label;
    const wchar_t* stored;
  };
  // Position and quality add up to 100, so 37 gives 63 %. Dragging arrives as Scroll and other
  // moves as Change. Both must update the label and the store, or a drag would show a value that
  // is not kept.
  for (const Move& m : {Move{90, false, L"10%", L"10"}, Move{0, false, L"100%", L"100"},
                        Move{1, true, L"99%", L"99"}, Move{37, true, L"63%", L"63"}}) {
    rig.view.slider = m.slider;
    if (m.drag) {
      rig.settings.QSlider_Scroll();
    } else {
      rig.settings.QSlider_Change();
    }
    EXPECT_EQ(rig.view.LabelText(LabelId::Quality), m.label);
    EXPECT_EQ(rig.Stored(L"Quality"), m.stored);
  }
}

// --- Start at login

TEST(StartupBox, KeepsOurShortcutAndDeletesAnyOther) {
  struct Case {
    const char* what;
    std::optional<std::wstring> target;  // none: no shortcut file
    bool shellAvailable;
    bool checked;
    bool deleted;
  };
  // A shortcut counts as ours when its target is this folder's manager in any letter case. One to
  // another folder or program is deleted, so that login does not start the wrong thing. Without a
  // shortcut file the deletion is still tried and does no harm. If the shell cannot read the
  // shortcut, its target is unknown and the file stays.
  const std::vector<Case> cases = {
      {"our manager", Manager, true, true, false},
      {"our manager, other letter case", L"c:\\TOOLS\\quarrow\\shotward.EXE", true, true, false},
      {"a manager in another folder", L"D:\\Old\\SHOTWARD.exe", true, false, true},
      {"another program", L"C:\\Tools\\Quarrow\\WARDSET.exe", true, false, true},
      {"no shortcut file", std::nullopt, true, false, true},
      {"shell unavailable", Manager, false, false, false},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.shortcuts.shellAvailable = c.shellAvailable;
    if (c.target) rig.shortcuts.files[Shortcut] = *c.target;
    ASSERT_TRUE(rig.settings.Form_Load()) << c.what;
    EXPECT_EQ(rig.view.checked, c.checked) << c.what;
    EXPECT_TRUE(rig.view.checkEnabled) << c.what;
    // Setting the box from code can raise the same click event as the player does. The logic
    // disables the box around the change and its handler ignores clicks on a disabled box; the
    // fake records the enabled state at each set, here once and false.
    EXPECT_EQ(rig.view.checkEnabledWhenSet, std::vector<bool>{false}) << c.what << ": set while disabled";
    EXPECT_EQ(!rig.files.removed.empty(), c.deleted) << c.what;
    for (const auto& removed : rig.files.removed) EXPECT_EQ(removed, Shortcut) << c.what;
    EXPECT_EQ(rig.shortcuts.files.count(Shortcut) == 1, c.target && !c.deleted) << c.what;
  }
}

// The player's click has already changed the box when the handler runs, so each half of the test
// sets the view first and then calls the click. The same handler writes or deletes according to
// the new state.
TEST(StartupBox, CheckingWritesTheShortcutAndUncheckingDeletesIt) {
  Rig rig;
  ASSERT_TRUE(rig.settings.Form_Load());
  rig.view.checked = true;
  rig.settings.CheckStartup_Click();
  ASSERT_EQ(rig.shortcuts.saves.size(), 1u);
  const SavedShortcut& saved = rig.shortcuts.saves[0];
  EXPECT_EQ(saved.path, Shortcut);
  EXPECT_EQ(saved.target, Manager);
  EXPECT_EQ(saved.workingFolder, L"C:\\Tools\\Quarrow\\");
  EXPECT_EQ(saved.arguments, L"");
  EXPECT_EQ(saved.windowStyle, 1);
  // The three texts are joined to check in one step that all of them are empty.
  EXPECT_EQ(saved.iconLocation + saved.description + saved.hotKey, L"");
  EXPECT_TRUE(rig.view.checked);
  EXPECT_TRUE(rig.view.checkEnabled);

  rig.view.checked = false;
  rig.settings.CheckStartup_Click();
  EXPECT_EQ(rig.shortcuts.files.count(Shortcut), 0u);
  EXPECT_FALSE(rig.view.checked);
}

TEST(StartupBox, ShowsWhatIsReallyOnDisk) {
  Rig rig;
  ASSERT_TRUE(rig.settings.Form_Load());
  // Saving fails here. The box ends unchecked because the handler looks for the shortcut again
  // afterwards and does not rely on the click having worked.
  rig.shortcuts.folderWritable = false;
  rig.view.checked = true;
  rig.settings.CheckStartup_Click();
  EXPECT_FALSE(rig.view.checked) << "the shortcut could not be written";

  // A change made while the box is disabled is the program's own.
  rig.view.checkEnabled = false;
  rig.view.checked = true;
  rig.settings.CheckStartup_Click();
  EXPECT_EQ(rig.shortcuts.saves.size(), 1u);
  EXPECT_TRUE(rig.view.checked);
}

// --- Start-up

TEST(FormLoad, ASecondCopyEndsAtOnceAndTouchesNothing) {
  Rig rig;
  rig.platform.previousInstance = true;
  rig.processes.running.insert(L"BRINDLE.exe");
  rig.shortcuts.files[Shortcut] = L"D:\\Old\\SHOTWARD.exe";
  EXPECT_FALSE(rig.settings.Form_Load());
  EXPECT_TRUE(rig.store.writes.empty());
  EXPECT_TRUE(rig.files.removed.empty());
  EXPECT_TRUE(rig.processes.killed.empty());
  EXPECT_FALSE(rig.view.tickerEnabled);
}

TEST(FormLoad, FillsTheWindowBeforeTheTickerRuns) {
  Rig rig;
  // The folder ends in a backslash, as a drive's root does. The shortcut is still recognised as
  // ours below, so the manager's path is joined without doubling the separator.
  rig.platform.executable = L"C:\\Tools\\Quarrow\\";  // already ends in "\"
  rig.store.values[FakeStore::Name(L"SHOTWARD", L"Quality", L"Value")] = L"80";
  rig.shortcuts.files[Shortcut] = Manager;
  rig.games.installed[L"Morrowind"] = L"C:\\Games\\Morrowind";
  rig.games.AddFolder(L"C:\\Games\\Morrowind");
  ASSERT_TRUE(rig.settings.Form_Load());
  EXPECT_EQ(rig.view.LabelText(LabelId::Quality), L"80%");
  EXPECT_EQ(rig.view.caption, L"Stopped, Click to Start");
  EXPECT_TRUE(rig.view.checked);
  EXPECT_EQ(rig.view.LabelText(LabelId::Games), L"Morrowind");
  EXPECT_TRUE(rig.processes.killed.empty());
  // Still empty, because message texts appear with the ticks and none has run yet.
  EXPECT_EQ(rig.view.LabelText(LabelId::Error), L"");
  EXPECT_TRUE(rig.view.tickerEnabled);
}

// --- Games line

TEST(GamesLine, MarksVirtualStoreTwinsAndSteamLibraries) {
  // The value is the installation path as the registry would give it, which may be unusable;
  // exists says separately whether the folder is on disk.
  struct Game {
    const wchar_t* name;
    std::wstring value;
    bool exists;  // the folder, without a trailing "\"
  };
  struct Case {
    const char* what;
    std::vector<Game> games;
    std::vector<const wchar_t*> twins;
    const wchar_t* line;
    // Default member values let most rows leave out the last two fields. The rows about a missing
    // local folder or an empty Program Files folder override them.
    const wchar_t* programs = L"C:\\Program Files";
    const wchar_t* local = L"C:\\Users\\Ann\\AppData\\Local";
  };
  const std::wstring store = L"C:\\Users\\Ann\\AppData\\Local\\VirtualStore";
  // The UAC- prefix needs both a path under Program Files and a twin of that path, without its
  // drive, in the VirtualStore. The (Steamy) suffix goes to games in a library's common folder, in
  // any case, and not to one directly in a Steam folder. The games come out in a fixed order
  // whatever the order of installation. An empty Program Files folder is a prefix of every path,
  // so the twin alone decides there.
  const std::vector<Case> cases = {
      {"none installed", {}, {}, L""},
      {"one game", {{L"Morrowind", L"C:\\Games\\Morrowind", true}}, {}, L"Morrowind"},
      {"a twin under Program Files",
       {{L"Oblivion", L"C:\\Program Files\\Bethesda Softworks\\Oblivion", true}},
       {L"\\Program Files\\Bethesda Softworks\\Oblivion"},
       L"UAC-Oblivion"},
      {"fixed order, twin and Steam",
       {{L"Skyrim", L"D:\\Games\\Steam\\steamapps\\common\\Skyrim", true},
        {L"Oblivion", L"c:\\program files\\Bethesda Softworks\\Oblivion\\", true},
        {L"Morrowind", L"C:\\Games\\Morrowind", true}},
       {L"\\program files\\Bethesda Softworks\\Oblivion"},
       L"Morrowind, UAC-Oblivion, Skyrim(Steamy)"},
      {"Steam in capitals", {{L"Skyrim", L"D:\\GAMES\\STEAM\\STEAMAPPS\\COMMON\\SKYRIM", true}}, {},
       L"Skyrim(Steamy)"},
      {"installed directly in a Steam folder", {{L"Skyrim", L"D:\\Steam\\", true}}, {}, L"Skyrim"},
      {"trailing backslash or not",
       {{L"Morrowind", L"C:\\Games\\Morrowind\\", true}, {L"Skyrim", L"C:\\Games\\Skyrim", true}},
       {},
       L"Morrowind, Skyrim"},
      {"missing folder, one character, the failure answer",
       {{L"Morrowind", L"C:\\Gone", false}, {L"Oblivion", L"C", true}, {L"Skyrim", L"Error", false}},
       {},
       L""},
      {"cut at the first NUL", {{L"Skyrim", std::wstring(L"D:\\Skyrim\0\\Steam\\", 16), true}}, {}, L"Skyrim"},
      {"a twin outside Program Files does not count",
       {{L"Oblivion", L"D:\\Oblivion", true}}, {L"\\Oblivion"}, L"Oblivion"},
      {"no LOCALAPPDATA, no twin",
       {{L"Oblivion", L"C:\\Program Files\\Oblivion", true}}, {L"\\Program Files\\Oblivion"}, L"Oblivion",
       L"C:\\Program Files", L""},
      {"the Fallout games after the three, shown by their display names, with the same markers",
       {{L"FalloutNV", L"D:\\Steam\\steamapps\\common\\Fallout New Vegas", true},
        {L"Fallout3", L"C:\\Program Files\\Bethesda Softworks\\Fallout 3", true},
        {L"Skyrim", L"C:\\Games\\Skyrim", true}},
       {L"\\Program Files\\Bethesda Softworks\\Fallout 3"},
       L"Skyrim, UAC-Fallout 3, New Vegas(Steamy)"},
      {"an empty Program Files folder begins every path",
       {{L"Oblivion", L"D:\\Oblivion", true}}, {L"\\Oblivion"}, L"UAC-Oblivion", L""},
  };
  for (const auto& c : cases) {
    FakeGames games;
    games.programs = c.programs;
    games.local = c.local;
    for (const auto& g : c.games) {
      games.installed[g.name] = g.value;
      // The part before the first NUL is what the code under test should take as the path. When
      // there is no NUL, find returns npos and the whole value is used.
      std::wstring folder = g.value.substr(0, g.value.find(L'\0'));
      // Trailing backslashes are a property of the registry value, not of the folder, so the fake
      // disk gets the path without one. The check for an empty string guards back().
      if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
      if (g.exists) games.AddFolder(folder);
    }
    for (const auto* twin : c.twins) games.AddFolder(store + twin);
    EXPECT_EQ(BuildGamesLine(games), c.line) << c.what;
  }
}

// The manager watches folders only; the line names what it watches.
TEST(GamesLine, APathNamingAFileIsNoGame) {
  // The first game's value names an existing file, and the second game's twin is a file. Neither
  // counts: the first is left out, and the second is listed without the UAC- mark.
  FakeGames games;
  games.installed[L"Morrowind"] = L"C:\\Games\\Morrowind\\Morrowind.exe";
  games.AddFolder(L"C:\\Games\\Morrowind");
  games.files.insert(LowerCase(L"C:\\Games\\Morrowind\\Morrowind.exe"));
  games.installed[L"Oblivion"] = L"C:\\Program Files\\Oblivion";
  games.AddFolder(L"C:\\Program Files\\Oblivion");
  games.files.insert(LowerCase(L"C:\\Users\\Ann\\AppData\\Local\\VirtualStore\\Program Files\\Oblivion"));
  EXPECT_EQ(BuildGamesLine(games), L"Oblivion");
}

// The player's folders follow the games, as the manager watches them.
TEST(GamesLine, AddedFoldersFollowTheGames) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::wstring, std::wstring>> added;
    const wchar_t* line;
  };
  // Added folders are sorted by name without regard to case and get the same markers as the games.
  // Two entries for one folder, compared without case or trailing backslash, give one name: a
  // known game wins over an added entry, and the earlier added entry over the later. An entry with
  // an empty name takes the last part of its path.
  const std::vector<Case> cases = {
      {"none added", {}, L"Skyrim"},
      {"by name in any case, with the markers",
       {{L"Zeta", L"D:\\Zeta"},
        {L"indie", L"C:\\Program Files\\Indie\\"},
        {L"Alpha", L"E:\\Steam\\steamapps\\common\\Alpha"}},
       L"Skyrim, Alpha(Steamy), UAC-indie, Zeta"},
      {"a missing folder is left out", {{L"Gone", L"D:\\Gone"}, {L"Zeta", L"D:\\Zeta"}}, L"Skyrim, Zeta"},
      {"one folder named twice, or a game's, once",
       {{L"Zeta", L"D:\\Zeta"}, {L"Zeta again", L"d:\\ZETA\\"}, {L"Skyrim by hand", L"c:\\games\\skyrim"}},
       L"Skyrim, Zeta"},
      {"a name as the player gave it, one without named after its folder",
       {{L"My: Game?", L"D:\\Zeta"}, {L"", L"E:\\Steam\\steamapps\\common\\Alpha"}},
       L"Skyrim, Alpha(Steamy), My: Game?"},
  };
  for (const auto& c : cases) {
    FakeGames games;
    games.installed[L"Skyrim"] = L"C:\\Games\\Skyrim";
    games.AddFolder(L"C:\\Games\\Skyrim");
    games.AddFolder(L"D:\\Zeta");
    games.AddFolder(L"C:\\Program Files\\Indie");
    games.AddFolder(L"C:\\Users\\Ann\\AppData\\Local\\VirtualStore\\Program Files\\Indie");
    games.AddFolder(L"E:\\Steam\\steamapps\\common\\Alpha");
    games.added = c.added;
    EXPECT_EQ(BuildGamesLine(games), c.line) << c.what;
  }
}

// --- The folders the player adds

TEST(Folders, TheListShowsEveryAddedFolderAtLoadMissingOnesMarked) {
  Rig rig;
  rig.games.added = {{L"Zeta", L"D:\\Zeta\\"}, {L"Gone", L"D:\\Gone"}, {L"", L"E:\\Shots"}};
  rig.games.AddFolder(L"D:\\Zeta");
  rig.games.AddFolder(L"E:\\Shots");
  ASSERT_TRUE(rig.settings.Form_Load());
  EXPECT_EQ(rig.view.folderLines,
            (std::vector<std::wstring>{L"Gone: D:\\Gone  (missing)", L"Shots: E:\\Shots", L"Zeta: D:\\Zeta"}));
  EXPECT_EQ(rig.view.LabelText(LabelId::Games), L"Shots, Zeta");
}

TEST(Folders, AddingAsksForTheFolderThenItsNameAndStoresBoth) {
  struct Case {
    const char* what;
    std::optional<std::wstring> folder;
    std::optional<std::wstring> name;
    bool keepProposed;
    std::vector<std::wstring> proposed;  // what the name question offered
    std::map<std::wstring, std::wstring> stored;
    std::wstring notice;
  };
  const std::wstring key = L"SHOTWARD\\Folders\\";
  // The name question comes after the picker and is not reached if the picker is cancelled, hence
  // the empty list of proposals there. Names lose the spaces around them, and a blank one falls
  // back to the folder's name. Names are compared without case, so "zeta" is refused while "Zeta"
  // exists. The path is stored just as it was picked, even with a trailing backslash.
  const std::vector<Case> cases = {
      {"the proposed name taken", L"D:\\Games\\Indie Game", std::nullopt, true, {L"Indie Game"},
       {{key + L"Indie Game", L"D:\\Games\\Indie Game"}}, FolderAddedNotice},
      {"a name of the player's, spaces around it dropped", L"D:\\Games\\ig", L"  Indie: Game ", false, {L"ig"},
       {{key + L"Indie: Game", L"D:\\Games\\ig"}}, FolderAddedNotice},
      {"a blank name: the folder's own", L"D:\\Games\\ig\\", L"   ", false, {L"ig"},
       {{key + L"ig", L"D:\\Games\\ig\\"}}, FolderAddedNotice},
      {"the picker cancelled", std::nullopt, L"x", false, {}, {}, L""},
      {"the name cancelled", L"D:\\Games\\ig", std::nullopt, false, {L"ig"}, {}, L""},
      {"a name in use, in any case", L"D:\\Other", L"zeta", false, {L"Other"}, {}, NameTakenNotice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.games.added = {{L"Zeta", L"D:\\Zeta"}};
    rig.games.AddFolder(L"D:\\Zeta");
    rig.games.AddFolder(L"D:\\Games\\Indie Game");
    ASSERT_TRUE(rig.settings.Form_Load());
    rig.chooser.folder = c.folder;
    rig.chooser.name = c.name;
    rig.chooser.keepProposed = c.keepProposed;
    rig.settings.CmdAddFolder_Click();
    EXPECT_EQ(rig.chooser.picks, 1);
    EXPECT_EQ(rig.chooser.proposed, c.proposed);
    std::map<std::wstring, std::wstring> stored;
    for (const auto& [name, text] : rig.store.values) {
      // rfind with position 0 can match at the start alone, which makes this a test for the
      // prefix.
      if (name.rfind(key, 0) == 0) stored.emplace(name, text);
    }
    EXPECT_EQ(stored, c.stored);
    EXPECT_EQ(rig.Shown(), c.notice);
    // The list and the games line show what was stored.
    EXPECT_EQ(rig.view.folderLines.size(), 1 + c.stored.size());
  }
}

TEST(Folders, AnAddedFolderShowsInTheListAndTheGamesLineAtOnce) {
  Rig rig;
  rig.games.installed[L"Skyrim"] = L"C:\\Games\\Skyrim";
  rig.games.AddFolder(L"C:\\Games\\Skyrim");
  rig.games.AddFolder(L"D:\\Games\\Indie");
  ASSERT_TRUE(rig.settings.Form_Load());
  EXPECT_TRUE(rig.view.folderLines.empty());
  rig.chooser.folder = L"D:\\Games\\Indie";
  rig.chooser.keepProposed = true;
  rig.settings.CmdAddFolder_Click();
  // List and games line are right before any tick, since the click refreshes both itself. The
  // notice needs the tick below.
  EXPECT_EQ(rig.view.folderLines, (std::vector<std::wstring>{L"Indie: D:\\Games\\Indie"}));
  EXPECT_EQ(rig.view.LabelText(LabelId::Games), L"Skyrim, Indie");
  rig.Tick();
  EXPECT_EQ(rig.view.LabelText(LabelId::Error), FolderAddedNotice);
}

TEST(Folders, RemovingTakesTheChosenEntryByItsStoredName) {
  struct Case {
    const char* what;
    std::int32_t chosen;
    std::vector<std::wstring> left;  // lines after
    std::wstring deleted;            // the value deleted; empty: none
    std::wstring notice;
  };
  // The chosen number is a place in the sorted list on screen, not in the store, so it has to be
  // led back to the value's stored name. The first line is shown as "Shots" but its value has no
  // name; deleting by the shown name would miss it. A number outside the list, such as -1 for no
  // choice, deletes nothing and asks for a choice.
  const std::vector<Case> cases = {
      {"the first", 0, {L"Zeta: D:\\Zeta"}, L"SHOTWARD\\Folders\\", FolderRemovedNotice},
      {"the last", 1, {L"Shots: E:\\Shots"}, L"SHOTWARD\\Folders\\Zeta", FolderRemovedNotice},
      {"none chosen", -1, {L"Shots: E:\\Shots", L"Zeta: D:\\Zeta"}, L"", ChooseFolderNotice},
      {"past the end", 2, {L"Shots: E:\\Shots", L"Zeta: D:\\Zeta"}, L"", ChooseFolderNotice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    // The unnamed value (shown by its folder's name) is deleted by its own, empty, name.
    rig.store.values[L"SHOTWARD\\Folders\\"] = L"E:\\Shots";
    rig.store.values[L"SHOTWARD\\Folders\\Zeta"] = L"D:\\Zeta";
    rig.games.AddFolder(L"D:\\Zeta");
    rig.games.AddFolder(L"E:\\Shots");
    ASSERT_TRUE(rig.settings.Form_Load());
    rig.view.chosenFolder = c.chosen;
    rig.settings.CmdRemoveFolder_Click();
    EXPECT_EQ(rig.view.folderLines, c.left);
    std::vector<std::pair<std::wstring, std::wstring>> deletions;
    if (!c.deleted.empty()) deletions.emplace_back(c.deleted, L"<deleted>");
    std::vector<std::pair<std::wstring, std::wstring>> writes;
    for (const auto& w : rig.store.writes) {
      // The key is compared without its last backslash, so a deletion of the whole Folders key
      // would show up here as well.
      if (w.first.rfind(L"SHOTWARD\\Folders", 0) == 0) writes.push_back(w);
    }
    EXPECT_EQ(writes, deletions);
    EXPECT_EQ(rig.Shown(), c.notice);
  }
}

// --- Date arithmetic

TEST(LocalTime, CountsSecondsAcrossDaysMonthsAndYears) {
  struct Case {
    DateTime from;
    std::int64_t seconds;
    DateTime to;
  };
  // The cases cross a year's end, the leap day of 2024, its absence in 2023, and a step backwards.
  // ZeroDateTime is 30 December 1899, as one day later gives the 31st. The last case spans 46023
  // days, 46023 * 86400 = 3976387200 seconds, which is more than a signed 32-bit count can hold.
  const std::vector<Case> cases = {
      {{2026, 12, 31, 23, 59, 55}, 10, {2027, 1, 1, 0, 0, 5}},
      {{2024, 2, 28, 23, 59, 59}, 1, {2024, 2, 29, 0, 0, 0}},
      {{2023, 2, 28, 23, 59, 59}, 1, {2023, 3, 1, 0, 0, 0}},
      {{2026, 3, 1, 0, 0, 0}, -1, {2026, 2, 28, 23, 59, 59}},
      {ZeroDateTime, 86400, {1899, 12, 31, 0, 0, 0}},
      {ZeroDateTime, 3976387200, {2026, 1, 1, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AddSeconds(c.from, c.seconds), c.to) << c.seconds;
    // The two functions must undo each other, also for the negative case, where the result has to
    // keep its sign.
    EXPECT_EQ(SecondsBetween(c.from, c.to), c.seconds) << c.seconds;
  }
}

}  // namespace

// --- The output: format, names and folder

namespace {

using OutputSettings::Format;
using OutputSettings::Naming;

// Each written value of a section, in order.
std::vector<std::wstring> Writes(const Rig& rig, const std::wstring& section) {
  std::vector<std::wstring> texts;
  for (const auto& [name, text] : rig.store.writes) {
    if (name == L"SHOTWARD\\" + section + L"\\Value") texts.push_back(text);
  }
  return texts;
}

}  // namespace

TEST(Output, ShowsTheStoredChoicesAnUnreadableOneAsTheDefaultAndRewritesNothing) {
  struct Case {
    const char* what;
    std::optional<std::wstring> format, naming, folder;
    Format shownFormat;
    Naming shownNaming;
    std::wstring shownFolder;
  };
  // Words are read without regard to case or outer spaces. Anything the window has no choice for
  // is shown as the default, including a pair of formats with no option of its own and a folder
  // without a drive. "\<game>" is added for display, and a root such as "E:\" gets no second
  // backslash.
  const Case cases[] = {
      {"nothing stored", std::nullopt, std::nullopt, std::nullopt, Format::Jpeg, Naming::Classic, DefaultSaveFolderText},
      {"each choice", L"PNG", L"Sortable", L"D:\\Shots", Format::Png, Naming::Sortable, L"D:\\Shots\\<game>"},
      {"in other case, with spaces, a trailing backslash", L" jpeg+png ", L"SORTABLE", L"D:\\Shots\\", Format::JpegPng,
       Naming::Sortable, L"D:\\Shots\\<game>"},
      {"a drive's root", L"JPEG", L"Classic", L"E:\\", Format::Jpeg, Naming::Classic, L"E:\\<game>"},
      {"WebP", L"WEBP", L"Classic", L"", Format::Webp, Naming::Classic, DefaultSaveFolderText},
      {"JPEG and WebP, in other case", L"jpeg+webp", L"Classic", L"", Format::JpegWebp, Naming::Classic,
       DefaultSaveFolderText},
      {"two lossless copies: no choice of the window", L"PNG+WEBP", L"Classic", L"", Format::Jpeg, Naming::Classic,
       DefaultSaveFolderText},
      {"unreadable", L"GIF", L"Newest first", L"Shots", Format::Jpeg, Naming::Classic, DefaultSaveFolderText},
      {"empty", L"", L"", L"", Format::Jpeg, Naming::Classic, DefaultSaveFolderText},
  };
  for (const Case& c : cases) {
    Rig rig;
    if (c.format) rig.store.values[L"SHOTWARD\\Format\\Value"] = *c.format;
    if (c.naming) rig.store.values[L"SHOTWARD\\Naming\\Value"] = *c.naming;
    if (c.folder) rig.store.values[L"SHOTWARD\\SaveFolder\\Value"] = *c.folder;
    ASSERT_TRUE(rig.settings.Form_Load()) << c.what;
    EXPECT_EQ(rig.view.format, c.shownFormat) << c.what;
    EXPECT_EQ(rig.view.naming, c.shownNaming) << c.what;
    EXPECT_EQ(rig.view.LabelText(LabelId::SaveFolder), c.shownFolder) << c.what;
    for (const wchar_t* section : {L"Format", L"Naming", L"SaveFolder"}) {
      // Showing a default must not store it: the player's own text would be lost by merely opening
      // the window.
      EXPECT_TRUE(Writes(rig, section).empty()) << c.what << ": a player's value stays theirs to mend";
    }
    EXPECT_EQ(rig.view.LabelText(LabelId::SaveNote), L"") << c.what << ": no warning on Windows";
    EXPECT_FALSE(rig.view.moveOutShown) << c.what;
  }
}

// The unknown format stored at the start is replaced by the first click. After each click both the
// store and the view are compared, since the option must follow what was written.
TEST(Output, EachChoiceIsStoredAtOnceInTheManagersWords) {
  Rig rig;
  rig.store.values[L"SHOTWARD\\Format\\Value"] = L"bmp";
  ASSERT_TRUE(rig.settings.Form_Load());
  for (const auto& [format, text] : {std::pair{Format::Png, L"PNG"}, std::pair{Format::JpegPng, L"JPEG+PNG"},
                                     std::pair{Format::Webp, L"WEBP"}, std::pair{Format::JpegWebp, L"JPEG+WEBP"},
                                     std::pair{Format::Jpeg, L"JPEG"}}) {
    rig.settings.OptFormat_Click(format);
    EXPECT_EQ(rig.Stored(L"Format"), text);
    EXPECT_EQ(rig.view.format, format);
  }
  for (const auto& [naming, text] : {std::pair{Naming::Sortable, L"Sortable"}, std::pair{Naming::Classic, L"Classic"}}) {
    rig.settings.OptNaming_Click(naming);
    EXPECT_EQ(rig.Stored(L"Naming"), text);
    EXPECT_EQ(rig.view.naming, naming);
  }
  // Five format clicks and two naming clicks give exactly as many writes, in order, and none of
  // them touches the other section.
  EXPECT_EQ(Writes(rig, L"Format"), (std::vector<std::wstring>{L"PNG", L"JPEG+PNG", L"WEBP", L"JPEG+WEBP", L"JPEG"}));
  EXPECT_EQ(Writes(rig, L"Naming"), (std::vector<std::wstring>{L"Sortable", L"Classic"}));
  // What the manager reads back is what the window shows.
  EXPECT_EQ(OutputSettings::Load(rig.store).Names, Naming::Classic);
  EXPECT_EQ(OutputSettings::Load(rig.store).Kind, Format::Jpeg);
}

// --- What the manager does once a screenshot is saved

TEST(Signals, ShowTheStoredSwitchesAsTheManagerReadsThemAndRewriteNothing) {
  struct Case {
    const char* what;
    std::optional<std::wstring> sound, clipboard;
    bool shownSound, shownClipboard;
  };
  // Without a usable value sound is on and the clipboard off. "On" and "Off" count in any case and
  // with spaces around them; words like "No" or "1" do not, so they give the default and not their
  // apparent meaning.
  const Case cases[] = {
      {"nothing stored: the defaults", std::nullopt, std::nullopt, true, false},
      {"both turned round", L"Off", L"On", false, true},
      {"in other case, with spaces", L" oFF ", L"  ON ", false, true},
      {"unreadable: the defaults", L"No", L"1", true, false},
      {"empty: the defaults", L"", L"", true, false},
      {"as stored", L"On", L"Off", true, false},
  };
  for (const Case& c : cases) {
    Rig rig;
    if (c.sound) rig.store.values[L"SHOTWARD\\Sound\\Value"] = *c.sound;
    if (c.clipboard) rig.store.values[L"SHOTWARD\\Clipboard\\Value"] = *c.clipboard;
    ASSERT_TRUE(rig.settings.Form_Load()) << c.what;
    ASSERT_EQ(rig.view.signals.size(), 2u) << c.what;
    EXPECT_EQ(rig.view.signals.at(Signal::Sound), c.shownSound) << c.what;
    EXPECT_EQ(rig.view.signals.at(Signal::Clipboard), c.shownClipboard) << c.what;
    for (const wchar_t* section : {L"Sound", L"Clipboard"}) {
      EXPECT_TRUE(Writes(rig, section).empty()) << c.what << ": a value is written only by a click";
    }
  }
}

TEST(Signals, EachClickStoresItsBoxAtOnceInTheManagersWords) {
  Rig rig;
  rig.store.values[L"SHOTWARD\\Sound\\Value"] = L"maybe";
  ASSERT_TRUE(rig.settings.Form_Load());
  struct Click {
    Signal signal;
    bool ticked;  // the box after the click
  };
  for (const Click& click : {Click{Signal::Sound, false}, Click{Signal::Clipboard, true}, Click{Signal::Sound, true},
                             Click{Signal::Clipboard, false}}) {
    // The box changes before its click handler runs, and the handler stores the state it finds in
    // the view. The signal passed in chooses the section, so one handler serves both boxes.
    rig.view.signals[click.signal] = click.ticked;
    rig.settings.CheckSignal_Click(click.signal);
  }
  EXPECT_EQ(Writes(rig, L"Sound"), (std::vector<std::wstring>{L"Off", L"On"}));
  EXPECT_EQ(Writes(rig, L"Clipboard"), (std::vector<std::wstring>{L"On", L"Off"}));
  // What the manager reads back is what the boxes show.
  rig.view.signals[Signal::Clipboard] = true;
  rig.settings.CheckSignal_Click(Signal::Clipboard);
  // Loading through the manager's own reader shows that the stored words mean the same on both
  // sides.
  const SignalSettings::Signals read = SignalSettings::Load(rig.store);
  EXPECT_TRUE(read.Sound);
  EXPECT_TRUE(read.Clipboard);
}

TEST(SaveFolder, ChoosingStoresThePickedFolderAsTheManagerReadsIt) {
  struct Case {
    const char* what;
    std::optional<std::wstring> picked;
    std::wstring stored;  // "<none>": nothing written
    std::wstring shown;
    std::wstring notice;
  };
  // A trailing backslash is dropped before storing, and a network share is accepted like a drive.
  // A picked shell item without a file path is refused with a notice. After a cancel or a refusal
  // nothing is written and the old folder stays on show.
  const Case cases[] = {
      {"a folder", L"D:\\Pictures\\Games", L"D:\\Pictures\\Games", L"D:\\Pictures\\Games\\<game>",
       SaveFolderChosenNotice},
      {"with a trailing backslash", L"D:\\Pictures\\", L"D:\\Pictures", L"D:\\Pictures\\<game>", SaveFolderChosenNotice},
      {"a network share", L"\\\\nas\\shots", L"\\\\nas\\shots", L"\\\\nas\\shots\\<game>", SaveFolderChosenNotice},
      {"cancelled", std::nullopt, L"<none>", L"C:\\Old\\<game>", L""},
      {"no folder on a drive", L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}", L"<none>", L"C:\\Old\\<game>",
       SaveFolderRefusedNotice},
  };
  for (const Case& c : cases) {
    Rig rig;
    // A game found: no standing warning takes the message line.
    rig.InstallGame();
    rig.store.values[L"SHOTWARD\\SaveFolder\\Value"] = L"C:\\Old";
    ASSERT_TRUE(rig.settings.Form_Load());
    // Clears what loading may have recorded, so that the writes read below come from the click.
    rig.store.writes.clear();
    rig.chooser.folder = c.picked;
    rig.settings.CmdChooseSaveFolder_Click();
    EXPECT_EQ(rig.chooser.titles, std::vector<std::wstring>{SaveFolderPickerTitle}) << c.what;
    EXPECT_EQ(Writes(rig, L"SaveFolder").empty() ? L"<none>" : Writes(rig, L"SaveFolder").back(), c.stored) << c.what;
    EXPECT_EQ(rig.view.LabelText(LabelId::SaveFolder), c.shown) << c.what;
    EXPECT_EQ(rig.Shown(), c.notice) << c.what;
  }
}

TEST(SaveFolder, DefaultStoresAnEmptyFolderAndShowsTheDefault) {
  Rig rig;
  rig.store.values[L"SHOTWARD\\SaveFolder\\Value"] = L"D:\\Shots";
  ASSERT_TRUE(rig.settings.Form_Load());
  rig.settings.CmdDefaultSaveFolder_Click();
  // The default is stored as an empty value and the reader takes that as no chosen folder, so the
  // section stays and only its text changes.
  EXPECT_EQ(Writes(rig, L"SaveFolder"), std::vector<std::wstring>{L""});
  EXPECT_EQ(rig.view.LabelText(LabelId::SaveFolder), DefaultSaveFolderText);
  EXPECT_EQ(rig.Shown(), SaveFolderDefaultNotice);
  EXPECT_EQ(OutputSettings::Load(rig.store).SaveFolder, L"");
}

// The pictures filed before stay findable: the folder left is remembered.
TEST(SaveFolder, ChangingTheFolderRemembersTheOneLeftMostRecentFirst) {
  enum class Act { Choose, Default };
  struct Case {
    const char* what;
    std::wstring current;                   // stored SaveFolder
    std::optional<std::wstring> previous;   // stored PreviousFolders
    Act act;
    std::optional<std::wstring> picked;
    std::optional<std::wstring> written;    // nothing: PreviousFolders not written
  };
  const Case cases[] = {
      {"a first choice from the default", L"", std::nullopt, Act::Choose, L"D:\\New", std::nullopt},
      {"another folder", L"C:\\Old", std::nullopt, Act::Choose, L"D:\\New", L"C:\\Old"},
      {"ahead of the older ones", L"C:\\Old", L"E:\\Older", Act::Choose, L"D:\\New", L"C:\\Old|E:\\Older"},
      {"back to one chosen before", L"C:\\Old", L"D:\\New|E:\\Older", Act::Choose, L"D:\\New\\",
       L"C:\\Old|E:\\Older"},
      {"the same folder again", L"C:\\Old", L"E:\\Older", Act::Choose, L"c:\\old\\", std::nullopt},
      {"once, in any case", L"C:\\Old", L"c:\\OLD|E:\\Older", Act::Choose, L"D:\\New", L"C:\\Old|E:\\Older"},
      {"to the default", L"C:\\Old", L"E:\\Older", Act::Default, std::nullopt, L"C:\\Old|E:\\Older"},
      {"cancelled", L"C:\\Old", std::nullopt, Act::Choose, std::nullopt, std::nullopt},
      {"refused", L"C:\\Old", std::nullopt, Act::Choose, L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}", std::nullopt},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.store.values[L"SHOTWARD\\SaveFolder\\Value"] = c.current;
    if (c.previous) rig.store.values[L"SHOTWARD\\PreviousFolders\\Value"] = *c.previous;
    ASSERT_TRUE(rig.settings.Form_Load());
    rig.store.writes.clear();
    rig.chooser.folder = c.picked;
    if (c.act == Act::Choose) rig.settings.CmdChooseSaveFolder_Click();
    else rig.settings.CmdDefaultSaveFolder_Click();
    // An unchanged list must not be written at all, so no expected value means an empty record and
    // not merely an equal text.
    const std::vector<std::wstring> written = Writes(rig, L"PreviousFolders");
    if (c.written) {
      EXPECT_EQ(written, std::vector<std::wstring>{*c.written}) << c.what;
    } else {
      EXPECT_TRUE(written.empty()) << c.what;
    }
  }
}

TEST(SaveFolder, OpenShowsTheFolderInUseInTheFileBrowserOrSaysItIsNotThereYet) {
  struct Case {
    const char* what;
    std::wstring stored;
    std::vector<std::wstring> existing;
    std::wstring opened;  // empty: none, the notice instead
  };
  // For the default there is no single save folder, so the common parent "My Games" is opened. The
  // last case has that parent on disk while the chosen folder is missing: the button must say so
  // and not fall back to the default's folder.
  const Case cases[] = {
      {"the default's games, in My Games", L"", {L"C:\\Users\\Ann\\Documents\\My Games"},
       L"C:\\Users\\Ann\\Documents\\My Games"},
      {"a chosen folder", L"D:\\Shots", {L"D:\\Shots"}, L"D:\\Shots"},
      {"My Games not made yet", L"", {}, L""},
      {"a chosen folder not made yet", L"D:\\Shots", {L"C:\\Users\\Ann\\Documents\\My Games"}, L""},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.store.values[L"SHOTWARD\\SaveFolder\\Value"] = c.stored;
    for (const auto& folder : c.existing) rig.games.AddFolder(folder);
    ASSERT_TRUE(rig.settings.Form_Load());
    rig.settings.CmdOpenSaveFolder_Click();
    if (c.opened.empty()) {
      EXPECT_TRUE(rig.launcher.launches.empty()) << c.what;
      EXPECT_EQ(rig.Shown(), SaveFolderMissingNotice) << c.what;
    } else {
      ASSERT_EQ(rig.launcher.launches.size(), 1u) << c.what;
      EXPECT_EQ(rig.launcher.launches[0], (Launch{L"C:\\Windows\\explorer.exe", L"", L"\"" + c.opened + L"\"", L"open"}))
          << c.what;
    }
  }
}

// --- The Proton prefix

TEST(Proton, APathInsideAnAppsCompatdataFolderIsInAPrefix) {
  struct Case {
    const wchar_t* path;
    bool inside;
  };
  // The path must hold "steamapps/compatdata/" followed by something: that something is the app's
  // folder, so the library's compatdata folder itself does not count. Letter case is ignored, and
  // steamapps has to be a whole path part, which rules out "mysteamapps".
  for (const Case& c : {
           Case{L"/home/ann/.steam/steam/steamapps/compatdata/22330/pfx/drive_c/users/steamuser/Documents", true},
           Case{L"/mnt/games/SteamLibrary/steamapps/compatdata/489830/pfx/", true},
           Case{L"/home/ann/.local/share/Steam/SteamApps/compatdata/22330/pfx", true},  // older libraries' spelling
           Case{L"/home/ann/.steam/steam/steamapps/compatdata/22330", true},
           Case{L"/home/ann/.steam/steam/steamapps/compatdata/", false},  // the library's folder, no game's
           Case{L"/home/ann/.steam/steam/steamapps/compatdata", false},
           Case{L"/home/ann/.steam/steam/steamapps/common/Skyrim/Data", false},
           Case{L"/home/ann/mysteamapps/compatdata/22330", false},  // not the folder's whole name
           Case{L"/home/ann/Pictures", false},
           Case{L"", false},
       }) {
    EXPECT_EQ(Proton::InPrefix(c.path), c.inside) << Narrow(c.path);
  }
}

TEST(Proton, TheHomeComesFromHomeElseFromWinesHomeFolder) {
  struct Case {
    const wchar_t *home, *wineHomeDir, *unix, *dos;
  };
  for (const Case& c : {Case{L"/home/ann", L"\\??\\Z:\\home\\other", L"/home/ann", L""},
                        Case{L"/home/ann/", L"", L"/home/ann", L""},
                        Case{L"", L"\\??\\Z:\\home\\ann", L"", L"Z:\\home\\ann"},
                        Case{L"C:\\users\\ann", L"\\??\\Z:\\home\\ann", L"", L"Z:\\home\\ann"},  // no Unix path
                        Case{L"", L"\\??\\unix/home/ann", L"/home/ann", L""},
                        Case{L"", L"Z:\\home\\ann", L"", L""},
                        Case{L"", L"", L"", L""}}) {
    const Proton::HomeText home = Proton::HomeFrom(c.home, c.wineHomeDir);
    EXPECT_EQ(home.Unix, c.unix) << Narrow(c.home) << " / " << Narrow(c.wineHomeDir);
    EXPECT_EQ(home.Dos, c.dos) << Narrow(c.home) << " / " << Narrow(c.wineHomeDir);
  }
  EXPECT_EQ(Proton::UserDirsFile(L"/home/ann", L""), L"/home/ann/.config/user-dirs.dirs");
  EXPECT_EQ(Proton::UserDirsFile(L"/home/ann", L"/home/ann/.cfg/"), L"/home/ann/.cfg/user-dirs.dirs");
  // A relative configuration folder is ignored in favour of .config under the home. With no home
  // and no such folder there is no file to name.
  EXPECT_EQ(Proton::UserDirsFile(L"/home/ann", L"relative"), L"/home/ann/.config/user-dirs.dirs");
  EXPECT_EQ(Proton::UserDirsFile(L"", L""), L"");
}

TEST(Proton, ThePicturesFolderIsTheDesktopsOneElseHomePictures) {
  const std::wstring written = L"# This file is written by xdg-user-dirs-update\n"
                               L"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                               L"XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
  struct Case {
    const char* what;
    std::wstring environment;
    std::optional<std::wstring> userDirs;
    std::wstring pictures;
  };
  // The environment's value comes first if it is absolute, then the file's entry, then "Pictures"
  // in the home. An entry counts only in quotes and as an absolute path or one under "$HOME/";
  // comments and names such as $HOMEPAGE are skipped. An entry that is the home itself is the
  // convention for having no such folder, so it also falls through to "Pictures".
  const Case cases[] = {
      {"no file", L"", std::nullopt, L"/home/ann/Pictures"},
      {"the file's entry", L"", written, L"/home/ann/Bilder"},
      {"with Windows line ends and a trailing slash", L"", L"XDG_PICTURES_DIR=\"$HOME/Fotos/\"\r\n",
       L"/home/ann/Fotos"},
      {"an absolute entry", L"", L"XDG_PICTURES_DIR=\"/data/pictures\"\n", L"/data/pictures"},
      {"the home itself means none", L"", L"XDG_PICTURES_DIR=\"$HOME/\"\n", L"/home/ann/Pictures"},
      {"a commented entry", L"", L"# XDG_PICTURES_DIR=\"$HOME/Old\"\n", L"/home/ann/Pictures"},
      {"an entry of another form", L"", L"XDG_PICTURES_DIR=Bilder\n", L"/home/ann/Pictures"},
      {"$HOME as part of a name", L"", L"XDG_PICTURES_DIR=\"$HOMEPAGE/x\"\n", L"/home/ann/Pictures"},
      {"the environment's over the file's", L"/srv/shots", written, L"/srv/shots"},
      {"a relative environment value", L"shots", written, L"/home/ann/Bilder"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Proton::PicturesFolder(L"/home/ann", c.environment, c.userDirs), c.pictures) << c.what;
  }
  EXPECT_EQ(Proton::PicturesFolder(L"", L"", std::nullopt), L"") << "no home";
}

TEST(Proton, AUnixPathBecomesWinesDrivePathElseOneThroughZ) {
  struct Case {
    const wchar_t *answer, *unix, *windows;
  };
  for (const Case& c : {Case{L"Z:\\home\\ann\\Pictures", L"/home/ann/Pictures", L"Z:\\home\\ann\\Pictures"},
                        Case{L"H:\\Pictures", L"/home/ann/Pictures", L"H:\\Pictures"},
                        Case{L"\\\\?\\unix\\home\\ann\\Pictures", L"/home/ann/Pictures", L"Z:\\home\\ann\\Pictures"},
                        Case{L"", L"/home/ann/Pictures/Quarrow Screenshots",
                             L"Z:\\home\\ann\\Pictures\\Quarrow Screenshots"},
                        Case{L"", L"/home/ann/what?", L""},  // no Windows name holds it
                        Case{L"", L"relative", L""}}) {
    EXPECT_EQ(Proton::WindowsPath(c.answer, c.unix), c.windows) << Narrow(c.unix);
  }
}

namespace {

// A Proton game's prefix as Wine shows it: C: is its drive_c, Z: the root;
// the documents folder inside it, the home outside.
void ProtonPrefix(Rig& rig) {
  // Call this before Form_Load, and make a test's own changes after it, since they override these
  // values. Z: maps to an empty text because the rest of the path brings its own slash: "" and
  // "/home" make "/home". The existing folders are given in lower case.
  rig.output.wine = true;
  rig.output.drives[L"c:"] = L"/home/ann/.local/share/Steam/steamapps/compatdata/22330/pfx/drive_c";
  rig.output.drives[L"z:"] = L"";
  rig.output.drives[L"d:"] = L"/mnt/data";
  rig.platform.documents = L"C:\\users\\steamuser\\Documents";
  for (const wchar_t* folder : {L"c:\\users", L"c:\\users\\steamuser", L"c:\\users\\steamuser\\documents",
                                L"z:\\home", L"z:\\home\\ann"}) {
    rig.output.existing.insert(folder);
  }
  rig.output.environment[L"WINEHOMEDIR"] = L"\\??\\Z:\\home\\ann";
}

}  // namespace

TEST(Proton, TheWindowWarnsOfAFolderInAPrefixAndOffersOneOutside) {
  const std::wstring offered = L"Z:\\home\\ann\\Pictures\\Quarrow Screenshots";
  struct Case {
    const char* what;
    std::function<void(Rig&)> arrange;
    bool warned;
    std::wstring offer;  // empty: no button
  };
  // A warning needs Wine and a save folder whose Unix path lies in a prefix, whether that folder
  // is the default, chosen, or the default standing in for an unreadable value. The offer is
  // separate: it needs a known home that is itself outside a prefix. So a warning can stand
  // without a button, but no button appears without a warning.
  const Case cases[] = {
      {"the default folder in the prefix's documents", [](Rig&) {}, true, offered},
      {"a chosen folder in the prefix, not made yet",
       [](Rig& rig) { rig.store.values[L"SHOTWARD\\SaveFolder\\Value"] = L"C:\\users\\steamuser\\Shots\\New"; }, true,
       offered},
      {"a chosen folder outside",
       [](Rig& rig) { rig.store.values[L"SHOTWARD\\SaveFolder\\Value"] = L"D:\\Shots"; }, false, L""},
      {"an unreadable chosen folder: the default's, in the prefix",
       [](Rig& rig) { rig.store.values[L"SHOTWARD\\SaveFolder\\Value"] = L"Shots"; }, true, offered},
      {"the desktop's Pictures folder",
       [](Rig& rig) {
         rig.output.unixFiles[L"/home/ann/.config/user-dirs.dirs"] = L"XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
       },
       true, L"Z:\\home\\ann\\Bilder\\Quarrow Screenshots"},
      {"HOME as Wine passes it when it does",
       [](Rig& rig) { rig.output.environment[L"HOME"] = L"/home/bob"; }, true,
       L"Z:\\home\\bob\\Pictures\\Quarrow Screenshots"},
      {"Wine gives no DOS path: through Z:", [](Rig& rig) { rig.output.dosAnswers = false; }, true, offered},
      {"a home inside a prefix: no folder to offer",
       [](Rig& rig) {
         rig.output.environment[L"HOME"] = L"/home/ann/.local/share/Steam/steamapps/compatdata/22330/pfx";
       },
       true, L""},
      {"no home known", [](Rig& rig) { rig.output.environment.clear(); }, true, L""},
      {"on Windows, whatever the paths", [](Rig& rig) { rig.output.wine = false; }, false, L""},
  };
  for (const Case& c : cases) {
    Rig rig;
    ProtonPrefix(rig);
    c.arrange(rig);
    ASSERT_TRUE(rig.settings.Form_Load()) << c.what;
    EXPECT_EQ(rig.view.LabelText(LabelId::SaveNote), c.warned ? ProtonWarning : L"") << c.what;
    EXPECT_EQ(rig.view.moveOutShown, !c.offer.empty()) << c.what;
    // The folder offered is the one made when the player takes it.
    rig.settings.CmdMoveOut_Click();
    EXPECT_EQ(rig.output.made, c.offer.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{c.offer})
        << c.what;
  }
}

TEST(Proton, MovingOutStoresTheFolderOutsideMakesItAndTheWarningGoes) {
  Rig rig;
  ProtonPrefix(rig);
  ASSERT_TRUE(rig.settings.Form_Load());
  const std::wstring offered = L"Z:\\home\\ann\\Pictures\\Quarrow Screenshots";
  ASSERT_TRUE(rig.view.moveOutShown);
  // Gives the fake disk the parent folder, so that the new folder has a place to be made in.
  rig.output.existing.insert(L"z:\\home\\ann\\pictures");
  rig.settings.CmdMoveOut_Click();
  EXPECT_EQ(Writes(rig, L"SaveFolder"), std::vector<std::wstring>{offered});
  EXPECT_EQ(OutputSettings::Load(rig.store).SaveFolder, offered) << "as the manager reads it";
  EXPECT_EQ(rig.output.made, std::vector<std::wstring>{offered});
  // After the move the same click refreshes the folder line, the warning and the button. The
  // chosen folder now lies outside the prefix, so the last two go together.
  EXPECT_EQ(rig.view.LabelText(LabelId::SaveFolder), offered + L"\\<game>");
  EXPECT_EQ(rig.view.LabelText(LabelId::SaveNote), L"");
  EXPECT_FALSE(rig.view.moveOutShown);
  EXPECT_EQ(rig.Shown(), SaveFolderChosenNotice);

  // Default brings the prefix's folder, and the warning, back.
  rig.settings.CmdDefaultSaveFolder_Click();
  EXPECT_EQ(rig.view.LabelText(LabelId::SaveNote), ProtonWarning);
  EXPECT_TRUE(rig.view.moveOutShown);
}

TEST(Proton, MovingOutRemembersTheFolderLeft) {
  Rig rig;
  ProtonPrefix(rig);
  rig.store.values[L"SHOTWARD\\SaveFolder\\Value"] = L"C:\\users\\steamuser\\Shots";
  ASSERT_TRUE(rig.settings.Form_Load());
  ASSERT_TRUE(rig.view.moveOutShown);
  rig.output.existing.insert(L"z:\\home\\ann\\pictures");
  rig.settings.CmdMoveOut_Click();
  // Moving out counts as a change of folder like any other, so the pictures left in the prefix can
  // still be found through the list.
  EXPECT_EQ(Writes(rig, L"PreviousFolders"), std::vector<std::wstring>{L"C:\\users\\steamuser\\Shots"});
}

// The Linux Pictures a file, say: the folder outside cannot be made, and
// the choice stays as it was.
TEST(Proton, AFolderOutsideThatCannotBeMadeIsNotStoredAndSaysSo) {
  Rig rig;
  ProtonPrefix(rig);
  ASSERT_TRUE(rig.settings.Form_Load());
  ASSERT_TRUE(rig.view.moveOutShown);
  // The folder is made before the choice is stored. With the opposite order a failure here would
  // leave the manager with a save folder that does not exist.
  rig.output.makeFails = true;
  rig.settings.CmdMoveOut_Click();
  EXPECT_TRUE(Writes(rig, L"SaveFolder").empty());
  // The refresh reads the store again, which shows that the unchanged display below is the stored
  // state and not just a label nobody updated.
  rig.settings.RefreshSaveFolder();
  EXPECT_EQ(rig.view.LabelText(LabelId::SaveFolder), DefaultSaveFolderText);
  EXPECT_EQ(rig.Shown(), MoveOutRefusedNotice);
  EXPECT_EQ(rig.view.LabelText(LabelId::SaveNote), ProtonWarning) << "still in the prefix";
  EXPECT_TRUE(rig.view.moveOutShown) << "offered again once it can be made";
}

TEST(Proton, TheUnixPathOfAFolderNotMadeYetComesThroughItsNearestParent) {
  Rig rig;
  ProtonPrefix(rig);
  // The nearest existing folder is translated and the missing parts are added to its Unix path:
  // for a\b\c that is the steamuser folder plus "/a/b/c". On Z: the nearest one is the root
  // itself. A drive with no mapping and a network path have no Unix path, so the answer is nothing
  // and not a guess.
  EXPECT_EQ(UnixFolderOf(L"C:\\users\\steamuser\\Documents", rig.output),
            L"/home/ann/.local/share/Steam/steamapps/compatdata/22330/pfx/drive_c/users/steamuser/Documents");
  EXPECT_EQ(UnixFolderOf(L"C:\\users\\steamuser\\a\\b\\c", rig.output),
            L"/home/ann/.local/share/Steam/steamapps/compatdata/22330/pfx/drive_c/users/steamuser/a/b/c");
  EXPECT_EQ(UnixFolderOf(L"Z:\\new\\shots", rig.output), L"/new/shots") << "the root's drive";
  EXPECT_EQ(UnixFolderOf(L"Q:\\no\\drive", rig.output), std::nullopt);
  EXPECT_EQ(UnixFolderOf(L"\\\\nas\\shots", rig.output), std::nullopt);
  rig.output.wine = false;
  // Empties the record of questions so that it covers the last call alone, where not running under
  // Wine must end the function before it asks for any path.
  rig.output.asked.clear();
  EXPECT_EQ(UnixFolderOf(L"C:\\users\\steamuser\\Documents", rig.output), std::nullopt);
  EXPECT_TRUE(rig.output.asked.empty()) << "Windows is not asked";
}

// --- The games' own screenshot settings

namespace {

const std::wstring MorrowindIni = L"D:\\Games\\Morrowind\\Morrowind.ini";
const std::wstring OblivionIni = L"C:\\Users\\Ann\\Documents\\My Games\\Oblivion\\Oblivion.ini";
const std::wstring SkyrimCustomIni = L"C:\\Users\\Ann\\Documents\\My Games\\Skyrim\\SkyrimCustom.ini";
const std::wstring Fallout3Ini = L"C:\\Users\\Ann\\Documents\\My Games\\Fallout3\\FALLOUT.INI";

// A known game installed, its INI setting as given.
void GameWithIni(Rig& rig, const std::wstring& game, bool enabled, const std::wstring& file,
                 const std::wstring& program) {
  rig.InstallGame(game, L"D:\\Games\\" + game);
  rig.gameIni.settings[game] = {enabled, file, program};
}

bool TextShown(const std::vector<Shown>& shown, const std::wstring& text) {
  return std::any_of(shown.begin(), shown.end(), [&](const Shown& s) { return s.text == text; });
}

}  // namespace

TEST(GameShots, TheMessageLineNamesEachFoundGameWhoseScreenshotsAreOff) {
  struct Case {
    const char* what;
    std::function<void(Rig&)> arrange;
    std::wstring warning;  // empty: none, the tips rotate
  };
  // One or two games are listed with their INI files, and from three on the names stand alone to
  // keep the line short. The names are those of the games line, not the registry's. A game counts
  // only if its registered folder exists, and a folder the player added gets no INI check even
  // under a known game's name.
  const Case cases[] = {
      {"a game that writes its screenshots",
       [](Rig& rig) { GameWithIni(rig, L"Morrowind", true, MorrowindIni, L"Morrowind.exe"); }, L""},
      {"a game whose screenshots are off, by its file's name",
       [](Rig& rig) { GameWithIni(rig, L"Morrowind", false, MorrowindIni, L"Morrowind.exe"); },
       L"Screenshots are turned off in Morrowind (Morrowind.ini)"},
      {"the custom file that turns them off, and the name the games line shows",
       [](Rig& rig) {
         GameWithIni(rig, L"Skyrim", false, SkyrimCustomIni, L"TESV.exe");
         GameWithIni(rig, L"Fallout3", true, Fallout3Ini, L"Fallout3.exe");
       },
       L"Screenshots are turned off in Skyrim (SkyrimCustom.ini)"},
      {"two games off",
       [](Rig& rig) {
         GameWithIni(rig, L"Morrowind", false, MorrowindIni, L"Morrowind.exe");
         GameWithIni(rig, L"Oblivion", true, OblivionIni, L"Oblivion.exe");
         GameWithIni(rig, L"Fallout3", false, Fallout3Ini, L"Fallout3.exe");
       },
       L"Screenshots are turned off in Morrowind (Morrowind.ini) and Fallout 3 (FALLOUT.INI)"},
      {"three games off: their names alone",
       [](Rig& rig) {
         GameWithIni(rig, L"Morrowind", false, MorrowindIni, L"Morrowind.exe");
         GameWithIni(rig, L"Oblivion", false, OblivionIni, L"Oblivion.exe");
         GameWithIni(rig, L"Fallout3", false, Fallout3Ini, L"Fallout3.exe");
       },
       L"Screenshots are turned off in the INI files of Morrowind, Oblivion and Fallout 3"},
      {"a game whose registry entry names no folder is not found",
       [](Rig& rig) {
         rig.games.installed[L"Morrowind"] = L"D:\\Gone";
         rig.gameIni.settings[L"Morrowind"] = {false, MorrowindIni, L"Morrowind.exe"};
         rig.InstallGame(L"Skyrim");
       },
       L""},
      {"a folder the player added under a game's name has no INI rule",
       [](Rig& rig) {
         rig.InstallGame(L"Skyrim");
         rig.games.added = {{L"Oblivion", L"E:\\Oblivion"}};
         rig.games.AddFolder(L"E:\\Oblivion");
         rig.gameIni.settings[L"Oblivion"] = {false, OblivionIni, L"Oblivion.exe"};
       },
       L""},
  };
  for (const Case& c : cases) {
    Rig rig;
    c.arrange(rig);
    ASSERT_TRUE(rig.settings.Form_Load()) << c.what;
    EXPECT_EQ(rig.view.turnOnShown, !c.warning.empty()) << c.what;
    const auto shown = Watch(rig, 30);
    if (c.warning.empty()) {
      EXPECT_TRUE(TextShown(shown, InformationTexts[1])) << c.what << ": the tips rotate";
      for (const auto& s : shown) EXPECT_EQ(s.text.find(L"Screenshots are"), std::wstring::npos) << c.what;
    } else {
      // A single stretch over 30 seconds means that the warning was there from the first tick and
      // never gave way to a tip or a gap.
      ASSERT_EQ(shown.size(), 1u) << c.what << ": the warning stands over the rotation";
      EXPECT_EQ(shown[0].text, c.warning) << c.what;
    }
  }
}

TEST(GameShots, EachFoundGameIsReadFromItsFolderAndTheDocumentsFolder) {
  Rig rig;
  rig.platform.documents = L"C:\\users\\ann\\Documents\\";  // as Wine answers it
  GameWithIni(rig, L"Morrowind", false, MorrowindIni, L"Morrowind.exe");
  GameWithIni(rig, L"FalloutNV", true, L"C:\\users\\ann\\Documents\\My Games\\FalloutNV\\FALLOUT.INI",
              L"FalloutNV.exe");
  rig.games.added = {{L"Indie", L"E:\\Indie"}};
  rig.games.AddFolder(L"E:\\Indie");
  ASSERT_TRUE(rig.settings.Form_Load());
  // One read for each known game at load, in the order of the games line. The player's added
  // folder is missing here because no INI rule belongs to it.
  const std::vector<FakeGameIni::Read> expected = {{L"Morrowind", L"D:\\Games\\Morrowind", L"C:\\users\\ann\\Documents"},
                                                   {L"FalloutNV", L"D:\\Games\\FalloutNV", L"C:\\users\\ann\\Documents"}};
  EXPECT_EQ(rig.gameIni.reads, expected) << "the known games only, documents without its trailing backslash";
}

// Both warnings hold at once and there is one line. The manager's problem takes it, and the INI
// warning follows when that problem is cleared, without a reload. The button depends on the INI
// setting alone.
TEST(GameShots, AStandingProblemOfTheManagerComesFirst) {
  Rig rig;
  GameWithIni(rig, L"Morrowind", false, MorrowindIni, L"Morrowind.exe");
  rig.platform.managerRunning = true;
  ManagerStatus::Status status = RunningStatus();
  status.Problems = {{ManagerStatus::ProblemKind::DiskFull, L"D:\\Shots", ManagerStatus::CauseCode::DiskFull}};
  rig.platform.status = ManagerStatus::Encode(status);
  ASSERT_TRUE(rig.settings.Form_Load());
  rig.TickFor(1);
  EXPECT_EQ(rig.view.LabelText(LabelId::Error), L"Warning: The disk of the Screen Shots folder is full: D:\\Shots");
  EXPECT_TRUE(rig.view.turnOnShown) << "the button is there all the same";
  status.Problems.clear();
  rig.platform.status = ManagerStatus::Encode(status);
  rig.TickFor(1);
  EXPECT_EQ(rig.view.LabelText(LabelId::Error), L"Screenshots are turned off in Morrowind (Morrowind.ini)");
}

TEST(GameShots, TheButtonTurnsTheSettingOnOrSaysWhyItCouldNot) {
  using GameIni::TurnOnOutcome;
  const std::wstring warning = L"Screenshots are turned off in Morrowind (Morrowind.ini)";
  struct Case {
    const char* what;
    bool running;
    TurnOnOutcome outcome;
    std::wstring notice;
    bool stillOff;  // the warning and the button stay
  };
  // Whether the game runs is checked before the file is touched, because the game would write its
  // own settings over the change when it quits. The outcome in that row would be a success, so the
  // empty record of attempts shows that the check came first. Every other outcome has a notice of
  // its own that says whether the file changed.
  const Case cases[] = {
      {"turned on", false, TurnOnOutcome::TurnedOn,
       L"Screenshots turned on in Morrowind; the old file is kept as Morrowind.ini.quarrow-backup.", false},
      {"the game runs: its file is left alone", true, TurnOnOutcome::TurnedOn,
       L"Close Morrowind first: it rewrites Morrowind.ini when it quits.", true},
      {"read-only", false, TurnOnOutcome::ReadOnly, L"Morrowind.ini is read-only: nothing was changed.", true},
      {"held by another program", false, TurnOnOutcome::Locked,
       L"Morrowind.ini is in use by another program: nothing was changed.", true},
      {"gone meanwhile", false, TurnOnOutcome::Missing, L"Morrowind.ini was not found: nothing was changed.", true},
      {"any other failure", false, TurnOnOutcome::Unchanged, L"Morrowind.ini could not be written: it was left as it was.",
       true},
  };
  for (const Case& c : cases) {
    Rig rig;
    GameWithIni(rig, L"Morrowind", false, MorrowindIni, L"Morrowind.exe");
    rig.gameIni.outcomes[L"Morrowind"] = c.outcome;
    if (c.running) rig.processes.running.insert(L"Morrowind.exe");
    ASSERT_TRUE(rig.settings.Form_Load()) << c.what;
    rig.TickFor(1);
    ASSERT_EQ(rig.view.LabelText(LabelId::Error), warning) << c.what;
    ASSERT_TRUE(rig.view.turnOnShown) << c.what;

    rig.settings.CmdTurnOnShots_Click();
    const std::vector<std::pair<std::wstring, std::wstring>> asked = {{L"Morrowind", MorrowindIni}};
    EXPECT_EQ(rig.gameIni.turnOns, c.running ? decltype(asked){} : asked) << c.what;
    // The settings are read again within the click, so the button is right before the next tick or
    // the next periodic reading.
    EXPECT_EQ(rig.view.turnOnShown, c.stillOff) << c.what << ": the button, read again at once";
    const auto shown = Watch(rig, 25);
    ASSERT_GE(shown.size(), 2u) << c.what;
    EXPECT_EQ(shown[0].text, c.notice) << c.what;
    EXPECT_GE(shown[0].to - shown[0].from, 10.0) << c.what;
    // The notice covers the warning for its 10 seconds. Afterwards the warning returns if the
    // setting is still off; if not, the line goes back to the tips.
    EXPECT_EQ(TextShown(shown, warning), c.stillOff) << c.what << ": the warning after the notice";
    if (!c.stillOff) {
      EXPECT_TRUE(TextShown(shown, InformationTexts[2])) << c.what << ": the tips again";
    }
    EXPECT_EQ(rig.view.turnOnShown, c.stillOff) << c.what;
  }
}

// One press handles all games that are off, one by one, so the running game does not keep the
// other from being changed. The two notices are queued and shown in turn, where a second one would
// otherwise replace the first before it is read. The warning, now about the remaining game alone,
// comes last.
TEST(GameShots, WithTwoGamesOffEachIsTurnedOnOrLeftAndEachNoticeTakesItsTurn) {
  Rig rig;
  GameWithIni(rig, L"Morrowind", false, MorrowindIni, L"Morrowind.exe");
  GameWithIni(rig, L"Oblivion", false, OblivionIni, L"Oblivion.exe");
  rig.processes.running.insert(L"Morrowind.exe");
  ASSERT_TRUE(rig.settings.Form_Load());
  rig.settings.CmdTurnOnShots_Click();
  EXPECT_EQ(rig.gameIni.turnOns, (std::vector<std::pair<std::wstring, std::wstring>>{{L"Oblivion", OblivionIni}}));
  EXPECT_TRUE(rig.view.turnOnShown) << "Morrowind's stays off";
  std::vector<std::wstring> texts;
  for (const auto& s : Watch(rig, 25)) {
    if (!s.text.empty()) texts.push_back(s.text);
  }
  const std::vector<std::wstring> expected = {
      L"Close Morrowind first: it rewrites Morrowind.ini when it quits.",
      L"Screenshots turned on in Oblivion; the old file is kept as Oblivion.ini.quarrow-backup.",
      L"Screenshots are turned off in Morrowind (Morrowind.ini)"};
  EXPECT_EQ(texts, expected);

  // Morrowind closed: the next press turns it on and the warning goes.
  rig.processes.running.clear();
  rig.settings.CmdTurnOnShots_Click();
  EXPECT_EQ(rig.gameIni.turnOns.back(), (std::pair<std::wstring, std::wstring>{L"Morrowind", MorrowindIni}));
  EXPECT_EQ(rig.gameIni.turnOns.size(), 2u) << "Oblivion, on now, is not touched again";
  EXPECT_FALSE(rig.view.turnOnShown);
}

TEST(GameShots, TheFilesAreReadAgainEveryFewSecondsNotAtEveryTick) {
  Rig rig;
  GameWithIni(rig, L"Morrowind", true, MorrowindIni, L"Morrowind.exe");
  ASSERT_TRUE(rig.settings.Form_Load());
  ASSERT_EQ(rig.gameIni.reads.size(), 1u);
  rig.TickFor(8);
  // One reading comes from loading, the rest from the 32 ticks of 8 seconds divided by the period,
  // rounded down. With a period of 10 ticks, for example, that would be 3 more.
  EXPECT_EQ(rig.gameIni.reads.size(), 1u + 8 * 4 / GameIniTicks);
  EXPECT_GE(GameIniTicks, 8) << "at most twice a second";
  EXPECT_LE(GameIniTicks, 40) << "and at least every ten seconds";

  // Turned off by hand, and on again: seen within a period each time.
  rig.gameIni.settings[L"Morrowind"].Enabled = false;
  // The whole seconds in a period plus one are sure to contain a full period, wherever the last
  // reading fell. For a period of 10 ticks this gives 3 seconds, which are 12 ticks.
  rig.TickFor(GameIniTicks / 4 + 1);
  EXPECT_TRUE(rig.view.turnOnShown);
  EXPECT_EQ(rig.view.LabelText(LabelId::Error), L"Screenshots are turned off in Morrowind (Morrowind.ini)");
  rig.gameIni.settings[L"Morrowind"].Enabled = true;
  rig.TickFor(GameIniTicks / 4 + 1);
  EXPECT_FALSE(rig.view.turnOnShown);
  EXPECT_NE(rig.view.LabelText(LabelId::Error), L"Screenshots are turned off in Morrowind (Morrowind.ini)");
}

// --- The window's language

namespace {

using Texts::Language;

// A few texts of a language without a table yet, the rest English.
std::map<int, std::wstring> SomeGerman() {
  return {{IDS_STOPPED_CAPTION, L"Angehalten, zum Starten klicken"},
          {IDS_STOPPED_TOOLTIP, L"Quarrow Screenshot Manager l\u00e4uft NICHT."},
          {IDS_QUALITY_PERCENT, L"%1 %%"},
          {IDS_FOLDER_LINE_MISSING, L"%1: %2  (fehlt)"},
          {IDS_TIP_1, L"Vertraue nur dieser Software von Modvault."},
          {IDS_TIP_2, L"Zeigen deine Spiele UAC-, dann speichert Windows dein Spiel virtuell."},
          {IDS_NO_GAME, L"Kein unterst\u00fctztes Spiel gefunden."},
          {IDS_SAVE_FOLDER_DEFAULT, L"Standard: Dokumente\\My Games\\%1\\Screen Shots"},
          {IDS_GAME_PLACEHOLDER, L"<Spiel>"}};
}

std::wstring StoredLanguage(const Rig& rig) { return rig.Stored(L"Language"); }

}  // namespace

TEST(Language, TheWindowSpeaksTheStoredChoiceElseWindowsLanguage) {
  struct Case {
    const char* what;
    std::uint16_t ui;
    std::optional<std::wstring> stored;
    Language language;
    std::size_t choice;  // 0: Windows' language; else 1 + its place in Texts::Languages
  };
  // The first two numbers differ in region but share the language in their lower ten bits (0x007),
  // so both give German. A language without texts gives English. A stored code wins over Windows'
  // language; an empty or unknown one counts as not stored, with choice 0.
  for (const Case& c : {
           Case{"German Windows", 0x0407, std::nullopt, Language::German, 0},
           Case{"Austrian German Windows", 0x0C07, L"", Language::German, 0},
           Case{"English Windows", 0x0409, std::nullopt, Language::English, 0},
           Case{"Dutch Windows", 0x0413, std::nullopt, Language::English, 0},
           Case{"Russian chosen on German Windows", 0x0407, L"ru", Language::Russian, 3},
           Case{"German chosen on English Windows", 0x0409, L"de", Language::German, 4},
           Case{"Brazilian Portuguese chosen", 0x0409, L"pt-BR", Language::PortugueseBrazil, 8},
           Case{"a language not spoken stored", 0x0407, L"tlh", Language::German, 0},
       }) {
    Rig rig;
    rig.texts.Add(Language::German, SomeGerman());
    rig.platform.uiLanguage = c.ui;
    if (c.stored) rig.store.values[FakeStore::Name(L"SHOTWARD", L"Language", L"Value")] = *c.stored;
    ASSERT_TRUE(rig.settings.Form_Load()) << c.what;
    EXPECT_EQ(rig.view.language, c.language) << c.what;
    EXPECT_EQ(rig.view.languageChoice, c.choice) << c.what;
    EXPECT_EQ(rig.settings.Book().Lang(), c.language) << c.what;
    // German's from the few texts above, the others' from their tables.
    const std::wstring caption = Texts::Book(rig.texts, c.language).Text(IDS_STOPPED_CAPTION);
    if (c.language == Language::German) {
      EXPECT_EQ(caption, L"Angehalten, zum Starten klicken");
    }
    EXPECT_EQ(rig.view.caption, caption) << c.what << ": the button in the window's language";
    // A missing value stays missing and an unknown code stays as it is, so following Windows'
    // language is not turned into a fixed choice by opening the window.
    EXPECT_EQ(StoredLanguage(rig), c.stored.value_or(L"<none>")) << c.what << ": loading stores nothing";
  }
}

TEST(Language, AChoiceIsStoredAndChangesEveryTextAtOnce) {
  Rig rig;
  rig.texts.Add(Language::German, SomeGerman());
  rig.InstallGame();
  rig.games.added = {{L"Gone", L"D:\\Gone"}};
  ASSERT_TRUE(rig.settings.Form_Load());
  // The rotation's second tip shows.
  rig.TickFor(5);
  ASSERT_EQ(rig.view.LabelText(LabelId::Error), InformationTexts[1]);
  const int writes = rig.view.textWrites;

  // The list's entry 0 stands for Windows' language, so entry 4 is the fourth language and stores
  // "de". All fixed texts are rewritten once, and the button, labels, folder list and current tip
  // are built again within the call.
  rig.settings.ListLanguage_Change(4);
  EXPECT_EQ(StoredLanguage(rig), L"de");
  EXPECT_EQ(rig.view.textWrites, writes + 1);
  EXPECT_EQ(rig.view.language, Language::German);
  EXPECT_EQ(rig.view.languageChoice, 4u);
  // At once, before the next tick.
  EXPECT_EQ(rig.view.caption, L"Angehalten, zum Starten klicken");
  EXPECT_EQ(rig.view.tooltip, L"Quarrow Screenshot Manager l\u00e4uft NICHT.");
  EXPECT_EQ(rig.view.LabelText(LabelId::Quality), L"100 %");
  EXPECT_EQ(rig.view.folderLines, std::vector<std::wstring>{L"Gone: D:\\Gone  (fehlt)"});
  EXPECT_EQ(rig.view.LabelText(LabelId::SaveFolder), L"Standard: Dokumente\\My Games\\<Spiel>\\Screen Shots");
  // The same tip is shown translated and the rotation does not skip ahead: the line remembers
  // which text it shows and not just the words.
  EXPECT_EQ(rig.view.LabelText(LabelId::Error),
            L"Zeigen deine Spiele UAC-, dann speichert Windows dein Spiel virtuell.");
  // A text the table lacks shows in English.
  EXPECT_EQ(rig.view.LabelText(LabelId::Games), L"Skyrim");
  const std::wstring german = rig.view.LabelText(LabelId::Error);
  const auto shownNow = [&] { return rig.view.LabelText(LabelId::Error); };
  // Ticks past the rest of the German tip and the gap after it. The limit of 25 seconds ends the
  // loop if the line never changes, and the comparison below then fails.
  for (int i = 0; i < 25 * 4 && (shownNow() == german || shownNow().empty()); ++i) rig.Tick();
  EXPECT_EQ(rig.view.LabelText(LabelId::Error), InformationTexts[2]) << "the next tip, without German words";

  // Back to Windows' language (English here): the setting emptied.
  rig.settings.ListLanguage_Change(0);
  EXPECT_EQ(StoredLanguage(rig), L"");
  EXPECT_EQ(rig.view.language, Language::English);
  EXPECT_EQ(rig.view.caption, StoppedCaption);
  EXPECT_EQ(rig.view.LabelText(LabelId::Quality), L"100%");

  // No such entry: nothing changes.
  const auto stored = rig.store.writes.size();
  rig.settings.ListLanguage_Change(10);
  rig.settings.ListLanguage_Change(-1);
  EXPECT_EQ(rig.store.writes.size(), stored);
  EXPECT_EQ(rig.view.language, Language::English);
}

// A warning is a standing state, so it can be worded again in the new language. A notice is kept
// as finished text, with nothing left to translate it from, so it is taken down when the language
// changes.
TEST(Language, AWarningShowsInTheNewLanguageAtOnceAndANoticeGoes) {
  Rig rig;
  rig.texts.Add(Language::German, SomeGerman());
  ASSERT_TRUE(rig.settings.Form_Load());
  rig.Tick();
  ASSERT_EQ(rig.view.LabelText(LabelId::Error), NoGameText);
  rig.settings.ListLanguage_Change(4);
  EXPECT_EQ(rig.view.LabelText(LabelId::Error), L"Kein unterst\u00fctztes Spiel gefunden.");

  rig.InstallGame();
  // Reads the games again so that the no-game warning ends; otherwise it would come back after the
  // notice and the empty line below could not be checked.
  rig.settings.RefreshGames();
  rig.settings.ShowMessage(FolderAddedNotice);
  rig.Tick();
  ASSERT_EQ(rig.view.LabelText(LabelId::Error), FolderAddedNotice);
  rig.settings.ListLanguage_Change(1);
  EXPECT_EQ(rig.view.LabelText(LabelId::Error), L"") << "the English notice is not shown among Chinese texts";
}

// Runs over every cause the manager can give. The set refuses an id that was used before, which
// catches two causes sharing one text, and the English text must equal the words in the manager's
// log so that window and log can be matched. The unknown cause is tested apart and borrows the
// text for other causes.
TEST(ManagerReport, EachCauseHasATextOfItsOwnAndInEnglishTheLogsWords) {
  std::set<int> ids;
  for (const ManagerStatus::CauseCode cause : ManagerStatus::AllCauses) {
    const int id = CauseTextId(cause);
    EXPECT_TRUE(ids.insert(id).second) << ManagerStatus::CauseName(cause) << ": a text of its own";
    EXPECT_EQ(RealTexts::English(id), ManagerStatus::EnglishCause(cause));
  }
  EXPECT_EQ(CauseTextId(ManagerStatus::CauseCode::Unknown), IDS_CAUSE_OTHER);
}

// No language is stored, so the window follows the German one reported by the platform. The
// warning is put together from two translated texts, the cause and the frame around it, with the
// bitmap's file name as the subject. Either part left in English would show in the full
// comparison.
TEST(ManagerReport, TheStrandedScreenshotsWarningIsInTheWindowsLanguage) {
  using ManagerStatus::ProblemKind;
  Rig rig;
  rig.texts.Add(Language::German, {{IDS_CAUSE_BITMAP_WAITING, L"Ein Screenshot wartet nach mehreren Versuchen"},
                                   {IDS_WARNING_ABOUT, L"Warnung: %1: %2"}});
  rig.platform.uiLanguage = 0x0407;
  rig.InstallGame();
  rig.platform.managerRunning = true;
  ManagerStatus::Status status = RunningStatus();
  status.Problems = {{ProblemKind::BitmapWaiting, L"D:\\Games\\Skyrim\\ScreenShot7.bmp", ManagerStatus::CauseCode::BitmapWaiting}};
  rig.platform.status = ManagerStatus::Encode(status);
  ASSERT_TRUE(rig.settings.Form_Load());
  rig.Tick();
  EXPECT_EQ(rig.view.LabelText(LabelId::Error), L"Warnung: Ein Screenshot wartet nach mehreren Versuchen: ScreenShot7.bmp");
}
