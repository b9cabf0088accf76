#include "platform/platform.h"

namespace {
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
