// Option mode through the real executable: each action on a mixed directory
// (an old file, one already in the new numbering, one of the other post type,
// one with a line too long, and a name with no file), checked byte for byte,
// and the usage errors, which touch nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/run_util.h"
#include "platform/files.h"
#include "support/scratch_dir.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// Every file under `dir` with its bytes.
std::map<std::string, std::string> contents(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), dir).generic_string()] = read_file(entry.path());
  return files;
}

const std::string old_mill = dos(convert_fixture("mill_old", "post.txt"));
const std::string new_mill = dos(convert_fixture("mill_old", "expected.txt"));
const std::string old_lathe = dos(convert_fixture("lathe_old", "post.txt"));
const std::string long_line = dos("614. \"" + std::string(80, 'x') + "\"\n");

// The mixed directory "cam": old.txt, new.txt, lathe.txt and long.txt.
void make_mixed_dir() {
  fs::create_directory("cam");
  write_file("cam/old.txt", old_mill);
  write_file("cam/new.txt", new_mill);
  write_file("cam/lathe.txt", old_lathe);
  write_file("cam/long.txt", long_line);
}

const std::string sep(1, fs::path::preferred_separator);
const std::string cam = "cam" + sep;

// What standard error says of the three files that fail in every action.
// The system's words for a file that is not there: ENOENT and
// ERROR_FILE_NOT_FOUND are both 2.
const std::string not_found = os_error(2).message();

const std::string mixed_failures = "polderix: " + cam +
                                   "lathe.txt: looks like a lathe post text file\n"
                                   "polderix: " +
                                   cam +
                                   "long.txt: line 1 too long\n"
                                   "polderix: cam/gone.txt: cannot open: " +
                                   not_found + "\n";

