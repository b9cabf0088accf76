// Option mode in-process on the fault layer: each directory of a batch is
// synced once its backup names are made and once its files are replaced, a
// file is told converted only once its directory is synced, and whichever
// operation fails, no text is lost and nothing of the run's own stays that a
// later run does not remove.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "output/output.h"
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

// Each folder is synced twice: once its backup names are made, and once its
// files have their new texts; the lines come in the order of the names.
TEST(OptionModeBatch, EachDirectoryIsSyncedOnceAfterEachStep) {
  scratch_dir dir;
  make_batch();
  test_env t;
  EXPECT_EQ(run_main(t.env, batch), 0);
  EXPECT_EQ(t.fs.count_of(file_op::dirsync), 4);
  EXPECT_EQ(t.con.output(),
            "converted: cam/a.txt\nconverted: cam/b.txt\nconverted: lathe/c.txt\n"
            "converted: cam/d.txt\n4 converted, 0 already in the new numbering, 0 failed\n");
  EXPECT_FALSE(temp_left());
}

TEST(OptionModeBatch, AFileIsNotToldConvertedWhenItsDirectoryCannotBeSynced) {
  scratch_dir dir;
  make_batch();
  test_env t;
  t.fs.fail_from(file_op::dirsync, 2);  // cam's first sync works, none after
  EXPECT_EQ(run_main(t.env, batch), 1);
  EXPECT_EQ(t.con.output(), "0 converted, 0 already in the new numbering, 4 failed\n");
  EXPECT_EQ(
      t.con.errors(),
      "polderix: cam/a.txt: converted, but the disk did not confirm it: Input/output error\n"
      "polderix: cam/b.txt: converted, but the disk did not confirm it: Input/output error\n"
      "polderix: lathe/c.txt: cannot replace it: Input/output error\n"
      "polderix: cam/d.txt: converted, but the disk did not confirm it: Input/output error\n");
}

TEST(OptionModeBatch, NoTextIsLostWhicheverOperationFails) {
  const std::string converted = [] {
    scratch_dir once;
    write_file("p.txt", old_mill);
    test_env t;
    EXPECT_EQ(run_main(t.env, {"--type=m", "--quiet", "p"}), 0);
    return read_file("p.txt");
  }();
  // Every operation of the run, failed in turn.
  int injected = 0;
  for (int n = 1;; ++n) {
    SCOPED_TRACE("operation " + std::to_string(n));
    scratch_dir dir;
    make_batch();
    test_env t;
    t.fs.fail_nth(n);
    const int status = run_main(t.env, batch);
    if (!t.fs.injected()) break;
    SCOPED_TRACE(std::string(file_op_name(t.fs.first_fault_kind())) + " of " +
                 t.fs.first_fault_path() + ": " + t.con.errors());
    ++injected;
    std::vector<std::string> stranded;  // where a failure says an old text is
    for (const char* base : {"cam/a", "cam/b", "lathe/c", "cam/d"}) {
      const std::string text = read_file(std::string(base) + ".txt");
      const std::string backup = read_file(std::string(base) + ".v5");
      const bool as_it_was = text == old_mill && backup == "<missing>";
      bool replaced = text == converted && backup == old_mill;
      // The old text could not take the backup name: the failure says where
      // it is.
      const std::string told = std::string("polderix: ") + base + ".txt: the old text is in ";
      if (const std::size_t at = t.con.errors().find(told); at != std::string::npos) {
        const std::size_t from = at + told.size();
        stranded.push_back(t.con.errors().substr(from, t.con.errors().find(',', from) - from));
        EXPECT_EQ(read_file(stranded.back()), old_mill) << base;
        replaced = text == converted && backup == "<missing>";
      }
      EXPECT_TRUE(as_it_was || replaced) << base;
      // A file told converted on standard output is converted.
      if (t.con.output().find(std::string("converted: ") + base + ".txt\n") != std::string::npos) {
        EXPECT_TRUE(replaced) << base;
      }
    }
    // A second name that could not be removed goes with the next run there.
    remove_stale_temps(native_files(), "cam/");
    remove_stale_temps(native_files(), "lathe/");
    for (const std::string& name : stranded) fs::remove(name);
    EXPECT_FALSE(temp_left());
    if (t.con.errors().empty()) {
      EXPECT_EQ(status, 0);
    } else {
      EXPECT_EQ(status, 1);
    }
  }
  EXPECT_GT(injected, 20);
}

}  // namespace
