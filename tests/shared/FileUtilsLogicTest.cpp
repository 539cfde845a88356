/*
 * Checks the decision logic behind the file, folder, message, shell and shortcut routines without
 * touching the real system. A test fills an in-memory fake of a platform interface, passes it to a
 * routine whose name ends in With, then compares the answer and, where the fake keeps one, its
 * record of the calls. Fakes that throw Fault stand for platform failures, and the routines turn
 * these into plain answers. Failure texts are captured by a SinkScope, which has to exist before
 * the call whose report it should see. Pure helpers such as FileSearchPath or ParseHotKey are
 * tested directly with tables of cases.
 */
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "shared/FileUtils.h"
#include "shared/FileUtilsLogic.h"
#include "tests/support/RecordingSink.h"

using namespace FileUtilsLogic;

namespace {

using SinkScope = RecordingScope<SetFailureSink>;

// The first report comes before the scope exists. Finding just "seen" afterwards shows that a text
// reported without a sink is dropped, not stored and delivered later.
TEST(ReportFailure, WithoutASinkNothingHappens) {
  ReportFailure(L"dropped");
  SinkScope scope;
  ReportFailure(L"seen");
  EXPECT_EQ(scope.sink.texts, std::vector<std::wstring>{L"seen"});
}

// --- PathExists

struct FakePaths final : PathPlatform {
  // Two separate answers for a path: attributes is the direct query, listing is what the parent
  // folder's search says. A path absent from a map answers Missing there.
  std::map<std::wstring, EntryAnswer> attributes, listing;
  // Counts both kinds of query, so that a test can prove the platform was not asked at all.
  int calls = 0;
  // Zero means no fault. Another value makes QueryAttributes throw before it looks anything up;
  // SearchParent is not affected.
  long faultNumber = 0;
  EntryAnswer QueryAttributes(const std::wstring& path) override {
    ++calls;
    if (faultNumber) throw Fault(faultNumber, L"boom");
    auto it = attributes.find(path);
    return it == attributes.end() ? EntryAnswer::Missing : it->second;
  }
  EntryAnswer SearchParent(const std::wstring& path) override {
    ++calls;
    auto it = listing.find(path);
    return it == listing.end() ? EntryAnswer::Missing : it->second;
  }
};

TEST(PathExists, TrueExactlyWhenAnEntryStandsThere) {
  FakePaths fs;
  // Unknown is the answer that leads on to the parent's listing. C:\Gone\x, for instance, is
  // Unknown here and absent from listing, so the second query says Missing and the result is
  // false. C:\* would be Exists in the listing, so its false has to come from the wildcard in the
  // name.
  fs.attributes = {{L"C:\\Games", EntryAnswer::Exists},
                   {L"C:\\pagefile.sys", EntryAnswer::Unknown},
                   {L"C:\\Locked\\x", EntryAnswer::Unknown},
                   {L"C:\\Gone\\x", EntryAnswer::Unknown},
                   {L"C:\\*", EntryAnswer::Unknown}};
  fs.listing = {{L"C:\\pagefile.sys", EntryAnswer::Exists}, {L"C:\\Locked\\x", EntryAnswer::Unknown},
                {L"C:\\*", EntryAnswer::Exists}};
  struct Case {
    std::wstring path;
    bool exists;
  };
  // The doubtful case leans towards true: when both queries say Unknown, as for C:\Locked\x, the
  // path counts as existing. A caller may read false as "nothing is there", but not true as "can
  // be opened".
  const std::vector<Case> cases = {
      {L"C:\\Games", true},
      {L"C:\\Games\\Oblivion", false},     // missing in an existing folder
      {L"C:\\Missing\\Oblivion", false},   // the folder itself is gone
      {L"C:\\pagefile.sys", true},         // in use: its folder lists it
      {L"C:\\Locked\\x", true},            // cannot be queried nor listed: something is there
      {L"C:\\Gone\\x", false},             // cannot be queried, its folder does not list it
      {L"C:\\*", false},                   // a wildcard is no entry name
  };
  for (const auto& c : cases) EXPECT_EQ(PathExistsWith(c.path, fs), c.exists) << c.path;
}

TEST(PathExists, ShortTextsAreFalseWithoutAnyPlatformCall) {
  FakePaths fs;
  // The fake would answer Exists for both texts, so false can come only from the length check made
  // before any query.
  fs.attributes = {{L"", EntryAnswer::Exists}, {L"C", EntryAnswer::Exists}};
  EXPECT_FALSE(PathExistsWith(L"", fs));
  EXPECT_FALSE(PathExistsWith(L"C", fs));
  EXPECT_EQ(fs.calls, 0);
}

TEST(PathExists, FaultsAnswerFalseAndOnlyTheNotFoundKindIsReported) {
  SinkScope scope;
  FakePaths fs;
  // Both faults give false, but two calls leave a single text in the sink: DllNotFound is reported
  // under the routine's name and PermissionDenied stays silent.
  fs.faultNumber = FaultNumber::DllNotFound;
  EXPECT_FALSE(PathExistsWith(L"C:\\x", fs));
  fs.faultNumber = FaultNumber::PermissionDenied;
  EXPECT_FALSE(PathExistsWith(L"C:\\x", fs));
  EXPECT_EQ(scope.sink.texts, std::vector<std::wstring>{L"FileUtils.PathExists"});
}

TEST(EntryFromError, NotFoundCodesMeanMissing) {
  // These codes settle the question, so no search of the parent folder is needed. The codes in the
  // second loop leave it open and map to Unknown; moving one between the lists changes what
  // PathExistsWith answers for such a path.
  for (std::uint32_t code : {2u, 3u, 15u, 21u, 53u, 67u, 123u, 161u, 206u, 267u})
    EXPECT_EQ(EntryFromError(code), EntryAnswer::Missing) << code;
  for (std::uint32_t code : {5u, 32u, 1920u}) EXPECT_EQ(EntryFromError(code), EntryAnswer::Unknown) << code;
}

// --- FileExists, LastModified

struct FakeFiles final : FilePlatform {
  std::map<std::wstring, FileTimes> found;
  std::map<std::wstring, std::uint64_t> sizes;  // missing here: the size query faults
  // Every searched path in order, as the routine passed it on. This shows whether a trailing
  // backslash was dropped first.
  std::vector<std::wstring> searched;
  std::optional<FileTimes> FindFirst(const std::wstring& path) override {
    searched.push_back(path);
    auto it = found.find(path);
    if (it == found.end()) return std::nullopt;
    return it->second;
  }
  std::uint64_t FileSize(const std::wstring& path) override {
    auto it = sizes.find(path);
    // A missing size is thrown, not returned as zero, because the two lead to different answers
    // when content is required: zero means empty, while a fault leaves the earlier "found"
    // standing.
    if (it == sizes.end()) throw Fault(FaultNumber::FileNotFound, L"no size");
    return it->second;
  }
  // Local time is UTC + 1 hour; the file time counts seconds for simplicity.
  std::optional<LocalTime> LocalTimeAt(std::uint64_t utc) override {
    // Zero plays the time that cannot be converted, so a test gets that case by leaving the file
    // times at zero.
    if (utc == 0) return std::nullopt;
    // Worked example: 10:00:05 is 36005 seconds, plus 3600 gives 39605, which splits into hour 11,
    // minute 0, second 5. The date is fixed, so test times should stay below 23:00 to remain on
    // the same day.
    const auto local = utc + 3600;
    return LocalTime{{2026, 12, 18, static_cast<int>(local / 3600 % 24), static_cast<int>(local / 60 % 60),
                      static_cast<int>(local % 60)},
                     60,
                     utc};
  }
  std::uint64_t NowUtc() override { return 0; }
};

TEST(FileExists, SearchPathAndContentFlag) {
  FakeFiles fs;
  fs.found = {{L"C:\\Games", {}}, {L"C:\\empty.txt", {}}, {L"C:\\full.txt", {}}, {L"C:\\*.txt", {}}, {L"C:\\", {}}};
  fs.sizes = {{L"C:\\Games", 0}, {L"C:\\empty.txt", 0}, {L"C:\\full.txt", 12}};
  struct Case {
    std::wstring path;
    bool requireContent;
    bool exists;
  };
  // "C:\Games\\" loses one backslash and is searched as "C:\Games\", which the fake does not know,
  // hence false. With requireContent set, a size of zero turns a found entry into false, which is
  // why the folder and the empty file fail there.
  const std::vector<Case> cases = {
      {L"C:\\Games\\", false, true},     // one trailing "\" dropped
      {L"C:\\Games", false, true},
      {L"C:\\Games\\\\", false, false},  // only one
      {L"C:\\", false, true},            // kept as is: the platform's search decides
      {L"\\", false, false},             // under two characters
      {L"", false, false},
      {L"C:\\empty.txt", false, true},
      {L"C:\\empty.txt", true, false},
      {L"C:\\full.txt", true, true},
      {L"C:\\*.txt", true, true},        // size query faults: the found answer stays
      {L"C:\\Games\\", true, false},     // a folder has no content
      {L"C:\\missing.txt", false, false},
  };
  for (const auto& c : cases) EXPECT_EQ(FileExistsWith(c.path, c.requireContent, fs), c.exists) << c.path;
}

TEST(FileSearchPath, DropsOneTrailingBackslashBeyondARoot) {
  // The rule goes by length, not by looking for a drive: "ab\" has three characters and is kept
  // although it is no root, while "abc\" has four and is cut. Cutting "C:\" would leave "C:",
  // which names the drive's current folder instead of its root.
  EXPECT_EQ(FileSearchPath(L"C:\\Games\\"), L"C:\\Games");
  EXPECT_EQ(FileSearchPath(L"C:\\"), L"C:\\");
  EXPECT_EQ(FileSearchPath(L"ab\\"), L"ab\\");
  EXPECT_EQ(FileSearchPath(L"abc\\"), L"abc");
}

TEST(LastModified, TakesTheCreationTimeInLocalTime) {
  FakeFiles fs;
  // Created 10:00:05 UTC, last written an hour earlier, read later still.
  fs.found = {{L"C:\\shot.bmp", {10 * 3600 + 5, 12 * 3600, 9 * 3600}}};
  // The three times are creation, last access and last write, in that order. They would give
  // 11:00:05, 13:00:00 and 10:00:00, so picking the wrong one shows at once.
  EXPECT_EQ(LastModifiedWith(L"C:\\shot.bmp", fs), (DateTime{2026, 12, 18, 11, 0, 5}));
}

TEST(LastModified, ZeroWhenMissingOrUnconvertible) {
  SinkScope scope;
  FakeFiles fs;
  // The folder is found, but its zero creation time cannot be converted in this fake. That gives
  // the zero date just as a missing file does, and neither case is reported.
  fs.found = {{L"C:\\Games", {0, 0, 0}}};
  EXPECT_EQ(LastModifiedWith(L"C:\\missing.bmp", fs), ZeroDateTime);
  EXPECT_EQ(LastModifiedWith(L"C:\\Games", fs), ZeroDateTime);
  // The search runs on the path itself: a trailing "\" finds nothing there.
  fs.found[L"C:\\Games"] = {3600, 0, 0};
  EXPECT_EQ(LastModifiedWith(L"C:\\Games\\", fs), ZeroDateTime);
  // The existence step before it drops the backslash and does find the folder. The last search,
  // which supplies the times, uses the text as given and finds nothing.
  EXPECT_EQ(fs.searched.back(), L"C:\\Games\\");
  EXPECT_TRUE(scope.sink.texts.empty());
}

// --- CaptureTime

std::uint64_t Utc(int year, int month, int day, int hour, int minute, int second) {
  // value() throws when the fields are no valid date from 1601 on, so a mistyped date in a test
  // fails loudly instead of comparing against a wrong number.
  return UtcTicks({year, month, day, hour, minute, second}).value();
}

// A zone on UTC+1 with summer time (UTC+2) from April to September, which
// cannot convert times at or above 2^63 (Windows' limit; Wine reports a
// Linux time before 1601 so).
struct ZoneFiles final : FilePlatform {
  std::map<std::wstring, FileTimes> found;
  // A winter moment, so the zone's offset at "now" is 60. A summer file converted with the offset
  // of today would come out an hour off.
  std::uint64_t now = Utc(2026, 12, 18, 16, 0, 0);
  // When false, no conversion succeeds, not even that of the current time.
  bool zoneAnswers = true;
  std::optional<FileTimes> FindFirst(const std::wstring& path) override {
    auto it = found.find(path);
    if (it == found.end()) return std::nullopt;
    return it->second;
  }
  std::uint64_t FileSize(const std::wstring&) override { return 1; }
  std::optional<LocalTime> LocalTimeAt(std::uint64_t utc) override {
    // The shift takes the top bit alone: 2^63 is the first value refused and 2^63 - 1 the last one
    // accepted.
    if (!zoneAnswers || utc >> 63 != 0) return std::nullopt;
    // The month is read from the UTC calendar before shifting, so the change of offset falls on
    // the UTC month border. Test dates near the ends of March and September have to allow for
    // that.
    const int month = UtcCalendar(utc).Month;
    const std::int32_t offset = month >= 4 && month <= 9 ? 120 : 60;
    // The offset is in minutes and becomes ticks before it is added: 120 gives 7200 seconds, so
    // 20:30:01 UTC reads 22:30:01. The calendar fields are shifted, but the third field keeps the
    // moment itself in UTC.
    return LocalTime{UtcCalendar(utc + static_cast<std::uint64_t>(offset) * 60 * TicksPerSecond), offset, utc};
  }
  std::uint64_t NowUtc() override { return now; }
};

TEST(CaptureTime, TheCreationTimeInTheOffsetOfItsOwnMoment) {
  // The smallest time the zone refuses; the case below adds one to it for a second refused time.
  constexpr std::uint64_t Unconvertible = std::uint64_t{1} << 63;
  const std::uint64_t summer = Utc(2011, 7, 5, 20, 30, 1), winter = Utc(2012, 1, 10, 8, 0, 0);
  struct Case {
    const char* what;
    std::optional<FileTimes> times;  // nothing: the file is missing
    bool zoneAnswers;
    LocalTime expected;
  };
  // Has to stay equal to ZoneFiles::now. The cases that fall back to the current time expect 16:00
  // UTC, shown as 17:00 with offset 60 or as 16:00 with offset 0.
  const std::uint64_t now = Utc(2026, 12, 18, 16, 0, 0);
  // Times are listed as creation, last access, last write, and the order tried is creation, then
  // last write, then the current time. In the "neither converts" case the access time is 0, which
  // this zone can convert to a date in 1601; getting the current time instead proves that the
  // access time is not consulted.
  const std::vector<Case> cases = {
      {"summer capture, read in winter", FileTimes{summer, now, winter}, true, {{2011, 7, 5, 22, 30, 1}, 120, summer}},
      {"winter capture", FileTimes{winter, now, summer}, true, {{2012, 1, 10, 9, 0, 0}, 60, winter}},
      {"creation before 1601: the last-write time", FileTimes{Unconvertible, now, summer}, true,
       {{2011, 7, 5, 22, 30, 1}, 120, summer}},
      {"neither converts: the current time", FileTimes{Unconvertible, 0, Unconvertible + 1}, true,
       {{2026, 12, 18, 17, 0, 0}, 60, now}},
      {"missing file: the current time", std::nullopt, true, {{2026, 12, 18, 17, 0, 0}, 60, now}},
      {"no zone at all: the current time in UTC", FileTimes{summer, now, winter}, false,
       {{2026, 12, 18, 16, 0, 0}, 0, now}},
  };
  for (const Case& c : cases) {
    ZoneFiles fs;
    fs.zoneAnswers = c.zoneAnswers;
    // Without times the path stays out of the map, which is how the fake says that the file is
    // missing.
    if (c.times) fs.found[L"C:\\shot.bmp"] = *c.times;
    const LocalTime got = CaptureTimeWith(L"C:\\shot.bmp", fs);
    EXPECT_EQ(got, c.expected) << c.what;
    // Callers can rely on a real date in every fallback, unlike LastModifiedWith, which answers
    // the zero date.
    EXPECT_NE(got.Time, ZeroDateTime) << c.what;
  }
}

TEST(CaptureTime, LastModifiedUsesTheSameOffsetAndKeepsTheZeroDate) {
  ZoneFiles fs;
  fs.found[L"C:\\shot.bmp"] = FileTimes{Utc(2011, 7, 5, 20, 30, 1), 0, 0};
  // 20:30:01 UTC in July reads 22:30:01 although the fake's current time is in December, so the
  // offset belongs to the file's moment here too.
  EXPECT_EQ(LastModifiedWith(L"C:\\shot.bmp", fs), (DateTime{2011, 7, 5, 22, 30, 1}));
  EXPECT_EQ(LastModifiedWith(L"C:\\missing.bmp", fs), ZeroDateTime);
}

TEST(DateTimeTicks, CalendarFieldsAndTicksRoundTrip) {
  // Ticks count from the start of 1601, as Windows file times do. From there to 1970 it is
  // 11644473600 seconds, or 116444736000000000 ticks of 100 nanoseconds.
  EXPECT_EQ(UtcTicks({1601, 1, 1, 0, 0, 0}), std::uint64_t{0});
  EXPECT_EQ(UtcTicks({1970, 1, 1, 0, 0, 0}), std::uint64_t{116444736000000000});
  EXPECT_EQ(UtcCalendar(116444736000000000), (DateTime{1970, 1, 1, 0, 0, 0}));
  // Dates at the edges of the leap-year rules: 29 February 2012, the day after 29 February in 2000
  // (a century year that is a leap year), and the last day of February in 2100 (one that is not).
  for (const DateTime& t : {DateTime{2012, 2, 29, 23, 59, 59}, DateTime{2000, 3, 1, 0, 0, 0},
                            DateTime{1601, 12, 31, 12, 0, 0}, DateTime{2100, 2, 28, 1, 2, 3}}) {
    const auto ticks = UtcTicks(t);
    ASSERT_TRUE(ticks.has_value());
    EXPECT_EQ(UtcCalendar(*ticks), t);
    // One tick short of the next second is the largest remainder there is, so rounding to the
    // nearest second would fail here.
    EXPECT_EQ(UtcCalendar(*ticks + TicksPerSecond - 1), t);  // parts of a second are dropped
  }
  // Each date breaks one rule: it lies before 1601, names a day that month lacks, has month 13, or
  // has hour 24. The answer is empty; no field is carried over into the next one.
  for (const DateTime& bad : {DateTime{1600, 12, 31, 23, 59, 59}, DateTime{2011, 2, 29, 0, 0, 0},
                              DateTime{2011, 13, 1, 0, 0, 0}, DateTime{2011, 1, 1, 24, 0, 0}})
    EXPECT_FALSE(UtcTicks(bad).has_value());
}

// The calendar fields are not checked: at the ends of their type they
// count in 64 bits (an hour past 596523 passes 32 in seconds), and the
// moment turns back into the same fields where they are a real date.
TEST(DateTimeTicks, ExtremeFieldsCountWithoutOverflow) {
  // Held in 64 bits so that the expected products below do not overflow themselves: INT_MAX * 3600
  // is about 7.7 * 10^12.
  constexpr std::int64_t kMax = INT_MAX, kMin = INT_MIN;
  // All cases start from 1 January 1970, second zero, so the result is the stretched field times
  // its unit. With hour, minute and second all at INT_MAX the factor is 3600 + 60 + 1 = 3661. Day
  // 1 adds nothing, hence INT_MAX - 1 whole days for a day field of INT_MAX.
  const struct Case {
    DateTime time;
    std::int64_t seconds;
  } cases[] = {
      {{1970, 1, 1, INT_MAX, 0, 0}, kMax * 3600},
      {{1970, 1, 1, INT_MIN, 0, 0}, kMin * 3600},
      {{1970, 1, 1, 0, INT_MAX, 0}, kMax * 60},
      {{1970, 1, 1, 0, INT_MIN, 0}, kMin * 60},
      {{1970, 1, 1, 0, 0, INT_MAX}, kMax},
      {{1970, 1, 1, INT_MAX, INT_MAX, INT_MAX}, kMax * 3661},
      {{1970, 1, 1, 48, 0, 0}, 2 * 86400},
      {{1970, 1, INT_MAX, 0, 0, 0}, (kMax - 1) * 86400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.time.Day) + " " + std::to_string(c.time.Hour) + ":" + std::to_string(c.time.Minute) +
                 ":" + std::to_string(c.time.Second));
    EXPECT_EQ(SecondsSince1970(c.time), c.seconds);
  }
  // Two of these lie before 1970 and give negative seconds. The one at noon needs the split into
  // days and time of day to round down; rounding towards zero would put it on the wrong day.
  for (const DateTime& t : {DateTime{INT_MAX, 12, 31, 23, 59, 59}, DateTime{INT_MIN, 1, 1, 0, 0, 0},
                            DateTime{-4713, 11, 24, 12, 0, 0}}) {
    SCOPED_TRACE(t.Year);
    EXPECT_EQ(CalendarAt(SecondsSince1970(t)), t);
  }
}

