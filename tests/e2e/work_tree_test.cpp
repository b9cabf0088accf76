// A tree kept in git, through the real executable: files found in folders
// that git ignores are left out, as git itself says (a tracked file is
// never ignored), a file named is always taken and --no-ignore takes them
// all; without git, or outside a work tree, nothing changes. Standard input
// takes the name --stdin-filename gives it, in messages, in diff headers and
// in the search for its settings file; "polderix -" alone is a filter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "e2e/run_util.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string old_mill = dos(convert_fixture("mill_old", "post.txt"));
const std::string new_mill = dos(convert_fixture("mill_old", "expected.txt"));
const std::string old_wire = dos(convert_fixture("wire_new_blocks", "post.txt"));
const std::string new_wire = dos(convert_fixture("wire_new_blocks", "expected.txt"));

const std::string sep(1, fs::path::preferred_separator);

// Sets an environment variable while it lives, for the runs it starts.
class scoped_env {
 public:
  scoped_env(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    set(value.c_str());
  }
  scoped_env(const scoped_env&) = delete;
  scoped_env& operator=(const scoped_env&) = delete;
  ~scoped_env() { set(old_ ? old_->c_str() : nullptr); }

 private:
  void set(const char* value) {
#ifdef _WIN32
    _putenv_s(name_, value != nullptr ? value : "");
#else
    if (value != nullptr) {
      setenv(name_, value, 1);
    } else {
      unsetenv(name_);
    }
#endif
  }
  const char* name_;
  std::optional<std::string> old_;
};

// The folder "cam" with its .gitignore: build/ and *.bak.txt ignored, and
// an old post text file in each place.
void make_cam() {
  fs::create_directories("cam/build");
  write_file("cam/.gitignore", "build/\n*.bak.txt\n");
  write_file("cam/post.txt", old_mill);
  write_file("cam/post.bak.txt", old_mill);
  write_file("cam/build/made.txt", old_mill);
  write_file("cam/build/tracked.txt", old_mill);
}

// The names --check --list gives for `args`.
std::string listed(std::vector<std::string> args) {
  args.insert(args.begin(), "-cl");
  const run_result r = run_polderix(args);
  EXPECT_EQ(r.err, "");
  return r.out;
}

