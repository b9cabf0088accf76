// Recovery: what killed runs left in a folder goes, or takes the name it was
// on its way to, and only where that loses nothing; the user's files, a live
// run's and another user's stay; what cannot be placed stays with a note.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "replace/leftover_names.h"
#include "replace/replace.h"
#include "support/post_texts.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string older = "an earlier backup\r\n";

// The notes' paths, in order.
std::vector<std::string> noted(const std::vector<recovery_note>& notes) {
  std::vector<std::string> paths;
  paths.reserve(notes.size());
  for (const recovery_note& note : notes) paths.push_back(note.path);
  return paths;
}

// Each state a killed run can leave, and what recovery makes of it.
TEST(Recover, EachStateAKilledRunLeavesIsSorted) {
  const struct {
    const char* state;
    bool links;      // the pending backup is a hard link (else a copy)
    bool swapped;    // killed after the swap: the input holds the new text
    bool exchanged;  // and the old text also under the temporary name
    bool backed;     // and the pending backup already took the backup name
  } cases[] = {
      {"killed before the swap", true, false, false, false},
      {"killed before the swap, a copy", false, false, false, false},
      {"killed after the exchange", true, true, true, false},
      {"killed after the exchange, a copy", false, true, true, false},
      {"killed after a plain rename", true, true, false, false},
      {"killed after a plain rename, a copy", false, true, false, false},
      {"killed after the backup's rename", true, true, true, true},
  };
  for (const auto& c : cases) {
    scratch_dir dir;
    write_file("post.v5", older);
    const std::string second = "post.v5.a1b2c3.tmp";
    const std::string temp = "__temp__d4e5f6.tmp";
    write_file(c.swapped ? temp + ".old" : "post.txt", old_mill_text);
    if (c.swapped) write_file("post.txt", new_mill_text);
    const std::string old_name = c.swapped ? temp + ".old" : "post.txt";
    if (c.links) {
      fs::create_hard_link(old_name, second);
    } else {
      write_file(second, old_mill_text);
    }
    if (c.swapped) {
      if (c.exchanged) {
        fs::rename(old_name, temp);
      } else {
        fs::remove(old_name);
      }
      if (c.backed) fs::rename(second, "post.v5");
    } else {
      write_file(temp, new_mill_text);  // the converted text, not yet in place
    }
    EXPECT_EQ(noted(recover_folder(native_files(), "")), std::vector<std::string>{}) << c.state;
    EXPECT_EQ(read_file("post.txt"), c.swapped ? new_mill_text : old_mill_text) << c.state;
    EXPECT_EQ(read_file("post.v5"), c.swapped ? old_mill_text : older) << c.state;
    EXPECT_EQ(leftovers(), std::vector<std::string>{}) << c.state;
  }
}

// A pending backup whose input was saved or removed since the kill: a save is
// the user's, and the old text stays beside it with a note; a removed input
// gets its old text back.
TEST(Recover, PendingBackupOfAnInputChangedSinceStaysOrGoesBack) {
  scratch_dir dir;
  write_file("post.v5", older);
  write_file("post.v5.a1b2c3.tmp", old_mill_text);
  write_file("post.txt", "the user's save\r\n");
  write_file("gone.v5.a1b2c3.tmp", old_mill_text);
  const std::vector<recovery_note> notes = recover_folder(native_files(), "");
  EXPECT_EQ(noted(notes), std::vector<std::string>{"post.v5.a1b2c3.tmp"});
  EXPECT_EQ(read_file("post.v5.a1b2c3.tmp"), old_mill_text);
  EXPECT_EQ(read_file("post.txt"), "the user's save\r\n");
  EXPECT_EQ(read_file("post.v5"), older);
  EXPECT_EQ(read_file("gone.txt"), old_mill_text);
  EXPECT_FALSE(exists_at("gone.v5"));
}

