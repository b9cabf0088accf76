// The temporary file and the replacement of the input on Windows: sharing
// instead of flock, attributes instead of permission bits, reparse points
// instead of symbolic links, and names with drive letters.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "output/names.h"
#include "replace/leftover_names.h"
#include "replace/replace.h"
#include "support/fault_files.h"
#include "support/post_texts.h"
#include "support/scratch_dir.h"
#include "support/windows_files.h"
#include "textstore/read_text.h"

namespace fs = std::filesystem;

namespace {

const std::string& old_text = old_mill_text;
const std::string& new_text = new_mill_text;
const std::string temp_name(dialogue_temp_name);

// The attributes that matter here, without the ones the file system adds of
// its own accord.
unsigned long kept(unsigned long attributes) {
  return attributes & (win_readonly | win_hidden | win_system | win_archive);
}

class WindowsReplace : public ::testing::Test {
 protected:
  // Loads `input`, writes `bytes` as its conversion to the temporary file
  // beside it, replaces it and syncs its directory, as the dialogue does; the
  // first failure.
  failure replace(const std::string& input, const std::string& bytes = new_text) {
    loaded_text loaded;
    if (failure why = read_text(faults, input, &loaded); why) return why;
    replace_options options;
    options.dialogue_temp = true;
    return replace_input(env, options, input, &loaded, text_of(bytes));
  }

  scratch_dir dir;
  fault_files faults{native_files()};
  replace_env env{faults, native_interrupts()};
};

TEST_F(WindowsReplace, TemporaryFileHeldByAnotherProgramIsLeftAlone) {
  write_file("post.txt", old_text);
  write_file(temp_name, "another program's text");
  failure why;
  {
    const win_file_hold other(temp_name, win_hold_kind::exclusive);
    ASSERT_TRUE(other.held());
    why = replace("post.txt");
  }
  EXPECT_EQ(why.kind, failure_kind::open_temp);
  EXPECT_EQ(read_file(temp_name), "another program's text");
  EXPECT_EQ(read_file("post.txt"), old_text);
  EXPECT_FALSE(exists_at("post.v5"));
  EXPECT_EQ(faults.open_files(), 0U);
}

TEST_F(WindowsReplace, TemporaryFileIsNeverOpenedThroughALink) {
  write_file("post.txt", old_text);
  write_file("victim", "keep me");
  if (!win_make_symlink("victim", temp_name))
    GTEST_SKIP() << "this system makes no symbolic links (Wine makes none; Windows needs "
                    "developer mode or the privilege)";
  const failure why = replace("post.txt");
  EXPECT_EQ(why.kind, failure_kind::open_temp);
  EXPECT_EQ(why.code, own_error::not_plain) << why.code.message();
  EXPECT_EQ(read_file("victim"), "keep me");
  EXPECT_EQ(read_file("post.txt"), old_text);
  EXPECT_NE(win_attributes(temp_name) & win_reparse_point, 0UL);
  EXPECT_FALSE(exists_at("post.v5"));
}

TEST_F(WindowsReplace, ConvertedFileKeepsTheAttributes) {
  write_file("post.txt", old_text);
  ASSERT_TRUE(win_set_attributes("post.txt", win_readonly | win_hidden | win_archive));
  if (kept(win_attributes("post.txt")) != (win_readonly | win_hidden | win_archive))
    GTEST_SKIP() << "this file system does not keep the hidden attribute";
  EXPECT_FALSE(replace("post.txt"));
  EXPECT_EQ(read_file("post.txt"), new_text);
  EXPECT_EQ(kept(win_attributes("post.txt")), win_readonly | win_hidden | win_archive);
  EXPECT_EQ(kept(win_attributes("post.v5")), win_readonly | win_hidden | win_archive);
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(WindowsReplace, ConvertedFileIsMarkedForBackup) {
  // The input was backed up (archive bit clear); the converted text is new.
  write_file("post.txt", old_text);
  ASSERT_TRUE(win_set_attributes("post.txt", win_normal));
  if (kept(win_attributes("post.txt")) != 0)
    GTEST_SKIP() << "this file system does not clear the archive attribute";
  EXPECT_FALSE(replace("post.txt"));
  EXPECT_EQ(kept(win_attributes("post.txt")), win_archive);
}

TEST_F(WindowsReplace, ReadOnlyInputIsConvertedAgain) {
  // The second run replaces the first run's read-only backup, as on POSIX,
  // where a file's own permissions do not keep it from being replaced.
  write_file("post.txt", old_text);
  ASSERT_TRUE(win_set_attributes("post.txt", win_readonly));
  ASSERT_FALSE(replace("post.txt"));
  ASSERT_NE(win_attributes("post.v5") & win_readonly, 0UL);
  EXPECT_FALSE(replace("post.txt", "584. \"Canned text:\"\r\n683. \"Post processor:\"\r\n"));
  EXPECT_EQ(read_file("post.txt"), "584. \"Canned text:\"\r\n683. \"Post processor:\"\r\n");
  EXPECT_EQ(read_file("post.v5"), new_text);
  EXPECT_NE(win_attributes("post.txt") & win_readonly, 0UL);
  EXPECT_NE(win_attributes("post.v5") & win_readonly, 0UL);
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(WindowsReplace, FailureAfterTakingOverReadOnlyLeavesNothingBehind) {
  // The temporary file is read-only by then, and still goes; so does the
  // backup name the read-only input was linked to, and the input stays
  // read-only.
  write_file("post.txt", old_text);
  ASSERT_TRUE(win_set_attributes("post.txt", win_readonly));
  faults.fail_nth_of(file_op::replace, 1);
  const failure why = replace("post.txt");
  EXPECT_EQ(why.kind, failure_kind::replace);
  EXPECT_EQ(why.code, default_fault_code());
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
  EXPECT_EQ(read_file("post.txt"), old_text);
  EXPECT_NE(win_attributes("post.txt") & win_readonly, 0UL);
  EXPECT_FALSE(exists_at("post.v5"));
  EXPECT_EQ(faults.open_files(), 0U);
}

TEST_F(WindowsReplace, NamesWithDriveLetters) {
  // The current directory's drive ("C:"), then the name after it in every
  // form: relative to the drive's current directory, and absolute with
  // either separator. The temporary file is beside the input each time.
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
    EXPECT_FALSE(replace(c.fullname)) << c.fullname;
    EXPECT_EQ(read_file(c.file), new_text) << c.fullname;
    EXPECT_EQ(read_file(c.backup), old_text) << c.fullname;
    EXPECT_EQ(leftovers(), std::vector<std::string>{}) << c.fullname;
    EXPECT_EQ(leftovers("cam"), std::vector<std::string>{}) << c.fullname;
  }
}

}  // namespace
