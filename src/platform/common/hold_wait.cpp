#include "platform/hold_wait.h"

#include <algorithm>
#include <thread>

namespace {

class steady_clock_waits final : public wait_clock {
 public:
  std::chrono::milliseconds now() override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
  }
  void sleep(std::chrono::milliseconds pause) override { std::this_thread::sleep_for(pause); }
};

}  // namespace

wait_clock& steady_wait_clock() {
  static steady_clock_waits clock;
  return clock;
}

std::error_code wait_out_hold(wait_clock& clock, const std::function<hold_try()>& step) {
  const std::chrono::milliseconds start = clock.now();
  std::chrono::milliseconds pause = hold_first_pause;
  for (;;) {
    const hold_try tried = step();
    if (!tried.code || !tried.held) return tried.code;
    const std::chrono::milliseconds left = hold_wait_limit - (clock.now() - start);
    if (left <= std::chrono::milliseconds::zero()) return tried.code;
    clock.sleep(std::min(pause, left));
    pause = std::min(pause * 2, hold_longest_pause);
  }
}
