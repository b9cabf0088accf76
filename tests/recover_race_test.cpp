// The dialogue's temporary file between runs, raced in one process: a run
// whose temporary file has just taken its input's name, or is about to, is
// never taken for a killed run's leftover by another run's recovery, while
// leftovers that no run holds go.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "replace/leftover_names.h"
#include "replace/replace.h"
#include "support/post_texts.h"
#include "support/scratch_dir.h"
#include "textstore/read_text.h"

namespace {

TEST(TempLock, LiveRunsFilesAreNeverTakenForLeftovers) {
  scratch_dir dir;
  constexpr int inputs = 200;
  for (int k = 0; k < inputs; ++k) write_file("input" + std::to_string(k) + ".txt", old_mill_text);
  const replace_env env{native_files(), native_interrupts()};
  const std::string temp(dialogue_temp_name);
  std::atomic<bool> done{false};
  int converted = 0;
  std::string failed;

  // One run after another puts its text in the temporary file and replaces
  // its input with it; a temporary name that another run holds is tried
  // again.
  std::thread replacing([&] {
    replace_options options;
    options.dialogue_temp = true;
    const post_text text = text_of(new_mill_text);
    for (int k = 0; k < inputs && failed.empty(); ++k) {
      const std::string input = "input" + std::to_string(k) + ".txt";
      loaded_text loaded;
      if (const failure why = read_text(env.fs, input, &loaded); why) {
        failed = input + ": load: " + why.code.message();
        break;
      }
      replacement job;
      job.fullname = input;
      job.input = &loaded;
      failure why;
      while ((why = write_temp_file(env, options, &job, text)).kind == failure_kind::open_temp)
        std::this_thread::yield();
      if (!why) {
        replacement* const jobs[] = {&job};
        failure results[1];
        rename_files(env, options, "", jobs, results);
        why = results[0];
      }
#ifdef _WIN32
      // Windows renames no file onto one that another thread has open this
      // very moment, and the recovery below opens the input's names over and
      // over: a rename that keeps meeting it for longer than a brief hold
      // fails with nothing changed, and is tried again.
      if (why.kind == failure_kind::replace && read_file(input) == old_mill_text) {
        --k;
        continue;
      }
#endif
      if (why) {
        failed = input + ": kind " + std::to_string(static_cast<int>(why.kind)) + ": " +
                 why.code.message();
        break;
      }
      ++converted;
    }
    done = true;
  });
  // Meanwhile killed runs leave the temporary name behind whenever they can
  // take it, and runs recover the folder.
  std::thread recovering([&] {
    while (!done) {
      const os_result<os_file*> made = env.fs.create_new(temp);
      if (made) env.fs.close(made.value);
      recover_folder(env.fs, "");
    }
  });
  replacing.join();
  recovering.join();

  EXPECT_EQ(failed, "");
  EXPECT_EQ(converted, inputs);
  for (int k = 0; k < converted; ++k) {
    const std::string input = "input" + std::to_string(k);
    ASSERT_EQ(read_file(input + ".txt"), new_mill_text) << input;
    ASSERT_EQ(read_file(input + ".v5"), old_mill_text) << input;
  }
  recover_folder(env.fs, "");
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

}  // namespace
