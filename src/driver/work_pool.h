// A small pool of threads for option mode: it runs the first step of each
// file in flight (read, convert, write and sync the temporary file) on
// several threads at once, so that the disk takes their syncs together. The
// pool lives for the whole call; each run() hands it the files of a step.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class work_pool {
 public:
  // A pool of `threads` threads in all, the caller's among them: with one
  // (or when the system gives no more), run() does everything itself.
  explicit work_pool(std::size_t threads);
  ~work_pool();
  work_pool(const work_pool&) = delete;
  work_pool& operator=(const work_pool&) = delete;

  // Calls task(i) once for every i below `count`, on the pool's threads and
  // the caller's, and returns when every call has returned. An exception of
  // a call is thrown again here, once all have ended (the first, when more
  // than one throws). One run at a time.
  void run(std::size_t count, const std::function<void(std::size_t)>& task);

  // The threads that take part in a run, the caller's included.
  std::size_t size() const { return workers_.size() + 1; }

 private:
  // What a worker does while the pool lives.
  void work();
  // Takes the tasks of the current run until none is left.
  void take_tasks();

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable start_;  // a run has begun, or the pool is ending
  std::condition_variable done_;   // a worker has left a run
  const std::function<void(std::size_t)>* task_ = nullptr;
  std::size_t count_ = 0;       // tasks of the current run
  std::size_t next_ = 0;        // the next task to take
  std::size_t busy_ = 0;        // workers still in the current run
  unsigned long long run_ = 0;  // the number of the current run
  bool ending_ = false;
  std::exception_ptr thrown_;  // the first exception of the run
};

// The threads option mode uses: as many as the system has cores, at most 8
// and at least 1.
std::size_t default_pool_threads();
