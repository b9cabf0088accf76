// The temporary file and the replacement of the input, with the file system
// really failing through the platform layer.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "output/output.h"
#include "support/fault_platform.h"
#include "support/replace_input.h"
#include "support/scratch_dir.h"
#include "support/store_rows.h"

namespace fs = std::filesystem;

namespace {

using Output = output_fixture;

TEST_F(Output, FirstRunKeepsTheInputAsBackup) {
  write_file("post.txt", old_text);
  set_rows(new_rows);
  EXPECT_TRUE(replace("post.txt"));
  EXPECT_EQ(read_file("post.txt"), new_text);
  EXPECT_EQ(read_file("post.v5"), old_text);
  EXPECT_FALSE(exists_at("__temp__.tmp"));
  EXPECT_EQ(faults.output(), "");
}

// The file named is the file converted: when another file has taken the
// input's name since the load (an editor saving, another program), nothing
// is replaced and the earlier backup stays.
TEST_F(Output, InputThatLostItsNameSinceTheLoadIsNotReplaced) {
  write_file("post.txt", old_text);
  write_file("post.v5", "older\r\n");
  scoped_platform in_force(&faults);
  boolean ok = FALSE;
  read_text("post.txt", &ok);
  ASSERT_TRUE(ok);
  fs::rename("post.txt", "post.old");
  write_file("post.txt", "edited\r\n");
  write_temp_file(temp_name, &ok);
  ASSERT_TRUE(ok);
  rename_files("post.txt", temp_name, &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(faults.output(), "Unsuccessful.\n");
  EXPECT_EQ(read_file("post.txt"), "edited\r\n");
  EXPECT_EQ(read_file("post.v5"), "older\r\n");
  EXPECT_EQ(read_file("post.old"), old_text);
  EXPECT_FALSE(exists_at(temp_name));
}

TEST_F(Output, SecondRunReplacesTheEarlierBackup) {
  write_file("post.txt", old_text);
  write_file("post.v5", "older\r\n");
  set_rows(new_rows);
  EXPECT_TRUE(replace("post.txt"));
  EXPECT_EQ(read_file("post.v5"), old_text);
  EXPECT_EQ(read_file("post.txt"), new_text);
}

TEST_F(Output, LeftoverTemporaryFileIsEmptiedAndRewritten) {
  write_file("post.txt", old_text);
  write_file("__temp__.tmp", std::string(100000, 'z'));
  set_rows(new_rows);
  EXPECT_TRUE(replace("post.txt"));
  EXPECT_EQ(read_file("post.txt"), new_text);
}

TEST_F(Output, InputInAnotherDirectory) {
  fs::create_directories("cam");
  fs::create_directories("work");
  write_file("cam/post.txt", old_text);
  fs::current_path("work");
  set_rows(new_rows);
  EXPECT_TRUE(replace("../cam/post.txt"));
  fs::current_path("..");
  EXPECT_EQ(read_file("cam/post.txt"), new_text);
  EXPECT_EQ(read_file("cam/post.v5"), old_text);
  EXPECT_FALSE(exists_at("work/__temp__.tmp"));
  EXPECT_FALSE(exists_at("cam/__temp__.tmp"));
}

TEST_F(Output, TemporaryFileBesideTheInput) {
  // A caller that names its own temporary file, in the input's directory.
  fs::create_directories("cam");
  write_file("cam/post.txt", old_text);
  set_rows(new_rows);
  scoped_platform in_force(&faults);
  boolean ok = TRUE;
  write_temp_file("cam/post.tmp", &ok);
  ASSERT_TRUE(ok);
  EXPECT_TRUE(exists_at("cam/post.tmp"));
  rename_files("cam/post.txt", "cam/post.tmp", &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(read_file("cam/post.txt"), new_text);
  EXPECT_EQ(read_file("cam/post.v5"), old_text);
  EXPECT_FALSE(exists_at("cam/post.tmp"));
  EXPECT_FALSE(exists_at("__temp__.tmp"));
}

// After the renames, every directory whose names changed is synced, each
// once; a failed sync is reported, with the files already replaced.
TEST_F(Output, DirectoriesOfTheNamesAreSynced) {
  const struct {
    const char* input;
    const char* temp;
    int syncs;
  } cases[] = {
      {"post.txt", "__temp__.tmp", 1},
      {"cam/post.txt", "__temp__.tmp", 2},
      {"cam/post.txt", "cam/post.tmp", 1},
      {"./post.txt", "__temp__.tmp", 2},  // the same directory, spelt otherwise
  };
  for (const auto& c : cases) {
    for (bool fail : {false, true}) {
      scratch_dir each;
      fs::create_directories("cam");
      write_file(c.input, old_text);
      set_rows(new_rows);
      fault_platform each_faults(native_platform());
      if (fail) each_faults.fail_nth_of(op_kind::dirsync, c.syncs);
      scoped_platform in_force(&each_faults);
      boolean ok = TRUE;
      write_temp_file(c.temp, &ok);
      rename_files(c.input, c.temp, &ok);
      ASSERT_TRUE(ok) << c.input;
      EXPECT_EQ(each_faults.count_of(op_kind::dirsync), 0) << c.input;
      sync_names(c.input, c.temp, &ok);
      EXPECT_EQ(each_faults.count_of(op_kind::dirsync), c.syncs) << c.input;
      EXPECT_EQ(ok, fail ? FALSE : TRUE) << c.input;
      EXPECT_EQ(
          each_faults.output(),
          fail ? std::string("Converted, but the disk did not confirm it: ") + c.input + "\n" : "")
          << c.input;
      EXPECT_EQ(read_file(c.input), new_text) << c.input;
      EXPECT_FALSE(exists_at(c.temp)) << c.input;
    }
  }
}

TEST_F(Output, RowsAreWrittenAsTheyStand) {
  write_file("post.txt", old_text);
  set_rows({"1. \"100%d %s\"\n", "\n", "<nolf>2. \"last\""});
  EXPECT_TRUE(replace("post.txt"));
  EXPECT_EQ(read_file("post.txt"), "1. \"100%d %s\"\r\n\r\n2. \"last\"");
}

TEST_F(Output, NoRowsGiveAnEmptyFile) {
  write_file("post.txt", old_text);
  set_rows({});
  EXPECT_TRUE(replace("post.txt"));
  EXPECT_EQ(read_file("post.txt"), "");
  EXPECT_EQ(read_file("post.v5"), old_text);
}

TEST_F(Output, ConvertedFileKeepsThePermissionBits) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX permission bits"
                  " (on Windows: WindowsOutput.ConvertedFileKeepsTheAttributes)";
#else
  write_file("post.txt", old_text);
  ASSERT_EQ(chmod("post.txt", 0640), 0);
  set_rows(new_rows);
  EXPECT_TRUE(replace("post.txt"));
  struct stat st {};
  ASSERT_EQ(stat("post.txt", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640U);
#endif
}

TEST_F(Output, TemporaryFileIsNeverOpenedThroughALink) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX symbolic links"
                  " (on Windows: WindowsOutput.TemporaryFileIsNeverOpenedThroughALink)";
#else
  write_file("post.txt", old_text);
  write_file("victim", "keep me");
  fs::create_symlink("victim", "__temp__.tmp");
  set_rows(new_rows);
  EXPECT_FALSE(replace("post.txt"));
  EXPECT_EQ(faults.output(), "Cannot open temporary file.\n");
  EXPECT_EQ(read_file("victim"), "keep me");
  EXPECT_EQ(read_file("post.txt"), old_text);
  EXPECT_TRUE(fs::is_symlink("__temp__.tmp"));
  EXPECT_FALSE(exists_at("post.v5"));
#endif
}

TEST_F(Output, TemporaryFileHeldByAnotherRunIsLeftAlone) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX flock"
                  " (on Windows: WindowsOutput.TemporaryFileHeldByAnotherRunIsLeftAlone)";
#else
  write_file("post.txt", old_text);
  write_file("__temp__.tmp", "another run's text");
  const int other = open("__temp__.tmp", O_RDWR);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX), 0);
  set_rows(new_rows);
  EXPECT_FALSE(replace("post.txt"));
  close(other);
  EXPECT_EQ(faults.output(), "Cannot open temporary file.\n");
  EXPECT_EQ(read_file("__temp__.tmp"), "another run's text");
  EXPECT_EQ(read_file("post.txt"), old_text);
