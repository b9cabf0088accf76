// Blocks with room to grow: contents, capacity and how often growth moves them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/reserve.h"

namespace {

TEST(Reserve, NewBlockIsZeroFilledAlignedAndExact) {
  constexpr std::size_t bytes = std::size_t{302} * 81;
  auto* block = static_cast<unsigned char*>(reserve_alloc_zeroed(bytes));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t), 0U);
  EXPECT_EQ(reserve_capacity(block), bytes);
  std::size_t nonzero = 0;
  for (std::size_t i = 0; i < bytes; ++i) nonzero += block[i] != 0;
  EXPECT_EQ(nonzero, 0U);
  reserve_release(block);
  reserve_release(nullptr);
}

TEST(Reserve, ResizeKeepsContentsAndStaysPutWithinItsCapacity) {
  void* block = reserve_alloc_zeroed(100);
  ASSERT_NE(block, nullptr);
  std::memset(block, 'a', 100);
  block = reserve_resize(block, 101);
  ASSERT_NE(block, nullptr);
  const std::size_t capacity = reserve_capacity(block);
  EXPECT_GE(capacity, 150U);  // room reserved behind the bytes asked for
  for (int i = 0; i < 100; ++i) ASSERT_EQ(static_cast<char*>(block)[i], 'a');
  // Within the capacity, up or down, the block neither moves nor shrinks.
  EXPECT_EQ(reserve_resize(block, capacity), block);
  EXPECT_EQ(reserve_resize(block, 10), block);
  EXPECT_EQ(reserve_capacity(block), capacity);
  reserve_release(block);
}

TEST(Reserve, GrowthInSmallStepsReallocatesLogarithmicallyOften) {
  // The line array from its first 302 rows to the largest file, 20 rows at a
  // time, each new row marked to check that nothing is lost on the way.
  constexpr std::size_t row = 81;
  std::size_t rows = 302;
  auto* block = static_cast<unsigned char*>(reserve_alloc_zeroed(rows * row));
  ASSERT_NE(block, nullptr);
  int reallocations = 0;
  for (std::size_t r = 0; r < rows; ++r) block[r * row] = static_cast<unsigned char>(r);
  while (rows < 32800) {
    const std::size_t before = reserve_capacity(block);
    block = static_cast<unsigned char*>(reserve_resize(block, (rows + 20) * row));
    ASSERT_NE(block, nullptr);
    reallocations += reserve_capacity(block) != before;
    for (std::size_t r = rows; r < rows + 20; ++r) block[r * row] = static_cast<unsigned char>(r);
    rows += 20;
  }
  for (std::size_t r = 0; r < rows; ++r) ASSERT_EQ(block[r * row], static_cast<unsigned char>(r));
  // Each reallocation at least multiplies the capacity by 1.5.
  const double bound = std::ceil(std::log(32800.0 / 302.0) / std::log(1.5));
  EXPECT_LE(reallocations, static_cast<int>(bound));
  EXPECT_GE(reallocations, 1);
  reserve_release(block);
}

TEST(Reserve, ImpossibleSizesFailAndKeepTheBlock) {
  void* block = reserve_alloc_zeroed(16);
  ASSERT_NE(block, nullptr);
  std::memset(block, 'z', 16);
  EXPECT_EQ(reserve_resize(block, static_cast<std::size_t>(-1) - 8), nullptr);
  EXPECT_EQ(reserve_capacity(block), 16U);
  EXPECT_EQ(static_cast<char*>(block)[15], 'z');
  EXPECT_EQ(reserve_alloc_zeroed(static_cast<std::size_t>(-1)), nullptr);
  reserve_release(block);
}

}  // namespace