// --- MakePath

struct FakeFolders final : FolderPlatform {
  // Folder names are stored with their trailing backslash, the form in which MakePathWith asks for
  // them. An entry without it would not match.
  std::set<std::wstring> folders;
  std::set<std::wstring> refused;
  std::vector<std::wstring> created;
  bool ListsEntries(const std::wstring& prefix) override { return folders.count(prefix) != 0; }
  // A refused folder is not recorded. A created one joins folders, so later queries see it as
  // existing.
  bool CreateFolder(const std::wstring& prefix) override {
    if (refused.count(prefix)) return false;
    created.push_back(prefix);
    folders.insert(prefix);
    return true;
  }
};

TEST(MakePath, CreatesEachMissingFolderOfTheChain) {
  FakeFolders fs;
  fs.folders = {L"D:\\", L"D:\\a\\"};
  EXPECT_TRUE(MakePathWith(L"D:\\a\\b\\c", fs));
  EXPECT_EQ(fs.created, (std::vector<std::wstring>{L"D:\\a\\b\\", L"D:\\a\\b\\c\\"}));
  // Clears just the record; the folders made above remain. The second call therefore has nothing
  // to create, and the trailing backslash adds no empty last part to the chain.
  fs.created.clear();
  EXPECT_TRUE(MakePathWith(L"D:\\a\\b\\c\\", fs));
  EXPECT_TRUE(fs.created.empty());
}