#endif
}

TEST_F(Output, TemporaryFileHeldByARunningConversionIsLeftAlone) {
  // Another run between its write_temp_file and the end of its rename_files.
  write_file("post.txt", old_text);
  os_file* other = open_temp_file("__temp__.tmp");
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(native_platform().file_write(other, "another run's text", 18));
  set_rows(new_rows);
  EXPECT_FALSE(replace("post.txt"));
  native_platform().file_close(other);
  EXPECT_EQ(faults.output(), "Cannot open temporary file.\n");
  EXPECT_EQ(read_file("__temp__.tmp"), "another run's text");
  EXPECT_EQ(read_file("post.txt"), old_text);
  EXPECT_FALSE(exists_at("post.v5"));
}

TEST_F(Output, DirectoryAtTheTemporaryNameIsLeftAlone) {
  write_file("post.txt", old_text);
  fs::create_directory("__temp__.tmp");
  write_file("__temp__.tmp/inside", "kept");
  set_rows(new_rows);
  EXPECT_FALSE(replace("post.txt"));
  EXPECT_EQ(faults.output(), "Cannot open temporary file.\n");
  EXPECT_EQ(read_file("__temp__.tmp/inside"), "kept");
  EXPECT_EQ(read_file("post.txt"), old_text);
}

// Each failure of the file system leaves the input's text under its name and
// no temporary file this run made, with the message that belongs to the
// step. An earlier backup is kept unless the failure came after its removal.
TEST_F(Output, FailuresLeaveTheInputAsItWas) {
  const struct {
    op_kind kind;
    int nth;
    bool hard_links;
    bool leftover;  // a temporary file of an earlier run is there
    const char* output;
    bool backup_kept;
  } cases[] = {
      {op_kind::open, 1, true, false, "Cannot open temporary file.\n", true},
      {op_kind::lock, 1, true, false, "Cannot open temporary file.\n", true},
      {op_kind::check, 1, true, false, "Cannot open temporary file.\n", true},
      {op_kind::truncate, 1, true, false, "Cannot open temporary file.\n", true},
      {op_kind::lock, 1, true, true, "Cannot open temporary file.\n", true},
      {op_kind::truncate, 1, true, true, "Cannot open temporary file.\n", true},
      {op_kind::write, 1, true, false, "Cannot write temporary file.\n", true},
      {op_kind::sync, 1, true, false, "Cannot write temporary file.\n", true},
      {op_kind::volume, 1, true, false, "Unsuccessful.\n", true},
      {op_kind::mode, 1, true, false, "Unsuccessful.\n", true},
      {op_kind::link, 1, true, false, "Unsuccessful.\n", false},
      {op_kind::replace, 1, true, false, "Unsuccessful.\n", false},
      {op_kind::rename, 1, false, false, "Unsuccessful.\n", false},
      {op_kind::rename, 2, false, false, "Unsuccessful.\n", false},
  };
  for (const auto& c : cases) {
    const std::string at = std::string(op_kind_name(c.kind)) + " " + std::to_string(c.nth) +
                           (c.hard_links ? "" : " without hard links") +
                           (c.leftover ? " with a leftover" : "");
    scratch_dir each;
    write_file("post.txt", old_text);
    write_file("post.v5", "older\r\n");
    if (c.leftover) write_file("__temp__.tmp", "leftover\r\n");
    set_rows(new_rows);
    fault_platform each_faults(native_platform());
    if (!c.hard_links) each_faults.no_hard_links();
    each_faults.fail_nth_of(c.kind, c.nth);
    EXPECT_FALSE(replace("post.txt", each_faults)) << at;
    EXPECT_TRUE(each_faults.injected()) << at;
    EXPECT_EQ(each_faults.output(), c.output) << at;
    EXPECT_EQ(read_file("post.txt"), old_text) << at;
    // A leftover this run could not make its own stays as it was.
    EXPECT_EQ(read_file("__temp__.tmp"), c.leftover ? "leftover\r\n" : "<missing>") << at;
    EXPECT_EQ(read_file("post.v5"), c.backup_kept ? "older\r\n" : "<missing>") << at;
  }
}

