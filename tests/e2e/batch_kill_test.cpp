// A batch of the real executable killed (SIGKILL: nothing of its own runs)
// at random moments: each file is old, with its earlier backup or none, or
// converted with its backup; a later call converts the rest and leaves no
// temporary file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "e2e/run_util.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr int folders = 3;
constexpr int files_per_folder = 40;

const std::string earlier_backup = "an earlier backup\r\n";

// The old mill sample, a few hundred lines.
std::string old_mill() {
  return read_file(fs::path(POLDERIX_SOURCE_DIR) / "samples/millpost.txt");
}

// The base name (without .txt) of file k of folder d.
std::string base_of(int d, int k) {
  std::string base = "d";
  base += std::to_string(d);
  base += "/post";
  base += std::to_string(k);
  return base;
}

// The folders of the batch; every third file has an earlier backup.
void make_batch(const std::string& text) {
  for (int d = 0; d < folders; ++d) {
    fs::create_directory(fs::path(base_of(d, 0)).parent_path());
    for (int k = 0; k < files_per_folder; ++k) {
      write_file(base_of(d, k) + ".txt", text);
      if (k % 3 == 0) write_file(base_of(d, k) + ".v5", earlier_backup);
    }
  }
}

const std::vector<std::string> batch_args = {"--type=m", "--quiet", "d0", "d1", "d2"};

// Starts the batch in the current directory; its process id.
pid_t start_batch() {
  std::vector<std::string> store = polderix_argv(batch_args);
  const std::vector<char*> argv = exec_argv(store);
  const pid_t pid = fork();
  if (pid == 0) {
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// The temporary files under the current directory that hold `text`, and
// all of them.
int temps_holding(const std::string& text, int* all) {
  int holding = 0;
  *all = 0;
  for (const auto& entry : fs::recursive_directory_iterator(".")) {
    if (entry.path().extension() != ".tmp") continue;
    ++*all;
    if (read_file(entry.path()) == text) ++holding;
  }
  return holding;
}

TEST(BatchKilled, EachFileIsOldOrConvertedWithItsBackupAndALaterCallDoesTheRest) {
  const std::string old_text = old_mill();
  std::string converted;
  std::chrono::microseconds whole{};
  {
    const scratch_dir once;
    make_batch(old_text);
    const auto begin = std::chrono::steady_clock::now();
    const pid_t pid = start_batch();
    int status = 0;
    waitpid(pid, &status, 0);
    whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                  begin);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    converted = read_file(base_of(0, 1) + ".txt");
    ASSERT_NE(converted, old_text);
  }
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<long long> moment(0, whole.count());
  int caught = 0;  // kills that came before the call was done
  for (int round = 0; round < 12; ++round) {
    long long at = moment(random);
    const scratch_dir dir;
    int status = 0;
    // On a loaded machine a call may be done sooner or later than the one
    // timed: a kill that came too late is tried again, sooner.
    for (int attempt = 0; attempt < 4; ++attempt, at /= 2) {
      if (attempt > 0) {
        for (const auto& entry : fs::directory_iterator(fs::current_path()))
          fs::remove_all(entry.path());
      }
      make_batch(old_text);
      const pid_t pid = start_batch();
      std::this_thread::sleep_for(std::chrono::microseconds(at));
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      if (WIFSIGNALED(status)) break;
    }
    SCOPED_TRACE("killed after " + std::to_string(at) + " us");
    if (WIFSIGNALED(status)) ++caught;
    int done = 0;
    // Killed between the swap and the old text's rename to the backup name,
    // a file is converted while its backup name keeps what it had: the old
    // text then has only the run's own names (a swapped temporary file and
    // the pending backup, post.v5.XXXXXX.tmp), and the next call gives it the
    // backup name.
    int swapped_only = 0;
    // Killed between the link of a file without an earlier backup to its
    // backup name and the swap, a file is old with its old text under the
    // backup name as well; the next call converts it.
    int linked_only = 0;
    for (int d = 0; d < folders; ++d) {
      for (int k = 0; k < files_per_folder; ++k) {
        const std::string base = base_of(d, k);
        const std::string text = read_file(base + ".txt");
        const std::string backup = read_file(base + ".v5");
        const std::string before = k % 3 == 0 ? earlier_backup : "<missing>";
        const bool as_it_was = text == old_text && backup == before;
        const bool replaced = text == converted && backup == old_text;
        if (text == converted && backup == before) {
          ++swapped_only;
          continue;
        }
        if (text == old_text && backup == old_text && k % 3 != 0) {
          ++linked_only;
          continue;
        }
        EXPECT_TRUE(as_it_was || replaced) << base;
        if (replaced) ++done;
      }
    }
    // The next call converts the rest, and clears what the killed one left.
    const run_result again = run_polderix(batch_args);
    EXPECT_EQ(again.status, 0) << again.err;
    int backed = 0;
    for (int d = 0; d < folders; ++d) {
      for (int k = 0; k < files_per_folder; ++k) {
        EXPECT_EQ(read_file(base_of(d, k) + ".txt"), converted) << base_of(d, k);
        if (read_file(base_of(d, k) + ".v5") == old_text) ++backed;
      }
    }
    EXPECT_EQ(backed, folders * files_per_folder)
        << swapped_only << " swapped only, " << linked_only << " linked only";
    // No temporary file stays.
    int temps = 0;
    EXPECT_EQ(temps_holding(old_text, &temps), 0);
    EXPECT_EQ(temps, 0) << done << " converted before the kill";
  }
  // Most kills come while the call is at work.
  EXPECT_GT(caught, 3);
}

}  // namespace
