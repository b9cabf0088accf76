// The temporary file and the replacement of the input, with the file system
// really failing through the fault layer: whatever fails, the input keeps its
// text under its name, the earlier backup stays unless the new one has taken
// its place, and nothing the run made is left behind.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "support/child_process.h"
#endif

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "output/names.h"
#include "output/output.h"
#include "support/fault_files.h"
#include "support/scratch_dir.h"
#include "textstore/read_text.h"

namespace fs = std::filesystem;

namespace {

const std::string old_text = "614. \"Canned text:\"\r\n615. \"Text1\"\r\n";
const std::string new_text = "584. \"Canned text:\"\r\n585. \"Text1\"\r\n";

// The names of the files in the current directory that a run makes for
// itself (temporary files and second names), left behind.
std::vector<std::string> leftovers(const fs::path& dir = ".") {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().extension() == ".tmp") names.push_back(entry.path().filename().string());
  return names;
}

// A fault layer that also logs the operations that change names, in order.
class logging_files : public fault_files {
 public:
  using fault_files::fault_files;
  int link(const std::string& from, const std::string& to) override {
    log_ += "link ";
    return fault_files::link(from, to);
  }
  int exchange(const std::string& a, const std::string& b) override {
    log_ += "exchange ";
    return fault_files::exchange(a, b);
  }
  int replace(const std::string& from, const std::string& to) override {
    log_ += "replace ";
    return fault_files::replace(from, to);
  }
  int dir_sync(const std::string& dir) override {
    log_ += "dirsync ";
    return fault_files::dir_sync(dir);
  }
  const std::string& log() const { return log_; }

 private:
  std::string log_;
};

class Output : public ::testing::Test {
 protected:
  // Loads `input`, writes `bytes` as its conversion beside it and replaces
  // it, syncing its directory; the first failure.
  failure replace(const std::string& input, const std::string& bytes = new_text) {
    loaded_text loaded;
    if (failure why = read_text(faults, input, &loaded); why) return why;
    return write_and_replace(input, loaded, bytes);
  }
  failure write_and_replace(const std::string& input, loaded_text& loaded,
                            const std::string& bytes = new_text) {
    return replace_input(env, &loaded, input, dir_of(input) + temp_name, bytes);
  }

  scratch_dir dir;
  logging_files faults{native_files()};
  output_env env{faults, native_interrupts()};
};

TEST_F(Output, FirstRunKeepsTheInputAsBackup) {
  write_file("post.txt", old_text);
  EXPECT_FALSE(replace("post.txt"));
  EXPECT_EQ(read_file("post.txt"), new_text);
  EXPECT_EQ(read_file("post.v5"), old_text);
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
  EXPECT_EQ(faults.open_files(), 0U);
}

TEST_F(Output, SecondRunReplacesTheEarlierBackup) {
  write_file("post.txt", old_text);
  write_file("post.v5", "older\r\n");
  EXPECT_FALSE(replace("post.txt"));
  EXPECT_EQ(read_file("post.v5"), old_text);
  EXPECT_EQ(read_file("post.txt"), new_text);
}

// The backup's name is on disk before the input's name moves: the folder is
// synced between the second name and the rename, and once more after.
TEST_F(Output, FolderIsSyncedBetweenTheBackupNameAndTheRename) {
  for (bool exchange : {true, false}) {
    scratch_dir each;
    const bool swaps = exchange && system_swaps_names();
    write_file("post.txt", old_text);
    logging_files each_faults(native_files());
    if (!exchange) each_faults.no_exchange();
    const output_env each_env{each_faults, native_interrupts()};
    loaded_text loaded;
    ASSERT_FALSE(read_text(each_faults, "post.txt", &loaded));
    // The whole replacement, as the dialogue takes it.
    ASSERT_FALSE(replace_input(each_env, &loaded, "post.txt", temp_name, new_text));
    // With a swap the second one puts the backup name in place; without,
    // the rename of the text comes first.
    EXPECT_EQ(each_faults.log(), swaps ? "link dirsync exchange replace dirsync "
                                       : "link dirsync exchange replace replace dirsync ")
        << exchange;
    EXPECT_EQ(read_file("post.txt"), new_text);
    EXPECT_EQ(read_file("post.v5"), old_text);
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
  }
}

