// The replacement, with the file system really failing through the fault
// layer: whatever fails, the input keeps its text under its name, the
// earlier backup stays unless the new one has taken its place, and nothing
// the run made is left behind; a run stopped at any file operation leaves
// what the next run's recovery puts right.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "support/child_process.h"
#endif

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "output/names.h"
#include "replace/leftover_names.h"
#include "replace/replace.h"
#include "support/fault_files.h"
#include "support/post_texts.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string older = "an earlier backup\r\n";
const std::string dialogue_temp(dialogue_temp_name);

// A fault layer that also logs the operations that change names, in order.
class logging_files : public fault_files {
 public:
  using fault_files::fault_files;
  std::error_code link(const std::string& from, const std::string& to) override {
    log_ += "link ";
    return fault_files::link(from, to);
  }
  std::error_code exchange(const std::string& a, const std::string& b) override {
    log_ += "exchange ";
    return fault_files::exchange(a, b);
  }
  std::error_code replace(const std::string& from, const std::string& to) override {
    log_ += "replace ";
    return fault_files::replace(from, to);
  }
  std::error_code remove(const std::string& path) override {
    log_ += "remove ";
    return fault_files::remove(path);
  }
  std::error_code dir_sync(const std::string& dir) override {
    log_ += "dirsync ";
    return fault_files::dir_sync(dir);
  }
  const std::string& log() const { return log_; }

 private:
  std::string log_;
};

// The ways a system can lack what a replacement prefers.
struct system_kind {
  bool links;
  bool exchange;
  std::string name() const {
    return std::string(links ? "" : " without hard links") + (exchange ? "" : " without a swap");
  }
};
const system_kind system_kinds[] = {{true, true}, {true, false}, {false, true}, {false, false}};

class Replace : public ::testing::Test {
 protected:
  // Loads `input` and replaces it with `bytes` as the dialogue does; the
  // first failure.
  failure replace(const std::string& input, const std::string& bytes = new_mill_text,
                  bool keep_backup = true) {
    loaded_text loaded;
    if (failure why = read_text(faults, input, &loaded); why) return why;
    replace_options options;
    options.keep_backup = keep_backup;
    options.dialogue_temp = true;
    return replace_input(env, options, input, &loaded, text_of(bytes));
  }

  scratch_dir dir;
  logging_files faults{native_files()};
  replace_env env{faults, native_interrupts()};
};

TEST_F(Replace, FirstRunKeepsTheInputAsBackup) {
  write_file("post.txt", old_mill_text);
  EXPECT_FALSE(replace("post.txt"));
  EXPECT_EQ(read_file("post.txt"), new_mill_text);
  EXPECT_EQ(read_file("post.v5"), old_mill_text);
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
  EXPECT_EQ(faults.open_files(), 0U);
}

TEST_F(Replace, SecondRunReplacesTheEarlierBackup) {
  write_file("post.txt", old_mill_text);
  write_file("post.v5", older);
  EXPECT_FALSE(replace("post.txt"));
  EXPECT_EQ(read_file("post.v5"), old_mill_text);
  EXPECT_EQ(read_file("post.txt"), new_mill_text);
}