TEST(OptionMode, ConvertsADirectoryInPlaceAndGoesOnAfterFailures) {
  scratch_dir dir;
  make_mixed_dir();
  const run_result r = run_polderix({"--type=m", "cam", "cam/gone"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "already in the new numbering: " + cam + "new.txt (mill)\n" +
                       "converted: " + cam + "old.txt (mill)\n" +
                       "1 converted, 1 already in the new numbering, 3 failed\n");
  EXPECT_EQ(r.err, mixed_failures);
  const std::map<std::string, std::string> expected = {{"cam/old.txt", new_mill},
                                                       {"cam/old.v5", old_mill},
                                                       {"cam/new.txt", new_mill},
                                                       {"cam/lathe.txt", old_lathe},
                                                       {"cam/long.txt", long_line}};
  EXPECT_EQ(contents(dir.path()), expected);
}

TEST(OptionMode, CheckTellsWhatEachConversionWouldDoAndTouchesNothing) {
  scratch_dir dir;
  make_mixed_dir();
  const auto before = contents(dir.path());
  const run_result r = run_polderix({"--check", "--type=M", "cam", "cam/gone"});
  EXPECT_EQ(r.status, 2);  // files that could not be read
  EXPECT_EQ(r.out, "already in the new numbering: " + cam + "new.txt (mill)\n" +
                       "needs conversion: " + cam +
                       "old.txt (mill: 1 block renumbered and moved, 1 inserted)\n" +
                       "1 needs conversion, 1 already in the new numbering, 3 failed\n");
  EXPECT_EQ(r.err, mixed_failures);
  EXPECT_EQ(contents(dir.path()), before);

  // Without the failures: 1 when a file needs a conversion, 0 when none does.
  const run_result some = run_polderix({"--type=mill", "--check", "cam/old", "cam/new.pst"});
  EXPECT_EQ(some.status, 1);
  EXPECT_EQ(some.err, "");
  const run_result none = run_polderix({"--type=w", "--check", "--quiet", "cam/new"});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(contents(dir.path()), before);
}

TEST(OptionMode, CheckCountsTheBlocksByWhatTheirStepsWouldDo) {
  const struct {
    const char* fixture;
    const char* type;
    const char* told;
  } cases[] = {
      {"mill_header_moves", "m", "mill: 1 block renumbered and moved, 1 left alone"},
      {"wire_new_blocks", "w", "mill: 2 blocks inserted"},
      {"lathe_old", "l", "lathe: 4 blocks renumbered and moved, 8 inserted"},
      {"lathe_inside", "l", "lathe: 1 block renumbered in place, 10 inserted, 1 left alone"},
      {"lathe_no_blocks", "l", "lathe: 12 blocks inserted"},
  };
  for (const auto& c : cases) {
    scratch_dir dir;
    write_file("post.txt", convert_fixture(c.fixture, "post.txt"));
    const run_result r = run_polderix({std::string("--type=") + c.type, "--check", "post"});
    EXPECT_EQ(r.status, 1) << c.fixture;
    EXPECT_EQ(r.out, std::string("needs conversion: post.txt (") + c.told +
                         ")\n1 needs conversion, 0 already in the new numbering, 0 failed\n")
        << c.fixture;
  }
}

TEST(OptionMode, QuietKeepsOnlyTheFailures) {
  scratch_dir dir;
  make_mixed_dir();
  const run_result r = run_polderix({"--type=m", "--quiet", "cam", "cam/gone"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, mixed_failures);
  EXPECT_EQ(read_file("cam/old.txt"), new_mill);
}

TEST(OptionMode, NamesAreRebuiltAsInTheDialogueAndEachFileIsDoneOnce) {
  scratch_dir dir;
  write_file("post.txt", old_mill);
  write_file("post.pst", "not a post text file");
  const run_result r = run_polderix({"--type=m", "post", "post.pst", "post.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "converted: post.txt (mill)\n1 converted, 0 already in the new numbering, 0 failed\n");
  EXPECT_EQ(read_file("post.txt"), new_mill);
  EXPECT_EQ(read_file("post.v5"), old_mill);
  EXPECT_EQ(read_file("post.pst"), "not a post text file");
}

// The temporary file of each input is its own, beside it: what stands at the
// dialogue's temporary name, here or there, plays no part.
TEST(OptionMode, TheDialoguesTemporaryFilePlaysNoPart) {
  scratch_dir dir;
  fs::create_directory("cam");
  fs::create_directory("__temp__.tmp");
  fs::create_directory("cam/__temp__.tmp");
  write_file("cam/a.txt", old_mill);
  write_file("b.txt", old_mill);
  const run_result r = run_polderix({"--type=m", "--quiet", "cam", "b"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const std::map<std::string, std::string> expected = {
      {"cam/a.txt", new_mill}, {"cam/a.v5", old_mill}, {"b.txt", new_mill}, {"b.v5", old_mill}};
  EXPECT_EQ(contents(dir.path()), expected);
}

TEST(OptionMode, AMillFileIsRefusedAsALatheFile) {
  scratch_dir dir;
  write_file("mill.txt", old_mill);
  write_file("new.txt", new_mill);
  const run_result r = run_polderix({"--type=lathe", "mill", "new"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "polderix: mill.txt: looks like a mill post text file\n"
            "polderix: new.txt: looks like a mill post text file\n");
  EXPECT_EQ(read_file("mill.txt"), old_mill);
  EXPECT_FALSE(exists_at("mill.v5"));
}

TEST(OptionMode, StdoutWritesExactlyWhatTheFileWouldHold) {
  scratch_dir dir;
  write_file("old.txt", old_mill);
  // Already in the new numbering, with LF line ends: the file would stay as
  // it is.
  write_file("new.txt", convert_fixture("mill_old", "expected.txt"));
  const auto before = contents(dir.path());

  const run_result r = run_polderix({"--type=m", "--stdout", "old"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, new_mill);
  EXPECT_EQ(r.err, "");
  const run_result same = run_polderix({"--type=m", "--stdout", "new.txt"});
  EXPECT_EQ(same.status, 0);
  EXPECT_EQ(same.out, convert_fixture("mill_old", "expected.txt"));
  const run_result failed = run_polderix({"--type=l", "--stdout", "old"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(failed.err, "polderix: old.txt: looks like a mill post text file\n");
  EXPECT_EQ(contents(dir.path()), before);
}

// A file whose conversion would convert again is refused by every action,
// with its reason; nothing is written for it, not even its diff, and the
// other files go on. A second call leaves every file and backup as the
// first left them.
TEST(OptionMode, AFileThatWouldConvertAgainIsRefusedByEveryAction) {
  const std::string twice =
      dos("(cantext)\n614. \"Canned text:\"\n\n(cantext)\n614. \"Canned text:\"\n\n"
          "683. \"Post processor:\"\n");
  const std::string both =
      dos("683. \"Post processor:\"\n\n699. \"Canned text:\"\n\n"
          "10699. \"Canned text:\"\n");
  const std::string earlier = "an earlier backup\r\n";
  const std::string refused_both =
      "polderix: " + cam + "both.txt: cannot be converted in one run: both 699 and 10699 appear\n";
  const std::string refused_twice =
      "polderix: " + cam + "twice.txt: cannot be converted in one run: number 614 appears twice\n";
  scratch_dir dir;
  fs::create_directory("cam");
  write_file("cam/old.txt", old_mill);
  write_file("cam/twice.txt", twice);
  write_file("cam/twice.v5", earlier);
  write_file("cam/both.txt", both);
  const auto before = contents(dir.path());

  const run_result check = run_polderix({"--check", "cam"});
  EXPECT_EQ(check.status, 2);
  EXPECT_EQ(check.out, "needs conversion: " + cam +
                           "old.txt (mill: 1 block renumbered and moved, 1 inserted)\n"
                           "1 needs conversion, 0 already in the new numbering, 2 failed\n");
  EXPECT_EQ(check.err, refused_both + refused_twice);

  // The diff of the folder is the diff of the file that converts.
  const run_result diff = run_polderix({"--diff", "cam"});
  EXPECT_EQ(diff.status, 2);
  EXPECT_EQ(diff.err, refused_both + refused_twice);
  EXPECT_EQ(diff.out, run_polderix({"--diff", cam + "old.txt"}).out);

  const run_result print = run_polderix({"--stdout", cam + "twice.txt"});
  EXPECT_EQ(print.status, 1);
  EXPECT_EQ(print.out, "");
  EXPECT_EQ(print.err, refused_twice);
  const run_result filter = run_polderix({"--stdout", "--type=l", "-"}, both);
  EXPECT_EQ(filter.status, 1);
  EXPECT_EQ(filter.out, "");
  EXPECT_EQ(filter.err, "polderix: -: cannot be converted in one run: both 699 and 10699 appear\n");
  EXPECT_EQ(contents(dir.path()), before);

  std::map<std::string, std::string> after = before;
  after["cam/old.txt"] = new_mill;
  after["cam/old.v5"] = old_mill;
  const run_result first = run_polderix({"-r", "cam"});
  EXPECT_EQ(first.status, 1);
  EXPECT_EQ(first.out, "converted: " + cam +
                           "old.txt (mill)\n"
                           "1 converted, 0 already in the new numbering, 2 failed\n");
  EXPECT_EQ(first.err, refused_both + refused_twice);
  EXPECT_EQ(contents(dir.path()), after);
  const run_result second = run_polderix({"-r", "cam"});
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.out, "already in the new numbering: " + cam +
                            "old.txt (mill)\n"
                            "0 converted, 1 already in the new numbering, 2 failed\n");
  EXPECT_EQ(second.err, refused_both + refused_twice);
  EXPECT_EQ(contents(dir.path()), after);
}

TEST(OptionMode, RestoreGivesTheBackupItsNameBack) {
  scratch_dir dir;
  write_file("a.txt", old_mill);
  write_file("b.txt", old_mill);
  ASSERT_EQ(run_polderix({"--type=m", "--quiet", "a", "b"}).status, 0);
  write_file("c.txt", new_mill);

  const run_result r = run_polderix({"--restore", "a.txt", "c", "b.pst"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "restored: a.txt\nrestored: b.txt\n2 restored, 1 failed\n");
  EXPECT_EQ(r.err, "polderix: c.txt: no backup: c.v5\n");
  const std::map<std::string, std::string> expected = {
      {"a.txt", old_mill}, {"b.txt", old_mill}, {"c.txt", new_mill}};
  EXPECT_EQ(contents(dir.path()), expected);
}

TEST(OptionMode, UsageErrorsTouchNothingAndExit2) {
  const std::vector<std::vector<std::string>> lines = {
      {"--type=x", "post"},
      {"--type=mm", "post"},
      {"--type=", "post"},
      {"--type"},
      {"--type=m"},
      {"-t"},
      {"-tx", "post"},
      {"-v"},
      {"-q"},
      {"-cx", "post"},
      {"--type=m", "--frobnicate", "post"},
      {"--type=m", "post", "--frobnicate"},
      {"--type=m", "post", "other", "-x"},
      {"--restore", "post", "--frobnicate"},
      {"--type=m", "-", "post"},
      {"--restore", "-"},
      {"--stdin-filename=cam/a.txt", "post"},
      {"--diff", "-l", "post"},
      {"--check", "--no-backup", "post"},
      {"--diff", "--color=sometimes", "post"},
      {"--type=m", "--check", "--diff", "post"},
      {"--restore", "--type=m", "post"},
      {"--restore"},
      {"--HELP"},
      {"--type=m", "-x", "post"},
      {"--type=m", "--stdout", "post", "other"},
      {"--type=m", "--stdout", "cam"},
  };
  for (const auto& args : lines) {
    std::string line;
    for (const auto& a : args) line += a + " ";
    SCOPED_TRACE(line);
    scratch_dir dir;
    write_file("post.txt", old_mill);
    write_file("other.txt", old_mill);
    fs::create_directory("cam");
    write_file("cam/a.txt", old_mill);
    write_file("cam/b.txt", old_mill);
    const auto before = contents(dir.path());
    const run_result r = run_polderix(args, "m\npost\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("polderix: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("\nUsage: polderix [-t T]"), std::string::npos) << r.err;
    EXPECT_EQ(contents(dir.path()), before);
  }
}

// An operand longer than any name the program takes is a failure of its
// own, told on standard error; the other operands are done.
TEST(OptionMode, AnOperandTooLongFailsLoudly) {
  scratch_dir dir;
  write_file("post.txt", old_mill);
  const std::string too_long(270, 'p');
  const run_result r = run_polderix({"--type=m", too_long, "post"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "polderix: " + too_long + ": name too long\n");
  EXPECT_EQ(r.out,
            "converted: post.txt (mill)\n1 converted, 0 already in the new numbering, 1 failed\n");
  EXPECT_EQ(read_file("post.txt"), new_mill);
}

// Of a folder only the .txt files are post text files: a document beside
// them is neither read nor touched, in any action.
TEST(OptionMode, AFolderGivesOnlyItsTxtFiles) {
  scratch_dir dir;
  fs::create_directory("cam");
  write_file("cam/p.txt", old_mill);
  write_file("cam/NOTES.DOC", old_mill);
  write_file("cam/notes.txt.doc", old_mill);
  const run_result check = run_polderix({"--type=m", "--check", "cam"});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out, "needs conversion: " + cam +
                           "p.txt (mill: 1 block renumbered and moved, 1 inserted)\n"
                           "1 needs conversion, 0 already in the new numbering, 0 failed\n");
  const run_result r = run_polderix({"--type=m", "cam"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "converted: " + cam +
                       "p.txt (mill)\n1 converted, 0 already in the new numbering, 0 failed\n");
  const std::map<std::string, std::string> expected = {{"cam/p.txt", new_mill},
                                                       {"cam/p.v5", old_mill},
                                                       {"cam/NOTES.DOC", old_mill},
                                                       {"cam/notes.txt.doc", old_mill}};
  EXPECT_EQ(contents(dir.path()), expected);
}

// The files of a folder go in name order, whatever order the folder lists
// them in: made in reverse order, most file systems list them otherwise.
TEST(OptionMode, TheFilesOfAFolderGoInNameOrder) {
  scratch_dir dir;
  fs::create_directory("cam");
  std::vector<std::string> names;
  for (char c = 'a'; c <= 'p'; ++c) names.push_back(std::string(1, c) + "post.txt");
  for (auto it = names.rbegin(); it != names.rend(); ++it) write_file("cam/" + *it, old_mill);
  std::vector<std::string> listed;
  for (const auto& entry : fs::directory_iterator("cam"))
    listed.push_back(entry.path().filename().string());
  if (listed == names) GTEST_SKIP() << "this file system lists the files in name order";
  std::string lines;
  for (const std::string& name : names) {
    lines += "converted: ";
    lines += cam;
    lines += name;
    lines += " (mill)\n";
  }
  const run_result r = run_polderix({"--type=m", "cam"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, lines + "16 converted, 0 already in the new numbering, 0 failed\n");
}

TEST(OptionMode, ADashDashAfterTheOptionsEndsThem) {
  scratch_dir dir;
  write_file("--check.txt", old_mill);
  const run_result r = run_polderix({"--type=m", "--", "--check"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(read_file("--check.txt"), new_mill);
}

TEST(OptionMode, HelpAndVersionAnywhereAmongTheOptions) {
  const std::string help = run_polderix({"--help"}).out;
  for (const char* part :
       {"polderix [-t T] [-c|-d|--stdout]", "polderix --restore", "2 on a usage error"})
    EXPECT_NE(help.find(part), std::string::npos) << part;
  const std::string version = run_polderix({"--version"}).out;
  const struct {
    std::vector<std::string> args;
    const std::string& out;
  } cases[] = {
      {{"--help", "post"}, help},
      {{"--type=m", "--help"}, help},
      {{"--help", "-h", "--version"}, help},
      {{"-h", "post"}, help},
      {{"-qV", "post"}, version},
      {{"--version", "post"}, version},
      {{"--quiet", "--version", "post"}, version},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    scratch_dir dir;
    write_file("post.txt", old_mill);
    const run_result r = run_polderix(c.args, "m\npost\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file("post.txt"), old_mill);
  }
}

#ifdef _WIN32
// Windows programs expand wildcards themselves: "*" and "?" in a file's name
// stand for the files that match, in name order, and only files match.
TEST(OptionMode, WindowsExpandsWildcardsInFileNames) {
  scratch_dir dir;
  fs::create_directory("cam");
  for (const char* name : {"cam\\post1.txt", "cam\\post2.TXT", "cam\\poster.txt", "cam\\other.txt"})
    write_file(name, old_mill);
  write_file("cam\\post3.pst", "not a post text file");
  fs::create_directory("cam\\post4.txt");  // a directory is no file
  const auto before = contents(dir.path());

  // A pattern is named as a file is: whatever its extension, it means the
  // .txt files it matches, so post3.pst is never taken.
  for (const char* pattern : {"cam\\post?.*", "cam\\post?", "cam\\post?.pst"}) {
    SCOPED_TRACE(pattern);
    const run_result check = run_polderix({"--type=m", "--check", pattern});
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.err, "");
    EXPECT_EQ(check.out,
              "needs conversion: cam\\post1.txt (mill: 1 block renumbered and moved, 1 inserted)\n"
              "needs conversion: cam\\post2.TXT (mill: 1 block renumbered and moved, 1 inserted)\n"
              "2 need conversion, 0 already in the new numbering, 0 failed\n");
  }
  EXPECT_EQ(contents(dir.path()), before);

  // A pattern that matches nothing is taken as a name, which the system
  // refuses: a wildcard is no character of a name (ERROR_INVALID_NAME, 123).
  const run_result none = run_polderix({"--type=m", "--check", "cam\\none*.txt"});
  EXPECT_EQ(none.status, 2);
  EXPECT_EQ(none.err, "polderix: cam\\none*.txt: cannot open: " + os_error(123).message() + "\n");

  const run_result r = run_polderix({"--type=m", "cam/post*.txt"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "converted: cam/post1.txt (mill)\nconverted: cam/post2.TXT (mill)\n"
            "converted: cam/poster.txt (mill)\n"
            "3 converted, 0 already in the new numbering, 0 failed\n");
  EXPECT_EQ(read_file("cam\\post1.txt"), new_mill);
  EXPECT_EQ(read_file("cam\\post1.v5"), old_mill);
  EXPECT_EQ(read_file("cam\\other.txt"), old_mill);
}
#endif

#ifndef _WIN32
// On a file system that tells the cases apart, a DOS upper-case NAME.TXT is
// found in a directory and by its name, and its backup is NAME.V5.
TEST(OptionMode, UpperCaseNamesAndTheirBackups) {
  scratch_dir dir;
  fs::create_directory("cam");
  write_file("cam/MILL.TXT", old_mill);
  const run_result r = run_polderix({"--type=m", "cam"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(
      r.out,
      "converted: cam/MILL.TXT (mill)\n1 converted, 0 already in the new numbering, 0 failed\n");
  const std::map<std::string, std::string> converted = {{"cam/MILL.TXT", new_mill},
                                                        {"cam/MILL.V5", old_mill}};
  EXPECT_EQ(contents(dir.path()), converted);

  const run_result restored = run_polderix({"--restore", "cam/MILL"});
  EXPECT_EQ(restored.status, 0);
  EXPECT_EQ(restored.out, "restored: cam/MILL.TXT\n1 restored, 0 failed\n");
  const std::map<std::string, std::string> back = {{"cam/MILL.TXT", old_mill}};
  EXPECT_EQ(contents(dir.path()), back);
}

// A converted file that another run holds, or that is no plain file, keeps
// its name and text, and so does its backup.
TEST(OptionMode, RestoreLeavesAHeldOrLinkedFileAlone) {
  scratch_dir dir;
  write_file("a.txt", new_mill);
  write_file("a.v5", old_mill);
  write_file("target.txt", new_mill);
  fs::create_symlink("target.txt", "b.txt");
  write_file("b.v5", old_mill);
  const auto before = contents(dir.path());
  const int held = ::open("a.txt", O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  const run_result r = run_polderix({"--restore", "a", "b"});
  ::close(held);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "polderix: a.txt: cannot open: in use by another run\n"
            "polderix: b.txt: cannot open: not a plain file\n");
  EXPECT_EQ(contents(dir.path()), before);
  EXPECT_TRUE(fs::is_symlink("b.txt"));
}

// A file that needs nothing more of its input lets it go at once: a check
// of 51 files keeps within a limit of 24 descriptors.
TEST(OptionMode, EachInputIsClosedOnceItsFileIsDone) {
  scratch_dir dir;
  fs::create_directory("cam");
  for (int i = 0; i < 51; ++i) write_file("cam/p" + std::to_string(100 + i) + ".txt", old_mill);
  const run_result r =
      run_through_shell("ulimit -n 24 && exec \"$0\" \"$@\"", {"-c", "--type=m", "cam"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.ends_with("51 need conversion, 0 already in the new numbering, 0 failed\n"))
      << r.out;
}

// The diff, applied to the input by patch, gives the conversion.
TEST(OptionMode, DiffAppliedToTheInputGivesTheConversion) {
  ASSERT_EQ(std::system("patch --version >/dev/null 2>&1"), 0) << "patch is needed";
  const struct {
    const char* fixture;
    const char* type;
  } cases[] = {
      {"mill_old", "m"},        {"mill_header_moves", "m"}, {"wire_new_blocks", "w"},
      {"lathe_old", "l"},       {"lathe_10699", "l"},       {"lathe_inside", "l"},
      {"lathe_no_blocks", "l"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    scratch_dir dir;
    // The rows in the diff hold their CR LF, as the file does.
    const std::string input = dos(convert_fixture(c.fixture, "post.txt"));
    write_file("post.txt", input);
    const run_result r = run_polderix({std::string("--type=") + c.type, "--diff", "post"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("--- a/post.txt\t\n+++ b/post.txt\t\n@@ -", 0), 0u) << r.out;
    EXPECT_EQ(read_file("post.txt"), input);
    write_file("post.diff", r.out);
    ASSERT_EQ(std::system("patch -s -o patched.txt post.txt post.diff"), 0) << r.out;
    EXPECT_EQ(read_file("patched.txt"), dos(convert_fixture(c.fixture, "expected.txt")));
  }
}

// What standard output cannot take is a failure of the file whose text it
// is, and trouble for a check; files converted are so whatever it says.
TEST(OptionMode, StandardOutputThatCannotBeWritten) {
  const std::string unwritten = "polderix: post.txt: cannot write standard output\n";
  const std::string untold = "polderix: cannot write to standard output\n";
  const struct {
    const char* action;
    int status;
    const std::string& err;
    bool converted;
  } cases[] = {
      {"--stdout", 1, unwritten, false},
      {"--diff", 2, unwritten, false},
      {"--check", 2, untold, false},
      {"", 0, untold, true},
  };
  for (const auto& c : cases) {
    scratch_dir dir;
    write_file("post.txt", old_mill);
    const std::string line =
        std::string("'") + POLDERIX_EXE + "' --type=m " + c.action + " post >/dev/full 2>err.txt";
    const int rc = std::system(line.c_str());
    ASSERT_TRUE(WIFEXITED(rc)) << c.action;
    EXPECT_EQ(WEXITSTATUS(rc), c.status) << c.action;
    EXPECT_EQ(read_file("err.txt"), c.err) << c.action;
    EXPECT_EQ(read_file("post.txt"), c.converted ? new_mill : old_mill) << c.action;
  }
}

// With standard error on standard output, each failure comes where it
// happened, among the lines of the files in name order.
TEST(OptionMode, WithBothStreamsInOneTheLinesComeInTheOrderTheyHappened) {
  scratch_dir dir;
  write_file("a.txt", old_mill);
  write_file("b.txt", long_line);
  write_file("c.txt", old_mill);
  write_file("d.txt", old_lathe);
  write_file("e.txt", new_mill);
  const run_result r =
      run_through_shell("exec \"$0\" \"$@\" 2>&1", {"--type=m", "a", "b", "c", "d", "e"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "converted: a.txt (mill)\n"
            "polderix: b.txt: line 1 too long\n"
            "converted: c.txt (mill)\n"
            "polderix: d.txt: looks like a lathe post text file\n"
            "already in the new numbering: e.txt (mill)\n"
            "2 converted, 1 already in the new numbering, 2 failed\n");
}

// Each file's line reaches a pipe on standard output once it is told, not
// at the end: with 64 files in flight, the lines of the first 64 files are
// there before any file of the next 64 has a backup.
TEST(OptionMode, EachLineReachesARedirectedStandardOutputWhenItIsTold) {
  scratch_dir dir;
  fs::create_directory("cam");
  const std::string big = long_old_mill_text();
  for (int i = 0; i < 64; ++i) write_file("cam/a" + std::to_string(100 + i) + ".txt", old_mill);
  for (int i = 0; i < 16; ++i) write_file("cam/b" + std::to_string(100 + i) + ".txt", big);
  int out_pipe[2];
  ASSERT_EQ(pipe(out_pipe), 0);
  std::vector<std::string> store = polderix_argv({"--type=m", "cam"});
  const std::vector<char*> argv = exec_argv(store);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(out_pipe[1], 1);
    close(out_pipe[0]);
    close(out_pipe[1]);
    // A descriptor limit that keeps 64 files in flight at a time.
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = 12 + 3 * 64;
    setrlimit(RLIMIT_NOFILE, &limit);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out_pipe[1]);
  std::string got;
  char buf[4096];
  ssize_t n = 0;
  while (got.find('\n') == std::string::npos && (n = read(out_pipe[0], buf, sizeof buf)) > 0)
    got.append(buf, static_cast<std::size_t>(n));
  // The next step's backups are made only after all its temporary files
  // are written and synced: none is there yet.
  bool later_backup = false;
  for (int i = 0; i < 16; ++i)
    later_backup = later_backup || exists_at("cam/b" + std::to_string(100 + i) + ".v5");
  while ((n = read(out_pipe[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
  close(out_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(got.rfind("converted: cam/a100.txt (mill)\n", 0), 0U) << got;
  EXPECT_FALSE(later_backup) << "the first line came only after the next step's files";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(got.find("80 converted, 0 already in the new numbering, 0 failed\n"),
            std::string::npos);
  EXPECT_EQ(read_file("cam/b115.v5"), big);
}

TEST(OptionMode, DiffOfAnEmptyFileAndOfAMixedDirectory) {
  ASSERT_EQ(std::system("patch --version >/dev/null 2>&1"), 0) << "patch is needed";
  scratch_dir dir;
  write_file("empty.txt", "");
  // An empty file is no post text file: only -f converts it.
  const run_result r = run_polderix({"--type=m", "--diff", "-f", "empty"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.rfind("--- a/empty.txt\t\n+++ b/empty.txt\t\n@@ -0,0 +1,26 @@\n", 0), 0u)
      << r.out;
  write_file("empty.diff", r.out);
  ASSERT_EQ(std::system("patch -s -o patched.txt empty.txt empty.diff"), 0);
  EXPECT_EQ(read_file("patched.txt"), run_polderix({"--type=m", "--stdout", "-f", "empty"}).out);

  make_mixed_dir();
  const auto before = contents(dir.path());
  const run_result mixed = run_polderix({"--type=m", "--diff", "cam", "cam/gone"});
  EXPECT_EQ(mixed.status, 2);
  EXPECT_EQ(mixed.err, mixed_failures);
  // One diff: the old file's; the file already in the new numbering has none.
  EXPECT_EQ(mixed.out.rfind("--- a/cam/old.txt\t\n+++ b/cam/old.txt\t\n", 0), 0u);
  EXPECT_EQ(mixed.out.find("new.txt"), std::string::npos);
  EXPECT_EQ(contents(dir.path()), before);
}
#endif

// The headers of a diff name the file relative to the current directory,
// however its path was typed: with "./", "x/../", in full, and on Windows
// with either separator and the drive in either case.
TEST(OptionMode, TheDiffNamesAFileRelativeToTheCurrentDirectory) {
  scratch_dir dir;
  fs::create_directory("cam");
  write_file("cam/old.txt", old_mill);
  const std::string full = (fs::current_path() / "cam" / "old.txt").string();
  std::vector<std::string> typed = {"cam/old.txt", "./cam/old.txt", "cam/../cam/./old.txt", full,
                                    (fs::current_path() / "cam" / "." / "old.txt").string()};
#ifdef _WIN32
  std::string forward = full;
  std::replace(forward.begin(), forward.end(), '\\', '/');
  std::string lower_drive = full;
  lower_drive[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower_drive[0])));
  typed.insert(typed.end(),
               {"cam\\old.txt", ".\\cam\\..\\cam\\old.txt", forward, lower_drive, full.substr(2)});
#endif
  for (const std::string& name : typed) {
    const run_result r = run_polderix({"--type=m", "--diff", "--color=never", name});
    EXPECT_EQ(r.status, 1) << name << ": " << r.err;
    EXPECT_EQ(r.out.rfind("--- a/cam/old.txt\t\n+++ b/cam/old.txt\t\n@@ ", 0), 0u)
        << name << ": " << r.out.substr(0, r.out.find("@@"));
  }
}

}  // namespace
