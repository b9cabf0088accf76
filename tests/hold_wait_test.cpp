// The wait for a brief hold of a file: the schedule of its pauses, its
// bound, and the failures it does not wait for.
#include "platform/hold_wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <system_error>
#include <vector>

#include "platform/error_codes.h"
#include "support/fake_wait_clock.h"

namespace {

using std::chrono::milliseconds;

// The codes of a sharing violation and of a refused access on Windows.
const std::error_code held_code = os_error(32);
const std::error_code other_code = os_error(5);

TEST(HoldWait, PausesGrowUntilTheHoldEnds) {
  // The hold ends before the try of the given number; the pauses until then.
  const struct {
    int tries_held;
    std::vector<milliseconds> pauses;
  } cases[] = {
      {0, {}},
      {1, {milliseconds(10)}},
      {4, {milliseconds(10), milliseconds(20), milliseconds(40), milliseconds(80)}},
      {8,
       {milliseconds(10), milliseconds(20), milliseconds(40), milliseconds(80), milliseconds(160),
        milliseconds(320), milliseconds(500), milliseconds(500)}},
  };
  for (const auto& c : cases) {
    fake_wait_clock clock;
    int tries = 0;
    const std::error_code code = wait_out_hold(clock, [&]() -> hold_try {
      return ++tries > c.tries_held ? hold_try{} : hold_try{held_code, true};
    });
    EXPECT_EQ(code, std::error_code()) << c.tries_held;
    EXPECT_EQ(tries, c.tries_held + 1);
    EXPECT_EQ(clock.pauses(), c.pauses) << c.tries_held;
  }
}

TEST(HoldWait, AHoldForGoodIsWaitedForTwoSecondsThenItsCodeIsGiven) {
  fake_wait_clock clock;
  int tries = 0;
  const std::error_code code = wait_out_hold(clock, [&]() -> hold_try {
    ++tries;
    return {held_code, true};
  });
  EXPECT_EQ(code, held_code);
  // The last pause ends at the limit, and one more try follows it.
  const std::vector<milliseconds> pauses = {
      milliseconds(10),  milliseconds(20),  milliseconds(40),  milliseconds(80), milliseconds(160),
      milliseconds(320), milliseconds(500), milliseconds(500), milliseconds(370)};
  EXPECT_EQ(clock.pauses(), pauses);
  EXPECT_EQ(clock.paused(), hold_wait_limit);
  EXPECT_EQ(tries, 10);
}

TEST(HoldWait, TheTimeTheTriesTakeCountsToo) {
  // Each try takes 300 ms: after the sixth the limit has passed.
  fake_wait_clock clock;
  int tries = 0;
  const std::error_code code = wait_out_hold(clock, [&]() -> hold_try {
    ++tries;
    clock.pass(milliseconds(300));
    return {held_code, true};
  });
  EXPECT_EQ(code, held_code);
  EXPECT_EQ(tries, 6);
  EXPECT_EQ(clock.paused(), milliseconds(10 + 20 + 40 + 80 + 160));
}

TEST(HoldWait, AFailureThatIsNoHoldIsGivenAtOnce) {
  fake_wait_clock clock;
  int tries = 0;
  const std::error_code code = wait_out_hold(clock, [&]() -> hold_try {
    ++tries;
    return {other_code, false};
  });
  EXPECT_EQ(code, other_code);
  EXPECT_EQ(tries, 1);
  EXPECT_TRUE(clock.pauses().empty());
}

TEST(HoldWait, AHoldThatTurnsIntoAnotherFailureEndsTheWait) {
  fake_wait_clock clock;
  int tries = 0;
  const std::error_code code = wait_out_hold(clock, [&]() -> hold_try {
    return ++tries < 3 ? hold_try{held_code, true} : hold_try{other_code, false};
  });
  EXPECT_EQ(code, other_code);
  EXPECT_EQ(tries, 3);
  EXPECT_EQ(clock.pauses().size(), 2U);
}

}  // namespace