#ifndef _WIN32
// Runs `command` in a shell; true when it succeeded.
bool shell(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

TEST(WorkTree, FilesGitIgnoresAreLeftOutOfFolders) {
  ASSERT_TRUE(shell("git --version >/dev/null 2>&1")) << "git is needed";
  const scratch_dir dir;
  make_cam();
  ASSERT_TRUE(shell("git init -q . && git add -f cam/build/tracked.txt"));
  const std::string post = "cam" + sep + "post.txt\n";
  const std::string tracked = "cam" + sep + "build" + sep + "tracked.txt\n";
  // A tracked file is git's, whatever its rules say.
  EXPECT_EQ(listed({"-r", "cam"}), tracked + post);
  // Named, a file is taken.
  EXPECT_EQ(listed({"-r", "cam", "cam/build/made.txt"}), tracked + post + "cam/build/made.txt\n");
  EXPECT_EQ(listed({"-r", "--no-ignore", "cam"}),
            "cam/build/made.txt\n" + tracked + "cam/post.bak.txt\n" + post);
  // Reached from above the work tree, and from inside it.
  EXPECT_EQ(listed({"-r", dir.path().string()}),
            dir.path().string() + "/" + tracked + dir.path().string() + "/" + post);
  fs::current_path("cam/build");
  EXPECT_EQ(listed({"-r", ".."}), "../build/tracked.txt\n../post.txt\n");
  EXPECT_EQ(listed({"."}), "./tracked.txt\n");
  fs::current_path(dir.path());

  // The same rules outside a work tree are no one's; and where git finds
  // no repository in a .git, what it says of that stays its own.
  fs::remove_all(".git");
  const std::string all = "cam/build/made.txt\n" + tracked + "cam/post.bak.txt\n" + post;
  EXPECT_EQ(listed({"-r", "cam"}), all);
  fs::create_directory(".git");
  EXPECT_EQ(listed({"-r", "cam"}), all);
}

// A work tree in a work tree (a submodule, a nested clone): each file is
// asked of the work tree it lies in.
TEST(WorkTree, EachFileIsAskedOfItsOwnWorkTree) {
  ASSERT_TRUE(shell("git --version >/dev/null 2>&1")) << "git is needed";
  const scratch_dir dir;
  fs::create_directories("outer/inner");
  write_file("outer/.gitignore", "*.old.txt\n");
  write_file("outer/inner/.gitignore", "*.new.txt\n");
  for (const char* name :
       {"outer/a.old.txt", "outer/a.new.txt", "outer/inner/b.old.txt", "outer/inner/b.new.txt"})
    write_file(name, old_mill);
  ASSERT_TRUE(shell("git init -q outer && git init -q outer/inner"));
  EXPECT_EQ(listed({"-r", "outer"}), "outer/a.new.txt\nouter/inner/b.old.txt\n");
}
#endif

// Without git on PATH, the rules of a work tree change nothing: nothing is
// left out, and nothing is said of it. (Under Wine, git is usually absent
// anyway.)
TEST(WorkTree, WithoutGitNothingIsLeftOut) {
  const scratch_dir dir;
  make_cam();
  // A work tree that git would know, where git is here to make one.
#ifndef _WIN32
  if (!shell("git init -q . 2>/dev/null")) fs::create_directory(".git");
#else
  fs::create_directory(".git");
#endif
  const scoped_env no_git("PATH", (dir.path() / "nowhere").string());
  EXPECT_EQ(listed({"-r", "cam"}), "cam" + sep + "build" + sep + "made.txt\n" + "cam" + sep +
                                       "build" + sep + "tracked.txt\n" + "cam" + sep +
                                       "post.bak.txt\n" + "cam" + sep + "post.txt\n");
}

TEST(WorkTree, StandardInputGoesByTheNameItIsGiven) {
  const scratch_dir dir;
  fs::create_directories("shop/wire");
  write_file("shop/wire/.polderix", "type = wire\n");

  // Without its settings, a wire file tells no type.
  const run_result alone = run_polderix({"-c", "-"}, old_wire);
  EXPECT_EQ(alone.status, 2);
  EXPECT_EQ(alone.err, "polderix: -: cannot tell mill from lathe (give --type)\n");

  const std::string name = "shop/wire/w 1.txt";
  const run_result check = run_polderix({"-c", "--stdin-filename", name, "-"}, old_wire);
  EXPECT_EQ(check.status, 1) << check.err;
  EXPECT_EQ(check.out, "needs conversion: " + name +
                           " (mill: 2 blocks inserted)\n"
                           "1 needs conversion, 0 already in the new numbering, 0 failed\n");
  const run_result print = run_polderix({"--stdout", "--stdin-filename=" + name, "-"}, old_wire);
  EXPECT_EQ(print.status, 0) << print.err;
  EXPECT_EQ(print.out, new_wire);
  const run_result diff = run_polderix({"-d", "--stdin-filename=" + name, "-"}, old_wire);
  EXPECT_EQ(diff.status, 1) << diff.err;
  EXPECT_EQ(diff.out.rfind("--- a/" + name + "\t\n+++ b/" + name + "\t\n", 0), 0U) << diff.out;
  // --type wins over the settings file; the message names the file.
  const run_result lathe = run_polderix({"-c", "-tl", "--stdin-filename=" + name, "-"}, old_mill);
  EXPECT_EQ(lathe.status, 2);
  EXPECT_EQ(lathe.err, "polderix: " + name + ": looks like a mill post text file\n");
  EXPECT_FALSE(exists_at(name));
}

// "polderix -" converts standard input to standard output, as a filter.
TEST(WorkTree, StandardInputAloneIsAFilter) {
  const scratch_dir dir;
  const run_result r = run_polderix({"-"}, old_mill);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, new_mill);
  const run_result named = run_polderix({"-", "--stdin-filename", "post.txt"}, new_mill);
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(named.out, new_mill);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