TEST_F(Output, InputKeepsItsNameWhileItGetsItsBackupName) {
  // The backup is a second name of the input, and the converted text takes
  // the input's name in one step: the input's name is never free.
  write_file("post.txt", old_text);
  set_rows(new_rows);
  EXPECT_TRUE(replace("post.txt"));
  EXPECT_EQ(faults.count_of(op_kind::link), 1);
  EXPECT_EQ(faults.count_of(op_kind::replace), 1);
  EXPECT_EQ(faults.count_of(op_kind::rename), 0);
  EXPECT_EQ(read_file("post.txt"), new_text);
  EXPECT_EQ(read_file("post.v5"), old_text);
}

TEST_F(Output, WithoutHardLinksTheInputIsRenamed) {
  write_file("post.txt", old_text);
  write_file("post.v5", "older\r\n");
  set_rows(new_rows);
  faults.no_hard_links();
  EXPECT_TRUE(replace("post.txt"));
  EXPECT_EQ(faults.count_of(op_kind::rename), 2);
  EXPECT_EQ(read_file("post.txt"), new_text);
  EXPECT_EQ(read_file("post.v5"), old_text);
  EXPECT_FALSE(exists_at("__temp__.tmp"));
}

TEST_F(Output, ReplacementWithoutAWrittenTemporaryFileTouchesNothing) {
  // A leftover of an earlier run is not the text of this one.
  write_file("post.txt", old_text);
  write_file("post.v5", "older\r\n");
  write_file("__temp__.tmp", "leftover\r\n");
  scoped_platform in_force(&faults);
  boolean ok = TRUE;
  rename_files("post.txt", temp_name, &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(faults.output(), "Unsuccessful.\n");
  EXPECT_EQ(read_file("post.txt"), old_text);
  EXPECT_EQ(read_file("post.v5"), "older\r\n");
  // Not held by this run, so perhaps another run's: it stays.
  EXPECT_EQ(read_file("__temp__.tmp"), "leftover\r\n");
}

TEST_F(Output, FailedRestoreSaysWhereBothTextsAre) {
  write_file("post.txt", old_text);
  set_rows(new_rows);
  faults.no_hard_links();
  faults.fail_from(op_kind::rename, 2);
  EXPECT_FALSE(replace("post.txt"));
  EXPECT_EQ(faults.output(),
            "Unsuccessful: the old text is in post.v5, the converted text in __temp__.tmp.\n");
  EXPECT_EQ(read_file("post.v5"), old_text);
  EXPECT_EQ(read_file("__temp__.tmp"), new_text);
}

TEST_F(Output, BackupThatCannotBeRemovedStopsTheRun) {
  // The input cannot take the backup name as a second name: nothing changes.
  write_file("post.txt", old_text);
  write_file("post.v5", "older\r\n");
  set_rows(new_rows);
  faults.fail_nth_of(op_kind::remove, 1);
  EXPECT_FALSE(replace("post.txt"));
  EXPECT_EQ(faults.output(), "Unsuccessful.\n");
  EXPECT_EQ(read_file("post.txt"), old_text);
  EXPECT_EQ(read_file("post.v5"), "older\r\n");
  EXPECT_FALSE(exists_at("__temp__.tmp"));
}

// A leftover temporary file that is another name of a file (another file's,
// or the input's own) is never written: that file's text would be lost.
TEST_F(Output, LinkedTemporaryFileIsNeverWritten) {
  for (const char* target : {"other.txt", "post.txt"}) {
    scratch_dir each;
    write_file("post.txt", old_text);
    write_file("other.txt", "another file's text");
    write_file("post.v5", "older\r\n");
    fs::create_hard_link(target, "__temp__.tmp");
    set_rows(new_rows);
    fault_platform each_faults(native_platform());
    EXPECT_FALSE(replace("post.txt", each_faults)) << target;
    EXPECT_EQ(each_faults.output(), "Cannot open temporary file.\n") << target;
    EXPECT_EQ(read_file("post.txt"), old_text) << target;
    EXPECT_EQ(read_file("other.txt"), "another file's text") << target;
    EXPECT_EQ(read_file("post.v5"), "older\r\n") << target;
    // Not this run's: it stays, still a name of its file.
    EXPECT_EQ(read_file("__temp__.tmp"), read_file(target)) << target;
  }
}

TEST_F(Output, ConvertedFileKeepsTheOwnerAndGroup) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX owner and group";
#else
  write_file("post.txt", old_text);
  ASSERT_EQ(chmod("post.txt", 02750), 0);
  // Another owner and group than this process's: only the superuser may
  // give a file away, so others keep the group where they can.
  if (chown("post.txt", 4321, 8765) != 0)
    GTEST_SKIP() << "only the superuser can give the input another owner";
  ASSERT_EQ(chmod("post.txt", 02750), 0);  // the change of owner cleared the set-group bit
  set_rows(new_rows);
  EXPECT_TRUE(replace("post.txt"));
  EXPECT_EQ(read_file("post.txt"), new_text);
  struct stat st {};
  ASSERT_EQ(stat("post.txt", &st), 0);
  EXPECT_EQ(st.st_uid, 4321U);
  EXPECT_EQ(st.st_gid, 8765U);
  EXPECT_EQ(st.st_mode & 07777, 02750U);
#endif
}

