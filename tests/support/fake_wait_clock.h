// A clock for the waits of the file layer that never sleeps: a pause only
// moves its time on, and is noted, so that a test sees the whole schedule
// at once and may act at a given pause (let a held file go).
#pragma once

#include <chrono>
#include <functional>
#include <utility>
#include <vector>

#include "platform/hold_wait.h"

class fake_wait_clock final : public wait_clock {
 public:
  std::chrono::milliseconds now() override { return time_; }
  void sleep(std::chrono::milliseconds pause) override {
    pauses_.push_back(pause);
    time_ += pause;
    if (on_pause_) on_pause_(pauses_.size());
  }

  // Moves the time on without a pause, as a slow step would.
  void pass(std::chrono::milliseconds time) { time_ += time; }
  // Calls `act` with the count of pauses so far after each pause.
  void on_pause(std::function<void(std::size_t)> act) { on_pause_ = std::move(act); }
  // The pauses so far, in order, and their sum.
  const std::vector<std::chrono::milliseconds>& pauses() const { return pauses_; }
  std::chrono::milliseconds paused() const {
    std::chrono::milliseconds sum{0};
    for (const auto pause : pauses_) sum += pause;
    return sum;
  }

 private:
  std::chrono::milliseconds time_{1000};
  std::vector<std::chrono::milliseconds> pauses_;
  std::function<void(std::size_t)> on_pause_;
};
