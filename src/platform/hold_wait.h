// Waiting out a brief hold of a file: a virus scanner, a backup agent or the
// post processor itself often keeps a file open for a moment just after it
// was written, and a rename or removal of it fails meanwhile. The file layer
// tries such a step again, with growing pauses, for a bounded time. The
// clock is a seam, so that a test can follow the schedule without waiting.
#pragma once

#include <chrono>
#include <functional>
#include <system_error>

// What a wait reads the time from and sleeps on.
class wait_clock {
 public:
  virtual ~wait_clock() = default;
  // The time since some fixed moment, never going back.
  virtual std::chrono::milliseconds now() = 0;
  // Sleeps for `pause`.
  virtual void sleep(std::chrono::milliseconds pause) = 0;
};

// The system's steady clock.
wait_clock& steady_wait_clock();

// The longest a step waits for a hold to end, counted from its first try.
inline constexpr std::chrono::milliseconds hold_wait_limit{2000};
// The first pause between two tries, and the longest one.
inline constexpr std::chrono::milliseconds hold_first_pause{10};
inline constexpr std::chrono::milliseconds hold_longest_pause{500};

// One try of a step: its code (none on success), and whether its failure may
// come from another program's passing hold of the file, so that another try
// may succeed.
struct hold_try {
  std::error_code code;
  bool held = false;
};

// Runs `step` until it succeeds, fails otherwise than by a hold, or
// hold_wait_limit has passed since the first try. The pauses between tries
// begin at hold_first_pause and double up to hold_longest_pause; the last
// one ends at the limit, and a last try follows it. The code of the last
// try.
std::error_code wait_out_hold(wait_clock& clock, const std::function<hold_try()>& step);