// The steps in their order: the old text's pending backup on the disk (the
// folder synced) before the input's name moves, the backup name taken in
// one rename, and the folder synced at the end. Without an earlier backup
// the input is linked under the backup name itself, and nothing is renamed
// onto it; where that name is a name of the input already (a run was
// killed after that link), it is taken as it stands. Without a backup
// there is no pending backup, and no sync before the swap.
TEST_F(Replace, StepsComeInTheirOrder) {
  enum class before : std::uint8_t { earlier, none, input };
  const struct {
    bool exchange;
    bool keep_backup;
    before backup;
    const char* log;
  } cases[] = {
      {true, true, before::earlier, "link dirsync exchange replace remove dirsync "},
      {false, true, before::earlier, "link dirsync exchange replace replace dirsync "},
      {true, true, before::none, "link dirsync exchange remove dirsync "},
      {false, true, before::none, "link dirsync exchange replace dirsync "},
      {true, true, before::input, "dirsync exchange remove dirsync "},
      {false, true, before::input, "dirsync exchange replace dirsync "},
      {true, false, before::earlier, "exchange remove dirsync "},
      {false, false, before::earlier, "exchange replace dirsync "},
  };
  for (const auto& c : cases) {
    if (c.exchange && !system_swaps_names()) continue;
    scratch_dir each;
    write_file("post.txt", old_mill_text);
    if (c.backup == before::earlier) write_file("post.v5", older);
    if (c.backup == before::input) fs::create_hard_link("post.txt", "post.v5");
    logging_files each_faults(native_files());
    if (!c.exchange) each_faults.no_exchange();
    const replace_env each_env{each_faults, native_interrupts()};
    loaded_text loaded;
    ASSERT_FALSE(read_text(each_faults, "post.txt", &loaded));
    replace_options options;
    options.keep_backup = c.keep_backup;
    ASSERT_FALSE(replace_input(each_env, options, "post.txt", &loaded, text_of(new_mill_text)));
    const std::string which = c.log;
    EXPECT_EQ(each_faults.log(), c.log) << which;
    EXPECT_EQ(read_file("post.txt"), new_mill_text) << which;
    EXPECT_EQ(read_file("post.v5"), c.keep_backup ? old_mill_text : older) << which;
    EXPECT_EQ(fs::hard_link_count("post.txt"), 1U) << which;
    EXPECT_EQ(leftovers(), std::vector<std::string>{}) << which;
  }
}

// The backup name taken by another file between its check and the link:
// before the link, the link fails, and the old text takes the name from a
// pending backup of its own as it takes an earlier backup's; after the link
// and before a failure, the file put there stays.
TEST_F(Replace, BackupNameTakenMeanwhileIsNeverLostByTheLink) {
  class taking_files : public logging_files {
   public:
    taking_files(files& inner, bool after) : logging_files(inner), after_(after) {}
    std::error_code link(const std::string& from, const std::string& to) override {
      if (!after_ && !taken_) take();
      return logging_files::link(from, to);
    }
    std::error_code dir_sync(const std::string& dir) override {
      if (after_ && !taken_) take();
      return logging_files::dir_sync(dir);
    }

   private:
    void take() {
      taken_ = true;
      write_file("other.v5", "another program's\r\n");
      fs::rename("other.v5", "post.v5");
    }
    bool after_;
    bool taken_ = false;
  };
  for (const bool after : {false, true}) {
#ifdef _WIN32
    // Windows renames no file onto a name of one that is open: while this
    // run holds its input, no other program replaces its link.
    if (after) continue;
#endif
    SCOPED_TRACE(after ? "after the link" : "before the link");
    scratch_dir each;
    write_file("post.txt", old_mill_text);
    taking_files layer(native_files(), after);
    // After the link, the name is taken at the folder's sync, which fails:
    // the run goes back.
    if (after) layer.fail_nth_of(file_op::dirsync, 1);
    const replace_env each_env{layer, native_interrupts()};
    loaded_text loaded;
    ASSERT_FALSE(read_text(layer, "post.txt", &loaded));
    const failure why =
        replace_input(each_env, replace_options(), "post.txt", &loaded, text_of(new_mill_text));
    loaded = loaded_text();
    if (after) {
      EXPECT_EQ(why.kind, failure_kind::replace);
      EXPECT_EQ(read_file("post.txt"), old_mill_text);
      EXPECT_EQ(read_file("post.v5"), "another program's\r\n");
    } else {
      EXPECT_FALSE(why);
      EXPECT_EQ(layer.log().substr(0, 10), "link link ");
      EXPECT_EQ(read_file("post.txt"), new_mill_text);
      EXPECT_EQ(read_file("post.v5"), old_mill_text);
    }
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
  }
}

