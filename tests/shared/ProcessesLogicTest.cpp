/*
 * Checks how a process is matched by image name, how the process ids are listed, how a match is
 * searched for and how a found process is ended, without touching a real process. FakeStatus
 * answers the listing and image name calls, and FakeKill answers the calls that open, terminate
 * and wait. Both write down what they are asked in call order, so the tests compare the sequence
 * of steps as well as the result. These records grow over the life of a fake, so a test that
 * searches twice with one fake clears a record before checking it again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "shared/ProcessesLogic.h"

using namespace ProcessesLogic;

namespace {

// The name compared is what follows the last backslash, up to the first NUL, without regard to
// case. An id equal to the one to skip never matches, whatever its name.
TEST(ProcessMatches, ImageNameIgnoringCaseAndTheLeftOutId) {
  struct Case {
    std::wstring image;
    std::uint32_t id;
    std::uint32_t skip;
    bool matches;
  };
  // The length 26 is given because a plain literal would end at its first NUL: 17 characters of
  // path, two NULs and 7 more. A forward slash does not separate folders here, so
  // C:/Games/SHOTWARD.exe is compared whole and fails.
  const std::vector<Case> cases = {
      {L"C:\\Games\\SHOTWARD.exe", 10, 0, true},
      {L"C:\\Games\\shotward.EXE", 10, 0, true},
      {L"SHOTWARD.exe", 10, 0, true},
      {std::wstring(L"C:\\x\\SHOTWARD.exe\0\0garbage", 26), 10, 0, true},
      {L"C:\\Games\\SHOTWARD.exe", 10, 10, false},
      {L"C:\\Games\\SHOTWARD.exe", 10, 11, true},
      {L"C:\\Games\\SHOTWARD.exe.bak", 10, 0, false},
      {L"C:\\Games\\OLDSHOTWARD.exe", 10, 0, false},
      {L"C:\\SHOTWARD.exe\\other.exe", 10, 0, false},
      {L"C:/Games/SHOTWARD.exe", 10, 0, false},
      {L"", 10, 0, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ProcessMatches(c.image, c.id, L"SHOTWARD.exe", c.skip), c.matches) << std::string(c.image.begin(), c.image.end());
}

// A process list of a given length behind the listing calls.
struct FakeStatus final : StatusPlatform {
  // Ids in listing order, which decides which of several matches is found first.
  std::vector<std::uint32_t> running;
  std::map<std::uint32_t, std::wstring> images;  // missing: cannot be opened
  // The byte size of each listing call, and the ids whose image name was asked for. The module
  // walk is not entered in examined, only in opens.
  std::vector<std::uint32_t> bufferSizes, examined;
  std::vector<std::string> privilege;
  bool refuse = false;
  // The flag is true to switch the privilege off, so false is recorded as "enable".
  void SetDebugPrivilege(bool disable) override { privilege.push_back(disable ? "disable" : "enable"); }
  // Fills what fits and reports the bytes written, not the bytes needed. With 5 processes and 16
  // bytes, 4 ids are copied and 16 is reported, so a full array is the caller's only hint that
  // more may exist.
  bool EnumerateIds(std::vector<std::uint32_t>& ids, std::uint32_t bytes, std::uint32_t& reported) override {
    bufferSizes.push_back(bytes);
    // The caller must size the vector before the call, at 4 bytes an id: 16 bytes go with 4
    // elements.
    EXPECT_EQ(ids.size(), bytes / 4);
    // A refused listing leaves the ids and the reported size untouched.
    if (refuse) return false;
    const std::size_t n = std::min<std::size_t>(ids.size(), running.size());
    std::copy_n(running.begin(), n, ids.begin());
    reported = static_cast<std::uint32_t>(n * 4);
    return true;
  }
  // Processes that refuse an access: limited information (a system without
  // it) or query-information with memory read (one of higher rights).
  std::set<std::uint32_t> refuseLimited, refuseWide;
  std::vector<std::string> opens;
  // One answer for both ways of opening: an id without an image fails either way, and one in the
  // refused set fails only for the access that set stands for.
  std::optional<std::wstring> Open(std::uint32_t id, const std::set<std::uint32_t>& refused) {
    auto it = images.find(id);
    if (it == images.end() || refused.count(id) != 0) return std::nullopt;
    return it->second;
  }
  std::optional<std::wstring> ImageName(std::uint32_t id) override {
    examined.push_back(id);
    opens.push_back("limited " + std::to_string(id));
    return Open(id, refuseLimited);
  }
  std::optional<std::wstring> ModuleImagePath(std::uint32_t id) override {
    opens.push_back("modules " + std::to_string(id));
    return Open(id, refuseWide);
  }
};

// A listing that exactly fills the array cannot be told from one cut short, so the size doubles
// until some room is left.
TEST(ListProcessIds, DoublesUntilTheArrayIsNotFull) {
  struct Case {
    std::size_t processes;
    std::vector<std::uint32_t> sizes;
  };
  // With 4 processes the 16 bytes are full and 32 are tried. With 37 the ids take 148 bytes, so
  // 128 is full and 256 is enough. With 64 they take exactly 256, which costs one more call at
  // 512.
  const std::vector<Case> cases = {
      {0, {16}},
      {3, {16}},
      {4, {16, 32}},
      {5, {16, 32}},
      {37, {16, 32, 64, 128, 256}},
      {64, {16, 32, 64, 128, 256, 512}},
  };
  for (const auto& c : cases) {
    FakeStatus platform;
    for (std::uint32_t id = 1; id <= c.processes; ++id) platform.running.push_back(id * 4);
    const auto ids = ListProcessIds(
        [&](std::vector<std::uint32_t>& b, std::uint32_t n, std::uint32_t& r) { return platform.EnumerateIds(b, n, r); },
        16);
    EXPECT_EQ(ids, platform.running) << c.processes;
    EXPECT_EQ(platform.bufferSizes, c.sizes) << c.processes;
  }
}

// Without a size argument the first call asks for 4096 bytes, room for 1024 ids. 1023 ids leave 4
// bytes free and need no second call, while 1024 fill the array and bring on 8192.
TEST(ListProcessIds, OneCallForAnOrdinaryMachine) {
  const std::vector<std::pair<std::size_t, std::vector<std::uint32_t>>> cases = {
      {300, {4096}}, {1023, {4096}}, {1024, {4096, 8192}}, {5000, {4096, 8192, 16384, 32768}}};
  for (const auto& [processes, sizes] : cases) {
    FakeStatus platform;
    for (std::uint32_t id = 1; id <= processes; ++id) platform.running.push_back(id * 4);
    const auto ids = ListProcessIds(
        [&](std::vector<std::uint32_t>& b, std::uint32_t n, std::uint32_t& r) { return platform.EnumerateIds(b, n, r); });
    EXPECT_EQ(ids, platform.running) << processes;
    EXPECT_EQ(platform.bufferSizes, sizes) << processes;
  }
}

TEST(FindInStatusListing, FirstMatchInListingOrderWithThePrivilegeAroundIt) {
  FakeStatus platform;
  for (std::uint32_t id = 1; id <= 40; ++id) platform.running.push_back(id);
  platform.images = {{3, L"C:\\windows\\explorer.exe"}, {30, L"D:\\a\\SHOTWARD.exe"}, {35, L"D:\\b\\shotward.EXE"}};
  // Ids without an image, such as 1 and 2, are passed over and do not end the search.
  EXPECT_EQ(FindInStatusListing(L"SHOTWARD.exe", 0, platform), 30u);
  EXPECT_EQ(platform.examined.back(), 30u);  // stops at the first match
  // Compared before the next search, because later searches add to the same record.
  EXPECT_EQ(platform.privilege, (std::vector<std::string>{"enable", "disable"}));
  // Leaving out 30 lets the search go on to 35, whose name differs only in case.
  EXPECT_EQ(FindInStatusListing(L"SHOTWARD.exe", 30, platform), 35u);
  platform.examined.clear();
  EXPECT_EQ(FindInStatusListing(L"BRINDLE.exe", 0, platform), 0u);
  EXPECT_EQ(platform.examined.size(), 40u);  // every process examined
  platform.refuse = true;
  // A refused listing gives 0, the same answer as no match.
  EXPECT_EQ(FindInStatusListing(L"SHOTWARD.exe", 0, platform), 0u);
}

TEST(FindInStatusListing, AManagerOfHigherRightsIsFoundThroughTheLimitedAccess) {
  // An elevated manager refuses query-information with memory read to a
  // normal process, but grants the limited access.
  FakeStatus platform;
  platform.running = {4, 8, 12};
  platform.images = {{4, L"C:\\windows\\explorer.exe"}, {12, L"C:\\Games\\SHOTWARD.exe"}};
  platform.refuseWide = {12};
  // The limited access alone has to find 12, since its module walk is refused.
  EXPECT_EQ(FindInStatusListing(L"SHOTWARD.exe", 0, platform), 12u);
  // The module walk only where the limited access is refused (8 is not
  // readable at all).
  EXPECT_EQ(platform.opens, (std::vector<std::string>{"limited 4", "limited 8", "modules 8", "limited 12"}));

  // A system without the limited access still finds it through the modules.
  platform.opens.clear();
  platform.refuseWide.clear();
  platform.refuseLimited = {4, 8, 12};
  // With the limited access refused, each id falls through to the module walk until 12 matches.
  EXPECT_EQ(FindInStatusListing(L"SHOTWARD.exe", 0, platform), 12u);
  EXPECT_EQ(platform.opens.back(), "modules 12");

  // Refused both ways: not found, as a process that cannot be opened.
  platform.refuseWide = {12};
  EXPECT_EQ(FindInStatusListing(L"SHOTWARD.exe", 0, platform), 0u);
}

// Records the kill sequence as text, so that a test can compare the exact order of steps with one
// vector.
struct FakeKill final : KillPlatform {
  std::vector<std::uint32_t> found;
  std::set<std::uint32_t> own;
  std::vector<std::optional<std::uint32_t>> exitCodes;  // one per read, then "refused"
  std::vector<std::string> calls;
  // The name and the id to skip are ignored: the test sets the candidates directly.
  std::vector<std::uint32_t> FindProcesses(const std::wstring&, std::uint32_t) override {
    calls.push_back("find");
    return found;
  }
  bool IsOwn(std::uint32_t id) override {
    calls.push_back("own? " + std::to_string(id));
    return own.count(id) != 0;
  }
  void OpenProcess(std::uint32_t id) override { calls.push_back("open " + std::to_string(id)); }
  void TerminateProcess() override { calls.push_back("terminate"); }
  // Takes one prepared code for each read. Once they are used up a read counts as refused, so an
  // empty list means refused from the start.
  std::optional<std::uint32_t> ExitCode() override {
    calls.push_back("read");
    if (exitCodes.empty()) return std::nullopt;
    const auto code = exitCodes.front();
    exitCodes.erase(exitCodes.begin());
    return code;
  }
  void ProcessPendingMessages() override { calls.push_back("pump"); }
  void CloseProcess() override { calls.push_back("close"); }
};

TEST(KillProcess, OnlyTheCallersOwnProcessIsEnded) {
  struct Case {
    const char* what;
    std::vector<std::uint32_t> found;
    std::set<std::uint32_t> own;
    bool killed;
    std::vector<std::string> calls;
  };
  // Ownership is asked before a process is opened, so another's process is never opened or
  // terminated. The search ends at the first own one: with 5, 9 and 11 found, 9 is ended and 11 is
  // not even asked about.
  const std::vector<Case> cases = {
      {"nothing found", {}, {}, false, {"find"}},
      {"another session's or account's only", {5, 9}, {}, false, {"find", "own? 5", "own? 9"}},
      {"the first own one, after another's", {5, 9, 11}, {9, 11}, true,
       {"find", "own? 5", "own? 9", "open 9", "terminate", "read", "pump", "close"}},
  };
  for (const auto& c : cases) {
    FakeKill platform;
    platform.found = c.found;
    platform.own = c.own;
    EXPECT_EQ(KillProcessWith(L"BRINDLE.exe", 0, platform), c.killed) << c.what;
    EXPECT_EQ(platform.calls, c.calls) << c.what;
  }
}

// The messages are pumped after each read, the last one included, and the handle is closed only
// after the wait.
TEST(KillProcess, TerminatesAndWaitsWhileTheCodeReadsStillActive) {
  struct Case {
    const char* what;
    std::vector<std::optional<std::uint32_t>> codes;
    std::vector<std::string> calls;
  };
  // A refused read leaves the last code standing. Refused at once, there is no still-active code
  // and the wait ends after one read. Refused after StillActive, the wait goes on until the third
  // read gives 1.
  const std::vector<Case> cases = {
      {"exit code refused: one read", {}, {"find", "own? 7", "open 7", "terminate", "read", "pump", "close"}},
      {"still active twice", {StillActive, StillActive, 0},
       {"find", "own? 7", "open 7", "terminate", "read", "pump", "read", "pump", "read", "pump", "close"}},
      {"refused after still active keeps waiting on the code read", {StillActive, std::nullopt, 1},
       {"find", "own? 7", "open 7", "terminate", "read", "pump", "read", "pump", "read", "pump", "close"}},
  };
  for (const auto& c : cases) {
    FakeKill platform;
    platform.found = {7};
    platform.own = {7};
    platform.exitCodes = c.codes;
    EXPECT_TRUE(KillProcessWith(L"BRINDLE.exe", 0, platform)) << c.what;
    EXPECT_EQ(platform.calls, c.calls) << c.what;
  }
}

}  // namespace