TEST(MakePath, TheFirstFailureEndsItAndKeepsWhatWasMade) {
  FakeFolders fs;
  fs.folders = {L"D:\\"};
  fs.refused = {L"D:\\a\\b\\"};
  EXPECT_FALSE(MakePathWith(L"D:\\a\\b\\c", fs));
  EXPECT_EQ(fs.created, std::vector<std::wstring>{L"D:\\a\\"});
}

// --- PumpMessages

struct FakeQueue final : MessagePlatform {
  int queued = 0;
  int dispatched = 0;
  std::vector<std::string> events;
  std::vector<std::int32_t> sleeps;
  // False means that the queue is empty, which is what ends a dispatch loop.
  bool DispatchNext() override {
    if (queued == 0) return false;
    --queued;
    ++dispatched;
    return true;
  }
  // Records the wait instead of taking it, so the tests run without delay.
  void SleepAlertable(std::int32_t ms) override { sleeps.push_back(ms); }
};

TEST(PumpMessages, SleepChosenFromTheHint) {
  // The limits belong to the lower step: 50 still sleeps 15 and 51 sleeps 50, then 100 still
  // sleeps 50 and 101 sleeps 100. Zero and negative hints count as small ones, and 100 is the
  // longest sleep.
  const std::vector<std::pair<std::int32_t, std::int32_t>> cases = {
      {-5, 15}, {0, 15}, {1, 15}, {50, 15}, {51, 50}, {100, 50}, {101, 100}, {5000, 100}};
  for (const auto& [hint, ms] : cases) {
    EXPECT_EQ(PumpSleepMilliseconds(hint), ms) << hint;
    FakeQueue queue;
    PumpMessagesWith(100, true, hint, queue);
    // Exactly one entry: a call sleeps once, even with nothing to dispatch.
    EXPECT_EQ(queue.sleeps, std::vector<std::int32_t>{ms}) << hint;
  }
}