// The file named is the file converted: when another program has put
// another file under the input's name since the load, or written into it,
// nothing is replaced, the user's text keeps the name and the earlier backup
// stays.
TEST_F(Replace, InputChangedSinceTheLoadIsNotReplaced) {
  const struct {
    const char* how;
    bool rename;    // saved by writing a new file and renaming it onto the name
    bool late;      // saved after the pending backup was made, right before the swap
    bool exchange;  // the system can swap two names
  } cases[] = {
      {"saved by rename before the replacement", true, false, true},
      {"saved in place before the replacement", false, false, true},
      {"saved by rename between the pending backup and the swap", true, true, true},
      {"saved in place between the pending backup and the swap", false, true, true},
      {"saved by rename late, without a swap", true, true, false},
      {"saved in place late, without a swap", false, true, false},
  };
  for (const auto& c : cases) {
    for (const bool earlier : {true, false}) {
#ifdef _WIN32
      // Windows renames no file onto the name of one that is open: while this
      // run holds its input, no other program saves it that way.
      if (c.rename) continue;
#endif
      const std::string how = std::string(c.how) + (earlier ? "" : ", no earlier backup");
      // A fault layer that saves the input right before the swap (which is
      // tried first, and said to be unsupported where the system has none).
      class saving_files : public fault_files {
       public:
        saving_files(files& inner, bool rename, bool late)
            : fault_files(inner), rename_(rename), late_(late) {}
        void save() const {
          if (rename_) {
            write_file("post.new", "edited\r\n");
            fs::rename("post.new", "post.txt");
          } else {
            // An in-place save a moment later: the time of its change differs.
            fs::last_write_time("post.txt",
                                fs::last_write_time("post.txt") + std::chrono::seconds(2));
            write_file("post.txt", "edited\r\n");
          }
        }
        std::error_code exchange(const std::string& a, const std::string& b) override {
          if (late_ && !saved_) save_now();
          return fault_files::exchange(a, b);
        }

       private:
        void save_now() {
          saved_ = true;
          save();
        }
        bool rename_;
        bool late_;
        bool saved_ = false;
      };
      scratch_dir each;
      write_file("post.txt", old_mill_text);
      if (earlier) write_file("post.v5", older);
      saving_files each_faults(native_files(), c.rename, c.late);
      if (!c.exchange) each_faults.no_exchange();
      const replace_env each_env{each_faults, native_interrupts()};
      loaded_text loaded;
      ASSERT_FALSE(read_text(each_faults, "post.txt", &loaded));
      if (!c.late) each_faults.save();
      const failure why =
          replace_input(each_env, replace_options(), "post.txt", &loaded, text_of(new_mill_text));
      EXPECT_EQ(why.kind, failure_kind::changed) << how;
      // Windows removes a name of a file that is open once the file is closed.
      loaded = loaded_text();
      EXPECT_EQ(read_file("post.txt"), "edited\r\n") << how;
      EXPECT_EQ(read_file("post.v5"), earlier ? older : "<missing>") << how;
      EXPECT_EQ(leftovers(), std::vector<std::string>{}) << how;
    }
  }
}

TEST_F(Replace, InputInAnotherDirectoryHasItsTemporaryFileBesideIt) {
  fs::create_directories("cam");
  fs::create_directories("work");
  write_file("cam/post.txt", old_mill_text);
  fs::current_path("work");
  EXPECT_FALSE(replace("../cam/post.txt"));
  fs::current_path("..");
  EXPECT_EQ(read_file("cam/post.txt"), new_mill_text);
  EXPECT_EQ(read_file("cam/post.v5"), old_mill_text);
  EXPECT_EQ(leftovers("work"), std::vector<std::string>{});
  EXPECT_EQ(leftovers("cam"), std::vector<std::string>{});
}

