// The drop targets of the Windows zip, run by the system's cmd as Explorer
// starts them: cmd /c with the target and the dropped names, each quoted
// only when it holds a blank.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/run_util.h"
#include "platform/wide_names.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

std::string utf8(const fs::path& path) {
  return to_utf8(path.wstring());
}

std::string cmd_exe() {
  wchar_t dir[MAX_PATH] = {};
  const UINT n = GetSystemDirectoryW(dir, MAX_PATH);
  return to_utf8(std::wstring(dir, n)) + "\\cmd.exe";
}

// The zip's folder as a user unpacks it: polderix.exe beside the targets.
fs::path unpack(const fs::path& folder) {
  fs::create_directories(folder);
  fs::copy_file(fs::path(to_wide(executable())), folder / "polderix.exe");
  for (const char* target :
       {"convert.cmd", "convert-mill.cmd", "convert-lathe.cmd", "check.cmd", "restore.cmd"})
    fs::copy_file(fs::path(POLDERIX_ZIP_DIR) / target, folder / target);
  return folder;
}

// Drops `names` on `target`, in a console of its own as Explorer gives it
// (cmd then hands it on to polderix.exe); a key press (a line end) answers
// the pause.
run_result drop(const fs::path& target, const std::vector<fs::path>& names) {
  std::string line = "cmd.exe /c \"\"" + utf8(target) + "\"";
  for (const fs::path& name : names) {
    const std::string text = utf8(name);
    line += ' ';
    line += text.find(' ') == std::string::npos ? text : "\"" + text + "\"";
  }
  line += '"';
  return run_command(cmd_exe(), line, "\r\n", target.parent_path(), true);
}

const fs::path examples = fs::path(POLDERIX_SOURCE_DIR) / "examples";

// Names as Explorer passes them, with blanks, "&", brackets, ";", "!" and
// letters outside the ANSI code page. Two kinds cannot be tried under Wine:
// a "%" (Wine's cmd expands a batch file's arguments once more and loses it,
// where Windows keeps it), and "&" in a name without a blank, which Explorer
// leaves unquoted and Windows hands over whole in cmdcmdline (Wine's cmd
// keeps no cmdcmdline).
TEST(WindowsDropTargets, MillTargetConvertsNamesWithBlanksAndSpecialCharacters) {
  scratch_dir dir;
  const fs::path folder = unpack(dir.path() / "polderix (1.0) & co");
  const std::string old_text = read_file(examples / "old" / "mill.txt");
  const std::string new_text = read_file(examples / "new" / "mill.txt");
  ASSERT_NE(old_text, "<missing>");
  const std::vector<fs::path> names = {
      dir.path() / "cam & co" / "mill one.txt",
      dir.path() / "cam & co" / "(a) & b;c.txt",
      dir.path() / "plain" / "a(1)!.txt",
      dir.path() / "plain" / L"\u0395\u03BB\u03BB\u03AC\u03B4\u03B1!\u65E5.txt",
  };
  for (const fs::path& name : names) {
    fs::create_directories(name.parent_path());
    write_file(name, old_text);
  }

  const run_result r = drop(folder / "convert-mill.cmd", names);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  const std::size_t summary = r.out.find("4 converted, 0 already in the new numbering, 0 failed");
  ASSERT_NE(summary, std::string::npos) << r.out;
  // The window waits for a key after the summary.
  EXPECT_NE(r.out.find("Press any key", summary), std::string::npos) << r.out;
  for (const fs::path& name : names) {
    SCOPED_TRACE(utf8(name));
    EXPECT_NE(r.out.find("converted: " + utf8(name) + " (mill)\n"), std::string::npos) << r.out;
    EXPECT_EQ(read_file(name), new_text);
    fs::path backup = name;
    EXPECT_EQ(read_file(backup.replace_extension(".v5")), old_text);
  }
}

TEST(WindowsDropTargets, LatheTargetRefusesAMillFileAndKeepsTheWindowOpen) {
  scratch_dir dir;
  const fs::path folder = unpack(dir.path() / "polderix");
  const std::string mill = read_file(examples / "old" / "mill.txt");
  const std::string lathe = read_file(examples / "old" / "lathe.txt");
  write_file("my lathe.txt", lathe);
  write_file("mill.txt", mill);

  const run_result r =
      drop(folder / "convert-lathe.cmd", {dir.path() / "my lathe.txt", dir.path() / "mill.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("mill.txt: looks like a mill post text file"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("1 converted, 0 already in the new numbering, 1 failed"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Press any key"), std::string::npos) << r.out;
  EXPECT_EQ(read_file("my lathe.txt"), read_file(examples / "new" / "lathe.txt"));
  EXPECT_EQ(read_file("mill.txt"), mill);
  EXPECT_FALSE(exists_at("mill.v5"));
}