TEST(PumpMessages, TheLimitBoundsTheFirstLoopOnly) {
  FakeQueue queue;
  queue.queued = 150;
  // 100 of the 150 messages are dispatched and the call returns with the others still queued, so a
  // flood of messages cannot hold the caller here.
  PumpMessagesWith(100, false, 0, queue);
  EXPECT_EQ(queue.dispatched, 100);
  EXPECT_EQ(queue.queued, 50);
  PumpMessagesWith(100, true, 0, queue);
  EXPECT_EQ(queue.queued, 0);
  FakeQueue empty;
  PumpMessagesWith(0, false, 0, empty);
  // A limit of zero dispatches nothing but still sleeps, so a caller polling in a loop gives up
  // the processor in this case as well.
  EXPECT_EQ(empty.sleeps.size(), 1u);
}

// --- Shell object and GetMyEnv

TEST(GetShell, CreatedOnceAndReportedEachTimeItIsMissing) {
  SinkScope scope;
  // The caller owns this flag. A successful creation sets it, and later calls look at it before
  // running the creation function.
  bool present = false;
  int creations = 0;
  EXPECT_FALSE(GetShellWith(present, [&] { ++creations; return false; }));
  // The return type is spelled out because the body just throws; without it the lambda would
  // return void and could not serve as a creation function.
  EXPECT_FALSE(GetShellWith(present, [&]() -> bool { ++creations; throw Fault(429, L"cannot create"); }));
  EXPECT_TRUE(GetShellWith(present, [&] { ++creations; return true; }));
  // This function would fail if it were run. The answer is still true and the count stays at 3,
  // because the object was obtained by the call before.
  EXPECT_TRUE(GetShellWith(present, [&] { ++creations; return false; }));
  EXPECT_EQ(creations, 3);
  // Two failed attempts, two texts. A creation that returns false and one that throws are reported
  // alike, without the fault's number or description.
  EXPECT_EQ(scope.sink.texts, (std::vector<std::wstring>(2, L"FileUtils: Unable to obtain Shell.")));
}

struct FakeEnv final : EnvPlatform {
  bool shell = true;
  std::map<std::wstring, std::wstring> variables;
  std::map<std::wstring, std::wstring> folders;
  std::vector<std::wstring> expanded, looked;
  bool failExpansion = false;
  bool GetShell() override { return shell; }
  std::optional<std::wstring> Expand(const std::wstring& text) override {
    expanded.push_back(text);
    if (failExpansion) return std::nullopt;
    // Expects the name wrapped in one percent sign on each side, so "%windir%" gives "windir". The
    // text has to hold at least those two characters.
    const std::wstring name = text.substr(1, text.size() - 2);
    auto it = variables.find(name);
    // Like the platform: an unset variable stays as written, NULs after it.
    return (it == variables.end() ? text : it->second) + std::wstring(3, L'\0');
  }
  std::wstring SpecialFolderByName(const std::wstring& name) override {
    looked.push_back(name);
    auto it = folders.find(name);
    return it == folders.end() ? std::wstring{} : it->second;
  }
};

TEST(GetMyEnv, VariableValueOrTheShellsFolderOfThatName) {
  FakeEnv env;
  // Three variables whose values test the "no value" rule: "N/A" and an empty text send the
  // question to the shell, while "n/a" in small letters is an ordinary value and comes back as it
  // is.
  env.variables = {{L"windir", L"C:\\windows"}, {L"Startup", L"N/A"}, {L"EMPTY", L""}, {L"n/a", L"n/a"}};
  env.folders = {{L"Startup", L"C:\\Start"}, {L"EMPTY", L"C:\\Empty"}, {L"Desktop", L"C:\\Desk"}};
  struct Case {
    std::wstring name;
    std::wstring value;
  };
  // QUARROW_UNSET comes back from Expand as "%QUARROW_UNSET%" with NULs after it. The routine has
  // to recognise its own text in that; otherwise it would return the percent form instead of
  // asking the shell, which knows no such folder either.
  const std::vector<Case> cases = {
      {L"windir", L"C:\\windows"},
      {L"QUARROW_UNSET", L""},
      {L"Startup", L"C:\\Start"},   // "N/A" asks the shell
      {L"n/a", L"n/a"},             // the comparison respects case
      {L"EMPTY", L"C:\\Empty"},
      {L" %Desktop% ", L"C:\\Desk"},  // percent signs and spaces left out for the shell
  };
  for (const auto& c : cases) EXPECT_EQ(GetMyEnvWith(c.name, env), c.value) << c.name;
  // Holds because the Desktop case is the last in the table; a case added after it that asks the
  // shell would change this value.
  EXPECT_EQ(env.looked.back(), L"Desktop");
}

