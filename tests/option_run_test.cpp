// The files of a call in option mode, in-process: the colours of a diff,
// the order of the diffs, what a check says of each block, and a file read
// once whatever becomes of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/fault_files.h"
#include "support/run_main.h"
#include "support/scratch_dir.h"
#include "textstore/read_text.h"

namespace fs = std::filesystem;

namespace {

const std::string old_mill = "(cantext)\r\n614. \"Canned text:\"\r\n";

TEST(OptionRun, ADiffIsColouredOnATerminalUnlessTheUserSaysNo) {
  // The Windows console shows the codes as they stand: there, only
  // --color=always colours.
  const bool terminal_colours = dir_separator == '/';
  const struct {
    const char* option;
    bool terminal;
    const char* no_color;  // NO_COLOR, or null when it is not set
    bool coloured;
  } cases[] = {
      {"--color=auto", true, nullptr, terminal_colours},
      {"--color=auto", true, "", terminal_colours},
      {"--color=auto", true, "1", false},
      {"--color=auto", false, nullptr, false},
      {"--color=never", true, nullptr, false},
      {"--color=always", false, "1", true},
      {"--color", false, nullptr, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.option) + (c.terminal ? " on a terminal" : " in a pipe") +
                 (c.no_color != nullptr ? std::string(", NO_COLOR=") + c.no_color : ""));
    const scratch_dir dir;
    write_file("post.txt", old_mill);
    test_env t;
    t.con.set_terminal(1, c.terminal);
    if (c.no_color != nullptr) t.con.set_env("NO_COLOR", c.no_color);
    EXPECT_EQ(run_main(t.env, {"-d", "-tm", c.option, "post"}), 1);
    const std::string& out = t.con.output();
    EXPECT_NE(out.find("@@ -1,2"), std::string::npos) << out;
    EXPECT_EQ(out.find("\x1b[") != std::string::npos, c.coloured) << out;
  }
}

TEST(OptionRun, DiffsComeInNameOrder) {
  const scratch_dir dir;
  fs::create_directory("cam");
  std::vector<std::string> names;
  // A diff's headers part the names with "/" on every system.
  for (char c = 'a'; c <= 't'; ++c) names.push_back(std::string("cam/") + c + ".txt");
  for (auto it = names.rbegin(); it != names.rend(); ++it) write_file(*it, old_mill);
  test_env t;
  EXPECT_EQ(run_main(t.env, {"-d", "-tm", "cam"}), 1);
  std::vector<std::string> told;
  const std::string& out = t.con.output();
  for (std::size_t at = out.find("--- a/"); at != std::string::npos;
       at = out.find("--- a/", at + 1))
    told.push_back(out.substr(at + 6, out.find('\t', at) - at - 6));
  EXPECT_EQ(told, names);
}

TEST(OptionRun, ACheckTellsWhatEachBlockWouldUndergo) {
  const struct {
    const char* text;
    const char* told;
  } cases[] = {
      // One row, without a header, moves in front of the block it now
      // comes before.
      {"600. \"Program number:\"\r\n614. \"Canned text:\"\r\n",
       "1 block renumbered and moved, 1 inserted"},
      {"(cantext)\r\n614. \"Canned text:\"\r\n", "1 block renumbered in place, 1 inserted"},
      {"600. \"Program number:\"\r\n", "2 blocks inserted"},
      {"584. \"Canned text:\"\r\n600. \"Program number:\"\r\n", "1 block inserted, 1 left alone"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.told);
    const scratch_dir dir;
    write_file("post.txt", c.text);
    test_env t;
    EXPECT_EQ(run_main(t.env, {"-c", "-tm", "post"}), 1);
    EXPECT_EQ(t.con.output(),
              std::string("needs conversion: post.txt (mill: ") + c.told +
                  ")\n1 needs conversion, 0 already in the new numbering, 0 failed\n");
  }
}

