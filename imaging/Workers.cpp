#include "Workers.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>

namespace imaging {

unsigned ThreadBudget(std::size_t taskCount) noexcept {
  const unsigned cores = std::thread::hardware_concurrency();
  const unsigned half = std::max(1u, cores / 2);
  return static_cast<unsigned>(std::min<std::size_t>(std::max<std::size_t>(taskCount, 1), half));
}

void RunTasks(const std::vector<std::function<void()>>& tasks, unsigned threads) {
  std::vector<std::exception_ptr> errors(tasks.size());
  std::atomic<std::size_t> next{0};
  auto drain = [&] {
    for (std::size_t i = next++; i < tasks.size(); i = next++) {
      try {
        tasks[i]();
      } catch (...) {
        errors[i] = std::current_exception();
      }
    }
  };
  std::vector<std::thread> helpers;
  const std::size_t extra = std::min<std::size_t>(threads > 1 ? threads - 1 : 0, tasks.size() > 0 ? tasks.size() - 1 : 0);
  if (extra > 0) {
    const int priority = CallerThreadPriority();
    try {
      helpers.reserve(extra);
      for (std::size_t i = 0; i < extra; ++i) {
        helpers.emplace_back([&drain, priority] {
          SetCurrentThreadPriority(priority);
          drain();
        });
      }
    } catch (const std::system_error&) {
      // No more threads to be had: the ones made and this one do the rest.
    } catch (const std::bad_alloc&) {
    }
  }
  drain();
  for (std::thread& t : helpers) t.join();
  for (const std::exception_ptr& e : errors) {
    if (e) std::rethrow_exception(e);
  }
}

}  // namespace imaging
