// The manager's session object against Wine's real named mutexes. Ownership
// belongs to a thread, so each would-be manager here is a thread of its own;
// the name is spelled out as the installer spells it.
#include <gtest/gtest.h>

#include <windows.h>

#include <future>
#include <thread>

#include "Handles.h"
#include "ManagerInstance.h"

namespace {

constexpr wchar_t Name[] = L"Local\\QuarrowScreenshotManager.SHOTWARD";

// A thread that tries to become the manager and, when it did, stays it until
// the end of its owner.
class WouldBeManager {
 public:
  WouldBeManager()
      : thread_([this] {
          const ManagerInstance instance;
          held_.set_value(instance.Held());
          end_.get_future().wait();
        }) {}
  ~WouldBeManager() {
    end_.set_value();
    thread_.join();
  }
  WouldBeManager(const WouldBeManager&) = delete;
  WouldBeManager& operator=(const WouldBeManager&) = delete;
  bool Held() { return held_future_.get(); }

 private:
  std::promise<bool> held_;
  std::future<bool> held_future_ = held_.get_future();
  std::promise<void> end_;
  std::thread thread_;
};

// Opened as the installer asks: whether the object is there.
bool OpensByName() { return UniqueHandle(OpenMutexW(SYNCHRONIZE, FALSE, Name)).Valid(); }

TEST(ManagerInstanceWin, TheFirstTakesItTheNextIsTurnedAwayAndItIsFreeOnceItEnds) {
  ASSERT_FALSE(ManagerInstanceRunning()) << "a manager runs in this prefix";
  {
    WouldBeManager first;
    ASSERT_TRUE(first.Held());
    EXPECT_TRUE(ManagerInstanceRunning());
    EXPECT_TRUE(OpensByName());
    WouldBeManager second;
    EXPECT_FALSE(second.Held());
    EXPECT_TRUE(ManagerInstanceRunning()) << "the one turned away takes nothing with it";
  }
  EXPECT_FALSE(ManagerInstanceRunning());
  EXPECT_FALSE(OpensByName());
  WouldBeManager next;
  EXPECT_TRUE(next.Held());
}

TEST(ManagerInstanceWin, ThreadsOfTwoProgramsStartedTogetherLeaveExactlyOneManager) {
  for (int round = 0; round < 50; ++round) {
    std::promise<void> go;
    const std::shared_future<void> start = go.get_future().share();
    bool held[2] = {};
    std::promise<void> end;
    const std::shared_future<void> ended = end.get_future().share();
    std::promise<void> taken[2];
    std::thread threads[2];
    for (int i = 0; i < 2; ++i) {
      threads[i] = std::thread([&, i] {
        start.wait();
        const ManagerInstance instance;
        held[i] = instance.Held();
        taken[i].set_value();
        ended.wait();
      });
    }
    go.set_value();
    for (auto& t : taken) t.get_future().wait();
    EXPECT_EQ(held[0] + held[1], 1) << "round " << round;
    end.set_value();
    for (auto& t : threads) t.join();
    ASSERT_FALSE(ManagerInstanceRunning());
  }
}

// The window or the installer opens the object for a moment to ask; a
// manager starting just then is still the manager.
TEST(ManagerInstanceWin, OneThatOnlyAsksTurnsNoManagerAway) {
  const UniqueHandle asking(CreateMutexW(nullptr, FALSE, Name));
  ASSERT_TRUE(asking.Valid());
  WouldBeManager manager;
  EXPECT_TRUE(manager.Held());
  WouldBeManager second;
  EXPECT_FALSE(second.Held());
}

// A manager killed while someone held the object open leaves it abandoned.
TEST(ManagerInstanceWin, AnOwnerThatEndedWithoutLettingGoLeavesItToTheNext) {
  const UniqueHandle asking(CreateMutexW(nullptr, FALSE, Name));
  ASSERT_TRUE(asking.Valid());
  std::thread killed([] {
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, Name);
    WaitForSingleObject(mutex, 0);
    CloseHandle(mutex);  // ends owning it
  });
  killed.join();
  WouldBeManager next;
  EXPECT_TRUE(next.Held());
}

// Something else of that name in the session: no manager can take it, and
// the window says none runs, which is the truth.
TEST(ManagerInstanceWin, SomethingElseOfThatNameIsNoManager) {
  const UniqueHandle squatter(CreateEventW(nullptr, TRUE, FALSE, Name));
  ASSERT_TRUE(squatter.Valid());
  EXPECT_FALSE(ManagerInstanceRunning());
  WouldBeManager manager;
  EXPECT_FALSE(manager.Held());
}

}  // namespace
