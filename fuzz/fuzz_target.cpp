// libFuzzer entry: arbitrary bytes through reading, both conversions and
// the writing of the rows; any broken invariant stops the run.
#include <cstdio>
#include <cstdlib>

#include "conversion_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string broken = check_conversion(data, size);
  if (!broken.empty()) {
    std::fprintf(stderr, "invariant broken: %s\n", broken.c_str());
    std::abort();
  }
  return 0;
}