TEST(GetMyEnv, NoShellMeansNoLookupAtAll) {
  FakeEnv env;
  env.shell = false;
  env.variables = {{L"windir", L"C:\\windows"}};
  // The variable is set and could be expanded, yet the answer is empty: the shell object is a
  // condition for the whole routine, not just for the folder lookup.
  EXPECT_EQ(GetMyEnvWith(L"windir", env), L"");
  EXPECT_TRUE(env.expanded.empty());
  EXPECT_TRUE(env.looked.empty());
}

TEST(GetMyEnv, AFailedExpansionAsksTheShell) {
  FakeEnv env;
  env.failExpansion = true;
  env.folders = {{L"Startup", L"C:\\Start"}};
  // An expansion that returns nothing is treated like an unset variable. One that throws is
  // different: it ends the routine with an empty answer, as the FailureTexts tests show.
  EXPECT_EQ(GetMyEnvWith(L"Startup", env), L"C:\\Start");
}

TEST(SpecialFolderNumber, TheShellsNamesIgnoringCase) {
  EXPECT_EQ(SpecialFolderNumber(L"Startup"), 7);
  EXPECT_EQ(SpecialFolderNumber(L"MYDOCUMENTS"), 5);
  EXPECT_EQ(SpecialFolderNumber(L"AllUsersPrograms"), 23);
  EXPECT_EQ(SpecialFolderNumber(L"desktop"), 16);
  // Not every folder that Windows knows is in the list. A name outside it gives no number at all,
  // which keeps it apart from the valid number 0.
  EXPECT_EQ(SpecialFolderNumber(L"LOCALAPPDATA"), std::nullopt);
  EXPECT_EQ(SpecialFolderNumber(L""), std::nullopt);
}

// --- GetSpecialFolder

struct FakeFolderSources final : SpecialFolderPlatform {
  std::map<std::int32_t, KnownFolderAnswer> known;  // missing: the lookup fails
  std::map<std::wstring, std::wstring> registry;    // "key|value"; missing: unreadable
  std::map<std::wstring, std::wstring> env;
  std::wstring windows = L"C:\\WINDOWS";
  std::wstring system = L"C:\\WINDOWS\\system32";
  KnownFolderAnswer KnownFolder(std::int32_t csidl) override {
    auto it = known.find(csidl);
    return it == known.end() ? KnownFolderAnswer{} : it->second;
  }
  std::optional<std::wstring> RegistryValue(const std::wstring& key, const std::wstring& value) override {
    // Key and value name are joined with "|" to form one map key. That is why the two prefixes
    // below already end in "|" and a value name can be appended directly.
    auto it = registry.find(key + L"|" + value);
    if (it == registry.end()) return std::nullopt;
    return it->second;
  }
  std::wstring MyEnv(const std::wstring& name) override {
    auto it = env.find(name);
    return it == env.end() ? std::wstring{} : it->second;
  }
  std::wstring WindowsDir() override { return windows; }
  std::wstring SystemDir() override { return system; }
};

const std::wstring shellFolders = L"HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders|";
const std::wstring currentVersion = L"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion|";

TEST(GetSpecialFolder, TheKnownFolderFirstCutAtNulAndTrimmed) {
  FakeFolderSources sources;
  // The explicit length keeps the NUL and what follows it in the string; without it the text would
  // end at the NUL. Cutting has to come before trimming: trimmed first, the two spaces in front of
  // the NUL would stay.
  sources.known[5] = {true, std::wstring(L"C:\\Users\\me\\Documents  \0junk", 29)};
  // A different folder under the fallback, so the result shows which source was used.
  sources.registry[shellFolders + L"Personal"] = L"D:\\Old";
  EXPECT_EQ(GetSpecialFolderWith(5, sources), L"C:\\Users\\me\\Documents");
}

TEST(GetSpecialFolder, FallbacksWhenTheKnownFolderLookupFails) {
  FakeFolderSources sources;
  sources.registry = {{shellFolders + L"Personal", L"D:\\Docs"},
                      {shellFolders + L"AppData", L"D:\\AppData"},
                      {shellFolders + L"My Music", L"D:\\Music"},
                      {shellFolders + L"My Videos", L""},
                      {currentVersion + L"ProgramFilesDir", L"C:\\Program Files (x86)"},
                      {currentVersion + L"CommonFilesDir", L"C:\\Common"}};
  struct Case {
    std::int32_t csidl;
    std::wstring folder;
  };
  // With known empty, each number takes its fallback. For 14 the registry value is empty, so the
  // name is appended to the documents folder, D:\Docs, giving D:\Docs\My Videos; 13 has a value
  // and uses it as it is. The all-users numbers build on the Windows folder because the common
  // desktop, 25, is not known either. Numbers without a fallback, such as 7, give an empty text.
  const std::vector<Case> cases = {
      {0, L"C:\\WINDOWS\\Desktop"},
      {16, L"C:\\WINDOWS\\Desktop"},
      {3, L"C:\\WINDOWS\\system32"},
      {37, L"C:\\WINDOWS\\system32"},
      {5, L"D:\\Docs"},
      {13, L"D:\\Music"},
      {14, L"D:\\Docs\\My Videos"},
      {39, L"D:\\Docs\\My Pictures"},  // an unreadable value counts as empty
      {22, L"C:\\WINDOWS\\All Users\\Start Menu"},
      {23, L"C:\\WINDOWS\\All Users\\Start Menu\\Programs"},
      {24, L"C:\\WINDOWS\\All Users\\Start Menu\\Programs\\Startup"},
      {26, L"D:\\AppData"},
      {31, L"C:\\WINDOWS\\All Users\\Favorites"},
      {35, L"C:\\WINDOWS\\All Users\\Application Data"},
      {36, L"C:\\WINDOWS"},
      {38, L"C:\\Program Files (x86)"},
      {43, L"C:\\Common"},
      {7, L""},
      {1, L""},
      {-1, L""},
  };
  for (const auto& c : cases) EXPECT_EQ(GetSpecialFolderWith(c.csidl, sources), c.folder) << c.csidl;
}

TEST(GetSpecialFolder, ErrorNeverComesBack) {
  FakeFolderSources sources;  // no registry values at all
  for (std::int32_t csidl : {5, 26, 38, 43}) EXPECT_EQ(GetSpecialFolderWith(csidl, sources), L"") << csidl;
  // The documents folder is empty here and the name is still appended, so the result is not empty
  // but starts with a backslash. A check for an empty answer does not catch this case.
  EXPECT_EQ(GetSpecialFolderWith(13, sources), L"\\My Music");
  // The word "Error" as a value counts as no value, so the fallback under the Windows folder is
  // used. A real value replaces that fallback, for number 0 as well as for 16.
  sources.env[L"DESKTOP"] = L"Error";
  EXPECT_EQ(GetSpecialFolderWith(16, sources), L"C:\\WINDOWS\\Desktop");
  sources.env[L"DESKTOP"] = L"E:\\Desk";
  EXPECT_EQ(GetSpecialFolderWith(0, sources), L"E:\\Desk");
}

