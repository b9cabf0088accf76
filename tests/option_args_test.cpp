// The command line of option mode, in-process: each usage error with its
// exact text and the short usage after it, and the forms of a sound line
// (options after operands, "--", grouped short options, -t with its value
// joined or apart).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/options.h"
#include "support/run_main.h"
#include "support/scratch_dir.h"

namespace {

const std::string old_mill = "(cantext)\r\n614. \"Canned text:\"\r\n";
const std::string old_lathe = "(cantext)\r\n699. \"Canned text:\"\r\n";
const std::string sep(1, std::filesystem::path::preferred_separator);

const std::string short_usage =
    "Usage: polderix [-t T] [-c|-d|--stdout] [-r] [-f] [-l [-0]] [-q] [--no-backup] [--] "
    "FILE|DIR|-...\n"
    "       polderix --restore [-r] [-l [-0]] [-q] [--] FILE|DIR...\n"
    "Try 'polderix --help' for more.\n";

// Two post text files and a folder of two, for the lines to name.
void make_files() {
  write_file("post.txt", old_mill);
  write_file("other.txt", old_mill);
  write_file("lathe.txt", old_lathe);
  std::filesystem::create_directory("cam");
  write_file("cam/a.txt", old_mill);
  write_file("cam/b.txt", old_mill);
}

TEST(OptionArgs, EachUsageErrorHasItsText) {
  const std::string types = " (m, w, l, mill, wire or lathe)";
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--type=x", "post"}, "invalid post type: 'x'" + types},
      {{"--type=", "post"}, "invalid post type: ''" + types},
      {{"-tx", "post"}, "invalid post type: 'x'" + types},
      {{"-t", "--", "post"}, "invalid post type: '--'" + types},
      {{"--type"}, "--type needs a post type"},
      {{"-t"}, "--type needs a post type"},
      {{"-rct"}, "--type needs a post type"},
      {{"-v"}, "unknown option: -v"},
      {{"-cx", "post"}, "unknown option: -x"},
      {{"--frobnicate", "post"}, "unknown option: --frobnicate"},
      {{"-q", "post", "--frobnicate=1"}, "unknown option: --frobnicate=1"},
      {{"--check=yes", "post"}, "unknown option: --check=yes"},
      {{"--no-backup=1", "post"}, "unknown option: --no-backup=1"},
      {{"--chec", "post"}, "unknown option: --chec"},
      {{"--n", "post"}, "unknown option: --n"},
      {{"--HELP"}, "unknown option: --HELP"},
      {{"--check", "--diff", "post"},
       "only one of --check, --diff, --stdout and --restore: --diff"},
      {{"-c", "-d", "post"}, "only one of --check, --diff, --stdout and --restore: -d"},
      {{"--stdout", "-c", "post"}, "only one of --check, --diff, --stdout and --restore: -c"},
      {{"-d", "--restore", "post"},
       "only one of --check, --diff, --stdout and --restore: --restore"},
      {{"-q"}, "no file"},
      {{"--restore"}, "no file"},
      {{"--restore", "--type=m", "post"}, "--restore takes no --type"},
      {{"--diff", "-l", "post"}, "--list goes with --check, --restore or a conversion"},
      {{"--stdout", "-0", "post"}, "--list goes with --check, --restore or a conversion"},
      {{"--check", "--no-backup", "post"}, "--no-backup goes only with a conversion"},
      {{"--restore", "--no-backup", "post"}, "--no-backup goes only with a conversion"},
      {{"--diff", "--color=sometimes", "post"},
       "invalid --color: 'sometimes' (auto, always or never)"},
      {{"--type=m", "-", "post"}, "- (standard input) needs --stdout, --check or --diff"},
      {{"--stdin-filename=a.txt", "post"}, "--stdin-filename goes with - (standard input)"},
      {{"-c", "--stdin-filename=", "-"}, "--stdin-filename needs a name"},
      {{"-c", "-", "--stdin-filename"}, "--stdin-filename needs a name"},
      {{"--no-ignore=1", "post"}, "unknown option: --no-ignore=1"},
      {{"--restore", "-"}, "- (standard input) needs --stdout, --check or --diff"},
      {{"--type=m", "--stdout", "post", "other"}, "--stdout takes one file"},
      {{"--type=m", "--stdout", "cam"}, "--stdout takes one file"},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    const scratch_dir dir;
    make_files();
    test_env t;
    EXPECT_EQ(run_main(t.env, c.args), 2);
    EXPECT_EQ(t.con.errors(), "polderix: " + c.error + "\n" + short_usage);
    EXPECT_EQ(t.con.output(), "");
    EXPECT_EQ(read_file("post.txt"), old_mill);
  }
}

