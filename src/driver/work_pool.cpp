/*
 * Spreads numbered tasks over threads that sleep between runs. run() publishes the task and its
 * count under the mutex, wakes the workers and takes tasks itself. A thread draws its index under
 * the lock but calls the task outside it, so tasks overlap. The run ends once each worker has
 * counted itself out of busy_, even one that found no task left.
 */
#include "driver/work_pool.h"

#include <algorithm>
#include <system_error>

work_pool::work_pool(std::size_t threads) {
  for (std::size_t k = 1; k < threads; ++k) {
    try {
      workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      break;  // the system gives no more threads: fewer do the work
    }
  }
}

work_pool::~work_pool() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  start_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void work_pool::take_tasks() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (next_ < count_) {
    const std::size_t i = next_++;
    lock.unlock();
    try {
      (*task_)(i);
    } catch (...) {
      // The loop condition reads next_ and count_, so the lock is retaken first; the remaining
      // tasks still run.
      lock.lock();
      if (!thrown_) thrown_ = std::current_exception();
      continue;
    }
    lock.lock();
  }
}

void work_pool::work() {
  unsigned long long seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // A worker not yet waiting when start_ is notified still sees run_ differ from seen.
      start_.wait(lock, [&] { return ending_ || run_ != seen; });
      if (ending_) return;
      seen = run_;
    }
    take_tasks();
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      --busy_;
    }
    done_.notify_one();
  }
}

void work_pool::run(std::size_t count, const std::function<void(std::size_t)>& task) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    task_ = &task;
    count_ = count;
    next_ = 0;
    busy_ = workers_.size();
    thrown_ = nullptr;
    ++run_;
  }
  if (!workers_.empty()) start_.notify_all();
  take_tasks();
  std::exception_ptr thrown;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // Every worker leaves the run before the next one begins, so none can
    // miss a run or take a task of the next.
    done_.wait(lock, [&] { return busy_ == 0; });
    task_ = nullptr;
    thrown = thrown_;
    thrown_ = nullptr;
  }
  if (thrown) std::rethrow_exception(thrown);
}

std::size_t default_pool_threads() {
  // The library may report 0 when it cannot tell; the clamp makes that 1.
  const std::size_t cores = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(cores, 1, 8);
}
