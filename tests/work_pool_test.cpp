// The pool of threads of option mode: every task runs once, on the pool's
// threads together, a task's exception comes back once every task has ended,
// and the pool takes one run after another.
#include "driver/work_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Counts of how often each task ran.
std::vector<int> counts_of(const std::vector<std::atomic<int>>& runs) {
  std::vector<int> counts;
  counts.reserve(runs.size());
  for (const std::atomic<int>& n : runs) counts.push_back(n.load());
  return counts;
}

TEST(WorkPool, RunsEveryTaskOnceRunAfterRun) {
  for (const std::size_t threads : {1U, 4U}) {
    work_pool pool(threads);
    EXPECT_GE(pool.size(), 1U);
    EXPECT_LE(pool.size(), threads);
    for (const std::size_t count : {0U, 1U, 3U, 1000U, 7U}) {
      std::vector<std::atomic<int>> runs(count);
      pool.run(count, [&runs](std::size_t i) { ++runs[i]; });
      EXPECT_EQ(counts_of(runs), std::vector<int>(count, 1))
          << threads << " threads, " << count << " tasks";
    }
  }
}

TEST(WorkPool, TheTasksRunOnAllItsThreadsAtOnce) {
  // Each of the first tasks waits until as many have begun as the pool has
  // threads: only threads that work side by side get past that.
  work_pool pool(4);
  const std::size_t threads = pool.size();
  std::atomic<std::size_t> begun{0};
  std::atomic<std::size_t> waited_out{0};
  std::mutex mutex;
  std::set<std::thread::id> ids;
  pool.run(threads * 2, [&](std::size_t) {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      ids.insert(std::this_thread::get_id());
    }
    ++begun;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (begun.load() < threads) {
      if (std::chrono::steady_clock::now() > deadline) {
        ++waited_out;
        return;
      }
      std::this_thread::yield();
    }
  });
  EXPECT_EQ(waited_out.load(), 0U);
  EXPECT_EQ(ids.size(), threads);
  EXPECT_TRUE(ids.count(std::this_thread::get_id()) == 1) << "the caller takes tasks too";
}

TEST(WorkPool, ATasksExceptionComesBackOnceEveryTaskHasEnded) {
  for (const std::size_t threads : {1U, 4U}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    work_pool pool(threads);
    // Tasks 2 and 5 throw; the others all still run. Those of the pool's
    // own threads take a while, and the caller's wait until one of those has
    // begun: the caller runs out of tasks while others still run.
    constexpr std::size_t count = 12;
    std::vector<std::atomic<int>> runs(count);
    std::atomic<int> ended{0};
    std::atomic<bool> pool_thread_began{pool.size() == 1};
    const std::thread::id caller = std::this_thread::get_id();
    try {
      pool.run(count, [&](std::size_t i) {
        ++runs[i];
        if (std::this_thread::get_id() == caller) {
          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
          while (!pool_thread_began && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        } else {
          pool_thread_began = true;
        }
        if (i == 2 || i == 5) throw std::runtime_error("task " + std::to_string(i));
        if (std::this_thread::get_id() != caller)
          std::this_thread::sleep_for(std::chrono::milliseconds(30));
        ++ended;
      });
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(ended.load(), 10) << "thrown before every task had ended";
      const std::string what = e.what();
      // One thread takes the tasks in order: the first to throw is task 2.
      if (threads == 1) {
        EXPECT_EQ(what, "task 2");
      } else {
        EXPECT_TRUE(what == "task 2" || what == "task 5") << what;
      }
    }
    EXPECT_EQ(counts_of(runs), std::vector<int>(count, 1));
    // The next run is a run of its own: all its tasks, and no exception of
    // the last.
    std::vector<std::atomic<int>> again(count);
    EXPECT_NO_THROW(pool.run(count, [&again](std::size_t i) { ++again[i]; }));
    EXPECT_EQ(counts_of(again), std::vector<int>(count, 1));
  }
}

}  // namespace
