// Option mode in-process on the fault platform: each directory of a batch is
// synced once, a file is told converted only once its directory is synced,
// and whichever operation fails, no text is lost and no temporary file stays.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/fault_platform.h"
#include "support/run_main.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string old_mill = "614. \"Canned text:\"\r\n615. \"Stop\"\r\n";

// Two files in "cam", one in "lathe" and one more in "cam" again.
void make_batch() {
  fs::create_directory("cam");
  fs::create_directory("lathe");
  for (const char* name : {"cam/a.txt", "cam/b.txt", "lathe/c.txt", "cam/d.txt"})
    write_file(name, old_mill);
}

const std::vector<std::string> batch = {"--type=m", "cam/a", "cam/b", "lathe/c", "cam/d"};

// Whether any file under the current directory is a temporary one.
bool temp_left() {
  return std::ranges::any_of(fs::recursive_directory_iterator("."),
                             [](const auto& entry) { return entry.path().extension() == ".tmp"; });
}

TEST(OptionModeBatch, EachDirectoryIsSyncedOnceAfterItsLastFile) {
  scratch_dir dir;
  make_batch();
  fault_platform faults(native_platform());
  scoped_platform in_force(&faults);
  EXPECT_EQ(run_main(batch), 0);
  EXPECT_EQ(faults.count_of(op_kind::dirsync), 2);
  // cam's files wait for the sync after cam/d, lathe's is told at once.
  EXPECT_EQ(faults.output(),
            "converted: lathe/c.txt\nconverted: cam/a.txt\nconverted: cam/b.txt\n"
            "converted: cam/d.txt\n4 converted, 0 already in the new numbering, 0 failed\n");
  EXPECT_FALSE(temp_left());
}

TEST(OptionModeBatch, AFileIsNotToldConvertedWhenItsDirectoryCannotBeSynced) {
  scratch_dir dir;
  make_batch();
  fault_platform faults(native_platform());
  faults.fail_from(op_kind::dirsync, 2);  // lathe's sync works, cam's never
  scoped_platform in_force(&faults);
  EXPECT_EQ(run_main(batch), 1);
  EXPECT_EQ(faults.output(),
            "converted: lathe/c.txt\n1 converted, 0 already in the new numbering, 3 failed\n");
  EXPECT_EQ(faults.errors(),
            "polderix: cam/a.txt: Converted, but the disk did not confirm it: cam/a.txt\n"
            "polderix: cam/b.txt: Converted, but the disk did not confirm it: cam/b.txt\n"
            "polderix: cam/d.txt: Converted, but the disk did not confirm it: cam/d.txt\n");
}

TEST(OptionModeBatch, NoTextIsLostWhicheverOperationFails) {
  const std::string converted = [] {
    scratch_dir once;
    write_file("p.txt", old_mill);
    EXPECT_EQ(run_main({"--type=m", "--quiet", "p"}), 0);
    return read_file("p.txt");
  }();
  // Every operation of the run, failed in turn.
  int injected = 0;
  for (int n = 1;; ++n) {
    SCOPED_TRACE("operation " + std::to_string(n));
    scratch_dir dir;
    make_batch();
    fault_platform faults(native_platform());
    faults.fail_nth(n);
    int status = 0;
    {
      scoped_platform in_force(&faults);
      status = run_main(batch);
    }
    if (!faults.injected()) break;
    ++injected;
    for (const char* base : {"cam/a", "cam/b", "lathe/c", "cam/d"}) {
      const std::string text = read_file(std::string(base) + ".txt");
      const std::string backup = read_file(std::string(base) + ".v5");
      const bool as_it_was = text == old_mill && backup == "<missing>";
      const bool replaced = text == converted && backup == old_mill;
      EXPECT_TRUE(as_it_was || replaced) << base;
      // A file told converted on standard output is converted.
      if (faults.output().find(std::string("converted: ") + base + ".txt\n") != std::string::npos) {
        EXPECT_TRUE(replaced) << base;
      }
    }
    EXPECT_FALSE(temp_left());
    if (faults.errors().empty()) {
      EXPECT_EQ(status, 0);
    } else {
      EXPECT_EQ(status, 1);
    }
  }
  EXPECT_GT(injected, 20);
}

}  // namespace