TEST(GetSpecialFolder, AllUsersFolderFromTheCommonDesktop) {
  FakeFolderSources sources;
  sources.known[25] = {true, std::wstring(L"C:\\users\\Public\\Desktop \0", 25)};
  EXPECT_EQ(GetSpecialFolderWith(23, sources), L"C:\\users\\Public\\Start Menu\\Programs");
  // Found but not convertible: the all-users folder is empty.
  sources.known[25] = {true, std::nullopt};
  // The backslash belongs to the all-users folder and not to the appended name, so an empty folder
  // leaves "Favorites" without one in front.
  EXPECT_EQ(GetSpecialFolderWith(31, sources), L"Favorites");
  // A lookup that succeeds for the number itself wins over every fallback.
  sources.known[23] = {true, std::wstring(L"C:\\Programs")};
  EXPECT_EQ(GetSpecialFolderWith(23, sources), L"C:\\Programs");
  // Found but not convertible for the number itself: the fallback.
  sources.known[36] = {true, std::nullopt};
  EXPECT_EQ(GetSpecialFolderWith(36, sources), L"C:\\WINDOWS");
}

TEST(SystemFolderFrom, TheAnswerOrWindirCutAndTrimmed) {
  // Counts how often the fallback is asked, to show that it is not evaluated when the first answer
  // is there.
  int asked = 0;
  auto windir = [&] { ++asked; return std::wstring(L"C:\\WINDIR  "); };
  // The length of 13 takes in the NUL and the two letters after it, so that there is something to
  // cut.
  EXPECT_EQ(SystemFolderFrom(std::wstring(L"C:\\windows\0xx", 13), windir), L"C:\\windows");
  EXPECT_EQ(asked, 0);
  // The fallback text goes through the same clean-up: its two trailing spaces are gone from the
  // result.
  EXPECT_EQ(SystemFolderFrom(std::nullopt, windir), L"C:\\WINDIR");
  EXPECT_EQ(asked, 1);
}

// --- Shortcut texts

TEST(ShortcutFileName, LnkAddedOnceIgnoringCase) {
  EXPECT_EQ(ShortcutFileName(L"Startup\\X"), L"Startup\\X.lnk");
  EXPECT_EQ(ShortcutFileName(L"Startup\\X.LNK"), L"Startup\\X.LNK");
  EXPECT_EQ(ShortcutFileName(L"X.Lnk"), L"X.Lnk");
  // The trailing space means that the text does not end in ".lnk", so a second ending is added.
  // Names are not trimmed here.
  EXPECT_EQ(ShortcutFileName(L"X.lnk "), L"X.lnk .lnk");
  // Shorter than the ending itself, so the comparison has to cope with a text of fewer than four
  // characters.
  EXPECT_EQ(ShortcutFileName(L"lnk"), L"lnk.lnk");
  EXPECT_EQ(ShortcutFileName(L""), L".lnk");
}

TEST(HotKey, TextsAndCodesRoundTrip) {
  struct Case {
    std::wstring text;
    std::uint16_t code;
  };
  // The high byte holds the modifiers (0x01 Shift, 0x02 Ctrl, 0x04 Alt, 0x08 Ext) and the low byte
  // the virtual key. Ctrl+Alt+K is 0x0200 + 0x0400 + 0x4B = 0x064B. F1 is 0x70, so F5 is 0x74 and
  // F24 is 0x87. A key without a name is written in hexadecimal, like 0xBA.
  const std::vector<Case> cases = {
      {L"", 0},
      {L"Ctrl+Alt+K", 0x0600 | 'K'},
      {L"Shift+F5", 0x0100 | 0x74},
      {L"Ctrl+Alt+Shift+Ext+F24", 0x0F00 | 0x87},
      {L"Alt+Home", 0x0400 | 0x24},
      {L"Ctrl+7", 0x0200 | '7'},
      {L"Ctrl+NumPad3", 0x0200 | 0x63},
      {L"Ctrl+Space", 0x0200 | 0x20},
      {L"Ctrl+0xBA", 0x0200 | 0xBA},
      {L"K", 'K'},
  };
  for (const auto& c : cases) {
    // Texts in this table have to be in the form that FormatHotKey writes, with the modifiers in
    // the order Ctrl, Alt, Shift, Ext. Other spellings can be read but would fail this comparison.
    EXPECT_EQ(FormatHotKey(c.code), c.text);
    EXPECT_EQ(ParseHotKey(c.text), c.code) << std::string(c.text.begin(), c.text.end());
  }
}

TEST(HotKey, ReadingAcceptsOtherOrdersAndCaseAndRefusesNonsense) {
  EXPECT_EQ(ParseHotKey(L"alt+ctrl+k"), 0x0600 | 'K');
  // CONTROL is accepted for Ctrl, and spaces around the parts are ignored: 0x0200 + 0x0100 + 0x46
  // gives 0x0346.
  EXPECT_EQ(ParseHotKey(L" CONTROL + SHIFT + f "), 0x0300 | 'F');
  EXPECT_EQ(ParseHotKey(L"Ctrl+Escape"), 0x0200 | 0x1B);
  // Refused are modifiers without a key, an unknown modifier, function keys outside 1 to 24, two
  // letters as one key, a code above one byte, "0x" without digits and empty parts around a plus
  // sign. The answer is empty, which differs from 0, the code of no hotkey.
  for (const wchar_t* bad : {L"Ctrl+", L"Ctrl+Alt", L"Hyper+K", L"Ctrl+F25", L"Ctrl+F0", L"Ctrl+KK", L"Ctrl+0x100",
                             L"Ctrl+0x", L"+K", L"Ctrl++"})
    EXPECT_EQ(ParseHotKey(bad), std::nullopt) << bad;
}

TEST(IconLocation, FileCommaIndex) {
  EXPECT_EQ(FormatIconLocation({L"C:\\x.exe", 0}), L"C:\\x.exe,0");
  EXPECT_EQ(FormatIconLocation({L"", 0}), L",0");
  EXPECT_EQ(FormatIconLocation({L"C:\\x.dll", -101}), L"C:\\x.dll,-101");
  struct Case {
    std::wstring text;
    std::wstring file;
    std::int32_t index;
  };
  // The last comma decides, and only if a number follows it. "C:\a,b\x.exe,2" splits before the 2,
  // while in "C:\a,b\x.exe" the text after the comma is "b\x.exe", so the whole text is the file
  // and the index is 0. A space before the number and a minus sign are accepted.
  const std::vector<Case> cases = {
      {L"C:\\x.exe,0", L"C:\\x.exe", 0},
      {L"C:\\x.exe, 3", L"C:\\x.exe", 3},
      {L"C:\\x.dll,-101", L"C:\\x.dll", -101},
      {L"C:\\a,b\\x.exe,2", L"C:\\a,b\\x.exe", 2},
      {L"C:\\a,b\\x.exe", L"C:\\a,b\\x.exe", 0},
      {L"C:\\x.exe", L"C:\\x.exe", 0},
      {L",0", L"", 0},
      {L"", L"", 0},
  };
  for (const auto& c : cases) {
    const IconLocation icon = ParseIconLocation(c.text);
    EXPECT_EQ(icon.File, c.file);
    EXPECT_EQ(icon.Index, c.index);
  }
}

