// A shop's whole tree through the real executable: mill and lathe files
// mixed, some already converted, texts that are no post text files, an empty
// file, subfolders with blanks, a dot folder, a link to a folder, post.TXT
// beside post.txt and a hard link. Every file is checked byte for byte after
// each call, and the diff is applied with git apply and with patch -p1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/run_util.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

using tree = std::map<std::string, std::string>;

// Every file under `dir` with its bytes; a link is listed as "-> TARGET"
// and not followed.
tree contents(const fs::path& dir) {
  tree files;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string name = fs::relative(it->path(), dir).generic_string();
    if (it->is_symlink()) {
      files[name] = "-> " + fs::read_symlink(it->path()).generic_string();
    } else if (it->is_regular_file()) {
      files[name] = read_file(it->path());
    }
  }
  return files;
}

// The tree without its backups (*.v5, *.V5).
tree without_backups(tree files) {
  std::erase_if(files, [](const auto& file) {
    return file.first.ends_with(".v5") || file.first.ends_with(".V5");
  });
  return files;
}

std::string fixture(const char* dir, const char* name) {
  return dos(convert_fixture(dir, name));
}

const std::string old_mill = fixture("mill_old", "post.txt");
const std::string new_mill = fixture("mill_old", "expected.txt");
const std::string old_lathe = fixture("lathe_old", "post.txt");
const std::string new_lathe = fixture("lathe_old", "expected.txt");
const std::string old_moves = fixture("mill_header_moves", "post.txt");
const std::string new_moves = fixture("mill_header_moves", "expected.txt");
const std::string old_inside = fixture("lathe_inside", "post.txt");
const std::string new_inside = fixture("lathe_inside", "expected.txt");
// LF line ends: the conversion writes CR LF.
const std::string lf_mill = convert_fixture("mill_old", "post.txt");
const std::string readme =
    "Posts of the shop.\r\n" + std::string(120, '=') + "\r\n1. Run polderix first.\r\n";
const std::string notes = "notes\n614. no quote here\n";

// The shop's tree, under "shop".
tree make_shop() {
  fs::create_directories("shop/Archive 2019");
  fs::create_directories("shop/sub/deeper");
  fs::create_directories("shop/.git");
  write_file("shop/mill1.txt", old_mill);
  write_file("shop/lathe1.txt", old_lathe);
  write_file("shop/done.txt", new_mill);
  write_file("shop/README.txt", readme);
  write_file("shop/notes.txt", notes);
  write_file("shop/empty.txt", "");
  write_file("shop/post.txt", old_moves);
  write_file("shop/post.TXT", old_inside);
  write_file("shop/other.dat", old_mill);
  write_file("shop/Archive 2019/old mill 2.txt", lf_mill);
  write_file("shop/Archive 2019/lathe done.TXT", new_lathe);
  write_file("shop/sub/deeper/lathe2.txt", old_lathe);
  write_file("shop/.git/x.txt", old_mill);
  fs::create_directory_symlink("Archive 2019", "shop/linked");
  // hard.txt and mill1.txt are one file: it is done once, by its first name.
  fs::create_hard_link("shop/mill1.txt", "shop/hard.txt");
  return contents("shop");
}

// The tree after the conversion of `shop`, backups included.
tree converted_shop(const tree& before) {
  tree after = before;
  const struct {
    const char* name;
    const std::string& text;
    const char* backup;
  } changes[] = {
      {"hard.txt", new_mill, "hard.v5"},
      {"lathe1.txt", new_lathe, "lathe1.v5"},
      {"post.TXT", new_inside, "post.V5"},
      {"post.txt", new_moves, "post.v5"},
      {"Archive 2019/old mill 2.txt", new_mill, "Archive 2019/old mill 2.v5"},
      {"sub/deeper/lathe2.txt", new_lathe, "sub/deeper/lathe2.v5"},
  };
  for (const auto& change : changes) {
    after[change.backup] = before.at(change.name);
    after[change.name] = change.text;
  }
  return after;
}

// The lines of --check, in path order.
const std::string checked =
    "already in the new numbering: shop/Archive 2019/lathe done.TXT (lathe)\n"
    "needs conversion: shop/Archive 2019/old mill 2.txt (mill: 1 block renumbered and moved, 1 "
    "inserted)\n"
    "already in the new numbering: shop/done.txt (mill)\n"
    "needs conversion: shop/hard.txt (mill: 1 block renumbered and moved, 1 inserted)\n"
    "needs conversion: shop/lathe1.txt (lathe: 4 blocks renumbered and moved, 8 inserted)\n"
    "needs conversion: shop/post.TXT (lathe: 1 block renumbered in place, 10 inserted, 1 left "
    "alone)\n"
    "needs conversion: shop/post.txt (mill: 1 block renumbered and moved, 1 left alone)\n"
    "needs conversion: shop/sub/deeper/lathe2.txt (lathe: 4 blocks renumbered and moved, 8 "
    "inserted)\n"
    "6 need conversion, 2 already in the new numbering, 0 failed, 3 skipped\n";