// A folder's file that is no DOS text is passed over unless it holds an
// entry line, and in either case its bytes are read once.
// The files a call may hold open are in flight at once: each folder's are
// renamed together, with one folder sync before and one after, however
// many they are; a lower descriptor limit takes them in steps.
TEST(OptionRun, AFolderIsSyncedTwiceForAsManyFilesAsTheCallMayHoldOpen) {
  // The fault layer under a descriptor limit of its own.
  class limited_files : public fault_files {
   public:
    limited_files(files& inner, std::size_t limit) : fault_files(inner), limit_(limit) {}
    std::size_t open_files_max() override { return limit_; }

   private:
    std::size_t limit_;
  };
  const struct {
    std::size_t limit;
    int syncs;  // of the two folders, 150 files each
  } cases[] = {
      {20000, 2 * 2},
      // 64 in flight: five steps, the third with files of both folders.
      {12 + 3 * 64, 2 * 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    const scratch_dir dir;
    for (const char* folder : {"cam", "lathe"}) {
      fs::create_directory(folder);
      for (int i = 0; i < 150; ++i)
        write_file(std::string(folder) + "/p" + std::to_string(100 + i) + ".txt", old_mill);
    }
    test_console con;
    limited_files layer(native_files(), c.limit);
    const run_env env{con, layer, native_interrupts()};
    ASSERT_EQ(run_main(env, {"-q", "-tm", "cam", "lathe"}), 0) << con.errors();
    EXPECT_EQ(layer.count_of(file_op::dirsync), c.syncs);
    EXPECT_EQ(read_file("lathe/p249.v5"), old_mill);
    EXPECT_NE(read_file("lathe/p249.txt"), old_mill);
  }
}

// What `polderix -c -tm cam/` says of a folder cam/ that holds one file
// a.txt of `text`, and how often it opened and read a file.
struct checked_folder {
  std::string output;
  std::string errors;
  int opens;
  int reads;
};
checked_folder check_folder_of(const std::string& text) {
  const scratch_dir dir;
  fs::create_directory("cam");
  write_file("cam/a.txt", text);
  test_env t;
  run_main(t.env, {"-c", "-tm", "cam/"});
  return {t.con.output(), t.con.errors(), t.fs.count_of(file_op::open),
          t.fs.count_of(file_op::read)};
}

TEST(OptionRun, AFileThatIsNoTextIsReadOnce) {
  const std::string long_line(100, '=');
  const struct {
    std::string text;
    const char* summary;
    const char* errors;
  } cases[] = {
      {"Notes\r\n" + long_line + "\r\n",
       "0 need conversion, 0 already in the new numbering, 0 failed, 1 skipped\n",
       "polderix: cam/: no post text file\n"},
      {"614. \"Canned text:\"\r\n" + long_line + "\r\n",
       "0 need conversion, 0 already in the new numbering, 1 failed\n",
       "polderix: cam/a.txt: line 2 too long\n"},
      {std::string("614. \"Canned\0text:\"\r\n", 21),
       "0 need conversion, 0 already in the new numbering, 1 failed\n",
       "polderix: cam/a.txt: line 1 holds a NUL character\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.summary);
    const checked_folder checked = check_folder_of(c.text);
    EXPECT_EQ(checked.output, c.summary);
    EXPECT_EQ(checked.errors, c.errors);
    EXPECT_EQ(checked.opens, 1);
    EXPECT_EQ(checked.reads, 2);  // the bytes, then the end
  }
}

}  // namespace

namespace {

// A folder's file that is no DOS text is judged by the bytes read up to its
// first bad line: the whole file when one read takes it, otherwise its
// pieces up to the one that holds that line. So a big file whose first line
// holds a NUL is passed over after one read, whatever entry lines stand
// further on, and one whose entry lines stand in front of the NUL fails.
TEST(OptionRun, ABigFileIsJudgedByItsBytesUpToItsFirstBadLine) {
  std::string notes;
  while (notes.size() < 2 * read_piece_max) notes += "Notes of the shop\r\n";
  std::string entries;
  int count = 0;
  for (; entries.size() < 2 * read_piece_max; ++count) entries += "614. \"Canned text:\"\r\n";
  const std::string nul_line("(\0)\r\n", 5);
  const struct {
    std::string text;
    const char* summary;
    std::string errors;
    int reads;
  } cases[] = {
      {nul_line + notes + entries,
       "0 need conversion, 0 already in the new numbering, 0 failed, 1 skipped\n",
       "polderix: cam/: no post text file\n", 1},
      {entries + nul_line, "0 need conversion, 0 already in the new numbering, 1 failed\n",
       "polderix: cam/a.txt: line " + std::to_string(count + 1) + " holds a NUL character\n", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.summary);
    const checked_folder checked = check_folder_of(c.text);
    EXPECT_EQ(checked.output, c.summary);
    EXPECT_EQ(checked.errors, c.errors);
    EXPECT_EQ(checked.opens, 1);
    EXPECT_LE(checked.reads, c.reads);
  }
}

// Standard input ends at its first line too long: what follows is not read.
TEST(OptionRun, StandardInputEndsAtItsFirstLineTooLong) {
  const scratch_dir dir;
  test_env t;
  const std::string rest = "614. \"Canned text:\"\r\n";
  t.con.set_input(old_mill + std::string(100, 'x') + "\r\n" + std::string(1 << 20, 'y') + rest);
  EXPECT_EQ(run_main(t.env, {"-c", "-"}), 2);
  EXPECT_EQ(t.con.errors(), "polderix: -: line 3 too long\n");
  EXPECT_GE(t.con.unread_input().size(), std::size_t{1} << 19);
}

}  // namespace