TEST_F(Output, OwnerThatCannotBeKeptIsNoError) {
  write_file("post.txt", old_text);
  set_rows(new_rows);
  faults.fail_nth_of(op_kind::owner, 1);
  EXPECT_TRUE(replace("post.txt"));
  EXPECT_TRUE(faults.injected());
  EXPECT_EQ(faults.output(), "");
  EXPECT_EQ(read_file("post.txt"), new_text);
}

TEST(BackupName, FinalTxtBecomesV5) {
  const struct {
    const char* fullname;
    const char* backup;
  } cases[] = {
      {"post.txt", "post.v5"},
      {"c:\\cam\\post.txt", "c:\\cam\\post.v5"},
      {"c:post.txt", "c:post.v5"},
      {"../a.txt/post.txt", "../a.txt/post.v5"},
  };
  for (const auto& c : cases) {
    fstring backup;
    make_backup_name(c.fullname, backup);
    EXPECT_STREQ(backup, c.backup);
  }
  // The longest name the check rebuilds: its backup is not cut either.
  const std::string longest = std::string(70, 'd') + "/" + std::string(name_max - 71, 'n');
  fstring backup;
  make_backup_name((longest + ".txt").c_str(), backup);
  EXPECT_EQ(backup, longest + ".v5");
}

}  // namespace