TEST(OptionArgs, OptionsMayBeGroupedAndFollowTheOperands) {
  const std::string post_needs =
      "needs conversion: post.txt (mill: 1 block renumbered in place, 1 inserted)\n";
  const std::string lathe_needs =
      "needs conversion: lathe.txt (lathe: 1 block renumbered and moved, 11 inserted)\n";
  const std::string one_needs = "1 needs conversion, 0 already in the new numbering, 0 failed\n";
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {{"-c", "post", "-q"}, 1, ""},
      {{"-qc", "post"}, 1, ""},
      {{"-c", "post", "--quiet", "lathe"}, 1, ""},
      {{"-c", "post", "-l"}, 1, "post.txt\n"},
      {{"-cl0", "post"}, 1, std::string("post.txt") + '\0'},
      {{"-tl", "-c", "lathe"}, 1, lathe_needs + one_needs},
      {{"-t", "l", "-c", "lathe"}, 1, lathe_needs + one_needs},
      {{"-ct", "l", "lathe"}, 1, lathe_needs + one_needs},
      {{"-ctl", "lathe"}, 1, lathe_needs + one_needs},
      {{"--check", "--type", "lathe", "lathe"}, 1, lathe_needs + one_needs},
      {{"-c", "lathe", "--type=lathe"}, 1, lathe_needs + one_needs},
      // A type given after the file is the file's type all the same.
      {{"-c", "post", "--type=l"},
       2,
       "0 need conversion, 0 already in the new numbering, 1 failed\n"},
      // "--" ends the options: what follows is a file, whatever it looks like.
      {{"-c", "--", "post", "-q"},
       2,
       post_needs + "1 needs conversion, 0 already in the new numbering, 1 failed\n"},
      {{"-c", "post", "--", "--"},
       2,
       post_needs + "1 needs conversion, 0 already in the new numbering, 1 failed\n"},
      {{"-cr", "cam"},
       1,
       "needs conversion: cam" + sep + "a.txt (mill: 1 block renumbered in place, 1 inserted)\n" +
           "needs conversion: cam" + sep +
           "b.txt (mill: 1 block renumbered in place, 1 inserted)\n" +
           "2 need conversion, 0 already in the new numbering, 0 failed\n"},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    const scratch_dir dir;
    make_files();
    test_env t;
    EXPECT_EQ(run_main(t.env, c.args), c.status) << t.con.errors();
    EXPECT_EQ(t.con.output(), c.out);
    EXPECT_EQ(read_file("post.txt"), old_mill);
  }
}

