// Independent pieces of one job run on a few threads: the caller's own and
// at most as many more as leave half the machine's cores to others (the
// game the player is running). Every thread is joined before RunTasks
// returns; a fault of any task is the fault of the whole job.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace imaging {

// How many threads a job of taskCount pieces may use: at most half the
// cores, at least 1.
unsigned ThreadBudget(std::size_t taskCount) noexcept;

// Runs every task once, in order of index on each thread; threads is how
// many may run at once (the caller's included). Threads that cannot be made
// leave their tasks to the caller's thread. After all have ended, the
// exception of the lowest-numbered failed task is thrown.
void RunTasks(const std::vector<std::function<void()>>& tasks, unsigned threads);

// The same for tasks in phases, on threads made once (a thread costs about
// a millisecond of CPU under Wine): a phase starts when every task of the
// one before has ended, and none starts after a phase in which a task
// failed. The exception thrown is the first in phase, then task, order.
void RunPhases(const std::vector<std::vector<std::function<void()>>>& phases, unsigned threads);

// Platform side: the calling thread's scheduling priority, and the same
// priority given to the current (new) thread.
int CallerThreadPriority() noexcept;
void SetCurrentThreadPriority(int priority) noexcept;

}  // namespace imaging
