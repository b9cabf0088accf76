// The plan of a call in option mode, on real files: which entries of a
// folder are files of the call, how a FILE operand is named, and what a
// folder that cannot be read makes of the call.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "driver/plan.h"
#include "support/run_main.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string old_mill = "(cantext)\r\n614. \"Canned text:\"\r\n";

// `name` in the folder `dir`, as the system joins them.
std::string in(const std::string& dir, const std::string& name) {
  return dir + dir_separator + name;
}

TEST(Plan, OfAFolderOnlyFilesEndingInTxtAreTaken) {
  const scratch_dir dir;
  fs::create_directories("cam/old.txt");  // a folder, whatever its name
  fs::create_directories("cam/.git");
  write_file("cam/a.txt", old_mill);
  write_file("cam/c.TXT", old_mill);
  write_file("cam/b.Txt", old_mill);  // .txt only where names ignore case
  write_file("cam/.txt", old_mill);   // an extension without a name
  write_file("cam/d.pst", old_mill);
  write_file("cam/old.txt/e.txt", old_mill);
  write_file("cam/.git/f.txt", old_mill);
  std::vector<std::string> expected = {in("cam", "a.txt"), in("cam", "c.TXT")};
  if (names_ignore_case) expected.insert(expected.begin() + 1, in("cam", "b.Txt"));
  for (const bool recursive : {false, true}) {
    SCOPED_TRACE(recursive ? "-r" : "without -r");
    option_args args;
    args.recursive = recursive;
    args.operands = {"cam"};
    const option_plan plan = make_plan(native_files(), args);
    std::vector<std::string> files = expected;
    if (recursive) files.push_back(in(in("cam", "old.txt"), "e.txt"));
    EXPECT_EQ(plan.files, files);
    EXPECT_EQ(plan.found.size(), files.size());
    ASSERT_EQ(plan.folders.size(), 1U);
    EXPECT_EQ(plan.folders[0].subfolders, !recursive);
    EXPECT_TRUE(plan.notes.empty());
  }
}

TEST(Plan, AFileOperandIsNamedWithTxt) {
  const scratch_dir dir;
  write_file("(old) mill.txt", old_mill);
  write_file("p.txt", old_mill);
  write_file("Q.TXT", old_mill);
  option_args args;
  args.operands = {"(old) mill", "p.pst", "p", "Q", "-"};
  const option_plan plan = make_plan(native_files(), args);
  // Named twice, p.txt is taken once; Q stands for Q.TXT, the only file of
  // that name (where names ignore case, Q.txt is that file).
  const std::vector<std::string> files = {"(old) mill.txt", "p.txt",
                                          names_ignore_case ? "Q.txt" : "Q.TXT", "-"};
  EXPECT_EQ(plan.files, files);
  EXPECT_TRUE(plan.found.empty());
  EXPECT_TRUE(plan.notes.empty());
}

// A file layer on which one folder cannot be listed.
class unlistable : public fault_files {
 public:
  explicit unlistable(std::string path) : fault_files(native_files()), path_(std::move(path)) {}

  os_result<std::vector<dir_entry>> dir_list(const std::string& path) override {
    if (path == path_) return {{}, default_fault_code()};
    return fault_files::dir_list(path);
  }

 private:
  std::string path_;
};

// A folder that cannot be read is a failed file of the call, told in its
// place; the files found beside it are done.
TEST(Plan, AFolderThatCannotBeReadCountsAsFailed) {
  const std::string reason = default_fault_code().message();
  for (const bool top : {true, false}) {
    SCOPED_TRACE(top ? "the folder named" : "its subfolder");
    const std::string unread = top ? "cam" : in("cam", "sub");
    const scratch_dir dir;
    fs::create_directories("cam/sub");
    write_file("cam/a.txt", old_mill);
    write_file("cam/sub/b.txt", old_mill);
    unlistable files(unread);
    option_args args;
    args.recursive = true;
    args.operands = {"cam"};
    const option_plan plan = make_plan(files, args);
    EXPECT_EQ(plan.failed, 1);
    ASSERT_EQ(plan.notes.size(), 1U);
    EXPECT_EQ(plan.notes[0].name, unread);
    EXPECT_EQ(plan.notes[0].message, "cannot read the folder: " + reason);
    EXPECT_TRUE(plan.notes[0].failed);
    EXPECT_EQ(plan.files,
              top ? std::vector<std::string>{} : std::vector<std::string>{in("cam", "a.txt")});

    test_console con;
    const run_env env{con, files, native_interrupts()};
    EXPECT_EQ(run_main(env, {"-rc", "cam"}), 2);
    EXPECT_EQ(con.errors(), "polderix: " + unread + ": " + plan.notes[0].message + "\n");
    EXPECT_TRUE(con.output().ends_with(std::string(top ? "0 need" : "1 needs") +
                                       " conversion, 0 already in the new numbering, 1 failed\n"))
        << con.output();
  }
}

}  // namespace
