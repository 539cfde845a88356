// The choice of the manager's own Linux process under Wine, over fake /proc
// contents, and the readings of /proc it rests on.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "manager/WineIdle.h"

using namespace WineIdle;
using namespace std::string_literals;

namespace {

// One /proc: files by path, numbered entries by folder; a path missing is
// one that cannot be read.
class FakeProc final : public ProcFiles {
 public:
  // Paths are matched exactly, so a lookup of "7/task/" misses the key "7/task". A folder that was
  // never added reads as an empty list, not as an error.
  std::vector<std::uint32_t> Numbers(const std::string& folder) override {
    const auto it = folders.find(folder);
    return it == folders.end() ? std::vector<std::uint32_t>{} : it->second;
  }
  std::optional<std::string> Read(const std::string& path) override {
    const auto it = files.find(path);
    if (it == files.end()) return std::nullopt;
    return it->second;
  }
  // A process with its three files; an empty text leaves that file unreadable.
  void Add(std::uint32_t pid, const std::string& cmdline, const std::string& status, const std::string& environment) {
    // The pid is listed even when all three texts are empty. That is how a case plays a process
    // that ends between the listing and the reading of its files.
    folders[""].push_back(pid);
    const std::string entry = std::to_string(pid) + "/";
    if (!cmdline.empty()) files[entry + "cmdline"] = cmdline;
    if (!status.empty()) files[entry + "status"] = status;
    if (!environment.empty()) files[entry + "environ"] = environment;
  }

  // Keys are relative to /proc: "" lists the processes, "7/task" the threads of process 7,
  // "self/status" the reader's own file. Both maps are public so that a case can overwrite or
  // erase a single entry.
  std::map<std::string, std::vector<std::uint32_t>> folders;
  std::map<std::string, std::string> files;
};

// The four Uid numbers are the real, effective, saved and file system user. Tgid and Pid read 9
// for each process, so an expected 4242 can only come from the entry's number in the listing.
std::string Status(int uid) {
  return "Name:\tSHOTWARD.exe\nUmask:\t0022\nState:\tS (sleeping)\nTgid:\t9\nPid:\t9\nPPid:\t1\nUid:\t" +
         std::to_string(uid) + "\t" + std::to_string(uid) + "\t" + std::to_string(uid) + "\t" + std::to_string(uid) +
         "\nGid:\t100\t100\t100\t100\n";
}

const std::string Path = "C:\\Quarrow Idle\\SHOTWARD.exe";
// As Wine leaves it: the Windows arguments, then NULs where the loader's were.
const std::string OurCmdline = Path + "\0\0\0\0\0\0"s;
// The s suffix keeps the NULs inside the text; as a plain literal it would end after HOME and the
// prefix would be lost.
const std::string OurEnviron = "HOME=/home/p\0WINEPREFIX=/home/p/games\0WINEDEBUG=-all\0"s;
const std::string OtherEnviron = "HOME=/home/p\0WINEPREFIX=/home/p/other\0"s;
constexpr int Us = 1000;
// The cases below spell this pid out in paths such as "4242/cmdline", so the two must change
// together.
constexpr std::uint32_t Ours = 4242;

// change runs on the finished common setup; an empty expected means that no process may be chosen.
struct Case {
  const char* name;
  std::function<void(FakeProc&, Self&)> change;
  std::optional<std::uint32_t> expected;
};

}  // namespace

