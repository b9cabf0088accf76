// Option mode in-process on the fault layer: the files of a batch are
// replaced folder by folder in phases (every backup name, one folder sync,
// every rename, one folder sync), the lines come in name order whichever
// thread converted a file, and whichever operation of whichever file fails,
// each file ends old with its earlier backup or converted with its backup
// (or, when the old text cannot take the backup name, converted with the
// old text under the name its message gives).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "driver/options.h"
#include "driver/report.h"
#include "output/names.h"
#include "support/post_texts.h"
#include "support/run_main.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string old_mill = "614. \"Canned text:\"\r\n615. \"Stop\"\r\n";
const std::string earlier_backup = "an earlier backup\r\n";

// The files of the batch: three folders, named out of folder order, one
// file with an earlier backup.
const std::vector<std::string> batch_files = {"cam/a",  "cam/b",   "lathe/c", "cam/d",
                                              "wire/e", "lathe/f", "wire/g"};

void make_batch() {
  for (const char* dir : {"cam", "lathe", "wire"}) fs::create_directory(dir);
  for (const std::string& base : batch_files) write_file(base + ".txt", old_mill);
  write_file("cam/b.v5", earlier_backup);
}

std::vector<std::string> batch_args() {
  std::vector<std::string> args = {"--type=m"};
  args.insert(args.end(), batch_files.begin(), batch_files.end());
  return args;
}

// What a conversion of old_mill leaves in its file.
std::string converted_mill() {
  const scratch_dir once;
  write_file("p.txt", old_mill);
  test_env t;
  EXPECT_EQ(run_main(t.env, {"--type=m", "--quiet", "p"}), 0);
  return read_file("p.txt");
}

// Whether any file under the current directory is a temporary one.
bool temp_left() {
  return std::ranges::any_of(fs::recursive_directory_iterator("."),
                             [](const auto& entry) { return entry.path().extension() == ".tmp"; });
}

TEST(OptionModeBatch, LinesComeInNameOrderAndEachFolderIsSyncedTwice) {
  const scratch_dir dir;
  make_batch();
  test_env t;
  EXPECT_EQ(run_main(t.env, batch_args()), 0);
  EXPECT_EQ(t.fs.count_of(file_op::dirsync), 6);
  EXPECT_EQ(
      t.con.output(),
      "converted: cam/a.txt (mill)\nconverted: cam/b.txt (mill)\n"
      "converted: lathe/c.txt (mill)\nconverted: cam/d.txt (mill)\n"
      "converted: wire/e.txt (mill)\nconverted: lathe/f.txt (mill)\n"
      "converted: wire/g.txt (mill)\n7 converted, 0 already in the new numbering, 0 failed\n");
  EXPECT_EQ(read_file("cam/b.v5"), old_mill);
  EXPECT_FALSE(temp_left());
  EXPECT_EQ(t.fs.open_files(), 0U);
}

TEST(OptionModeBatch, AFileIsNotToldConvertedUntilItsFolderIsSynced) {
  const scratch_dir dir;
  make_batch();
  test_env t;
  // cam's syncs come first: its first works, then none does; cam's files
  // are renamed but unconfirmed, the other folders' never renamed.
  t.fs.fail_from(file_op::dirsync, 2);
  EXPECT_EQ(run_main(t.env, batch_args()), 1);
  EXPECT_EQ(t.con.output(), "0 converted, 0 already in the new numbering, 7 failed\n");
  const std::string reason = default_fault_code().message();
  std::string errors;
  for (const std::string& base : batch_files) {
    const bool cam = base.starts_with("cam/");
    errors += "polderix: " + base + ".txt: ";
    errors += cam ? "converted, but the disk did not confirm it: " : "cannot replace it: ";
    errors += reason + "\n";
  }
  EXPECT_EQ(t.con.errors(), errors);
  for (const std::string& base : batch_files) {
    if (!base.starts_with("cam/")) {
      EXPECT_EQ(read_file(base + ".txt"), old_mill) << base;
    }
  }
  EXPECT_FALSE(temp_left());
}

