/*
 * Runs lists of tasks on the calling thread and a few helpers. All threads execute the same loop:
 * they draw task indices from a shared atomic counter per phase, then wait until that phase's
 * count of ended tasks is full. Exceptions are stored by phase and index and rethrown once the
 * helpers are joined.
 */
#include "imaging/Workers.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <exception>
#include <system_error>
#include <thread>

namespace imaging {

unsigned ThreadBudget(std::size_t taskCount) noexcept {
  const unsigned cores = std::thread::hardware_concurrency();
  // hardware_concurrency may answer 0, which also ends up as 1.
  const unsigned half = std::max(1u, cores / 2);
  return static_cast<unsigned>(std::min<std::size_t>(std::max<std::size_t>(taskCount, 1), half));
}

void RunTasks(const std::vector<std::function<void()>>& tasks, unsigned threads) { RunPhases({tasks}, threads); }

void RunPhases(const std::vector<std::vector<std::function<void()>>>& phases, unsigned threads) {
  std::vector<std::vector<std::exception_ptr>> errors;
  std::size_t most = 0;
  for (const auto& tasks : phases) {
    errors.emplace_back(tasks.size());
    most = std::max(most, tasks.size());
  }
  std::vector<std::atomic<std::size_t>> next(phases.size());
  std::vector<std::size_t> ended(phases.size(), 0);
  std::mutex lock;
  std::condition_variable allEnded;
  std::atomic<bool> failed{false};
  auto work = [&] {
    for (std::size_t p = 0; p < phases.size(); ++p) {
      const auto& tasks = phases[p];
      for (std::size_t i = next[p]++; i < tasks.size(); i = next[p]++) {
        try {
          tasks[i]();
        } catch (...) {
          errors[p][i] = std::current_exception();
          failed = true;
        }
        std::lock_guard<std::mutex> hold(lock);
        // Counted under the lock, so a waiter cannot miss the last wake-up. A failed task counts
        // too, or the phase would never end.
        if (++ended[p] == tasks.size()) allEnded.notify_all();
      }
      std::unique_lock<std::mutex> hold(lock);
      allEnded.wait(hold, [&] { return ended[p] == tasks.size(); });
      // Checked only between phases: the other tasks of a failing phase still run.
      if (failed) return;
    }
  };
  std::vector<std::thread> helpers;
  // The caller works too, so 8 threads for at most 3 tasks a phase need 2 helpers.
  const std::size_t extra = std::min<std::size_t>(threads > 1 ? threads - 1 : 0, most > 0 ? most - 1 : 0);
  if (extra > 0) {
    const int priority = CallerThreadPriority();
    try {
      helpers.reserve(extra);
      for (std::size_t i = 0; i < extra; ++i) {
        helpers.emplace_back([&work, priority] {
          SetCurrentThreadPriority(priority);
          work();
        });
      }
    } catch (const std::system_error&) {
      // No more threads to be had: the ones made and this one do the rest.
    } catch (const std::bad_alloc&) {
    }
  }
  work();
  // The helpers use this function's locals, so they must end before it returns or throws.
  for (std::thread& t : helpers) t.join();
  for (const auto& phase : errors) {
    for (const std::exception_ptr& e : phase) {
      if (e) std::rethrow_exception(e);
    }
  }
}

}  // namespace imaging