TEST(ShortcutFailureText, NumberAndDescriptionWithoutSpaces) {
  // No spaces are put around the colons; the description itself is kept with its own space and
  // full stop.
  EXPECT_EQ(ShortcutFailureText(L"SaveShortcut", -2147024894, L"Not found."), L"SaveShortcut failed:-2147024894:Not found.");
}

// --- Shortcut routines over a fake shortcut object

struct FakeShortcutFile {
  ShortcutFields fields;
  // Set by Save alone. The setters write into fields at once, so filled fields do not mean that
  // the shortcut was saved.
  bool saved = false;
};

struct FakeShortcut final : ShortcutObject {
  // Refers to an entry in FakeShortcuts::files, which has to outlive this object. References into
  // a std::map stay valid when other entries are added.
  FakeShortcutFile& file;
  std::set<std::string> refused;
  explicit FakeShortcut(FakeShortcutFile& f, std::set<std::string> r) : file(f), refused(std::move(r)) {}
  // Runs before the value is touched, so a refused step leaves the old value in place. Setter and
  // getter share a name: refusing "target" blocks both writing and reading it.
  void Guard(const char* what) {
    if (refused.count(what)) throw Fault(5, L"refused");
  }
  void SetTargetPath(const std::wstring& t) override { Guard("target"); file.fields.Target = t; }
  void SetDescription(const std::wstring& t) override { Guard("description"); file.fields.Description = t; }
  void SetArguments(const std::wstring& t) override { Guard("arguments"); file.fields.Arguments = t; }
  void SetWorkingDirectory(const std::wstring& t) override { Guard("folder"); file.fields.WorkingFolder = t; }
  void SetWindowStyle(std::int32_t s) override { Guard("style"); file.fields.WindowStyle = s; }
  void SetIconLocation(const std::wstring& t) override { Guard("icon"); file.fields.IconLocation = t; }
  void SetHotKey(const std::wstring& t) override { Guard("hotkey"); file.fields.HotKey = t; }
  void Save() override { Guard("save"); file.saved = true; }
  std::wstring TargetPath() override { Guard("target"); return file.fields.Target; }
  std::wstring Description() override { Guard("description"); return file.fields.Description; }
  std::wstring Arguments() override { Guard("arguments"); return file.fields.Arguments; }
  std::wstring WorkingDirectory() override { Guard("folder"); return file.fields.WorkingFolder; }
  std::int32_t WindowStyle() override { Guard("style"); return file.fields.WindowStyle; }
  std::wstring IconLocationText() override { Guard("icon"); return file.fields.IconLocation; }
  std::wstring HotKey() override { Guard("hotkey"); return file.fields.HotKey; }
};

struct FakeShortcuts final : ShortcutPlatform {
  bool shell = true;
  bool createFault = false;
  std::set<std::string> refused;
  std::map<std::wstring, FakeShortcutFile> files;
  std::vector<std::wstring> asked;
  bool GetShell() override { return shell; }
  std::unique_ptr<ShortcutObject> CreateShortcut(const std::wstring& name, bool) override {
    // Recorded before the fault, so a failed creation still shows up; an empty list means that the
    // routine stopped earlier.
    asked.push_back(name);
    if (createFault) throw Fault(-2147024891, L"Access is denied.");
    // The first use of a name makes an empty entry and later uses return the same one, which is
    // how a saved shortcut can be read back. The set of refused steps is copied, so changing it
    // affects objects created afterwards.
    return std::make_unique<FakeShortcut>(files[name], refused);
  }
};

TEST(Shortcuts, SaveTrimsTheTextsAndGetReadsThemBack) {
  FakeShortcuts shell;
  // The order is target, working folder, arguments, window style, icon location, description,
  // hotkey. Most are texts, so two swapped values would still compile.
  const ShortcutFields written{L"  C:\\SHOTWARD.exe ", L" C:\\ ", L" -x ", 7, L" C:\\i.ico,2", L" Manager ", L" Ctrl+K "};
  ASSERT_TRUE(SaveShortcutWith(L"C:\\Startup\\SHOTWARD", written, shell));
  EXPECT_EQ(shell.asked.back(), L"C:\\Startup\\SHOTWARD.lnk");
  const FakeShortcutFile& file = shell.files[L"C:\\Startup\\SHOTWARD.lnk"];
  EXPECT_TRUE(file.saved);
  EXPECT_EQ(file.fields.Target, L"C:\\SHOTWARD.exe");
  EXPECT_EQ(file.fields.WorkingFolder, L"C:\\");
  EXPECT_EQ(file.fields.Arguments, L"-x");
  EXPECT_EQ(file.fields.WindowStyle, 7);
  EXPECT_EQ(file.fields.IconLocation, L" C:\\i.ico,2");  // not trimmed
  EXPECT_EQ(file.fields.Description, L"Manager");
  EXPECT_EQ(file.fields.HotKey, L"Ctrl+K");

  ShortcutFields read;
  // This name already has its ending and reaches the entry that was saved under the name without
  // one.
  ASSERT_TRUE(GetShortcutWith(L"C:\\Startup\\SHOTWARD.lnk", read, shell));
  EXPECT_EQ(read.Target, L"C:\\SHOTWARD.exe");
  EXPECT_EQ(read.IconLocation, L" C:\\i.ico,2");
  EXPECT_EQ(read.HotKey, L"Ctrl+K");
}

TEST(Shortcuts, ARefusedStepIsSkippedAndTheRestGoesOn) {
  FakeShortcuts shell;
  // Two steps in the middle are refused, so the fields set after them show that one fault does not
  // end the sequence.
  shell.refused = {"description", "icon"};
  const ShortcutFields written{L"T", L"W", L"A", 3, L"I,0", L"D", L"Alt+F1"};
  ASSERT_TRUE(SaveShortcutWith(L"s", written, shell));
  const FakeShortcutFile& file = shell.files[L"s.lnk"];
  EXPECT_EQ(file.fields.Target, L"T");
  EXPECT_EQ(file.fields.Description, L"");
  EXPECT_EQ(file.fields.Arguments, L"A");
  EXPECT_EQ(file.fields.IconLocation, L"");
  EXPECT_EQ(file.fields.HotKey, L"Alt+F1");
  EXPECT_TRUE(file.saved);

  shell.refused = {"save"};
  EXPECT_TRUE(SaveShortcutWith(L"unsaved", written, shell));  // true: the object was obtained
  EXPECT_FALSE(shell.files[L"unsaved.lnk"].saved);

  // On reading, a refused step leaves the caller's field alone: "keep" and 42 survive, while
  // Arguments is overwritten. A caller who wants defaults has to fill the structure before the
  // call.
  shell.refused = {"target", "style"};
  ShortcutFields read{L"keep", L"", L"", 42, L"", L"", L""};
  ASSERT_TRUE(GetShortcutWith(L"s", read, shell));
  EXPECT_EQ(read.Target, L"keep");
  EXPECT_EQ(read.WindowStyle, 42);
  EXPECT_EQ(read.Arguments, L"A");
}