// The first argument chooses the front end: an option, or a file, or a
// folder with a later option, is option mode; a post type, or anything else,
// the dialogue. The disk is asked only when the words alone cannot tell.
TEST(FrontChoice, TheFirstArgumentChoosesTheFrontEnd) {
  using enum names_on_disk;
  const struct {
    std::vector<std::string> args;
    names_on_disk first;  // what the first argument names
    bool option_mode;
    bool asks_disk;
  } cases[] = {
      {{}, nothing, false, false},
      {{"m"}, file, false, false},  // a post type, whatever file has its name
      {{"L", "post.txt", "-c"}, file, false, false},
      {{"-c", "post"}, nothing, true, false},
      {{"--", "m"}, nothing, true, false},
      {{"-"}, nothing, true, false},
      {{"post.txt"}, file, true, true},
      {{"post.txt", "m"}, file, true, true},
      {{"cam", "-r", "-c"}, folder, true, true},
      {{"cam", "x", "--check"}, folder, true, true},
      {{"cam", "--"}, folder, true, true},
      {{"cam"}, folder, false, true},
      {{"cam", "-"}, folder, false, true},  // "-" is a file, not an option
      {{"mill", "post"}, folder, false, true},
      {{"post", "-c"}, nothing, false, true},
      {{"mill"}, nothing, false, true},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    std::vector<std::string> store = {"polderix"};
    store.insert(store.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    argv.reserve(store.size() + 1);
    for (std::string& arg : store) argv.push_back(arg.data());
    argv.push_back(nullptr);
    bool asked = false;
    const auto on_disk = [&](const char* name) {
      asked = true;
      EXPECT_EQ(std::string(name), c.args[0]);
      return c.first;
    };
    EXPECT_EQ(in_option_mode(static_cast<int>(store.size()), argv.data(), on_disk), c.option_mode);
    EXPECT_EQ(asked, c.asks_disk);
  }
}

// On the disk: "polderix post.txt" converts, telling the type from the
// file; "polderix cam -c" checks; "polderix mill post" beside a folder named
// mill, or beside a file named mill and mill.txt, is the dialogue, and
// converts nothing unasked.
TEST(FrontChoice, AFileOrAFolderWithOptionsIsOptionMode) {
  const scratch_dir dir;
  make_files();
  std::filesystem::create_directory("mill");
  write_file("wire", "no post text");
  write_file("wire.txt", old_mill);
  test_env check;
  EXPECT_EQ(run_main(check.env, {"cam", "-c"}), 1) << check.con.errors();
  EXPECT_EQ(check.con.output(),
            "needs conversion: cam" + sep +
                "a.txt (mill: 1 block renumbered in place, 1 inserted)\n" +
                "needs conversion: cam" + sep +
                "b.txt (mill: 1 block renumbered in place, 1 inserted)\n" +
                "2 need conversion, 0 already in the new numbering, 0 failed\n");
  EXPECT_EQ(read_file("cam/a.txt"), old_mill);

  for (const char* word : {"mill", "wire"}) {
    SCOPED_TRACE(word);
    test_env dialogue;
    dialogue.con.set_input("");
    EXPECT_EQ(run_main(dialogue.env, {word, "post"}), 1);
    EXPECT_NE(dialogue.con.output().find("Invalid post type.\n"), std::string::npos);
    EXPECT_EQ(read_file("post.txt"), old_mill);
    EXPECT_EQ(read_file("wire.txt"), old_mill);
  }

  test_env convert;
  EXPECT_EQ(run_main(convert.env, {"lathe.txt"}), 0) << convert.con.errors();
  EXPECT_EQ(
      convert.con.output(),
      "converted: lathe.txt (lathe)\n1 converted, 0 already in the new numbering, 0 failed\n");
  EXPECT_EQ(read_file("lathe.v5"), old_lathe);
}

// --list goes with --restore as with a check or a conversion.
TEST(OptionArgs, ListGoesWithRestore) {
  const scratch_dir dir;
  write_file("post.txt", old_mill);
  test_env converting;
  ASSERT_EQ(run_main(converting.env, {"-q", "-tm", "post"}), 0) << converting.con.errors();
  test_env t;
  EXPECT_EQ(run_main(t.env, {"--restore", "--list", "post"}), 0) << t.con.errors();
  EXPECT_EQ(t.con.output(), "post.txt\n");
  EXPECT_EQ(read_file("post.txt"), old_mill);
}

}  // namespace