// convert.cmd tells each file's type from its blocks.
TEST(WindowsDropTargets, TheTargetWithoutATypeTellsEachFilesType) {
  scratch_dir dir;
  const fs::path folder = unpack(dir.path() / "polderix");
  write_file("my lathe.txt", read_file(examples / "old" / "lathe.txt"));
  write_file("mill.txt", read_file(examples / "old" / "mill.txt"));
  const run_result r =
      drop(folder / "convert.cmd", {dir.path() / "my lathe.txt", dir.path() / "mill.txt"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("my lathe.txt (lathe)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("mill.txt (mill)\n"), std::string::npos) << r.out;
  EXPECT_EQ(read_file("my lathe.txt"), read_file(examples / "new" / "lathe.txt"));
  EXPECT_EQ(read_file("mill.txt"), read_file(examples / "new" / "mill.txt"));
}

TEST(WindowsDropTargets, StartedWithoutFilesTheyTellWhatToDo) {
  scratch_dir dir;
  const fs::path folder = unpack(dir.path() / "polderix");
  const run_result r = drop(folder / "convert-mill.cmd", {});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(
      r.out.find("Drop one or more mill post text files, or folders of them, on convert-mill.cmd"),
      std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Press any key"), std::string::npos) << r.out;
}

// A tree as a shop keeps it: an old mill file at the top, and below it an
// old lathe file, one already converted, one that tells no type, and a
// readme.
struct shop_tree {
  fs::path top;
  fs::path mill;
  fs::path lathe;
  fs::path done;
  fs::path odd;
};

shop_tree make_tree(const fs::path& top) {
  const shop_tree tree{top, top / "mill.txt", top / "Archive 2019" / "lathe 1.txt",
                       top / "Archive 2019" / "done.txt", top / "Archive 2019" / "odd.txt"};
  fs::create_directories(tree.lathe.parent_path());
  write_file(tree.mill, read_file(examples / "old" / "mill.txt"));
  write_file(tree.lathe, read_file(examples / "old" / "lathe.txt"));
  write_file(tree.done, read_file(examples / "new" / "mill.txt"));
  write_file(tree.odd, "683. \"Post processor:\"\r\n");
  write_file(top / "Archive 2019" / "readme.txt", "Old posts.\r\n");
  return tree;
}

TEST(WindowsDropTargets, AFolderIsConvertedWithItsSubfolders) {
  scratch_dir dir;
  const fs::path folder = unpack(dir.path() / "polderix");
  const shop_tree tree = make_tree(dir.path() / "cam & co");
  const run_result r = drop(folder / "convert.cmd", {tree.top});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("2 converted, 1 already in the new numbering, 1 failed, 1 skipped"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find("odd.txt: cannot tell mill from lathe"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("Press any key"), std::string::npos) << r.out;
  EXPECT_EQ(read_file(tree.mill), read_file(examples / "new" / "mill.txt"));
  EXPECT_EQ(read_file(tree.lathe), read_file(examples / "new" / "lathe.txt"));
  fs::path backup = tree.lathe;
  EXPECT_EQ(read_file(backup.replace_extension(".v5")), read_file(examples / "old" / "lathe.txt"));
}

TEST(WindowsDropTargets, CheckTellsWhatNeedsAConversionAndWhatCannotBeConverted) {
  scratch_dir dir;
  const fs::path folder = unpack(dir.path() / "polderix");
  const shop_tree tree = make_tree(dir.path() / "cam");
  const run_result r = drop(folder / "check.cmd", {tree.top});
  // A file that cannot be converted makes the status 2, as for -c.
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_NE(r.out.find("needs conversion: " + utf8(tree.mill) + " (mill: "), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("needs conversion: " + utf8(tree.lathe) + " (lathe: "), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("already in the new numbering: " + utf8(tree.done)), std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find(utf8(tree.odd) + ": cannot tell mill from lathe"), std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("Press any key"), std::string::npos) << r.out;
  // Nothing changes.
  EXPECT_EQ(read_file(tree.mill), read_file(examples / "old" / "mill.txt"));
  EXPECT_EQ(read_file(tree.lathe), read_file(examples / "old" / "lathe.txt"));
  fs::path backup = tree.mill;
  EXPECT_FALSE(exists_at(backup.replace_extension(".v5")));
}

TEST(WindowsDropTargets, RestoreGivesBackTheBackupsOfWhatIsDropped) {
  scratch_dir dir;
  const fs::path folder = unpack(dir.path() / "polderix");
  const shop_tree tree = make_tree(dir.path() / "cam");
  ASSERT_EQ(drop(folder / "convert.cmd", {tree.top}).status, 1);
  ASSERT_EQ(read_file(tree.mill), read_file(examples / "new" / "mill.txt"));

  // A file dropped by itself, then the folder for the rest.
  run_result r = drop(folder / "restore.cmd", {tree.mill});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("1 restored, 0 failed"), std::string::npos) << r.out;
  EXPECT_EQ(read_file(tree.mill), read_file(examples / "old" / "mill.txt"));
  EXPECT_EQ(read_file(tree.lathe), read_file(examples / "new" / "lathe.txt"));
  r = drop(folder / "restore.cmd", {tree.top});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("restored: " + utf8(tree.lathe)), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("1 restored, 0 failed"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Press any key"), std::string::npos) << r.out;
  EXPECT_EQ(read_file(tree.lathe), read_file(examples / "old" / "lathe.txt"));
  EXPECT_EQ(read_file(tree.done), read_file(examples / "new" / "mill.txt"));
  fs::path backup = tree.lathe;
  EXPECT_FALSE(exists_at(backup.replace_extension(".v5")));
}

}  // namespace
