// The temporary file's lock between runs, raced in one process: a run that
// finds the temporary name taken, just before another run renames that file
// onto its input, must never take the renamed file (or the next one made
// under the name) for a stale one of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "output/output.h"
#include "support/scratch_dir.h"
#include "textstore/read_text.h"

namespace {

TEST(TempLock, RenamedFileIsNeverTakenOver) {
  scratch_dir dir;
  constexpr int inputs = 200;
  for (int k = 0; k < inputs; ++k) write_file("input" + std::to_string(k), "old\r\n");
  write_file("other", "other\r\n");
  const output_env env{native_files(), native_interrupts()};
  std::atomic<bool> done{false};
  int converted = 0;
  std::string failed;

  // One run after another puts its text in the temporary file and replaces
  // its input with it, as a successful run does; a temporary name that
  // another run holds is tried again.
  std::thread replacing([&] {
    for (int k = 0; k < inputs && failed.empty(); ++k) {
      const std::string input = "input" + std::to_string(k);
      loaded_text loaded;
      if (const failure why = read_text(env.fs, input, &loaded); why) {
        failed = input + ": load: " + error_text(why.code);
        break;
      }
      replacement job{input, &loaded, {}, {}};
      failure why;
      while ((why = write_temp_file(env, temp_name, input, "kept\r\n", &job.converted)).kind ==
             failure_kind::open_temp)
        std::this_thread::yield();
      if (!why) why = rename_files(env, &job);
      if (why) {
        failed = input + ": kind " + std::to_string(static_cast<int>(why.kind)) + ": " +
                 error_text(why.code);
        break;
      }
      ++converted;
    }
    done = true;
  });
  // Meanwhile other runs take the name whenever they can (a stale file of
  // this user there is theirs to replace), and give it up as a failed run
  // does.
  std::thread failing([&] {
    while (!done) {
      temp_file temp;
      if (!write_temp_file(env, temp_name, "other", "failed\r\n", &temp)) discard_temp(env, &temp);
    }
  });
  replacing.join();
  failing.join();

  EXPECT_EQ(failed, "");
  EXPECT_EQ(converted, inputs);
  for (int k = 0; k < converted; ++k) {
    const std::string input = "input" + std::to_string(k);
    ASSERT_EQ(read_file(input), "kept\r\n") << input;
    ASSERT_EQ(read_file(input + ".v5"), "old\r\n") << input;
  }
  EXPECT_EQ(read_file("other"), "other\r\n");
  EXPECT_FALSE(exists_at(temp_name));
}

}  // namespace
