// Replacing the input through the real executable, across file systems.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <string>

#include "e2e/run_util.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string post_text = dos("(cantext)\n584. \"Canned text:\"\n\n683. \"Post processor:\"\n");

#ifndef _WIN32
dev_t device_of(const fs::path& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_dev : 0;
}
#endif

TEST(Replace, InputOnAnotherFileSystemIsGivenBackItsText) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX file systems, EXDEV"
                  " (on Windows: WindowsReplace.InputOnAnotherVolumeIsGivenBackItsText)";
#else
  scratch_dir here;
  const fs::path shm = "/dev/shm";
  if (!fs::is_directory(shm) || device_of(shm) == device_of(here.path()))
    GTEST_SKIP() << "needs a second file system at /dev/shm";
  const fs::path other = shm / ("polderix-" + here.path().filename().string());
  fs::create_directories(other);
  write_file(other / "post.txt", post_text);

  const run_result r = run_polderix({"m", (other / "post").string()});
  EXPECT_EQ(r.out, banner + "Unsuccessful.\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read_file(other / "post.txt"), post_text);
  EXPECT_FALSE(exists_at(other / "post.v5"));
  EXPECT_FALSE(exists_at("__temp__.tmp"));
  fs::remove_all(other);
#endif
}

}  // namespace