// In doubt the answer is no process. A second one with our arguments blocks the choice when its
// user or environment cannot be read, even though 4242 still matches fully; one whose arguments
// cannot be read is passed over.
TEST(WineIdleTest, OwnProcessIsTheOneSureMatch) {
  const std::vector<Case> cases{
      {"ours among the prefix's other processes", [](FakeProc&, Self&) {}, Ours},
      {"the same path in another prefix",
       [](FakeProc& p, Self&) { p.Add(5000, OurCmdline, Status(Us), OtherEnviron); }, Ours},
      {"the same path and prefix of another user",
       [](FakeProc& p, Self&) { p.Add(5000, OurCmdline, Status(Us + 1), OurEnviron); }, Ours},
      {"two of this user in the prefix", [](FakeProc& p, Self&) { p.Add(5000, OurCmdline, Status(Us), OurEnviron); },
       std::nullopt},
      {"another process gone before its arguments are read",
       [](FakeProc& p, Self&) { p.Add(5000, "", "", ""); }, Ours},
      {"one with our arguments whose environment cannot be read",
       [](FakeProc& p, Self&) { p.Add(5000, OurCmdline, Status(Us), ""); }, std::nullopt},
      {"one with our arguments whose user cannot be read",
       [](FakeProc& p, Self&) { p.Add(5000, OurCmdline, "", OtherEnviron); }, std::nullopt},
      {"the server's status unreadable", [](FakeProc& p, Self&) { p.files.erase("self/status"); }, std::nullopt},
      {"ours under another user than the server's",
       [](FakeProc& p, Self&) { p.files["self/status"] = Status(Us + 1); }, std::nullopt},
      {"the path in another case",
       [](FakeProc& p, Self&) { p.files["4242/cmdline"] = "c:\\quarrow idle\\shotward.exe\0"s; }, std::nullopt},
      {"the path with an argument more",
       [](FakeProc& p, Self&) { p.files["4242/cmdline"] = Path + "\0--x\0"s; }, std::nullopt},
      {"a longer name on the same path",
       [](FakeProc& p, Self&) { p.files["4242/cmdline"] = Path + ".bak\0"s; }, std::nullopt},
      {"the prefix written with a trailing slash",
       [](FakeProc& p, Self&) { p.files["4242/environ"] = "WINEPREFIX=/home/p/games/\0"s; }, std::nullopt},
      {"the prefix only inside another variable",
       [](FakeProc& p, Self&) { p.files["4242/environ"] = "OLD_WINEPREFIX=/home/p/games\0"s; }, std::nullopt},
      {"no prefix set, ours has none and the other prefix's has one",
       [](FakeProc& p, Self& s) {
         // A missing prefix has to match a missing one: 4242 now names none and is chosen, while
         // 5000 has the same arguments and user but names a prefix.
         s.prefix.reset();
         p.files["4242/environ"] = "HOME=/home/p\0"s;
         p.Add(5000, OurCmdline, Status(Us), OtherEnviron);
       },
       Ours},
      {"no prefix set but ours names one", [](FakeProc&, Self& s) { s.prefix.reset(); }, std::nullopt},
      {"no arguments known", [](FakeProc&, Self& s) { s.arguments.clear(); }, std::nullopt},
      {"nothing listed", [](FakeProc& p, Self&) { p.folders.clear(); }, std::nullopt},
  };
  // Each case gets a fresh FakeProc and Self, so no change carries over to the next.
  for (const Case& c : cases) {
    FakeProc proc;
    proc.files["self/status"] = Status(Us);  // the Wine server's
    proc.Add(1, "/sbin/init\0"s, Status(0), "HOME=/\0"s);
    proc.Add(4100, "/usr/lib/wine/wineserver64\0-p0\0"s, Status(Us), OurEnviron);
    // Same user and prefix as ours, so only the arguments tell this process and the server above
    // from 4242.
    proc.Add(4200, "C:\\windows\\system32\\services.exe\0\0\0"s, Status(Us), OurEnviron);
    proc.Add(Ours, OurCmdline, Status(Us), OurEnviron);
    Self self{{Path}, "/home/p/games"};
    c.change(proc, self);
    EXPECT_EQ(OwnProcess(proc, self), c.expected) << c.name;
  }
}

