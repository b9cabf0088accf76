// The temporary file and the replacement of the input on Windows: sharing
// instead of flock, attributes instead of permission bits, reparse points
// instead of symbolic links, and names with drive letters.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "output/output.h"
#include "support/fault_platform.h"
#include "support/replace_input.h"
#include "support/scratch_dir.h"
#include "support/store_rows.h"
#include "support/windows_files.h"

namespace fs = std::filesystem;

namespace {

// The attributes that matter here, without the ones the file system adds of
// its own accord.
unsigned long kept(unsigned long attributes) {
  return attributes & (win_readonly | win_hidden | win_system | win_archive);
}

class WindowsOutput : public output_fixture {
 protected:
  ~WindowsOutput() override {
    // The scratch directory can go only once nothing in it is read-only.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir.path(), ec))
      win_set_attributes(entry.path().string(), win_normal);
  }
};

TEST_F(WindowsOutput, TemporaryFileHeldByAnotherRunIsLeftAlone) {
  write_file("post.txt", old_text);
  write_file("__temp__.tmp", "another program's text");
  {
    const win_exclusive_hold other("__temp__.tmp");
    ASSERT_TRUE(other.held());
    set_rows(new_rows);
    EXPECT_FALSE(replace("post.txt"));
  }
  EXPECT_EQ(faults.output(), "Cannot open temporary file.\n");
  EXPECT_EQ(read_file("__temp__.tmp"), "another program's text");
  EXPECT_EQ(read_file("post.txt"), old_text);
  EXPECT_FALSE(exists_at("post.v5"));
}

TEST_F(WindowsOutput, TemporaryFileIsNeverOpenedThroughALink) {
  write_file("post.txt", old_text);
  write_file("victim", "keep me");
  if (!win_make_symlink("victim", "__temp__.tmp"))
    GTEST_SKIP() << "this system makes no symbolic links (Wine makes none; Windows needs "
                    "developer mode or the privilege)";
  set_rows(new_rows);
  EXPECT_FALSE(replace("post.txt"));
  EXPECT_EQ(faults.output(), "Cannot open temporary file.\n");
  EXPECT_EQ(read_file("victim"), "keep me");
  EXPECT_EQ(read_file("post.txt"), old_text);
  EXPECT_NE(win_attributes("__temp__.tmp") & win_reparse_point, 0UL);
  EXPECT_FALSE(exists_at("post.v5"));
}

TEST_F(WindowsOutput, ConvertedFileKeepsTheAttributes) {
  write_file("post.txt", old_text);
  ASSERT_TRUE(win_set_attributes("post.txt", win_readonly | win_hidden | win_archive));
  if (kept(win_attributes("post.txt")) != (win_readonly | win_hidden | win_archive))
    GTEST_SKIP() << "this file system does not keep the hidden attribute";
  set_rows(new_rows);
  EXPECT_TRUE(replace("post.txt"));
  EXPECT_EQ(read_file("post.txt"), new_text);
  EXPECT_EQ(kept(win_attributes("post.txt")), win_readonly | win_hidden | win_archive);
  EXPECT_EQ(kept(win_attributes("post.v5")), win_readonly | win_hidden | win_archive);
}

TEST_F(WindowsOutput, ConvertedFileIsMarkedForBackup) {
  // The input was backed up (archive bit clear); the converted text is new.
  write_file("post.txt", old_text);
  ASSERT_TRUE(win_set_attributes("post.txt", win_normal));
  if (kept(win_attributes("post.txt")) != 0)
    GTEST_SKIP() << "this file system does not clear the archive attribute";
  set_rows(new_rows);
  EXPECT_TRUE(replace("post.txt"));
  EXPECT_EQ(kept(win_attributes("post.txt")), win_archive);
}

TEST_F(WindowsOutput, ReadOnlyInputIsConvertedAgain) {
  // The second run removes the first run's read-only backup, as on POSIX,
  // where a file's own permissions do not keep it from being removed.
  write_file("post.txt", old_text);
  ASSERT_TRUE(win_set_attributes("post.txt", win_readonly));
  set_rows(new_rows);
  ASSERT_TRUE(replace("post.txt"));
  ASSERT_NE(win_attributes("post.v5") & win_readonly, 0UL);
  set_rows({"584. \"Canned text:\"\n"});
  EXPECT_TRUE(replace("post.txt"));
  EXPECT_EQ(read_file("post.txt"), "584. \"Canned text:\"\r\n");
  EXPECT_EQ(read_file("post.v5"), new_text);
  EXPECT_NE(win_attributes("post.txt") & win_readonly, 0UL);
  EXPECT_FALSE(exists_at("__temp__.tmp"));
}

TEST_F(WindowsOutput, FailureAfterTakingOverReadOnlyLeavesNoTemporaryFile) {
  // The temporary file is read-only by then, and still goes; so does the
  // backup name the read-only input was given, and the input stays
  // read-only.
  write_file("post.txt", old_text);
  ASSERT_TRUE(win_set_attributes("post.txt", win_readonly));
  set_rows(new_rows);
  faults.fail_nth_of(op_kind::replace, 1);
  EXPECT_FALSE(replace("post.txt"));
  EXPECT_EQ(faults.output(), "Unsuccessful.\n");
  EXPECT_FALSE(exists_at("__temp__.tmp"));
  EXPECT_EQ(read_file("post.txt"), old_text);
  EXPECT_NE(win_attributes("post.txt") & win_readonly, 0UL);
  EXPECT_FALSE(exists_at("post.v5"));
}

TEST_F(WindowsOutput, NamesWithDriveLetters) {
  // The current directory's drive ("C:"), then the name after it in every
  // form: relative to the drive's current directory, and absolute with
  // either separator.
  const std::string here = fs::current_path().string();
  ASSERT_GE(here.size(), 3U);
  ASSERT_EQ(here[1], ':');
  const std::string drive = here.substr(0, 2);
  std::string forward = here;
  for (char& c : forward)
    if (c == '\\') c = '/';
  fs::create_directories("cam");
  const struct {
    std::string fullname;
    const char* file;
    const char* backup;
  } cases[] = {
      {drive + "post.txt", "post.txt", "post.v5"},
      {drive + "cam\\post.txt", "cam/post.txt", "cam/post.v5"},
      {here + "\\post.txt", "post.txt", "post.v5"},
      {forward + "/cam/post.txt", "cam/post.txt", "cam/post.v5"},
      {here + "/cam\\post.txt", "cam/post.txt", "cam/post.v5"},
  };
  for (const auto& c : cases) {
    std::error_code ec;
    fs::remove(c.backup, ec);
    write_file(c.file, old_text);
    set_rows(new_rows);
    EXPECT_TRUE(replace(c.fullname.c_str())) << c.fullname;
    EXPECT_EQ(read_file(c.file), new_text) << c.fullname;
    EXPECT_EQ(read_file(c.backup), old_text) << c.fullname;
    EXPECT_FALSE(exists_at("__temp__.tmp")) << c.fullname;
  }
}

}  // namespace