// The names of the files to convert, in path order.
const std::vector<std::string> to_convert = {"shop/Archive 2019/old mill 2.txt",
                                             "shop/hard.txt",
                                             "shop/lathe1.txt",
                                             "shop/post.TXT",
                                             "shop/post.txt",
                                             "shop/sub/deeper/lathe2.txt"};

std::string joined(const std::vector<std::string>& names, char end) {
  std::string text;
  for (const std::string& name : names) text += name + end;
  return text;
}

TEST(Tree, CheckAndListTouchNothing) {
  scratch_dir dir;
  const tree before = make_shop();

  const run_result check = run_polderix({"-rc", "shop"});
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.err, "");
  EXPECT_EQ(check.out, checked);
  EXPECT_EQ(contents("shop"), before);

  const run_result list = run_polderix({"--check", "-l", "-r", "shop"});
  EXPECT_EQ(list.status, 1);
  EXPECT_EQ(list.out, joined(to_convert, '\n'));
  const run_result null = run_polderix({"-rc0", "shop"});
  EXPECT_EQ(null.out, joined(to_convert, '\0'));
  EXPECT_EQ(contents("shop"), before);

  // Without -r: the top folder alone.
  const run_result top = run_polderix({"-cl", "shop"});
  EXPECT_EQ(top.status, 1);
  EXPECT_EQ(top.out, "shop/hard.txt\nshop/lathe1.txt\nshop/post.TXT\nshop/post.txt\n");
}

TEST(Tree, ConvertRestoreAndNoBackup) {
  scratch_dir dir;
  const tree before = make_shop();
  const tree after = converted_shop(before);

  const run_result r = run_polderix({"-r", "shop"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "already in the new numbering: shop/Archive 2019/lathe done.TXT (lathe)\n"
            "converted: shop/Archive 2019/old mill 2.txt (mill)\n"
            "already in the new numbering: shop/done.txt (mill)\n"
            "converted: shop/hard.txt (mill)\n"
            "converted: shop/lathe1.txt (lathe)\n"
            "converted: shop/post.TXT (lathe)\n"
            "converted: shop/post.txt (mill)\n"
            "converted: shop/sub/deeper/lathe2.txt (lathe)\n"
            "6 converted, 2 already in the new numbering, 0 failed, 3 skipped\n");
  EXPECT_EQ(contents("shop"), after);

  // The hard link's other name keeps the old text, a file of its own now:
  // a second run converts it alone, and keeps the first backups.
  EXPECT_FALSE(fs::equivalent("shop/hard.txt", "shop/mill1.txt"));
  const run_result again = run_polderix({"-rl", "shop"});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, "shop/mill1.txt\n");
  tree twice = after;
  twice["mill1.txt"] = new_mill;
  twice["mill1.v5"] = old_mill;
  EXPECT_EQ(contents("shop"), twice);

  const run_result restored = run_polderix({"--restore", "-r", "shop"});
  EXPECT_EQ(restored.status, 0);
  EXPECT_EQ(restored.err, "");
  EXPECT_EQ(restored.out,
            "restored: shop/Archive 2019/old mill 2.txt\n"
            "restored: shop/hard.txt\n"
            "restored: shop/lathe1.txt\n"
            "restored: shop/mill1.txt\n"
            "restored: shop/post.TXT\n"
            "restored: shop/post.txt\n"
            "restored: shop/sub/deeper/lathe2.txt\n"
            "7 restored, 0 failed\n");
  EXPECT_EQ(contents("shop"), before);
  // The hard link is whole again: both backups were its file.
  EXPECT_TRUE(fs::equivalent("shop/hard.txt", "shop/mill1.txt"));

  // Without backups: an earlier backup stays as it is, no new one is made.
  write_file("shop/lathe1.v5", "kept");
  const run_result plain = run_polderix({"-rq", "--no-backup", "shop"});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.err, "");
  tree expected = without_backups(after);
  expected["lathe1.v5"] = "kept";
  EXPECT_EQ(contents("shop"), expected);
}

TEST(Tree, TheDiffAppliesWithGitAndPatch) {
  ASSERT_EQ(std::system("git --version >/dev/null 2>&1"), 0) << "git is needed";
  ASSERT_EQ(std::system("patch --version >/dev/null 2>&1"), 0) << "patch is needed";
  scratch_dir dir;
  const tree before = make_shop();
  const run_result diff = run_polderix({"-rd", "--color=never", "shop"});
  EXPECT_EQ(diff.status, 1);
  EXPECT_EQ(diff.err, "");
  EXPECT_NE(diff.out.find("--- a/shop/Archive 2019/old mill 2.txt\t\n"), std::string::npos);
  EXPECT_EQ(contents("shop"), before);
  write_file("shop.diff", diff.out);

  // Coloured on request; the colour codes stay off the line ends.
  const run_result colored = run_polderix({"-d", "--color", "shop/post.txt"});
  EXPECT_NE(colored.out.find("\x1b[31m-"), std::string::npos);
  EXPECT_NE(colored.out.find("\x1b[m\r\n"), std::string::npos);

  // The conversion, without its backups, is what the diff makes.
  fs::create_directories("git");
  fs::create_directories("patch");
  ASSERT_EQ(std::system("cp -a shop git/ && cp -a shop patch/"), 0);
  ASSERT_EQ(run_polderix({"-rq", "shop"}).status, 0);
  const tree converted = without_backups(contents("shop"));

  ASSERT_EQ(std::system("cd git && git apply ../shop.diff 2>../git.err"), 0)
      << read_file("git.err");
  EXPECT_EQ(contents("git/shop"), converted);
  ASSERT_EQ(std::system("cd patch && patch -s -p1 <../shop.diff >../patch.out 2>&1"), 0)
      << read_file("patch.out");
  EXPECT_EQ(contents("patch/shop"), converted);
}