TEST(WineIdleTest, ReadsProcFiles) {
  // NULs at the end add no arguments, but an empty argument between two others is kept, as "a",
  // "", "b" below shows.
  EXPECT_EQ(Arguments("C:\\a b\\SHOTWARD.exe\0x\0\0\0"s), (std::vector<std::string>{"C:\\a b\\SHOTWARD.exe", "x"}));
  EXPECT_EQ(Arguments("chrt"), std::vector<std::string>{"chrt"});
  EXPECT_EQ(Arguments("a\0\0b\0"s), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_TRUE(Arguments("").empty());

  // The first of two entries with the same name wins, and WINEPREFIX2 must not be taken for
  // WINEPREFIX although it begins with it.
  const std::string environment = "WINEPREFIX2=/x\0WINEPREFIX=/first\0EMPTY=\0WINEPREFIX=/second"s;
  EXPECT_EQ(Variable(environment, "WINEPREFIX"), "/first");
  // Set but empty is a value of its own, distinct from the missing HOME below.
  EXPECT_EQ(Variable(environment, "EMPTY"), "");
  EXPECT_EQ(Variable(environment, "HOME"), std::nullopt);
  EXPECT_EQ(Variable("WINEPREFIX", "WINEPREFIX"), std::nullopt);

  EXPECT_EQ(RealUid(Status(1000)), 1000u);
  // Only the first number differs from 0 here, which proves that the real user is read and not the
  // effective one.
  EXPECT_EQ(RealUid("Uid:\t1000\t0\t0\t0\n"), 1000u);
  EXPECT_EQ(RealUid("Name:\tx\nGid:\t5\t5\t5\t5\n"), std::nullopt);
  // A line without a number must not read as 0, which is root's uid.
  EXPECT_EQ(RealUid("Uid:\t\n"), std::nullopt);
}

TEST(WineIdleTest, ReadsThePolicyAfterTheCommandName) {
  // This text ends after field 40 of the stat line; the policy is field 41, so each test puts its
  // own between head and tail. On Linux 5 is SCHED_IDLE and 0 the normal class.
  const std::string head = "1838 (SHOTWARD.exe) S 1835 1835 16079 0 -1 4194304 173 0 1 0 0 0 0 0 20 0 1 0 67001 "
                           "3133440 375 18446744073709551615 94399558438912 94399558458793 140723137979680 0 0 0 0 "
                           "0 0 0 0 0 17 14 0 ";
  const std::string tail = " 0 0 0 94399558474800 94399558476416 94400333512704 140723137980860 140723137980880 "
                           "140723137980880 140723137982443 0\n";
  EXPECT_EQ(SchedulingPolicy(head + "5" + tail), 5);
  EXPECT_EQ(SchedulingPolicy(head + "0" + tail), 0);
  // A command name with spaces and parentheses of its own.
  std::string odd = head + "5" + tail;
  // The name ends at the last closing parenthesis. Counting from the first one would take "b",
  // "(c)" and "7)" for fields, shift the rest by three and give 17, field 38, as the policy.
  odd.replace(odd.find("(SHOTWARD.exe)"), 14, "(a) b (c) 7)");
  EXPECT_EQ(SchedulingPolicy(odd), 5);
  // Cut off just before the policy, so there is nothing to read.
  EXPECT_EQ(SchedulingPolicy(head), std::nullopt);
  EXPECT_EQ(SchedulingPolicy("1838 SHOTWARD.exe S 1835"), std::nullopt);
}

TEST(WineIdleTest, AllThreadsIdleOnlyWhenEveryThreadReadsSo) {
  std::string idleStat = "7 (x) S";
  std::string normalStat = "7 (x) S";
  // Fields 4 to 40 are filled with 1, a value that is neither policy, so the number appended next
  // is field 41.
  for (int field = 4; field < 41; ++field) {
    idleStat += " 1";
    normalStat += " 1";
  }
  idleStat += " 5 0";
  normalStat += " 0 0";
  // Checks the built lines first, so that a false further down comes from the policy and not from
  // a line that cannot be read.
  ASSERT_EQ(SchedulingPolicy(idleStat), 5);
  ASSERT_EQ(SchedulingPolicy(normalStat), 0);

  FakeProc proc;
  proc.folders["7/task"] = {7, 8, 9};
  for (const char* tid : {"7", "8", "9"}) proc.files["7/task/"s + tid + "/stat"] = idleStat;
  EXPECT_TRUE(AllThreadsIdle(proc, 7));
  proc.files["7/task/8/stat"] = normalStat;
  EXPECT_FALSE(AllThreadsIdle(proc, 7));
  // Thread 8 is still listed but its stat is gone: a thread that cannot be read counts as not
  // idle.
  proc.files.erase("7/task/8/stat");
  EXPECT_FALSE(AllThreadsIdle(proc, 7));
  // An empty list must not pass as "every thread is idle".
  EXPECT_FALSE(AllThreadsIdle(proc, 8));  // no threads listed
}