// A batch of one folder: every input gets a temporary file of its own, and
// each is replaced, or fails alone.
TEST_F(Replace, InputsOfAFolderAreReplacedTogetherAndFailAlone) {
  fs::create_directories("cam");
  const std::vector<std::string> names = {"cam/a.txt", "cam/b.txt", "cam/c.txt"};
  for (const std::string& name : names) write_file(name, old_mill_text);
  fs::create_directory("cam/b.v5");  // b cannot keep a backup
  std::vector<loaded_text> loaded(names.size());
  std::vector<replacement> jobs(names.size());
  std::vector<replacement*> pointers;
  std::vector<failure> results(names.size());
  const post_text text = text_of(new_mill_text);
  std::vector<std::string> temps;
  for (std::size_t k = 0; k < names.size(); ++k) {
    ASSERT_FALSE(read_text(faults, names[k], &loaded[k]));
    jobs[k].fullname = names[k];
    jobs[k].input = &loaded[k];
    results[k] = write_temp_file(env, replace_options(), &jobs[k], text);
    if (!results[k]) {
      temps.push_back(jobs[k].converted.path);
      pointers.push_back(&jobs[k]);
    }
  }
  EXPECT_EQ(results[1].kind, failure_kind::backup);
  ASSERT_EQ(temps.size(), 2U);
  EXPECT_NE(temps[0], temps[1]);
  EXPECT_EQ(dir_of(temps[0]), "cam/");
  EXPECT_EQ(classify_entry(fs::path(temps[0]).filename().string()).kind, leftover_kind::temp);
  std::vector<failure> placed(pointers.size());
  rename_files(env, replace_options(), "cam/", pointers, placed);
  EXPECT_FALSE(placed[0]);
  EXPECT_FALSE(placed[1]);
  EXPECT_EQ(read_file("cam/a.txt"), new_mill_text);
  EXPECT_EQ(read_file("cam/b.txt"), old_mill_text);
  EXPECT_EQ(read_file("cam/c.v5"), old_mill_text);
  EXPECT_EQ(leftovers("cam"), std::vector<std::string>{});
  // One sync for the pending backups, one at the end.
  EXPECT_EQ(faults.count_of(file_op::dirsync), 2);
}

// An earlier backup that is no plain file fails the run before anything is
// made; one that becomes one after the swap sends the old text back.
TEST_F(Replace, BackupThatCannotTakeItsNameChangesNothing) {
  for (const system_kind& kind : system_kinds) {
    scratch_dir each;
    write_file("post.txt", old_mill_text);
    fs::create_directory("post.v5");
    write_file("post.v5/inside", "kept");
    fault_files each_faults(native_files());
    if (!kind.links) each_faults.no_hard_links();
    if (!kind.exchange) each_faults.no_exchange();
    const replace_env each_env{each_faults, native_interrupts()};
    loaded_text loaded;
    ASSERT_FALSE(read_text(each_faults, "post.txt", &loaded));
    failure why =
        replace_input(each_env, replace_options(), "post.txt", &loaded, text_of(new_mill_text));
    EXPECT_EQ(why.kind, failure_kind::backup) << kind.name();
    EXPECT_EQ(why.path, "post.v5");
    EXPECT_EQ(why.code, own_error::not_plain);
    EXPECT_EQ(each_faults.count_of(file_op::create), 0) << kind.name();
    EXPECT_EQ(read_file("post.txt"), old_mill_text) << kind.name();
    EXPECT_EQ(read_file("post.v5/inside"), "kept");
    EXPECT_EQ(leftovers(), std::vector<std::string>{}) << kind.name();
  }
}

