// The worker threads of a save: every task once, at most the threads
// allowed, the caller's priority on every thread, and the first failure in
// task order handed back after all have ended.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <stdexcept>
#include <thread>

#include "imaging/Workers.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

TEST(Workers, EveryTaskRunsOnceOnNoMoreThreadsThanAllowed) {
  for (const unsigned threads : {1u, 2u, 3u, 8u}) {
    SCOPED_TRACE(threads);
    std::mutex lock;
    std::set<std::thread::id> seen;
    std::atomic<int> running{0}, most{0};
    std::vector<int> runs(6, 0);
    std::vector<std::function<void()>> tasks;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      tasks.emplace_back([&, i] {
        const int now = ++running;
        for (int m = most.load(); now > m && !most.compare_exchange_weak(m, now);) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        {
          std::lock_guard<std::mutex> hold(lock);
          seen.insert(std::this_thread::get_id());
          ++runs[i];
        }
        --running;
      });
    }
    imaging::RunTasks(tasks, threads);
    EXPECT_EQ(runs, std::vector<int>(6, 1));
    EXPECT_LE(seen.size(), std::min<std::size_t>(threads, 6));
    EXPECT_LE(most.load(), static_cast<int>(threads));
    if (threads == 1) {
      EXPECT_EQ(seen, std::set<std::thread::id>{std::this_thread::get_id()});
    } else {
      EXPECT_GT(seen.size(), 1u);  // tasks of 20 ms each: the helpers take some
    }
  }
}

// What run throws, or that it threw nothing.
std::string Thrown(const std::function<void()>& run) {
  try {
    run();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(nothing thrown)";
}

TEST(Workers, TheFirstFailureInTaskOrderIsThrownAfterAllHaveRun) {
  std::atomic<int> done{0};
  std::vector<std::function<void()>> tasks = {
      [&] { ++done; },
      [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ++done;
        throw std::runtime_error("second");
      },
      [&] {
        ++done;
        throw std::runtime_error("third");
      },
      [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ++done;
      },
  };
  for (const unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    done = 0;
    EXPECT_EQ(Thrown([&] { imaging::RunTasks(tasks, threads); }), "second");
    EXPECT_EQ(done.load(), 4);
  }
}

// A phase starts once the one before has ended, on the same threads, and
// none starts after a phase with a failure.
TEST(Workers, PhasesRunInTurnOnThreadsMadeOnce) {
  for (const unsigned threads : {1u, 3u}) {
    SCOPED_TRACE(threads);
    std::mutex lock;
    std::set<std::thread::id> seen;
    std::atomic<int> first{0}, early{0}, second{0};
    auto note = [&] {
      std::lock_guard<std::mutex> hold(lock);
      seen.insert(std::this_thread::get_id());
    };
    std::vector<std::vector<std::function<void()>>> phases(3);
    for (int i = 0; i < 4; ++i) {
      phases[0].emplace_back([&, i] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5 * i));
        note();
        ++first;
      });
      phases[1].emplace_back([&] {
        if (first.load() != 4) ++early;
        note();
        ++second;
      });
    }
    phases[2].emplace_back([&] { EXPECT_EQ(second.load(), 4); });
    imaging::RunPhases(phases, threads);
    EXPECT_EQ(second.load(), 4);
    EXPECT_EQ(early.load(), 0) << "a task of the second phase ran before the first had ended";
    EXPECT_LE(seen.size(), std::size_t{threads});

    std::atomic<int> after{0};
    phases = {{[] { throw std::runtime_error("first phase"); }, [] {}}, {[&] { ++after; }}};
    EXPECT_EQ(Thrown([&] { imaging::RunPhases(phases, threads); }), "first phase");
    EXPECT_EQ(after.load(), 0);
  }
}

TEST(Workers, AtMostHalfTheCores) {
  const unsigned cores = std::thread::hardware_concurrency();
  EXPECT_EQ(imaging::ThreadBudget(1), 1u);
  EXPECT_EQ(imaging::ThreadBudget(0), 1u);
  EXPECT_LE(imaging::ThreadBudget(3), std::max(1u, cores / 2));
  EXPECT_GE(imaging::ThreadBudget(3), 1u);
  if (cores >= 6) {
    EXPECT_EQ(imaging::ThreadBudget(3), 3u);
  }
}

#ifdef _WIN32
// The manager runs in the idle class at idle thread priority: its helpers
// must not compete with the game at normal priority.
TEST(Workers, HelpersRunAtTheCallersPriority) {
  const HANDLE self = GetCurrentThread();
  const int before = GetThreadPriority(self);
  for (const int priority : {THREAD_PRIORITY_IDLE, THREAD_PRIORITY_BELOW_NORMAL, THREAD_PRIORITY_NORMAL}) {
    SCOPED_TRACE(priority);
    ASSERT_TRUE(SetThreadPriority(self, priority));
    std::mutex lock;
    std::vector<int> seen;
    std::set<DWORD> ids;
    std::vector<std::function<void()>> tasks(4, [&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      std::lock_guard<std::mutex> hold(lock);
      seen.push_back(GetThreadPriority(GetCurrentThread()));
      ids.insert(GetCurrentThreadId());
    });
    imaging::RunTasks(tasks, 4);
    EXPECT_GT(ids.size(), 1u);
    EXPECT_EQ(seen, std::vector<int>(4, priority));
  }
  SetThreadPriority(self, before);
}
#endif

}  // namespace
