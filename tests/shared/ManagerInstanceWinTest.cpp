// The manager's session object against Wine's real named mutexes. Ownership
// belongs to a thread, so each would-be manager here is a thread of its own;
// the name is spelled out as the installer spells it.
#include <gtest/gtest.h>

#include <windows.h>

#include <thread>

#include "shared/Handles.h"
#include "shared/ManagerInstance.h"

namespace {

constexpr wchar_t Name[] = L"Local\\QuarrowScreenshotManager.SHOTWARD";

// A thread that tries to become the manager, once gate (when given) is set,
// and when it did stays it until the end of its owner.
class WouldBeManager {
 public:
  explicit WouldBeManager(HANDLE gate = nullptr)
      : thread_([this, gate] {
          if (gate) WaitForSingleObject(gate, INFINITE);
          const ManagerInstance instance;
          held_ = instance.Held();
          SetEvent(taken_.Get());
          WaitForSingleObject(end_.Get(), INFINITE);
        }) {}
  ~WouldBeManager() {
    SetEvent(end_.Get());
    thread_.join();
  }
  WouldBeManager(const WouldBeManager&) = delete;
  WouldBeManager& operator=(const WouldBeManager&) = delete;
  bool Held() {
    WaitForSingleObject(taken_.Get(), INFINITE);
    return held_;
  }

 private:
  UniqueHandle taken_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  UniqueHandle end_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  bool held_ = false;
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

TEST(ManagerInstanceWin, TwoStartedTogetherLeaveExactlyOneManager) {
  for (int round = 0; round < 50; ++round) {
    const UniqueHandle go(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    WouldBeManager first(go.Get()), second(go.Get());
    SetEvent(go.Get());
    EXPECT_EQ(first.Held() + second.Held(), 1) << "round " << round;
  }
  EXPECT_FALSE(ManagerInstanceRunning());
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