// The file named is the file converted: when another program has put
// another file under the input's name since the load, or written into it,
// nothing is replaced, the user's text keeps the name and the earlier backup
// stays.
TEST_F(Output, InputChangedSinceTheLoadIsNotReplaced) {
  const struct {
    const char* how;
    bool rename;    // saved by writing a new file and renaming it onto the name
    bool late;      // saved after the backup name was made, right before the rename
    bool exchange;  // the system can swap two names
  } cases[] = {
      {"saved by rename before the replacement", true, false, true},
      {"saved in place before the replacement", false, false, true},
      {"saved by rename between the backup and the rename", true, true, true},
      {"saved in place between the backup and the rename", false, true, true},
      {"saved by rename late, without a swap", true, true, false},
      {"saved in place late, without a swap", false, true, false},
  };
  for (const auto& c : cases) {
#ifdef _WIN32
    // Windows renames no file onto the name of one that is open: while this
    // run holds its input, no other program saves it that way.
    if (c.rename) continue;
#endif
    scratch_dir each;
    write_file("post.txt", old_text);
    write_file("post.v5", "older\r\n");
    fault_files each_faults(native_files());
    if (!c.exchange) each_faults.no_exchange();
    const output_env each_env{each_faults, native_interrupts()};
    loaded_text loaded;
    ASSERT_FALSE(read_text(each_faults, "post.txt", &loaded));
    const auto save = [&c] {
      if (c.rename) {
        write_file("post.new", "edited\r\n");
        fs::rename("post.new", "post.txt");
      } else {
        // An in-place save a moment later: the time of its change differs.
        fs::last_write_time("post.txt", fs::last_write_time("post.txt") + std::chrono::seconds(2));
        write_file("post.txt", "edited\r\n");
      }
    };
    if (!c.late) save();
    replacement job{"post.txt", &loaded, {}, {}};
    ASSERT_FALSE(write_temp_file(each_env, temp_name, "post.txt", new_text, &job.converted));
    failure why = make_backup(each_env, &job);
    if (!why) {
      if (c.late) save();
      why = put_in_place(each_env, &job);
    }
    EXPECT_EQ(why.kind, failure_kind::changed) << c.how;
    // Windows removes a name of a file that is open once the file is closed:
    // the second name goes with the input's release.
    loaded = loaded_text();
    EXPECT_EQ(read_file("post.txt"), "edited\r\n") << c.how;
    EXPECT_EQ(read_file("post.v5"), "older\r\n") << c.how;
    EXPECT_EQ(leftovers(), std::vector<std::string>{}) << c.how;
  }
}

TEST_F(Output, InputInAnotherDirectoryHasItsTemporaryFileBesideIt) {
  fs::create_directories("cam");
  fs::create_directories("work");
  write_file("cam/post.txt", old_text);
  fs::current_path("work");
  EXPECT_FALSE(replace("../cam/post.txt"));
  fs::current_path("..");
  EXPECT_EQ(read_file("cam/post.txt"), new_text);
  EXPECT_EQ(read_file("cam/post.v5"), old_text);
  EXPECT_EQ(leftovers("work"), std::vector<std::string>{});
  EXPECT_EQ(leftovers("cam"), std::vector<std::string>{});
}

TEST_F(Output, TemporaryFilesBesideTheInputHaveNamesOfTheirOwn) {
  fs::create_directories("cam");
  write_file("cam/a.txt", old_text);
  write_file("cam/b.txt", old_text);
  loaded_text a;
  loaded_text b;
  ASSERT_FALSE(read_text(faults, "cam/a.txt", &a));
  ASSERT_FALSE(read_text(faults, "cam/b.txt", &b));
  replacement ja{"cam/a.txt", &a, {}, {}};
  replacement jb{"cam/b.txt", &b, {}, {}};
  ASSERT_FALSE(write_temp_beside(env, "cam/a.txt", new_text, &ja.converted));
  ASSERT_FALSE(write_temp_beside(env, "cam/b.txt", "b\r\n", &jb.converted));
  EXPECT_NE(ja.converted.path, jb.converted.path);
  EXPECT_EQ(dir_of(ja.converted.path), "cam/");
  EXPECT_FALSE(rename_files(env, &jb));
  EXPECT_FALSE(rename_files(env, &ja));
  EXPECT_EQ(read_file("cam/a.txt"), new_text);
  EXPECT_EQ(read_file("cam/b.txt"), "b\r\n");
  EXPECT_EQ(leftovers("cam"), std::vector<std::string>{});
}