TEST(Shortcuts, NoShellOrNoObjectIsFalse) {
  SinkScope scope;
  FakeShortcuts shell;
  shell.shell = false;
  ShortcutFields read{L"untouched", L"", L"", 0, L"", L"", L""};
  // Without a shell both routines return before asking for an object, and they add no text of
  // their own; the two texts expected below come from the creation faults.
  EXPECT_FALSE(SaveShortcutWith(L"s", read, shell));
  EXPECT_FALSE(GetShortcutWith(L"s", read, shell));
  EXPECT_TRUE(shell.asked.empty());
  shell.shell = true;
  shell.createFault = true;
  EXPECT_FALSE(SaveShortcutWith(L"s", read, shell));
  EXPECT_FALSE(GetShortcutWith(L"s", read, shell));
  // No field is read after a failed creation, so the caller's structure is unchanged.
  EXPECT_EQ(read.Target, L"untouched");
  EXPECT_EQ(scope.sink.texts, (std::vector<std::wstring>{L"SaveShortcut failed:-2147024891:Access is denied.",
                                                         L"GetShortcut failed:-2147024891:Access is denied."}));
}

// --- Failure texts of faults inside the routines

struct FaultingFiles final : FilePlatform {
  long number;
  explicit FaultingFiles(long n) : number(n) {}
  std::optional<FileTimes> FindFirst(const std::wstring&) override { throw Fault(number, L"gone"); }
  std::uint64_t FileSize(const std::wstring&) override { throw Fault(number, L"gone"); }
  std::optional<LocalTime> LocalTimeAt(std::uint64_t) override { throw Fault(number, L"gone"); }
  std::uint64_t NowUtc() override { return 0; }
};

struct FaultingEnv final : EnvPlatform {
  long number;
  explicit FaultingEnv(long n) : number(n) {}
  bool GetShell() override { return true; }
  std::optional<std::wstring> Expand(const std::wstring&) override { throw Fault(number, L"gone"); }
  // A marker: if the routine still asked the shell after a throwing expansion, this text would
  // come back instead of the empty one.
  std::wstring SpecialFolderByName(const std::wstring&) override { return L"never"; }
};

TEST(FailureTexts, EachRoutineNamesItselfForTheFileNotFoundKindOnly) {
  // The first two numbers belong to the kind that is reported and the third does not. The returned
  // answers are the same for all three.
  for (long number : {FaultNumber::FileNotFound, FaultNumber::DllNotFound, FaultNumber::PermissionDenied}) {
    // A new scope for each number, so texts from the previous round do not count.
    SinkScope scope;
    FaultingFiles files(number);
    FaultingEnv env(number);
    EXPECT_FALSE(FileExistsWith(L"C:\\x", false, files));
    EXPECT_EQ(LastModifiedWith(L"C:\\x", files), ZeroDateTime);
    EXPECT_EQ(GetMyEnvWith(L"windir", env), L"");
    if (number == FaultNumber::PermissionDenied) {
      EXPECT_TRUE(scope.sink.texts.empty());
    } else {
      // LastModified meets the fault inside its FileExists step, which names itself.
      EXPECT_EQ(scope.sink.texts, (std::vector<std::wstring>{L"FileUtils.FileExists", L"FileUtils.FileExists",
                                                             L"FileUtils.GetMyEnv"}));
    }
  }
}

struct LateFaultFiles final : FilePlatform {
  // Finding and measuring the file succeed, so the fault from LocalTimeAt arises past the
  // existence step. That separates the routine's own report from the one made under
  // FileUtils.FileExists.
  std::optional<FileTimes> FindFirst(const std::wstring&) override { return FileTimes{1, 2, 3}; }
  std::uint64_t FileSize(const std::wstring&) override { return 1; }
  std::optional<LocalTime> LocalTimeAt(std::uint64_t) override { throw Fault(FaultNumber::FileNotFound, L"gone"); }
  std::uint64_t NowUtc() override { return UtcTicks({2026, 12, 18, 16, 0, 0}).value(); }
};

TEST(FailureTexts, LastModifiedNamesItselfForItsOwnSteps) {
  SinkScope scope;
  LateFaultFiles files;
  EXPECT_EQ(LastModifiedWith(L"C:\\x", files), ZeroDateTime);
  EXPECT_EQ(scope.sink.texts, std::vector<std::wstring>{L"FileUtils.LastModified"});
}

TEST(FailureTexts, CaptureTimeNamesItselfAndStillAnswersTheTime) {
  SinkScope scope;
  LateFaultFiles files;
  // Every conversion throws here, even that of the current time, so the answer has to be NowUtc
  // read as plain UTC. Two texts are expected because the routine goes on after the first fault
  // and reports the next one as well.
  EXPECT_EQ(CaptureTimeWith(L"C:\\x", files).Time, (DateTime{2026, 12, 18, 16, 0, 0}));
  EXPECT_EQ(scope.sink.texts, (std::vector<std::wstring>{L"FileUtils.CaptureTime", L"FileUtils.CaptureTime"}));
}

// --- ExecuteFile

struct FakeExecute final : ExecutePlatform {
  std::set<std::wstring> withContent;
  // ShellExecute signals success with a value above 32, so 42 stands for a started program.
  std::intptr_t answer = 42;
  std::vector<std::vector<std::wstring>> calls;
  bool FileExists(const std::wstring& path, bool requireContent) override {
    // Checks from inside the fake that the routine asks for a file with content, not merely for
    // one that exists.
    EXPECT_TRUE(requireContent);
    return withContent.count(path) != 0;
  }
  std::intptr_t Execute(void*, const std::wstring& op, const std::wstring& file, const std::wstring& params,
                        const std::wstring& folder) override {
    calls.push_back({op, file, params, folder});
    return answer;
  }
};

TEST(ExecuteFile, UnquotedFileItsFolderAndTheShellsAnswer) {
  FakeExecute shell;
  shell.withContent = {L"C:\\Program Files\\SHOTWARD.exe"};
  // ExecuteFileWith takes the folder before the parameters, while the platform's Execute takes the
  // parameters before the folder; both are texts, so a mix-up would compile. Spaces and quotes are
  // removed from the file first, and an empty folder is replaced by the file's own, here
  // C:\Program Files.
  EXPECT_TRUE(ExecuteFileWith(nullptr, L"  \"C:\\Program Files\\SHOTWARD.exe\"  ", L"", L"", L"open", shell));
  ASSERT_EQ(shell.calls.size(), 1u);
  EXPECT_EQ(shell.calls[0], (std::vector<std::wstring>{L"open", L"C:\\Program Files\\SHOTWARD.exe", L"", L"C:\\Program Files"}));
  EXPECT_TRUE(ExecuteFileWith(nullptr, L"C:\\Program Files\\SHOTWARD.exe", L"D:\\", L"-q", L"open", shell));
  // A folder given by the caller is used as it stands instead of the file's own.
  EXPECT_EQ(shell.calls[1][3], L"D:\\");
  // The highest value that still means failure, so the comparison has to be "greater than 32".
  shell.answer = 32;
  EXPECT_FALSE(ExecuteFileWith(nullptr, L"C:\\Program Files\\SHOTWARD.exe", L"", L"", L"open", shell));
  EXPECT_FALSE(ExecuteFileWith(nullptr, L"C:\\empty.exe", L"", L"", L"open", shell));
  EXPECT_EQ(shell.calls.size(), 3u);  // the missing or empty file was not handed to the shell
}

}  // namespace