TEST_F(Replace, AFileThatCannotTakeItsNameNamesTheProgramThatHoldsIt) {
  // Whichever step fails, the failure names the program that holds the
  // file, where the system tells one, and nothing changes.
  const struct {
    file_op op;
    int nth;
    bool exchange;
    failure_kind kind;
    const char* path;
  } cases[] = {
      {file_op::link, 1, true, failure_kind::replace, "post.txt"},
      {file_op::exchange, 1, true, failure_kind::replace, "post.txt"},
      {file_op::replace, 1, false, failure_kind::replace, "post.txt"},
      // The old text cannot take the backup name: it goes back.
      {file_op::replace, 2, false, failure_kind::backup, "post.v5"},
  };
  for (const auto& c : cases) {
    for (const char* holder : {"scanner.exe", ""}) {
      SCOPED_TRACE(std::string(file_op_name(c.op)) + " " + std::to_string(c.nth) + ", held by '" +
                   holder + "'");
      scratch_dir each;
      write_file("post.txt", old_mill_text);
      write_file("post.v5", older);
      fault_files each_faults(native_files());
      if (!c.exchange) each_faults.no_exchange();
      if (*holder != '\0') each_faults.held_by(holder);
      each_faults.fail_nth_of(c.op, c.nth);
      const replace_env each_env{each_faults, native_interrupts()};
      loaded_text loaded;
      ASSERT_FALSE(read_text(each_faults, "post.txt", &loaded));
      const failure why =
          replace_input(each_env, replace_options(), "post.txt", &loaded, text_of(new_mill_text));
      EXPECT_EQ(why.kind, c.kind);
      EXPECT_EQ(why.path, c.path);
      EXPECT_EQ(why.other, holder);
      loaded = loaded_text();
      EXPECT_EQ(read_file("post.txt"), old_mill_text);
      EXPECT_EQ(read_file("post.v5"), older);
      EXPECT_EQ(leftovers(), std::vector<std::string>{});
    }
  }
}