#ifndef _WIN32
TEST_F(Output, TemporaryFileIsOpenToItsOwnerAloneUntilItHasTheInputsMode) {
  // A fault layer that looks at the temporary file's mode while its text is
  // written.
  class mode_watch : public fault_files {
   public:
    using fault_files::fault_files;
    int write(os_file* file, const char* buf, std::size_t n) override {
      const os_result<file_identity> id = identify(file);
      struct stat st {};
      modes.push_back(id && ::stat(path, &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1);
      return fault_files::write(file, buf, n);
    }
    const char* path = temp_name;
    std::vector<int> modes;
  };
  const mode_t old_mask = umask(0);
  write_file("post.txt", old_text);
  ASSERT_EQ(chmod("post.txt", 0666), 0);
  mode_watch watch(native_files());
  const output_env watch_env{watch, native_interrupts()};
  loaded_text loaded;
  ASSERT_FALSE(read_text(watch, "post.txt", &loaded));
  replacement job{"post.txt", &loaded, {}, {}};
  ASSERT_FALSE(write_temp_file(watch_env, temp_name, "post.txt", new_text, &job.converted));
  ASSERT_FALSE(rename_files(watch_env, &job));
  umask(old_mask);
  EXPECT_EQ(watch.modes, std::vector<int>{0600});
  struct stat st {};
  ASSERT_EQ(stat("post.txt", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0666U);
}

TEST_F(Output, ConvertedFileKeepsThePermissionBits) {
  write_file("post.txt", old_text);
  ASSERT_EQ(chmod("post.txt", 0640), 0);
  EXPECT_FALSE(replace("post.txt"));
  struct stat st {};
  ASSERT_EQ(stat("post.txt", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640U);
}

TEST_F(Output, ConvertedFileKeepsTheOwnerAndGroup) {
  write_file("post.txt", old_text);
  // Another owner and group than this process's: only the superuser may
  // give a file away, so others keep the group where they can.
  if (chown("post.txt", 4321, 8765) != 0)
    GTEST_SKIP() << "only the superuser can give the input another owner";
  ASSERT_EQ(chmod("post.txt", 02750), 0);  // the change of owner cleared the set-group bit
  EXPECT_FALSE(replace("post.txt"));
  EXPECT_EQ(read_file("post.txt"), new_text);
  struct stat st {};
  ASSERT_EQ(stat("post.txt", &st), 0);
  EXPECT_EQ(st.st_uid, 4321U);
  EXPECT_EQ(st.st_gid, 8765U);
  EXPECT_EQ(st.st_mode & 07777, 02750U);
}

TEST_F(Output, TemporaryFileIsNeverOpenedThroughALink) {
  write_file("post.txt", old_text);
  write_file("victim", "keep me");
  fs::create_symlink("victim", temp_name);
  EXPECT_EQ(replace("post.txt").kind, failure_kind::open_temp);
  EXPECT_EQ(read_file("victim"), "keep me");
  EXPECT_EQ(read_file("post.txt"), old_text);
  EXPECT_TRUE(fs::is_symlink(temp_name));
  EXPECT_FALSE(exists_at("post.v5"));
}

TEST_F(Output, TemporaryFileHeldByAnotherRunIsLeftAlone) {
  write_file("post.txt", old_text);
  write_file(temp_name, "another run's text");
  const int other = open(temp_name, O_RDWR);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX), 0);
  const failure why = replace("post.txt");
  close(other);
  EXPECT_EQ(why.kind, failure_kind::open_temp);
  EXPECT_EQ(why.code, err_busy);
  EXPECT_EQ(read_file(temp_name), "another run's text");
  EXPECT_EQ(read_file("post.txt"), old_text);
}

TEST_F(Output, AnotherUsersTemporaryFileIsNeverWritten) {
  write_file("post.txt", old_text);
  write_file(temp_name, "another user's text");
  ASSERT_EQ(chmod(temp_name, 0666), 0);
  if (chown(temp_name, 4321, 4321) != 0)
    GTEST_SKIP() << "only the superuser can give a file another owner";
  const failure why = replace("post.txt");
  EXPECT_EQ(why.kind, failure_kind::open_temp);
  EXPECT_EQ(why.code, err_foreign);
  EXPECT_EQ(read_file(temp_name), "another user's text");
  EXPECT_EQ(read_file("post.txt"), old_text);
}
#endif

TEST_F(Output, StaleTemporaryFileOfThisUserIsReplacedByAFreshOne) {
  // Whatever it is a name of, it is never written into: only its name goes.
  write_file("post.txt", old_text);
  write_file("other.txt", "another file's text");
  for (const char* kind : {"plain", "linked"}) {
    if (std::string(kind) == "plain") {
      write_file(temp_name, std::string(100000, 'z'));
    } else {
      fs::create_hard_link("other.txt", temp_name);
    }
    EXPECT_FALSE(replace("post.txt")) << kind;
    EXPECT_EQ(read_file("other.txt"), "another file's text") << kind;
    EXPECT_FALSE(exists_at(temp_name)) << kind;
    write_file("post.txt", old_text);
  }
}

TEST_F(Output, DirectoryAtTheTemporaryNameIsLeftAlone) {
  write_file("post.txt", old_text);
  fs::create_directory(temp_name);
  write_file(std::string(temp_name) + "/inside", "kept");
  EXPECT_EQ(replace("post.txt").kind, failure_kind::open_temp);
  EXPECT_EQ(read_file(std::string(temp_name) + "/inside"), "kept");
  EXPECT_EQ(read_file("post.txt"), old_text);
}

// Each operation of the replacement fails in turn, with and without hard
// links and a swap: the input keeps its old text, the earlier backup stays,
// and nothing the run made is left; or the input is converted with its
// backup, and only the folder sync after the rename failed (unconfirmed), or
// the old text's second name could not take the backup name and the
// failure says where it is (stranded).
TEST_F(Output, EachOperationFailsInTurn) {
  for (const bool links : {true, false}) {
    for (const bool exchange : {true, false}) {
      for (int n = 1;; ++n) {
        const std::string at = std::to_string(n) + (links ? "" : " without hard links") +
                               (exchange ? "" : " without a swap");
        scratch_dir each;
        write_file("post.txt", old_text);
        write_file("post.v5", "older\r\n");
        fault_files each_faults(native_files());
        if (!links) each_faults.no_hard_links();
        if (!exchange) each_faults.no_exchange();
        const output_env each_env{each_faults, native_interrupts()};
        // Loaded apart: the operations counted are the replacement's.
        loaded_text loaded;
        ASSERT_FALSE(read_text(native_files(), "post.txt", &loaded));
        each_faults.fail_nth(n);
        replacement job{"post.txt", &loaded, {}, {}};
        failure why = write_temp_file(each_env, temp_name, "post.txt", new_text, &job.converted);
        if (!why) why = rename_files(each_env, &job);
        if (!why) why = sync_names(each_faults, "post.txt");
        loaded = loaded_text();
        if (!each_faults.injected()) {
          EXPECT_FALSE(why) << at;
          EXPECT_GT(n, 5) << "too few operations seen";
          break;
        }
        EXPECT_EQ(each_faults.open_files(), 0U) << at;
        switch (why.kind) {
          case failure_kind::none:
          case failure_kind::unconfirmed:
            // A failure that is no failure of the replacement (a second
            // name not removed, an owner not kept), or the last sync.
            EXPECT_EQ(read_file("post.txt"), new_text) << at;
            EXPECT_EQ(read_file("post.v5"), old_text) << at;
            // A second name of the backup that could not be removed goes
            // with the next run in the folder; a copy of its text (without
            // hard links) stays, as its only name for all that run knows.
            remove_stale_temps(native_files(), "");
            for (const std::string& name : leftovers()) {
              EXPECT_EQ(read_file(name), old_text) << at << " " << name;
              if (!links) fs::remove(name);
            }
            break;
          case failure_kind::stranded:
            EXPECT_EQ(read_file("post.txt"), new_text) << at;
            EXPECT_EQ(read_file(why.path), old_text) << at;
            EXPECT_EQ(read_file("post.v5"), "older\r\n") << at;
            continue;
          default:
            EXPECT_EQ(read_file("post.txt"), old_text)
                << at << " kind " << static_cast<int>(why.kind);
            EXPECT_EQ(read_file("post.v5"), "older\r\n") << at;
            break;
        }
        EXPECT_EQ(leftovers(), std::vector<std::string>{}) << at;
      }
    }
  }
}

TEST_F(Output, WithoutHardLinksTheBackupIsASyncedCopyAndTheInputKeepsItsName) {
  write_file("post.txt", old_text);
  write_file("post.v5", "older\r\n");
  faults.no_hard_links();
  EXPECT_FALSE(replace("post.txt"));
  EXPECT_EQ(faults.count_of(file_op::link), 1);
  // The copy is written and synced like the converted text.
  EXPECT_EQ(faults.count_of(file_op::sync), 2);
  EXPECT_EQ(read_file("post.txt"), new_text);
  EXPECT_EQ(read_file("post.v5"), old_text);
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

TEST_F(Output, BackupThatCannotTakeItsNameSaysWhereTheOldTextIs) {
  write_file("post.txt", old_text);
  fs::create_directory("post.v5");  // no file can take this name
  write_file("post.v5/inside", "kept");
  const failure why = replace("post.txt");
  ASSERT_EQ(why.kind, failure_kind::stranded);
  EXPECT_EQ(why.other, "post.txt");
  EXPECT_EQ(read_file("post.txt"), new_text);
  EXPECT_EQ(read_file(why.path), old_text);
  EXPECT_EQ(read_file("post.v5/inside"), "kept");
}

#ifndef _WIN32
// Once a failure has named the file that holds the old text, an
// interruption leaves that file: it is the user's now.
TEST_F(Output, FileNamedByAFailureOutlivesAnInterruption) {
  write_file("post.txt", old_text);
  fs::create_directory("post.v5");  // no file can take this name
  const int status = run_in_child([this] {
    native_interrupts().install();
    const failure why = replace("post.txt");
    if (why.kind != failure_kind::stranded) return 2;
    std::raise(SIGTERM);
    return 3;
  });
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << describe_status(status);
  EXPECT_EQ(read_file("post.txt"), new_text);
  const std::vector<std::string> left = leftovers();
  ASSERT_EQ(left.size(), 1U);
  EXPECT_EQ(read_file(left[0]), old_text);
}
#endif

TEST(BackupName, FinalTxtBecomesV5) {
  const struct {
    const char* fullname;
    const char* backup;
  } cases[] = {
      {"post.txt", "post.v5"},
      {"post.TXT", "post.V5"},
      {"post", "post.v5"},
      {"c:post.txt", "c:post.v5"},
      {"../a.txt/post.txt", "../a.txt/post.v5"},
  };
  for (const auto& c : cases) EXPECT_EQ(make_backup_name(c.fullname), c.backup);
  // The longest name the check rebuilds: its backup is not cut either.
  const std::string longest = std::string(70, 'd') + "/" + std::string(name_max - 71, 'n');
  EXPECT_EQ(make_backup_name(longest + ".txt"), longest + ".v5");
}

class Restore : public ::testing::Test {
 protected:
  scratch_dir dir;
  fault_files faults{native_files()};
};

TEST_F(Restore, BackupTakesTheNameAgain) {
  write_file("post.txt", new_text);
  write_file("post.v5", old_text);
  EXPECT_FALSE(restore_backup(faults, "post.txt"));
  EXPECT_EQ(read_file("post.txt"), old_text);
  EXPECT_FALSE(exists_at("post.v5"));
  // No backup now: nothing changes.
  EXPECT_EQ(restore_backup(faults, "post.txt").kind, failure_kind::no_backup);
  EXPECT_EQ(read_file("post.txt"), old_text);
}

TEST_F(Restore, BackupThatIsTheInputItselfIsNothingToRestore) {
  // A second name left by a killed run.
  write_file("post.txt", old_text);
  fs::create_hard_link("post.txt", "post.v5");
  EXPECT_EQ(restore_backup(faults, "post.txt").kind, failure_kind::nothing_to_restore);
  EXPECT_EQ(read_file("post.txt"), old_text);
  EXPECT_TRUE(exists_at("post.v5"));
}

#ifndef _WIN32
TEST_F(Restore, BackupThatIsNoPlainFileIsRefused) {
  write_file("post.txt", new_text);
  write_file("elsewhere", old_text);
  fs::create_symlink("elsewhere", "post.v5");
  EXPECT_EQ(restore_backup(faults, "post.txt").kind, failure_kind::restore);
  ASSERT_EQ(mkfifo("fifo.v5", 0600), 0);
  write_file("fifo.txt", new_text);
  EXPECT_EQ(restore_backup(faults, "fifo.txt").kind, failure_kind::restore);
  EXPECT_EQ(read_file("post.txt"), new_text);
  EXPECT_EQ(read_file("fifo.txt"), new_text);
  EXPECT_TRUE(fs::is_symlink("post.v5"));
}
#endif

TEST_F(Restore, FailedRenameSaysSoAndChangesNothing) {
  write_file("post.txt", new_text);
  write_file("post.v5", old_text);
  faults.fail_nth_of(file_op::replace, 1);
  EXPECT_EQ(restore_backup(faults, "post.txt").kind, failure_kind::restore);
  EXPECT_EQ(read_file("post.txt"), new_text);
  EXPECT_EQ(read_file("post.v5"), old_text);
}

// What killed runs leave: a converted text that never took its input's name
// goes; a second name goes while the file has another that is no temporary
// one; the only name of an old text, a live run's files and another user's
// stay.
// A killed run's second names of the new form (post.v5.XXXXXX.tmp) tell the
// backup they were made for: killed after the swap, or after the plain
// rename, the old text takes that backup name; killed before, the second
// name goes.
TEST(StaleTemps, ALaterRunGivesAKilledRunsOldTextItsBackupName) {
  scratch_dir dir;
  const std::string older = "older\r\n";
  // Killed after the swap: the old text under a temporary name and the
  // second one; the input converted; the earlier backup still there.
  write_file("a.txt", new_text);
  write_file("a.v5", older);
  write_file("__temp__aaaaaa.tmp", old_text);
  fs::create_hard_link("__temp__aaaaaa.tmp", "a.v5.aaaaaa.tmp");
  // Killed after the plain rename: the second name is the old text's only
  // one.
  write_file("b.txt", new_text);
  write_file("b.v5.bbbbbb.tmp", old_text);
  // Killed before the swap: a second name of the input, and a copy of it.
  write_file("c.txt", old_text);
  fs::create_hard_link("c.txt", "c.v5.cccccc.tmp");
  write_file("d.txt", old_text);
  write_file("d.v5", older);
  write_file("d.v5.dddddd.tmp", old_text);
  // Names of the user's own that only look alike stay.
  write_file("e.v5.NOT-IT.tmp", "the user's");
  remove_stale_temps(native_files(), "");
  EXPECT_EQ(read_file("a.v5"), old_text);
  EXPECT_EQ(read_file("a.txt"), new_text);
  EXPECT_EQ(read_file("b.v5"), old_text);
  EXPECT_EQ(read_file("c.v5"), "<missing>");
  EXPECT_EQ(read_file("c.txt"), old_text);
  EXPECT_EQ(read_file("d.v5"), older);
  EXPECT_EQ(leftovers(), std::vector<std::string>{"e.v5.NOT-IT.tmp"});
}

TEST(StaleTemps, ALaterRunRemovesOnlyWhatLosesNoText) {
  scratch_dir dir;
  write_file("post.txt", old_text);
  write_file("__temp__abc123.tmp", new_text);              // never renamed
  fs::create_hard_link("post.txt", "__back__abc123.tmp");  // a second name of the input
  write_file("__back__only01.tmp", old_text);              // the only name of an old text
  write_file("__temp__pair01.tmp", old_text);  // after a swap: two names of the old text
  fs::create_hard_link("__temp__pair01.tmp", "__back__pair01.tmp");
  write_file("notes.tmp", "the user's");
  fault_files faults(native_files());
  const output_env env{faults, native_interrupts()};
  temp_file live;  // a live run's converted text, held
  ASSERT_FALSE(write_temp_beside(env, "post.txt", new_text, &live));
  remove_stale_temps(faults, "");
  std::vector<std::string> left = leftovers();
  std::sort(left.begin(), left.end());
  std::vector<std::string> expected = {"__back__only01.tmp", "__back__pair01.tmp",
                                       "__temp__pair01.tmp", "notes.tmp",
                                       fs::path(live.path).filename().string()};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
  discard_temp(env, &live);
}

}  // namespace