// A file layer that logs, in order, the steps of the replacements that a
// test can tell apart: file syncs, backup links, folder syncs, swaps and
// renames, each with the folder it concerns.
class phase_log : public fault_files {
 public:
  phase_log() : fault_files(native_files()) {}

  std::vector<std::pair<std::string, std::string>> steps() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return steps_;
  }

  std::error_code sync(os_file* file) override {
    log("sync", "");
    return fault_files::sync(file);
  }
  std::error_code link(const std::string& from, const std::string& to) override {
    log("link", dir_of(from));
    return fault_files::link(from, to);
  }
  std::error_code dir_sync(const std::string& dir) override {
    log("dirsync", dir);
    return fault_files::dir_sync(dir);
  }
  std::error_code exchange(const std::string& a, const std::string& b) override {
    const std::error_code code = fault_files::exchange(a, b);
    if (!code) log("rename", dir_of(b));
    return code;
  }
  std::error_code replace(const std::string& from, const std::string& to) override {
    // The rename of the old text to its backup name is no step of its own.
    if (!to.ends_with(".v5")) log("rename", dir_of(to));
    return fault_files::replace(from, to);
  }

 private:
  void log(const char* step, const std::string& dir) {
    const std::lock_guard<std::mutex> lock(mutex_);
    steps_.emplace_back(step, dir);
  }
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> steps_;
};

TEST(OptionModeBatch, EachFolderGoesThroughThePhasesInTurn) {
  for (const bool exchange : {true, false}) {
    SCOPED_TRACE(exchange ? "with swaps" : "without swaps");
    const scratch_dir dir;
    make_batch();
    phase_log log;
    if (!exchange) log.no_exchange();
    test_console con;
    const run_env env{con, log, native_interrupts()};
    ASSERT_EQ(run_main(env, batch_args()), 0) << con.errors();
    const auto steps = log.steps();
    // Every temporary file is synced before any name changes hands.
    const auto first_link =
        std::ranges::find(steps, std::string("link"), [](const auto& step) { return step.first; });
    EXPECT_EQ(std::count_if(steps.begin(), first_link,
                            [](const auto& step) { return step.first == "sync"; }),
              7);
    // Then folder by folder, in the order of their first file: every
    // backup name, one sync, every rename, one sync.
    std::vector<std::pair<std::string, std::string>> expected;
    for (const auto& [folder, count] :
         std::vector<std::pair<std::string, int>>{{"cam/", 3}, {"lathe/", 2}, {"wire/", 2}}) {
      for (int k = 0; k < count; ++k) expected.emplace_back("link", folder);
      expected.emplace_back("dirsync", folder);
      for (int k = 0; k < count; ++k) expected.emplace_back("rename", folder);
      expected.emplace_back("dirsync", folder);
    }
    EXPECT_EQ(std::vector(first_link, steps.end()), expected);
  }
}

