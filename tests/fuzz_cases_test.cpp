// The fuzz target's invariants on the inputs its runs start from: the
// end-to-end fixtures, the sample, and every input that once broke them
// (fuzz/regressions).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "conversion_check.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

TEST(FuzzCases, SeedsAndRegressionsKeepEveryInvariant) {
  int checked = 0;
  for (const char* dir : {"tests/e2e/data/convert", "samples", "fuzz/regressions"}) {
    for (const auto& entry :
         fs::recursive_directory_iterator(fs::path(POLDERIX_SOURCE_DIR) / dir)) {
      if (!entry.is_regular_file() || entry.path().filename() == "README") continue;
      const std::string bytes = read_file(entry.path());
      const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
      EXPECT_EQ(check_conversion(data, bytes.size()), "") << entry.path();
      ++checked;
    }
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