// Without a backup the old text's only other name is the temporary file,
// after the exchange: it goes, and no backup is made.
TEST(Recover, LeftoverOfARunWithoutABackupNeverBecomesOne) {
  scratch_dir dir;
  write_file("post.txt", new_mill_text);
  write_file("__temp__d4e5f6.tmp", old_mill_text);
  write_file("post.v5", older);
  EXPECT_TRUE(recover_folder(native_files(), "").empty());
  EXPECT_EQ(read_file("post.txt"), new_mill_text);
  EXPECT_EQ(read_file("post.v5"), older);
  EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// Names that only look like the program's are the user's, whatever they
// hold, and a copy a killed run had only begun holds nothing to keep.
TEST(Recover, OnlyNamesOfTheProgramsOwnFormAreTouched) {
  scratch_dir dir;
  write_file("plan.txt", new_mill_text);
  write_file("plan.v5", "A\r\n");
  const std::vector<std::string> users = {
      "__temp__notes.tmp",  "__temp__abcdef.tmp", "plan.v5.backup.tmp", "plan.v5.a1b2c.tmp",
      "plan.V5.A1B2C3.tmp", "e.v5.NOT-IT.tmp",    "notes.tmp",          "__back__a1b2c.tmp"};
  for (const std::string& name : users) write_file(name, old_mill_text);
  // Begun and killed at once: empty, or a part of the input's bytes.
  write_file("post.txt", old_mill_text);
  write_file("post.v5.a1b2c3.tmp", "");
  write_file("post.v5.g7h8i9.tmp", old_mill_text.substr(0, 20));
  EXPECT_TRUE(recover_folder(native_files(), "").empty());
  for (const std::string& name : users) EXPECT_EQ(read_file(name), old_mill_text) << name;
  EXPECT_EQ(read_file("plan.v5"), "A\r\n");
  EXPECT_EQ(read_file("post.txt"), old_mill_text);
  std::vector<std::string> expected = users;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(leftovers(), expected);
}

TEST(Recover, UntoldPendingBackupGoesOnlyWhileItsFileHasAnotherName) {
  scratch_dir dir;
  write_file("post.txt", old_mill_text);
  fs::create_hard_link("post.txt", "__back__a1b2c3.tmp");
  write_file("__back__d4e5f6.tmp", old_mill_text);  // the only name of an old text
  const std::vector<recovery_note> notes = recover_folder(native_files(), "");
  EXPECT_EQ(noted(notes), std::vector<std::string>{"__back__d4e5f6.tmp"});
  EXPECT_EQ(leftovers(), std::vector<std::string>{"__back__d4e5f6.tmp"});
  EXPECT_EQ(read_file("post.txt"), old_mill_text);
}

#ifndef _WIN32
// A live run holds its files and its input: nothing of them is touched,
// and nothing is told.
TEST(Recover, LiveRunsFilesAreLeftAlone) {
  scratch_dir dir;
  write_file("post.txt", old_mill_text);
  fs::create_hard_link("post.txt", "post.v5.a1b2c3.tmp");
  write_file("__temp__d4e5f6.tmp", new_mill_text);
  write_file("other.txt", new_mill_text);
  write_file("other.v5.g7h8i9.tmp", old_mill_text);
  std::vector<int> held;
  for (const char* name : {"post.txt", "__temp__d4e5f6.tmp", "other.txt"}) {
    const int fd = open(name, O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    held.push_back(fd);
  }
  EXPECT_TRUE(recover_folder(native_files(), "").empty());
  for (const int fd : held) close(fd);
  EXPECT_EQ(leftovers(), (std::vector<std::string>{"__temp__d4e5f6.tmp", "other.v5.g7h8i9.tmp",
                                                   "post.v5.a1b2c3.tmp"}));
  EXPECT_FALSE(exists_at("other.v5"));
}

TEST(Recover, AnotherUsersLeftoversAreLeftAlone) {
  scratch_dir dir;
  write_file("post.txt", new_mill_text);
  write_file("post.v5.a1b2c3.tmp", old_mill_text);
  write_file("__temp__d4e5f6.tmp", old_mill_text);
  if (chown("post.v5.a1b2c3.tmp", 4321, 4321) != 0 || chown("__temp__d4e5f6.tmp", 4321, 4321) != 0)
    GTEST_SKIP() << "only the superuser can give a file another owner";
  EXPECT_TRUE(recover_folder(native_files(), "").empty());
  EXPECT_EQ(leftovers().size(), 2U);
  EXPECT_FALSE(exists_at("post.v5"));
}
#endif

// A pending backup that tells its input: the input's name and backup name
// back from it, in either case, and nothing from a name of another form.
TEST(LeftoverNames, FormsAreKnownAgainExactly) {
  const struct {
    const char* name;
    leftover_kind kind;
    const char* input;
    const char* backup;
  } cases[] = {
      {"__temp__.tmp", leftover_kind::temp, "", ""},
      {"__temp__k3x0q7.tmp", leftover_kind::temp, "", ""},
      {"__temp__k3x0q.tmp", leftover_kind::none, "", ""},
      {"__temp__3k0xq7.tmp", leftover_kind::none, "", ""},
      {"__temp__abcdef.tmp", leftover_kind::none, "", ""},
      {"post.v5.k3x0q7.tmp", leftover_kind::pending_backup, "post.txt", "post.v5"},
      {"POST.V5.k3x0q7.tmp", leftover_kind::pending_backup, "POST.TXT", "POST.V5"},
      {"a b.v5.k3x0q7.tmp", leftover_kind::pending_backup, "a b.txt", "a b.v5"},
      {".v5.k3x0q7.tmp", leftover_kind::none, "", ""},
      {"post.v5.backup.tmp", leftover_kind::none, "", ""},
      {"post.v6.k3x0q7.tmp", leftover_kind::none, "", ""},
      {"post.v5.k3x0q7.TMP", leftover_kind::none, "", ""},
      {"__back__k3x0q7.tmp", leftover_kind::untold_pending_backup, "", ""},
      {"__back__K3X0Q7.tmp", leftover_kind::none, "", ""},
  };
  for (const auto& c : cases) {
    const leftover left = classify_entry(c.name);
    EXPECT_EQ(left.kind, c.kind) << c.name;
    EXPECT_EQ(left.input, c.input) << c.name;
    EXPECT_EQ(left.backup, c.backup) << c.name;
  }
  // What the run makes is known again.
  for (int k = 0; k < 100; ++k) {
    const std::string letters = random_letters();
    EXPECT_EQ(classify_entry(fs::path(temp_name_in("cam/", letters)).filename().string()).kind,
              leftover_kind::temp)
        << letters;
    const leftover second = classify_entry(pending_backup_name("post.txt", letters));
    EXPECT_EQ(second.kind, leftover_kind::pending_backup) << letters;
    EXPECT_EQ(second.input, "post.txt");
  }
  // A name too long for a pending backup that tells it.
  const std::string long_name = std::string(250, 'n') + ".txt";
  EXPECT_EQ(classify_entry(pending_backup_name(long_name, "k3x0q7")).kind,
            leftover_kind::untold_pending_backup);
}

}  // namespace