TEST(OptionModeBatch, EveryFileEndsOldOrConvertedWithItsBackupWhicheverOperationFails) {
  const std::string converted = converted_mill();
  const struct {
    const char* name;
    bool hard_links;
    bool exchange;
  } systems[] = {
      {"links and swaps", true, true}, {"no hard links", false, true}, {"no swaps", true, false}};
  for (const auto& system : systems) {
    int injected = 0;
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(system.name) + ", operation " + std::to_string(n));
      const scratch_dir dir;
      make_batch();
      test_env t;
      if (!system.hard_links) t.fs.no_hard_links();
      if (!system.exchange) t.fs.no_exchange();
      t.fs.fail_nth(n);
      const int status = run_main(t.env, batch_args());
      if (!t.fs.injected()) break;
      ++injected;
      bool stranded_any = false;
      for (const std::string& base : batch_files) {
        // Converted, when the old text could not take the backup name: the
        // message says which name keeps it.
        // (Found by hand: GCC 12 warns inside <regex> under the sanitizers.)
        const std::string& errors = t.con.errors();
        const std::string head = "polderix: " + base + ".txt: the old text is in ";
        const std::size_t at = errors.find(head);
        const std::size_t comma = at == std::string::npos ? at : errors.find(", ", at);
        if (comma != std::string::npos &&
            errors.compare(comma, 24 + base.size() + 5,
                           ", the converted text in " + base + ".txt:") == 0) {
          stranded_any = true;
          EXPECT_EQ(read_file(base + ".txt"), converted) << base;
          const std::string old_name = errors.substr(at + head.size(), comma - at - head.size());
          EXPECT_EQ(read_file(old_name), old_mill) << base;
          continue;
        }
        const std::string text = read_file(base + ".txt");
        const std::string backup = read_file(base + ".v5");
        const std::string before = base == "cam/b" ? earlier_backup : "<missing>";
        const bool as_it_was = text == old_mill && backup == before;
        const bool replaced = text == converted && backup == old_mill;
        EXPECT_TRUE(as_it_was || replaced) << base << ": " << text << " / " << backup;
        // A file told converted is converted; one that is not, failed.
        const bool told =
            t.con.output().find("converted: " + base + ".txt (mill)\n") != std::string::npos;
        if (told) {
          EXPECT_TRUE(replaced) << base;
        } else {
          EXPECT_NE(t.con.errors().find("polderix: " + base + ".txt: "), std::string::npos) << base;
        }
      }
      // A name that could not be removed stays (the next run's clean-up
      // takes it); nothing else does.
      if (!stranded_any && t.fs.first_fault_kind() != file_op::remove) {
        EXPECT_FALSE(temp_left());
      }
      EXPECT_EQ(t.fs.open_files(), 0U);
      EXPECT_EQ(status, t.con.errors().empty() ? 0 : 1);
    }
    EXPECT_GT(injected, 7 * 10) << system.name;
  }
}

// A restore whose rename fails says so, and leaves the file and its backup
// as they were.
TEST(OptionModeRestore, ARenameThatFailsIsTold) {
  const scratch_dir dir;
  write_file("a.txt", new_mill_text);
  write_file("a.v5", old_mill_text);
  test_env t;
  t.fs.fail_nth_of(file_op::replace, 1);
  EXPECT_EQ(run_main(t.env, {"--restore", "a.txt"}), 1);
  EXPECT_EQ(t.con.errors(),
            "polderix: a.txt: cannot restore a.v5: " + default_fault_code().message() + "\n");
  EXPECT_EQ(t.con.output(), "0 restored, 1 failed\n");
  EXPECT_EQ(read_file("a.txt"), new_mill_text);
  EXPECT_EQ(read_file("a.v5"), old_mill_text);
}

}  // namespace

namespace {

// A file another program holds is told by that program's name where the
// system gives one, instead of the system's reason.
TEST(OptionMessage, AFileHeldByAnotherProgramNamesIt) {
  const struct {
    failure fail;
    const char* message;
  } cases[] = {
      {{failure_kind::replace, "post.txt", own_error::busy, 0, "scanner.exe"},
       "cannot replace it: in use by scanner.exe"},
      {{failure_kind::backup, "post.v5", own_error::busy, 0, "viewer.exe, scanner.exe"},
       "cannot replace the backup post.v5: in use by viewer.exe, scanner.exe"},
      {{failure_kind::open_input, "post.txt", own_error::busy, 0, "scanner.exe"},
       "cannot open: in use by scanner.exe"},
      {{failure_kind::replace, "post.txt", own_error::busy},
       "cannot replace it: in use by another run"},
      {{failure_kind::stranded, "post.v5.k3x0q7.tmp", own_error::busy, 0, "post.txt"},
       "the old text is in post.v5.k3x0q7.tmp, the converted text in post.txt: in use by "
       "another run"},
  };
  for (const auto& c : cases) EXPECT_EQ(option_message(c.fail), c.message);
}

}  // namespace
