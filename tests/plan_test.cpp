// The plan of a call in option mode, on real files: which entries of a
// folder are files of the call, how a FILE operand is named, and what a
// folder that cannot be read makes of the call.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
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

// The nearest .polderix gives the type of the files at and below its
// folder and leaves out what it excludes from the folders listed (a file
// named is taken all the same); the search stops at the root of a work tree,
// and a settings file above it is never read.
TEST(Plan, TheNearestSettingsFileGivesTheTypeAndLeavesOutWhatItExcludes) {
  const scratch_dir dir;
  // Above the work tree: never read, or the plan would fail.
  write_file(".polderix", "not a setting\n");
  for (const char* folder :
       {"shop/.git", "shop/Archive/2019", "shop/Archive/2020", "shop/wire", "shop/old posts"})
    fs::create_directories(folder);
  write_file("shop/.polderix", "type = lathe\nexclude = old* Archive/2019\n");
  write_file("shop/wire/.polderix", "type = wire\n");
  for (const char* file : {"shop/a.txt", "shop/old.txt", "shop/Archive/2019/x.txt",
                           "shop/Archive/2020/y.txt", "shop/old posts/z.txt", "shop/wire/old.txt"})
    write_file(file, old_mill);
  option_args args;
  args.recursive = true;
  args.operands = {"shop", in("shop", "old.txt")};
  const option_plan plan = make_plan(native_files(), args);
  EXPECT_EQ(plan.error, "");
  const std::string year = in(in("shop", "Archive"), "2020");
  const std::vector<std::string> files = {in(year, "y.txt"), in("shop", "a.txt"),
                                          in(in("shop", "wire"), "old.txt"), in("shop", "old.txt")};
  EXPECT_EQ(plan.files, files);
  const std::map<std::string, post_type> types = {{files[0], post_type::lathe},
                                                  {files[1], post_type::lathe},
                                                  {files[2], post_type::mill},
                                                  {files[3], post_type::lathe}};
  EXPECT_EQ(plan.types, types);
  EXPECT_TRUE(plan.notes.empty());
}

// A settings file that cannot be taken fails the call: its name as typed
// from here, and its line.
TEST(Plan, ASettingsFileThatCannotBeTakenFailsTheCall) {
  const scratch_dir dir;
  fs::create_directories("cam/.git");
  fs::create_directories("cam/sub");
  write_file("cam/sub/a.txt", old_mill);
  write_file("cam/.polderix", "# types\ntype = mill\nexclude=\n");
  for (const char* operand : {"cam", "cam/sub/a.txt"}) {
    SCOPED_TRACE(operand);
    option_args args;
    args.recursive = true;
    args.operands = {operand};
    const option_plan plan = make_plan(native_files(), args);
    EXPECT_EQ(plan.error, in("cam", ".polderix") + ":3: exclude needs a pattern");
  }
  test_env t;
  EXPECT_EQ(run_main(t.env, {"-rc", "cam"}), 2);
  EXPECT_EQ(t.con.errors(),
            "polderix: " + in("cam", ".polderix") + ":3: exclude needs a pattern\n");
  EXPECT_EQ(t.con.output(), "");
}

// One name typed twice, whatever its spelling, is taken once in silence; a
// hard link to the same file is skipped and told.
TEST(Plan, AHardLinkToAFileTakenIsSkippedAndTold) {
  const scratch_dir dir;
  fs::create_directory("sub");
  write_file("a.txt", old_mill);
  try {
    fs::create_hard_link("a.txt", "b.txt");
  } catch (const fs::filesystem_error&) {
    GTEST_SKIP() << "no hard links here";
  }
  option_args args;
  args.operands = {"a.txt", "./a.txt", "sub/../a.txt", "b.txt", "b.txt"};
  const option_plan plan = make_plan(native_files(), args);
  EXPECT_EQ(plan.files, std::vector<std::string>{"a.txt"});
  ASSERT_EQ(plan.notes.size(), 1U);
  EXPECT_EQ(plan.notes[0].name, "b.txt");
  EXPECT_EQ(plan.notes[0].message, "the same file as a.txt");
  EXPECT_EQ(plan.notes[0].kind, note_kind::skipped);
  EXPECT_EQ(plan.failed, 0);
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
    EXPECT_EQ(plan.notes[0].kind, note_kind::failed);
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
