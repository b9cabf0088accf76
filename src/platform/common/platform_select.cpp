// The layer in force, and what the two systems' layers share.
#include <cstdio>

#include "platform/platform.h"
#include "platform/reserve.h"

namespace {
// Null stands for the native layer, so plat() works before any set_platform call, and passing null
// there brings the native layer back.
platform* current = nullptr;
}

platform& plat() {
  return current != nullptr ? *current : native_platform();
}

platform* set_platform(platform* replacement) {
  platform* previous = current;
  current = replacement;
  return previous;
}

bool platform::flush_all() {
  // The error flag stays set, so an earlier failed write to standard output still gives false
  // here.
  return std::fflush(nullptr) == 0 && std::ferror(stdout) == 0;
}

void* platform::mem_alloc_zeroed(std::size_t bytes) {
  return reserve_alloc_zeroed(bytes);
}

void* platform::mem_resize(void* block, std::size_t bytes) {
  return reserve_resize(block, bytes);
}

void platform::mem_release(void* block) {
  reserve_release(block);
}
