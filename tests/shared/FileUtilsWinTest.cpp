/*
 * Tests the shared file, time, message, shell-folder, shortcut and process-start helpers against a
 * running Windows or Wine rather than fakes. A typical test builds files in a ScratchFolder, calls
 * one helper, and compares the answer with a table of cases or with what the platform itself
 * reports through a direct API call. The time tests need the process to run in the Berlin time
 * zone and stop early otherwise. Some tests change state that belongs to the whole process or
 * thread (environment variables, current folder, failure sink, message queue), so they clear it
 * beforehand or put it back afterwards.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "shared/FileUtils.h"
#include "shared/FileUtilsWin.h"
#include "shared/Handles.h"
#include "tests/shared/WinTestSupport.h"
#include "tests/support/RecordingSink.h"

using WinTest::ScratchFolder;

namespace {

// Cuts each wide character down to one char, so it serves only for failure messages: letters
// outside ASCII do not come through intact.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// A trailing backslash and different letter case must not change the answer, and "*" is taken as a
// name, not as a pattern. FileExists, tested next, differs on the last point and on drive roots.
TEST(PathExistsWin, FilesAndFoldersThatStandThere) {
  ScratchFolder scratch(L"paths");
  ASSERT_TRUE(WinTest::WriteFileText(scratch / L"file.txt", "x"));
  ASSERT_TRUE(CreateDirectoryW((scratch / L"Sp\u00E4ter").c_str(), nullptr));
  struct Case {
    std::wstring path;
    bool exists;
  };
  const std::vector<Case> cases = {
      {scratch.Path(), true},
      {scratch.Path() + L"\\", true},
      {scratch / L"file.txt", true},
      {scratch / L"FILE.TXT", true},
      {scratch / L"Sp\u00E4ter", true},
      {scratch / L"Sp\u00E4ter\\", true},
      {scratch / L"missing.txt", false},
      {scratch / L"missing\\game.exe", false},  // its folder is gone
      {scratch / L"file.txt\\x", false},
      {scratch / L"*", false},
      {L"C:\\", true},
      {L"Q:\\nowhere", false},
      {L"", false},
      {L"C", false},
  };
  for (const auto& c : cases) EXPECT_EQ(PathExists(c.path), c.exists) << Narrow(c.path);
}

TEST(FileExistsWin, SearchRulesAndContent) {
  ScratchFolder scratch(L"files");
  ASSERT_TRUE(WinTest::WriteFileText(scratch / L"empty.txt", ""));
  ASSERT_TRUE(WinTest::WriteFileText(scratch / L"full.txt", "content"));
  ASSERT_TRUE(CreateDirectoryW((scratch / L"Games").c_str(), nullptr));
  struct Case {
    std::wstring path;
    bool requireContent;
    bool exists;
  };
  // Without requireContent, a folder or an empty file counts as found; with it, both are refused.
  // "*.txt" matches empty.txt as well as full.txt, so with requireContent it must come out true
  // whichever of the two the search meets first.
  const std::vector<Case> cases = {
      {L"C:\\", false, false},  // the search never finds a drive root
      {L"C:\\", true, false},
      {scratch / L"Games", false, true},
      {scratch / L"Games\\", false, true},
      {scratch / L"Games\\", true, false},
      {scratch / L"empty.txt", false, true},
      {scratch / L"empty.txt", true, false},
      {scratch / L"full.txt", true, true},
      {scratch / L"*.txt", false, true},
      {scratch / L"*.txt", true, true},
      {scratch / L"f?ll.txt", false, true},
      {scratch / L"*.bmp", false, false},
      {scratch / L"missing.txt", false, false},
      {L"", false, false},
  };
  for (const auto& c : cases) EXPECT_EQ(FileExists(c.path, c.requireContent), c.exists) << Narrow(c.path) << " " << c.requireContent;
}

// Run with TZ=Europe/Berlin: UTC+1, summer time UTC+2 from the last Sunday
// of March (01:00 UTC) to the last Sunday of October (01:00 UTC).
bool InBerlin() {
  TIME_ZONE_INFORMATION zone{};
  // Bias is UTC minus local time in minutes, so UTC+1 reads -60, and DaylightBias adds another -60
  // in summer (-120, or UTC+2). Both fields hold the same values all year, so the check passes in
  // either season.
  return GetTimeZoneInformation(&zone) != TIME_ZONE_ID_INVALID && zone.Bias == -60 && zone.DaylightBias == -60;
}

FILETIME Utc(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second) {
  // The third field is the day of the week, which SystemTimeToFileTime ignores; the day of the
  // month comes fourth.
  const SYSTEMTIME when{year, month, 0, day, hour, minute, second, 0};
  FILETIME time{};
  SystemTimeToFileTime(&when, &time);
  return time;
}

// The high half is widened to 64 bits before the shift, or its bits would be lost. High 1 and low
// 5 give 4294967296 + 5 = 4294967301, in units of 100 nanoseconds.
std::uint64_t Ticks(const FILETIME& t) { return std::uint64_t{t.dwHighDateTime} << 32 | t.dwLowDateTime; }

// Wine keeps one stamp per file: setting the last-write time moves the
// creation time with it. On Windows the creation time is set as well.
bool Stamp(const std::wstring& path, const FILETIME& time) {
  // The content goes in before the stamp, since a later write would move the last-write time
  // again.
  if (!WinTest::WriteFileText(path, "BM")) return false;
  // The handle shares with nobody, but it closes when Stamp returns, so the helper under test can
  // open the file afterwards.
  const UniqueHandle file(CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  // The arguments are creation, last access and last write; the null leaves the access time alone.
  return file && SetFileTime(file.Get(), &time, nullptr, &time) != 0;
}

TEST(LastModifiedWin, TheCreationTimeInTheLocalTimeOfItsMoment) {
  ASSERT_TRUE(InBerlin()) << "run with TZ=Europe/Berlin";
  ScratchFolder scratch(L"stamps");
  const std::wstring path = scratch / L"ScreenShot1.bmp";
  ASSERT_TRUE(Stamp(path, Utc(2021, 3, 4, 5, 6, 7)));
  // 05:06:07 UTC in March is winter time, one hour ahead, so 06:06:07. The July stamp below has
  // the same UTC hour and becomes 07:06:07.
  EXPECT_EQ(LastModified(path), (DateTime{2021, 3, 4, 6, 6, 7}));
  ASSERT_TRUE(Stamp(path, Utc(2021, 7, 4, 5, 6, 7)));
  EXPECT_EQ(LastModified(path), (DateTime{2021, 7, 4, 7, 6, 7}));

  // A file that cannot be found gives ZeroDateTime, unlike CaptureTime, which answers with the
  // present moment.
  EXPECT_EQ(LastModified(scratch / L"missing.bmp"), ZeroDateTime);
  EXPECT_EQ(LastModified(L""), ZeroDateTime);
}

// Whatever today's offset, each capture is told in the offset in force when
// it was taken: a summer screenshot named in winter and a winter one named
// in summer both keep their own hour, also on either side of a change.
TEST(CaptureTimeWin, TheOffsetInForceAtTheCaptureMoment) {
  ASSERT_TRUE(InBerlin()) << "run with TZ=Europe/Berlin";
  ScratchFolder scratch(L"capture");
  struct Case {
    const char* what;
    FILETIME utc;
    DateTime local;
    std::int32_t offset;
  };
  // On 27 March the local clock jumps from 01:59:59 to 03:00:00. On 30 October 02:30 comes twice,
  // an hour apart in UTC, so those two rows have equal local times and only the offset and the UTC
  // ticks tell them apart.
  const std::vector<Case> cases = {
      {"summer", Utc(2011, 7, 5, 20, 30, 1), {2011, 7, 5, 22, 30, 1}, 120},
      {"winter", Utc(2012, 1, 10, 8, 0, 0), {2012, 1, 10, 9, 0, 0}, 60},
      {"last second before summer time", Utc(2011, 3, 27, 0, 59, 59), {2011, 3, 27, 1, 59, 59}, 60},
      {"first second of summer time", Utc(2011, 3, 27, 1, 0, 0), {2011, 3, 27, 3, 0, 0}, 120},
      {"02:30 the first time, in summer time", Utc(2011, 10, 30, 0, 30, 0), {2011, 10, 30, 2, 30, 0}, 120},
      {"02:30 the second time, in winter time", Utc(2011, 10, 30, 1, 30, 0), {2011, 10, 30, 2, 30, 0}, 60},
  };
  for (const Case& c : cases) {
    const std::wstring path = scratch / L"ScreenShot1.bmp";
    ASSERT_TRUE(Stamp(path, c.utc)) << c.what;
    const LocalTime taken = CaptureTime(path);
    EXPECT_EQ(taken.Time, c.local) << c.what;
    EXPECT_EQ(taken.UtcOffsetMinutes, c.offset) << c.what;
    EXPECT_EQ(taken.Utc, Ticks(c.utc)) << c.what;
  }
}

// The exact moment cannot be known, so it is bracketed by two clock readings. The local time is
// then worked out again from the returned ticks, which keeps the test right even if a second
// passes during the call.
TEST(CaptureTimeWin, AMissingFileIsTakenNow) {
  ASSERT_TRUE(InBerlin()) << "run with TZ=Europe/Berlin";
  ScratchFolder scratch(L"capture now");
  FILETIME before, after;
  GetSystemTimeAsFileTime(&before);
  const LocalTime taken = CaptureTime(scratch / L"missing.bmp");
  GetSystemTimeAsFileTime(&after);
  EXPECT_GE(taken.Utc, Ticks(before));
  EXPECT_LE(taken.Utc, Ticks(after));
  SYSTEMTIME utc, local;
  // FILETIME stores the low half first, so this is Ticks in reverse.
  const FILETIME now{static_cast<DWORD>(taken.Utc), static_cast<DWORD>(taken.Utc >> 32)};
  ASSERT_TRUE(FileTimeToSystemTime(&now, &utc));
  // A null zone means the one currently set, which InBerlin has already checked.
  ASSERT_TRUE(SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local));
  EXPECT_EQ(taken.Time, (DateTime{local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond}));
}

TEST(MakePathWin, CreatesTheChainAndStopsAtAFile) {
  ScratchFolder scratch(L"makepath");
  // The first folder of the chain exists already, so MakePath has to accept it and go on to create
  // b and c below it.
  ASSERT_TRUE(CreateDirectoryW((scratch / L"a").c_str(), nullptr));
  EXPECT_TRUE(MakePath(scratch / L"a\\b\\c"));
  EXPECT_TRUE(WinTest::IsFolder(scratch / L"a\\b"));
  EXPECT_TRUE(WinTest::IsFolder(scratch / L"a\\b\\c"));
  // Asking again for a chain that stands is a success, also with a trailing backslash.
  EXPECT_TRUE(MakePath(scratch / L"a\\b\\c\\"));
  EXPECT_TRUE(MakePath(scratch / L"My Games\\Oblivion\\Screen Shots"));
  EXPECT_TRUE(WinTest::IsFolder(scratch / L"My Games\\Oblivion\\Screen Shots"));

  ASSERT_TRUE(WinTest::WriteFileText(scratch / L"file.txt", "x"));
  EXPECT_FALSE(MakePath(scratch / L"file.txt\\sub"));
  EXPECT_FALSE(MakePath(L"Q:\\nowhere\\sub"));
}

// --- PumpMessages

constexpr UINT TestMessage = WM_APP + 7;

// Removes only TestMessage, from the calling thread's queue, and leaves other messages where they
// are. The count tells how many PumpMessages did not take.
int DrainQueued() {
  int count = 0;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, TestMessage, TestMessage, PM_REMOVE)) ++count;
  return count;
}

// Returns void because ASSERT_TRUE leaves a function without a value.
void PostMany(int count) {
  for (int i = 0; i < count; ++i) ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), TestMessage, 0, 0));
}

TEST(PumpMessagesWin, TheLimitLeavesTheRestQueuedUnlessYielding) {
  // Clears leftovers, and the peek also makes sure the thread has a message queue, without which
  // PostThreadMessageW fails.
  DrainQueued();
  PostMany(150);
  PumpMessages(100, false, 0);
  // 150 posted less the limit of 100 leaves 50. With yielding on, below, the same limit leaves
  // none.
  EXPECT_EQ(DrainQueued(), 50);
  PostMany(150);
  PumpMessages(100, true, 0);
  EXPECT_EQ(DrainQueued(), 0);
}

int timerCalls = 0;
void CALLBACK CountTimer(HWND, UINT, UINT_PTR id, DWORD) {
  ++timerCalls;
  // A timer repeats until it is killed; ending it in its first call keeps the count at one. The id
  // must be the one passed in, as the system picks it for a timer without a window.
  KillTimer(nullptr, id);
}

TEST(PumpMessagesWin, AThreadTimersCallbackRunsInsideIt) {
  timerCalls = 0;
  ASSERT_NE(SetTimer(nullptr, 0, 10, CountTimer), 0u);
  // The timer is not due at once, so the pump is called repeatedly. The bound of 50 makes a
  // callback that never comes a failed test instead of an endless loop.
  for (int i = 0; i < 50 && timerCalls == 0; ++i) PumpMessages(100, true, 0);
  EXPECT_EQ(timerCalls, 1);
}

TEST(PumpMessagesWin, SleepsForTheChosenTime) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  PumpMessages(100, false, 101);
  const auto long_ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  // Asks for 101 ms and accepts 90, leaving room for a coarse system timer. There is no upper
  // limit, since a busy machine may wake the thread late.
  EXPECT_GE(long_ms, 90);
}

// --- Known folders and environment

std::wstring Variable(const wchar_t* name) {
  wchar_t value[1024];
  const DWORD n = GetEnvironmentVariableW(name, value, 1024);
  // A variable that is not set gives a length of 0, hence an empty string.
  return std::wstring(value, n);
}

// The path lookup that serves as the yardstick for GetMyEnv and GetSpecialFolder. Failure gives an
// empty string, so tests check that it is not empty before comparing; otherwise two failures would
// pass as equal.
std::wstring ShellFolder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
  return path;
}

TEST(GetMyEnvWin, VariablesAndTheShellsFolders) {
  ASSERT_TRUE(GetShell());
  EXPECT_FALSE(Variable(L"windir").empty());
  EXPECT_EQ(GetMyEnv(L"windir"), Variable(L"windir"));
  EXPECT_EQ(GetMyEnv(L"LOCALAPPDATA"), Variable(L"LOCALAPPDATA"));
  EXPECT_EQ(GetMyEnv(L"QUARROW_NEVER_SET"), L"");
  // A value of "N/A" counts as not set. For a plain name that means an empty answer; for
  // "Startup", below, it means the shell's folder is used instead.
  ASSERT_TRUE(SetEnvironmentVariableW(L"QUARROW_NA", L"N/A"));
  EXPECT_EQ(GetMyEnv(L"QUARROW_NA"), L"");
  ASSERT_TRUE(SetEnvironmentVariableW(L"Startup", L"N/A"));
  EXPECT_FALSE(ShellFolder(CSIDL_STARTUP).empty());
  EXPECT_EQ(GetMyEnv(L"Startup"), ShellFolder(CSIDL_STARTUP));
  // A null value deletes the variable, so the same answer is now expected with no variable at all.
  SetEnvironmentVariableW(L"Startup", nullptr);
  EXPECT_EQ(GetMyEnv(L"Startup"), ShellFolder(CSIDL_STARTUP));
  // 400 characters is more than MAX_PATH (260), so a value cut to path length would show here.
  const std::wstring longValue(400, L'x');
  ASSERT_TRUE(SetEnvironmentVariableW(L"QUARROW_LONG", longValue.c_str()));
  EXPECT_EQ(GetMyEnv(L"QUARROW_LONG"), longValue);
  SetEnvironmentVariableW(L"QUARROW_LONG", nullptr);
  SetEnvironmentVariableW(L"QUARROW_NA", nullptr);
}

TEST(GetSpecialFolderWin, ThePlatformsFolders) {
  wchar_t windows[MAX_PATH], system[MAX_PATH];
  GetWindowsDirectoryW(windows, MAX_PATH);
  GetSystemDirectoryW(system, MAX_PATH);
  EXPECT_EQ(GetWindowsDir(), windows);
  EXPECT_EQ(GetSystemDir(), system);
  for (int csidl : {CSIDL_PERSONAL, CSIDL_STARTUP, CSIDL_PROGRAM_FILES, CSIDL_APPDATA, CSIDL_WINDOWS}) {
    EXPECT_FALSE(ShellFolder(csidl).empty()) << csidl;
    // The item lookup may answer with a trailing "\" where the path lookup
    // has none (Wine's documents folder): callers add their own.
    EXPECT_EQ(AddBackslash(GetSpecialFolder(csidl)), AddBackslash(ShellFolder(csidl))) << csidl;
  }
  EXPECT_EQ(AddBackslash(DocumentsFolder()), AddBackslash(ShellFolder(CSIDL_PERSONAL)));
  EXPECT_EQ(ProgramFilesFolder(), ShellFolder(CSIDL_PROGRAM_FILES));
  EXPECT_EQ(GetSpecialFolder(0x7FFF), L"");
}

// --- Shortcuts

struct ShortcutRecord {
  // The strings come first and the style last, which is not the order of GetShortcut's parameters;
  // Read below maps one to the other.
  std::wstring target, folder, arguments, icon, description, hotKey;
  std::int32_t style = -1;
};

// Wine's ntdll exports this function and Windows' own does not. The module is loaded in every
// process, so a handle lookup is enough.
bool UnderWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

// Reads the style straight from the file, bypassing GetShortcut. The low byte comes first: 07 00
// gives 7. A file that cannot be opened or is shorter than 64 bytes gives 0, which fails the
// comparison with 7.
std::uint32_t ShowCommandInFile(const std::wstring& path) {
  const UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return 0;
  unsigned char header[64] = {};
  DWORD read = 0;
  ReadFile(file.Get(), header, sizeof(header), &read, nullptr);
  if (read < 64) return 0;
  return header[60] | static_cast<std::uint32_t>(header[61]) << 8;
}

bool Read(const std::wstring& path, ShortcutRecord& r) {
  return GetShortcut(path, r.target, r.folder, r.arguments, r.style, r.icon, r.description, r.hotKey);
}

TEST(ShortcutsWin, EveryPropertyRoundTrips) {
  ScratchFolder scratch(L"links");
  const std::wstring target = WinTest::ChildProgram();
  // The name has no extension and most values carry spaces at their ends: the file must still be
  // named with .lnk, and the values must read back trimmed, with the quotes inside the arguments
  // kept.
  ASSERT_TRUE(SaveShortcut(scratch / L"SHOTWARD", L"  " + target + L" ", L" " + scratch.Path() + L" ", L" --quiet \"a b\" ",
                           7, target + L",0", L"  Screenshot manager \u00E4 ", L" Ctrl+Alt+K "));
  ASSERT_TRUE(WinTest::IsFile(scratch / L"SHOTWARD.lnk"));
  ShortcutRecord r;
  ASSERT_TRUE(Read(scratch / L"SHOTWARD", r));
  EXPECT_EQ(r.target, target);
  EXPECT_EQ(r.folder, scratch.Path());
  EXPECT_EQ(r.arguments, L"--quiet \"a b\"");
  // The file holds the style (its header's show command, at byte 60); Wine
  // reads every shortcut back as a normal window.
  EXPECT_EQ(ShowCommandInFile(scratch / L"SHOTWARD.lnk"), 7u);
  EXPECT_EQ(r.style, UnderWine() ? 1 : 7);
  EXPECT_EQ(r.icon, target + L",0");
  EXPECT_EQ(r.description, L"Screenshot manager \u00E4");
  EXPECT_EQ(r.hotKey, L"Ctrl+Alt+K");

  // Saving again replaces what the file held.
  ASSERT_TRUE(SaveShortcut(scratch / L"SHOTWARD.lnk", target, L"", L"", 1, L"C:\\x.exe,3", L"", L"Shift+F5"));
  // The extension is recognised in capitals too, so no second one is added.
  ASSERT_TRUE(Read(scratch / L"SHOTWARD.LNK", r));
  EXPECT_EQ(r.folder, L"");
  EXPECT_EQ(r.arguments, L"");
  EXPECT_EQ(r.style, 1);
  EXPECT_EQ(r.icon, L"C:\\x.exe,3");
  EXPECT_EQ(r.hotKey, L"Shift+F5");
}

TEST(ShortcutsWin, NamesMissingFilesAndMissingFolders) {
  ScratchFolder scratch(L"linknames");
  const std::wstring target = WinTest::ChildProgram();
  ASSERT_TRUE(SaveShortcut(scratch / L"Mixed.Lnk", target, L"", L"", 1, L"", L"", L""));
  EXPECT_TRUE(WinTest::IsFile(scratch / L"Mixed.Lnk"));
  EXPECT_FALSE(WinTest::IsFile(scratch / L"Mixed.Lnk.lnk"));

  // Into a folder that does not exist: true, and no file.
  EXPECT_TRUE(SaveShortcut(scratch / L"nowhere\\X", target, L"", L"", 1, L"", L"", L""));
  EXPECT_FALSE(WinTest::IsFile(scratch / L"nowhere\\X.lnk"));

  // Filled with old values to show that reading a missing shortcut succeeds and overwrites them
  // with blanks and style 1. The broken file below is the opposite case: it fails and leaves the
  // record as it was.
  ShortcutRecord r{L"old", L"old", L"old", L"old", L"old", L"old", 5};
  ASSERT_TRUE(Read(scratch / L"missing", r));
  EXPECT_EQ(r.target, L"");
  EXPECT_EQ(r.arguments, L"");
  EXPECT_EQ(r.description, L"");
  EXPECT_EQ(r.hotKey, L"");
  EXPECT_EQ(r.style, 1);

  // A file that is no shortcut cannot be read, but can be replaced.
  ASSERT_TRUE(WinTest::WriteFileText(scratch / L"broken.lnk", "not a shortcut at all"));
  ShortcutRecord kept;
  kept.target = L"kept";
  RecordingSink sink;
  SetFailureSink(&sink);
  EXPECT_FALSE(Read(scratch / L"broken.lnk", kept));
  // The sink is a local object, so it is unhooked before the checks that follow, any of which may
  // leave the test early.
  SetFailureSink(nullptr);
  EXPECT_EQ(kept.target, L"kept");
  ASSERT_EQ(sink.texts.size(), 1u);
  // "GetShortcut failed:" + the platform's (negative) error number + ":" + its text
  EXPECT_EQ(sink.texts[0].rfind(L"GetShortcut failed:-", 0), 0u) << Narrow(sink.texts[0]);
  // "GetShortcut failed:-" is 20 characters long, so the search starts behind it and can only find
  // the second colon, the one before the error text.
  EXPECT_NE(sink.texts[0].find(L':', 20), std::wstring::npos);
  ASSERT_TRUE(SaveShortcut(scratch / L"broken.lnk", target, L"", L"", 1, L"", L"", L""));
  ASSERT_TRUE(Read(scratch / L"broken.lnk", kept));
  EXPECT_EQ(kept.target, target);
}

// --- ExecuteFile

bool WaitForFile(const std::wstring& path) {
  // Up to 200 looks 50 ms apart, about 10 seconds, for the started program to make its file.
  for (int i = 0; i < 200; ++i) {
    if (WinTest::IsFile(path)) return true;
    Sleep(50);
  }
  return false;
}

std::wstring ReadWide(const std::wstring& path) {
  // The child may still hold the file it has just made: a moment more.
  UniqueHandle file;
  for (int tries = 0; tries < 40; ++tries) {
    file = UniqueHandle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    // Only a sharing violation is worth waiting for; any other error ends the loop at once. 40
    // tries of 50 ms make about 2 seconds.
    if (file || GetLastError() != ERROR_SHARING_VIOLATION) break;
    Sleep(50);
  }
  // The error goes into the returned text, so the caller's comparison fails and shows the reason.
  if (!file) return L"<cannot open: " + std::to_wstring(GetLastError()) + L">";
  wchar_t buffer[1024];
  DWORD read = 0;
  ReadFile(file.Get(), buffer, sizeof(buffer), &read, nullptr);
  // ReadFile counts bytes, and a wide character takes two here: 40 bytes read make 20 characters.
  return std::wstring(buffer, read / sizeof(wchar_t));
}

TEST(ExecuteFileWin, StartsTheProgramInItsOwnFolder) {
  ScratchFolder scratch(L"execute");
  ASSERT_TRUE(CreateDirectoryW((scratch / L"Program Files").c_str(), nullptr));
  const std::wstring program = scratch / L"Program Files\\child.exe";
  ASSERT_TRUE(CopyFileW(WinTest::ChildProgram().c_str(), program.c_str(), FALSE));
  const std::wstring output = scratch / L"cwd.txt";
  // Makes the current folder differ from the program's own, so a child that merely inherited it
  // would write the wrong path.
  SetCurrentDirectoryW(scratch.Path().c_str());
  // With no folder given, the program's own is used. Its path contains a space and arrives in
  // quotes with blanks around it, all of which must be stripped before the folder is derived. A
  // folder that is given, as in the second call, takes precedence.
  ASSERT_TRUE(ExecuteFile(nullptr, L"  \"" + program + L"\"  ", L"", L"--write-cwd \"" + output + L"\"", L"open"));
  ASSERT_TRUE(WaitForFile(output));
  EXPECT_EQ(ReadWide(output), scratch / L"Program Files");

  const std::wstring output2 = scratch / L"cwd2.txt";
  ASSERT_TRUE(ExecuteFile(nullptr, program, scratch.Path(), L"--write-cwd \"" + output2 + L"\"", L"open"));
  ASSERT_TRUE(WaitForFile(output2));
  EXPECT_EQ(ReadWide(output2), scratch.Path());
  // Steps out of the scratch folder, as Windows does not remove a folder that is some process's
  // current one.
  SetCurrentDirectoryW(WinTest::ExeFolder().c_str());
}

TEST(ExecuteFileWin, RefusesMissingAndEmptyFiles) {
  ScratchFolder scratch(L"refuse");
  ASSERT_TRUE(WinTest::WriteFileText(scratch / L"empty.exe", ""));
  // The file exists but has no content, which is refused just like a missing one.
  EXPECT_FALSE(ExecuteFile(nullptr, scratch / L"empty.exe", L"", L"", L"open"));
  EXPECT_FALSE(ExecuteFile(nullptr, scratch / L"missing.exe", L"", L"", L"open"));
  EXPECT_FALSE(ExecuteFile(nullptr, L"", L"", L"", L"open"));
}

}  // namespace
