// The temporary file's lock between runs, raced in one process: a run that
// opens the name just before another run renames that file onto its input
// must not take the renamed file for its own once the lock is free.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "output/output.h"
#include "platform/platform.h"
#include "support/scratch_dir.h"

namespace {

TEST(TempLock, RenamedFileIsNeverTakenOver) {
  scratch_dir dir;
  platform& os = native_platform();
  constexpr int files = 500;
  std::atomic<bool> done{false};
  int renamed = 0;

  // One run after another puts its text in the temporary file and renames it
  // onto its input, as a successful run does.
  std::thread replacing([&] {
    for (int k = 0; k < files; ++k) {
      os_file* f = nullptr;
      while ((f = open_temp_file(temp_name)) == nullptr) std::this_thread::yield();
      const std::string input = "input" + std::to_string(k);
      const bool ok = os.file_write(f, "kept\n", 5) && os.file_rename(temp_name, input.c_str());
      os.file_close(f);
      if (!ok) break;
      ++renamed;
    }
    done = true;
  });
  // Meanwhile other runs take the name whenever they can, empty what they
  // took, and give it up as a failed run does.
  std::thread failing([&] {
    while (!done) {
      os_file* f = open_temp_file(temp_name);
      if (f == nullptr) continue;
      os.file_remove(temp_name);
      os.file_close(f);
    }
  });
  replacing.join();
  failing.join();

  EXPECT_EQ(renamed, files);
  for (int k = 0; k < renamed; ++k) {
    const std::string input = "input" + std::to_string(k);
    ASSERT_EQ(read_file(input), "kept\n") << input;
  }
}

}  // namespace
