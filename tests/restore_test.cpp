// Restoring: the backup takes its input's name again, in one step, only
// while the input holds what the conversion made of it.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <string>

#include "replace/replace.h"
#include "support/fault_files.h"
#include "support/post_texts.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

class Restore : public ::testing::Test {
 protected:
  scratch_dir dir;
  fault_files faults{native_files()};
};

TEST_F(Restore, BackupTakesTheNameAgain) {
  write_file("post.txt", new_mill_text);
  write_file("post.v5", old_mill_text);
  EXPECT_FALSE(restore_backup(faults, "post.txt", false));
  EXPECT_EQ(read_file("post.txt"), old_mill_text);
  EXPECT_FALSE(exists_at("post.v5"));
  // No backup now: nothing changes.
  EXPECT_EQ(restore_backup(faults, "post.txt", false).kind, failure_kind::no_backup);
  EXPECT_EQ(read_file("post.txt"), old_mill_text);
  // An input that is gone has nothing to lose.
  fs::rename("post.txt", "post.v5");
  EXPECT_FALSE(restore_backup(faults, "post.txt", false));
  EXPECT_EQ(read_file("post.txt"), old_mill_text);
}

// A file that no longer holds exactly the conversion of its backup (edited
// since, or never converted beside a .v5 file of the user's own) keeps its
// text, unless the restore is forced.
TEST_F(Restore, FileChangedSinceItsConversionIsKeptUnlessForced) {
  const std::string cases[] = {new_mill_text + "999. \"added since\"\r\n", old_mill_text,
                               "the user's own\r\n"};
  for (const std::string& now : cases) {
    write_file("post.txt", now);
    write_file("post.v5", old_mill_text);
    const failure why = restore_backup(faults, "post.txt", false);
    EXPECT_EQ(why.kind, failure_kind::changed_since) << now;
    EXPECT_EQ(why.path, "post.txt");
    EXPECT_EQ(read_file("post.txt"), now);
    EXPECT_EQ(read_file("post.v5"), old_mill_text);
    EXPECT_FALSE(restore_backup(faults, "post.txt", true)) << now;
    EXPECT_EQ(read_file("post.txt"), old_mill_text);
    EXPECT_FALSE(exists_at("post.v5"));
  }
}

TEST_F(Restore, BackupThatIsTheInputItselfIsNothingToRestore) {
  // A pending backup left by hand.
  write_file("post.txt", old_mill_text);
  fs::create_hard_link("post.txt", "post.v5");
  EXPECT_EQ(restore_backup(faults, "post.txt", true).kind, failure_kind::nothing_to_restore);
  EXPECT_EQ(read_file("post.txt"), old_mill_text);
  EXPECT_TRUE(exists_at("post.v5"));
}

#ifndef _WIN32
TEST_F(Restore, BackupThatIsNoPlainFileIsRefused) {
  write_file("post.txt", new_mill_text);
  write_file("elsewhere", old_mill_text);
  fs::create_symlink("elsewhere", "post.v5");
  EXPECT_EQ(restore_backup(faults, "post.txt", true).kind, failure_kind::restore);
  ASSERT_EQ(mkfifo("fifo.v5", 0600), 0);
  write_file("fifo.txt", new_mill_text);
  EXPECT_EQ(restore_backup(faults, "fifo.txt", true).kind, failure_kind::restore);
  EXPECT_EQ(read_file("post.txt"), new_mill_text);
  EXPECT_EQ(read_file("fifo.txt"), new_mill_text);
  EXPECT_TRUE(fs::is_symlink("post.v5"));
}
#endif

TEST_F(Restore, FailedRenameSaysSoAndChangesNothing) {
  write_file("post.txt", new_mill_text);
  write_file("post.v5", old_mill_text);
  faults.fail_nth_of(file_op::replace, 1);
  EXPECT_EQ(restore_backup(faults, "post.txt", false).kind, failure_kind::restore);
  EXPECT_EQ(read_file("post.txt"), new_mill_text);
  EXPECT_EQ(read_file("post.v5"), old_mill_text);
}

}  // namespace