TEST(Tree, FindingNoPostTextFileIsAFailure) {
  scratch_dir dir;
  make_shop();
  const tree before = contents("shop");
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"-c", "shop/sub"}, "polderix: shop/sub: no post text file (use -r for subfolders)\n"},
      {{"--restore", "-r", "shop"}, "polderix: shop: no file with a backup\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const run_result r = run_polderix(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_EQ(contents("shop"), before);

  // A folder of texts that are no post text files.
  fs::create_directory("docs");
  write_file("docs/README.txt", readme);
  write_file("docs/empty.txt", "");
  const run_result docs = run_polderix({"-c", "docs"});
  EXPECT_EQ(docs.status, 2);
  EXPECT_EQ(docs.out, "0 need conversion, 0 already in the new numbering, 0 failed, 2 skipped\n");
  EXPECT_EQ(docs.err, "polderix: docs: no post text file\n");
}

// A file named by itself fails when it is no post text file, unless -f; one
// whose type cannot be told asks for --type.
TEST(Tree, NamedFilesThatAreNoPostTextFiles) {
  scratch_dir dir;
  write_file("README.txt", readme);
  write_file("empty.txt", "");
  write_file("wire.txt", fixture("wire_new_blocks", "post.txt"));
  write_file(" lead.txt", old_mill);
  const run_result r = run_polderix({"-c", "README.txt", "empty", "wire", " lead.txt", "./ lead"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "polderix: README.txt: line 2 too long\n"
            "polderix: empty.txt: not a post text file\n"
            "polderix: wire.txt: cannot tell mill from lathe (give --type)\n");
  EXPECT_EQ(r.out,
            "needs conversion:  lead.txt (mill: 1 block renumbered and moved, 1 inserted)\n"
            "1 needs conversion, 0 already in the new numbering, 3 failed\n");

  const run_result forced = run_polderix({"-t", "w", "-f", "empty", "wire"});
  EXPECT_EQ(forced.status, 0);
  EXPECT_EQ(forced.out,
            "converted: empty.txt (mill)\nconverted: wire.txt (mill)\n"
            "2 converted, 0 already in the new numbering, 0 failed\n");
  EXPECT_EQ(read_file("wire.txt"), fixture("wire_new_blocks", "expected.txt"));
  EXPECT_EQ(read_file("wire.v5"), fixture("wire_new_blocks", "post.txt"));
}

TEST(Tree, StandardInputToStandardOutput) {
  scratch_dir dir;
  const run_result print = run_polderix({"--stdout", "-"}, lf_mill);
  EXPECT_EQ(print.status, 0);
  EXPECT_EQ(print.out, new_mill);
  const run_result check = run_polderix({"-c", "-t", "m", "-"}, old_mill);
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.out,
            "needs conversion: - (mill: 1 block renumbered and moved, 1 inserted)\n"
            "1 needs conversion, 0 already in the new numbering, 0 failed\n");
  const run_result wrong = run_polderix({"--stdout", "-tl", "-"}, old_mill);
  EXPECT_EQ(wrong.status, 1);
  EXPECT_EQ(wrong.out, "");
  EXPECT_EQ(wrong.err, "polderix: -: looks like a mill post text file\n");
  EXPECT_TRUE(contents(dir.path()).empty());
}

}  // namespace

namespace {

// A folder of many files under a low descriptor limit converts whole: the
// call keeps no more files in flight than it can hold open.
TEST(Tree, ALowDescriptorLimitConvertsAWholeFolder) {
  const scratch_dir dir;
  fs::create_directory("cam");
  const std::string old_text = read_file(fs::path(POLDERIX_SOURCE_DIR) / "samples/millpost.txt");
  constexpr int files = 200;
  for (int k = 0; k < files; ++k) write_file("cam/post" + std::to_string(k) + ".txt", old_text);
  const run_result r =
      run_through_shell("ulimit -n 64 && exec \"$0\" \"$@\"", {"-q", "-t", "m", "cam"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  int converted = 0;
  for (int k = 0; k < files; ++k) {
    const std::string base = "cam/post" + std::to_string(k);
    if (read_file(base + ".txt") != old_text && read_file(base + ".v5") == old_text) ++converted;
  }
  EXPECT_EQ(converted, files);
}

}  // namespace