TEST_F(Replace, WithoutHardLinksTheBackupIsASyncedCopyAndTheInputKeepsItsName) {
  write_file("post.txt", old_mill_text);
  write_file("post.v5", older);
  faults.no_hard_links();
  EXPECT_FALSE(replace("post.txt"));
  EXPECT_EQ(faults.count_of(file_op::link), 1);
  // The copy is written and synced like the converted text.
  EXPECT_EQ(faults.count_of(file_op::sync), 2);
  EXPECT_EQ(read_file("post.txt"), new_mill_text);
  EXPECT_EQ(read_file("post.v5"), old_mill_text);
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// Once its temporary file is written, a batch lets a file's text go from
// memory: where the replacement needs the bytes read (the copy where links
// are refused, a name that holds a copy of the input), it reads the held
// input again, and an input written into meanwhile is not replaced.
TEST_F(Replace, ATextGoneFromMemoryIsReadAgainFromTheHeldInput) {
  // A layer whose links may give a copy of the file, as an overlay copies
  // a file up when it is first linked; with `differ`, a copy of other bytes
  // of the same size.
  class copying_files : public fault_files {
   public:
    copying_files(files& inner, bool copies, bool differ)
        : fault_files(inner), copies_(copies), differ_(differ) {}
    std::error_code link(const std::string& from, const std::string& to) override {
      if (!copies_) return fault_files::link(from, to);
      std::string bytes = read_file(from);
      if (differ_) bytes.back() = bytes.back() == 'x' ? 'y' : 'x';
      write_file(to, bytes);
      return {};
    }

   private:
    bool copies_;
    bool differ_;
  };
  // More bytes than one piece of a read again, and not a whole number of them.
  std::string input = old_mill_text;
  while (input.size() < 40000) input += "(pad)\r\n";
  const struct {
    const char* how;
    bool links;          // the system gives hard links (a copy otherwise)
    bool overlay;        // its links give copies of the file
    bool differ;         // such a copy holds other bytes
    const char* edited;  // written into the input after its temporary file, or null
    failure_kind kind;   // none: replaced
  } cases[] = {
      {"copied where links are refused", false, false, false, nullptr, failure_kind::none},
      {"a copy by an overlay with the bytes read", true, true, false, nullptr, failure_kind::none},
      {"a copy by an overlay with other bytes", true, true, true, nullptr, failure_kind::changed},
      {"cut short before the copy", false, false, false, "short\r\n", failure_kind::changed},
  };
  for (const auto& c : cases) {
    scratch_dir each;
    write_file("post.txt", input);
    write_file("post.v5", older);
    copying_files layer(native_files(), c.overlay, c.differ);
    if (!c.links) layer.no_hard_links();
    const replace_env each_env{layer, native_interrupts()};
    loaded_text loaded;
    ASSERT_FALSE(read_text(layer, "post.txt", &loaded)) << c.how;
    replacement job;
    job.fullname = "post.txt";
    job.input = &loaded;
    ASSERT_FALSE(write_temp_file(each_env, replace_options(), &job, text_of(new_mill_text)))
        << c.how;
    loaded.text = post_text();
    if (c.edited != nullptr) write_file("post.txt", c.edited);
    replacement* const jobs[] = {&job};
    failure results[1];
    rename_files(each_env, replace_options(), "", jobs, results);
    EXPECT_EQ(results[0].kind, c.kind) << c.how;
    loaded = loaded_text();
    if (c.kind == failure_kind::none) {
      EXPECT_EQ(read_file("post.txt"), new_mill_text) << c.how;
      EXPECT_EQ(read_file("post.v5"), input) << c.how;
    } else {
      EXPECT_EQ(read_file("post.txt"), c.edited != nullptr ? c.edited : input) << c.how;
      EXPECT_EQ(read_file("post.v5"), older) << c.how;
    }
    EXPECT_EQ(leftovers(), std::vector<std::string>{}) << c.how;
  }
}

#ifndef _WIN32
TEST_F(Replace, TemporaryFileIsOpenToItsOwnerAloneUntilItHasTheInputsMode) {
  // A fault layer that looks at the temporary file's mode while its text is
  // written.
  class mode_watch : public fault_files {
   public:
    using fault_files::fault_files;
    std::error_code write(os_file* file, const char* buf, std::size_t n) override {
      const os_result<file_identity> id = identify(file);
      struct stat st {};
      modes.push_back(
          id && ::stat(dialogue_temp.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1);
      return fault_files::write(file, buf, n);
    }
    std::vector<int> modes;
  };
  const mode_t old_mask = umask(0);
  write_file("post.txt", old_mill_text);
  ASSERT_EQ(chmod("post.txt", 0666), 0);
  mode_watch watch(native_files());
  const replace_env watch_env{watch, native_interrupts()};
  loaded_text loaded;
  ASSERT_FALSE(read_text(watch, "post.txt", &loaded));
  replace_options options;
  options.dialogue_temp = true;
  ASSERT_FALSE(replace_input(watch_env, options, "post.txt", &loaded, text_of(new_mill_text)));
  umask(old_mask);
  EXPECT_EQ(watch.modes, std::vector<int>{0600});
  struct stat st {};
  ASSERT_EQ(stat("post.txt", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0666U);
}

TEST_F(Replace, ConvertedFileKeepsTheOwnerGroupAndPermissionBits) {
  write_file("post.txt", old_mill_text);
  ASSERT_EQ(chmod("post.txt", 0640), 0);
  EXPECT_FALSE(replace("post.txt"));
  struct stat st {};
  ASSERT_EQ(stat("post.txt", &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640U);
  // Another owner and group than this process's: only the superuser may
  // give a file away.
  write_file("other.txt", old_mill_text);
  if (chown("other.txt", 4321, 8765) != 0)
    GTEST_SKIP() << "only the superuser can give the input another owner";
  ASSERT_EQ(chmod("other.txt", 02750), 0);  // the change of owner cleared the set-group bit
  EXPECT_FALSE(replace("other.txt"));
  EXPECT_EQ(read_file("other.txt"), new_mill_text);
  ASSERT_EQ(stat("other.txt", &st), 0);
  EXPECT_EQ(st.st_uid, 4321U);
  EXPECT_EQ(st.st_gid, 8765U);
  EXPECT_EQ(st.st_mode & 07777, 02750U);
}

// What stands under the dialogue's temporary name and is no stale file of
// this user's is never written into, and the run fails before any change.
TEST_F(Replace, TemporaryNameThatIsNotTheRunsIsLeftAlone) {
  write_file("post.txt", old_mill_text);
  write_file("victim", "keep me");
  fs::create_symlink("victim", dialogue_temp);
  EXPECT_EQ(replace("post.txt").kind, failure_kind::open_temp);
  EXPECT_EQ(read_file("victim"), "keep me");
  EXPECT_TRUE(fs::is_symlink(dialogue_temp));
  fs::remove(dialogue_temp);

  fs::create_directory(dialogue_temp);
  write_file(dialogue_temp + "/inside", "kept");
  EXPECT_EQ(replace("post.txt").kind, failure_kind::open_temp);
  EXPECT_EQ(read_file(dialogue_temp + "/inside"), "kept");
  fs::remove_all(dialogue_temp);

  // Another run's, held.
  write_file(dialogue_temp, "another run's text");
  const int other = open(dialogue_temp.c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX), 0);
  const failure why = replace("post.txt");
  close(other);
  EXPECT_EQ(why.kind, failure_kind::open_temp);
  EXPECT_EQ(read_file(dialogue_temp), "another run's text");
  EXPECT_EQ(read_file("post.txt"), old_mill_text);
  EXPECT_FALSE(exists_at("post.v5"));
}
#endif

// What one replacement of an old post.txt, beside an earlier backup or
// none, did on a kind of system, with the faults `fault` asked the fault
// layer for.
struct faulted_run {
  failure why;
  bool injected = false;       // whether a fault came
  std::size_t open_files = 0;  // files the run left open
};

faulted_run replace_with_fault(const system_kind& kind, bool keep_backup, bool earlier,
                               const std::function<void(fault_files&)>& fault) {
  write_file("post.txt", old_mill_text);
  if (earlier) write_file("post.v5", older);
  fault_files faults(native_files());
  if (!kind.links) faults.no_hard_links();
  if (!kind.exchange) faults.no_exchange();
  const replace_env env{faults, native_interrupts()};
  // Loaded apart: the operations counted are the replacement's.
  loaded_text loaded;
  EXPECT_FALSE(read_text(native_files(), "post.txt", &loaded));
  fault(faults);
  replace_options options;
  options.keep_backup = keep_backup;
  faulted_run run;
  run.why = replace_input(env, options, "post.txt", &loaded, text_of(new_mill_text));
  loaded = loaded_text();
  run.injected = faults.injected();
  run.open_files = faults.open_files();
  return run;
}

// Runs `sweep` for every kind of system, with and without a backup, with
// and without an earlier one: what the earlier backup holds ("<missing>"
// for none) and the case's words for a failure message.
template <class Sweep>
void for_each_sweep(const Sweep& sweep) {
  for (const system_kind& kind : system_kinds) {
    for (const bool keep_backup : {true, false}) {
      for (const bool earlier : {true, false}) {
        const std::string where =
            kind.name() + (keep_backup ? "" : " no backup") + (earlier ? "" : " no earlier backup");
        sweep(kind, keep_backup, earlier, earlier ? older : std::string("<missing>"), where);
      }
    }
  }
}

// Each operation of the replacement fails in turn, on every kind of system,
// with and without a backup: the input keeps its old text, the earlier
// backup stays, and nothing the run made is left; or the input is converted
// with its backup and only the folder sync at the end failed (unconfirmed);
// or, only when the way back failed as well, the failure says where the old
// text is (stranded).
TEST_F(Replace, EachOperationFailsInTurn) {
  for_each_sweep([](const system_kind& kind, bool keep_backup, bool earlier,
                    const std::string& before, const std::string& where) {
    for (int n = 1;; ++n) {
      const std::string at = std::to_string(n) + where;
      scratch_dir each;
      const faulted_run run =
          replace_with_fault(kind, keep_backup, earlier, [n](fault_files& fs) { fs.fail_nth(n); });
      const failure& why = run.why;
      if (!run.injected) {
        EXPECT_FALSE(why) << at;
        EXPECT_GT(n, 4) << "too few operations seen";
        break;
      }
      EXPECT_EQ(run.open_files, 0U) << at;
      const std::string backup_after = keep_backup ? old_mill_text : before;
      switch (why.kind) {
        case failure_kind::none:
          // A failure that is no failure of the replacement (a name of
          // the old text not removed, an owner not kept).
        case failure_kind::unconfirmed:
          EXPECT_EQ(read_file("post.txt"), new_mill_text) << at;
          EXPECT_EQ(read_file("post.v5"), backup_after) << at;
          break;
        case failure_kind::stranded:
          EXPECT_EQ(read_file(why.other), new_mill_text) << at;
          EXPECT_EQ(read_file(why.path), old_mill_text) << at;
          EXPECT_EQ(read_file("post.v5"), before) << at;
          continue;
        default:
          EXPECT_EQ(read_file("post.txt"), old_mill_text)
              << at << " kind " << static_cast<int>(why.kind);
          EXPECT_EQ(read_file("post.v5"), before) << at;
          break;
      }
      // What a failed removal left goes with the next run's recovery.
      recover_folder(native_files(), "");
      EXPECT_EQ(leftovers(), std::vector<std::string>{}) << at;
    }
  });
}

// The run stops at each file operation in turn, as a kill would stop it
// (that operation and every later one do nothing); then the next run's
// recovery leaves the old text under the input's name or the backup name,
// the converted text only whole, no name of the run's own, and without a
// backup no backup made; and a run after it converts the input with its
// old text as the backup.
TEST_F(Replace, RunStoppedAtAnyOperationIsPutRightByTheNextRun) {
  for_each_sweep([](const system_kind& kind, bool keep_backup, bool earlier,
                    const std::string& before, const std::string& where) {
    for (int n = 1;; ++n) {
      const std::string at = std::to_string(n) + where;
      scratch_dir each;
      const bool stopped = replace_with_fault(kind, keep_backup, earlier, [n](fault_files& fs) {
                             fs.fail_all_from(n);
                           }).injected;
      const std::vector<recovery_note> notes = recover_folder(native_files(), "");
      EXPECT_TRUE(notes.empty()) << at << ": " << (notes.empty() ? "" : notes[0].why);
      const std::string text = read_file("post.txt");
      const std::string backup = read_file("post.v5");
      if (text == new_mill_text) {
        EXPECT_EQ(backup, keep_backup ? old_mill_text : before) << at;
      } else {
        EXPECT_EQ(text, old_mill_text) << at;
        // Stopped after the link to a free backup name: the old text
        // under both names.
        if (keep_backup && !earlier && backup == old_mill_text) {
          EXPECT_TRUE(fs::equivalent("post.txt", "post.v5")) << at;
        } else {
          EXPECT_EQ(backup, before) << at;
        }
      }
      EXPECT_EQ(leftovers(), std::vector<std::string>{}) << at;
      if (text != new_mill_text) {
        fault_files again(native_files());
        if (!kind.links) again.no_hard_links();
        if (!kind.exchange) again.no_exchange();
        loaded_text loaded;
        ASSERT_FALSE(read_text(again, "post.txt", &loaded)) << at;
        replace_options options;
        options.keep_backup = keep_backup;
        const replace_env again_env{again, native_interrupts()};
        EXPECT_FALSE(replace_input(again_env, options, "post.txt", &loaded, text_of(new_mill_text)))
            << at;
        loaded = loaded_text();
        EXPECT_EQ(read_file("post.txt"), new_mill_text) << at;
        EXPECT_EQ(read_file("post.v5"), keep_backup ? old_mill_text : before) << at;
        EXPECT_EQ(leftovers(), std::vector<std::string>{}) << at;
      }
      if (!stopped) break;
    }
  });
}

#ifndef _WIN32
// Once a failure has named the file that holds the old text, an
// interruption leaves that file: it is the user's now.
TEST_F(Replace, FileNamedByAFailureOutlivesAnInterruption) {
  write_file("post.txt", old_mill_text);
  write_file("post.v5", older);
  // The converted text takes the input's name, but the old text can take
  // neither the backup name nor the input's again.
  faults.fail_from(file_op::replace, 2);
  faults.no_exchange();
  const int status = run_in_child([this] {
    native_interrupts().install();
    const failure why = replace("post.txt");
    if (why.kind != failure_kind::stranded) return 2;
    std::raise(SIGTERM);
    return 3;
  });
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << describe_status(status);
  const std::vector<std::string> left = leftovers();
  ASSERT_EQ(left.size(), 1U);
  EXPECT_EQ(read_file(left[0]), old_mill_text);
}
#endif

}  // namespace
