// A shop's whole tree through the real executable: mill and lathe files
// mixed, some already converted, texts that are no post text files, an empty
// file, subfolders with blanks, a dot folder, a link to a folder, post.TXT
// beside post.txt and a hard link. Every file is checked byte for byte after
// each call, and the diff is applied with git apply and with patch -p1.
#include <gtest/gtest.h>

#include <algorithm>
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
  // hard.txt and mill1.txt are one file: it is done once, by its first name,
  // and the other name is told as skipped.
  fs::create_hard_link("shop/mill1.txt", "shop/hard.txt");
  return tree_contents("shop");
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
    "6 need conversion, 2 already in the new numbering, 0 failed, 4 skipped\n";

// What standard error says of the other name (a hard link) of hard.txt.
const std::string hard_link_skipped =
    "polderix: shop/mill1.txt: skipped: the same file as shop/hard.txt\n";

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
  EXPECT_EQ(check.err, hard_link_skipped);
  EXPECT_EQ(check.out, checked);
  EXPECT_EQ(tree_contents("shop"), before);

  const run_result list = run_polderix({"--check", "-l", "-r", "shop"});
  EXPECT_EQ(list.status, 1);
  EXPECT_EQ(list.out, joined(to_convert, '\n'));
  const run_result null = run_polderix({"-rc0", "shop"});
  EXPECT_EQ(null.out, joined(to_convert, '\0'));
  EXPECT_EQ(tree_contents("shop"), before);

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
  EXPECT_EQ(r.err, hard_link_skipped);
  EXPECT_EQ(r.out,
            "already in the new numbering: shop/Archive 2019/lathe done.TXT (lathe)\n"
            "converted: shop/Archive 2019/old mill 2.txt (mill)\n"
            "already in the new numbering: shop/done.txt (mill)\n"
            "converted: shop/hard.txt (mill)\n"
            "converted: shop/lathe1.txt (lathe)\n"
            "converted: shop/post.TXT (lathe)\n"
            "converted: shop/post.txt (mill)\n"
            "converted: shop/sub/deeper/lathe2.txt (lathe)\n"
            "6 converted, 2 already in the new numbering, 0 failed, 4 skipped\n");
  EXPECT_EQ(tree_contents("shop"), after);

  // The hard link's other name keeps the old text, a file of its own now:
  // a second run converts it alone, and keeps the first backups.
  EXPECT_FALSE(fs::equivalent("shop/hard.txt", "shop/mill1.txt"));
  const run_result again = run_polderix({"-rl", "shop"});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, "shop/mill1.txt\n");
  tree twice = after;
  twice["mill1.txt"] = new_mill;
  twice["mill1.v5"] = old_mill;
  EXPECT_EQ(tree_contents("shop"), twice);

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
  EXPECT_EQ(tree_contents("shop"), before);
  // The hard link is whole again: both backups were its file.
  EXPECT_TRUE(fs::equivalent("shop/hard.txt", "shop/mill1.txt"));

  // Without backups: an earlier backup stays as it is, no new one is made.
  write_file("shop/lathe1.v5", "kept");
  const run_result plain = run_polderix({"-rq", "--no-backup", "shop"});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.err, "");
  tree expected = without_backups(after);
  expected["lathe1.v5"] = "kept";
  EXPECT_EQ(tree_contents("shop"), expected);
}

TEST(Tree, TheDiffAppliesWithGitAndPatch) {
  ASSERT_EQ(std::system("git --version >/dev/null 2>&1"), 0) << "git is needed";
  ASSERT_EQ(std::system("patch --version >/dev/null 2>&1"), 0) << "patch is needed";
  scratch_dir dir;
  const tree before = make_shop();
  const run_result diff = run_polderix({"-rd", "--color=never", "shop"});
  EXPECT_EQ(diff.status, 1);
  EXPECT_EQ(diff.err, hard_link_skipped);
  EXPECT_NE(diff.out.find("--- a/shop/Archive 2019/old mill 2.txt\t\n"), std::string::npos);
  EXPECT_EQ(tree_contents("shop"), before);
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
  const tree converted = without_backups(tree_contents("shop"));

  ASSERT_EQ(std::system("cd git && git apply ../shop.diff 2>../git.err"), 0)
      << read_file("git.err");
  EXPECT_EQ(tree_contents("git/shop"), converted);
  ASSERT_EQ(std::system("cd patch && patch -s -p1 <../shop.diff >../patch.out 2>&1"), 0)
      << read_file("patch.out");
  EXPECT_EQ(tree_contents("patch/shop"), converted);
}

// Runs `command` with /bin/sh in `dir`; its exit status, and what it wrote
// on both streams in *out.
int shell_in(const fs::path& dir, const std::string& command, std::string* out) {
  const fs::path log = fs::absolute("shell.out");
  const std::string line =
      "cd '" + dir.string() + "' && { " + command + " ; } >'" + log.string() + "' 2>&1";
  const int rc = std::system(line.c_str());
  *out = read_file(log);
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// Git without the user's settings: no name of the user needed, line ends
// and names as they stand.
const std::string git =
    "git -c user.name=shop -c user.email=shop@example.com "
    "-c core.autocrlf=false -c core.quotePath=true";

// Writes `files` (names relative to `dir`) into `dir`, as they are.
void write_tree(const fs::path& dir, const tree& files) {
  for (const auto& [name, bytes] : files) {
    fs::create_directories((dir / name).parent_path());
    write_file(dir / name, bytes);
  }
}

// A git work tree "repo" of post text files, committed, and what its
// conversion makes of them; its diffs must apply in it with git apply and
// patch -p1, from the folder they were made in.
struct repo_case {
  tree before;
  tree after;  // without backups
};

repo_case make_repo(const tree& files) {
  repo_case repo{files, {}};
  fs::create_directory("repo");
  write_tree("repo", files);
  std::string out;
  EXPECT_EQ(
      shell_in("repo", git + " init -q . && " + git + " add -A && " + git + " commit -q -m old",
               &out),
      0)
      << out;
  fs::create_directory("converted");
  write_tree("converted", files);
  const run_result r = run_polderix({"-rq", "-t", "m", "--no-backup", "."}, "", "converted");
  EXPECT_EQ(r.status, 0) << r.err;
  repo.after = tree_contents("converted");
  return repo;
}

// Applies `diff` to the repository's files as committed, from its folder
// `from`, with git apply and then with patch -p1; each leaves the
// conversion, and the headers hold no "./" and no "//".
void expect_applies(const repo_case& repo, const std::string& diff, const std::string& from) {
  EXPECT_EQ(diff.find("/./"), std::string::npos) << diff.substr(0, 200);
  EXPECT_EQ(diff.find("//"), std::string::npos) << diff.substr(0, 200);
  write_file("made.diff", diff);
  const fs::path made = fs::absolute("made.diff");
  for (const std::string tool : {"git apply", "patch -s -p1 <"}) {
    SCOPED_TRACE(tool);
    write_tree("repo", repo.before);
    std::string out;
    const std::string command = tool == "git apply" ? git + " apply '" + made.string() + "'"
                                                    : tool + "'" + made.string() + "'";
    ASSERT_EQ(shell_in(fs::path("repo") / from, command, &out), 0) << out;
    tree now = tree_contents("repo");
    std::erase_if(now, [](const auto& file) { return file.first.starts_with(".git/"); });
    EXPECT_EQ(now, repo.after);
  }
}

// The diff of the same files applies however their folder was typed:
// ".", "./sub", "sub/../sub", in full, and in full through a link with the
// shell's name of the current directory.
TEST(Tree, TheDiffAppliesHoweverThePathIsTyped) {
  ASSERT_EQ(std::system("git --version >/dev/null 2>&1"), 0) << "git is needed";
  ASSERT_EQ(std::system("patch --version >/dev/null 2>&1"), 0) << "patch is needed";
  scratch_dir dir;
  const repo_case repo = make_repo({{"top.txt", old_mill},
                                    {"sub/post.txt", old_mill},
                                    {"sub/Customer Jobs/job 1.txt", lf_mill},
                                    {"sub/deeper/lathe.txt", old_moves}});
  const std::string full = fs::absolute("repo").string();
  fs::create_directory_symlink("repo", "link");
  const std::string linked = fs::absolute("link").string();
  const std::vector<std::string> all = {"top.txt", "sub/post.txt", "sub/Customer Jobs/job 1.txt",
                                        "sub/deeper/lathe.txt"};
  const std::vector<std::string> in_sub(all.begin() + 1, all.end());
  const struct {
    const char* what;
    std::vector<std::string> args;
    const char* from;  // the folder of the repository the call is made in
    bool through_link;
    std::vector<std::string> changed;
  } cases[] = {
      {"-r -d .", {"-r", "."}, "", false, all},
      {"-r -d ./", {"-r", "./"}, "", false, all},
      {"-r -d ./sub", {"-r", "./sub"}, "", false, in_sub},
      {"-r -d sub/../sub/./", {"-r", "sub/../sub/./"}, "", false, in_sub},
      {"-r -d $PWD/sub", {"-r", full + "/sub"}, "", false, in_sub},
      {"-r -d $PWD//sub/", {"-r", full + "//sub/"}, "", false, in_sub},
      {"-d ../sub/post.txt in sub", {"../sub/./post.txt"}, "sub", false, {"sub/post.txt"}},
      {"-r -d $PWD/sub through a link", {"-r", linked + "/sub"}, "", true, in_sub},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"-d", "-t", "m", "--color=never"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    write_tree("repo", repo.before);
    const run_result r =
        c.through_link ? run_through_shell("cd link && export PWD && exec \"$0\" \"$@\"", args)
                       : run_polderix(args, "", fs::path("repo") / c.from);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "");
    repo_case part{repo.before, repo.before};
    for (const std::string& name : c.changed) part.after[name] = repo.after.at(name);
    expect_applies(part, r.out, c.from);
  }
}

// The "--- " lines of a diff, each without the tab at its end, sorted.
std::vector<std::string> old_headers(const std::string& diff) {
  const std::string text = "\n" + diff;
  std::vector<std::string> lines;
  for (std::size_t at = 0; (at = text.find("\n--- ", at)) != std::string::npos;) {
    ++at;
    std::string line = text.substr(at, text.find('\n', at) - at);
    if (line.ends_with('\t')) line.pop_back();
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

// A name with a tab, a newline, a double quote, a backslash or a byte from
// 0x80 on is quoted in the headers as git quotes it, and git apply and
// patch then change that file and no other: not cam/tab beside
// cam/tab<TAB>x.txt, not cam/new beside cam/new<LF>line.txt.
TEST(Tree, OddNamesInADiffAreQuotedAsGitQuotesThem) {
  ASSERT_EQ(std::system("git --version >/dev/null 2>&1"), 0) << "git is needed";
  ASSERT_EQ(std::system("patch --version >/dev/null 2>&1"), 0) << "patch is needed";
  scratch_dir dir;
  const std::vector<std::string> odd = {"cam/tab\tx.txt",        "cam/new\nline.txt",
                                        "cam/say \"hi\".txt",    "cam/back\\slash.txt",
                                        "cam/B\xc3\xbcro 1.txt", "cam/\x01.txt"};
  tree files = {{"cam/tab", old_mill}, {"cam/new", old_mill}, {"cam/plain.txt", old_mill}};
  for (const std::string& name : odd) files[name] = old_mill;
  const repo_case repo = make_repo(files);
  EXPECT_EQ(repo.after.at("cam/tab"), old_mill);
  EXPECT_EQ(repo.after.at("cam/new"), old_mill);

  const run_result r = run_polderix({"-r", "-d", "-t", "m", "--color=never", "."}, "", "repo");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("--- \"a/cam/tab\\tx.txt\"\t\n+++ \"b/cam/tab\\tx.txt\"\t\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("--- a/cam/plain.txt\t\n"), std::string::npos);
  expect_applies(repo, r.out, "");

  // The headers are git's own, but for the tab behind each name.
  std::string git_diff;
  ASSERT_EQ(shell_in("repo", git + " diff", &git_diff), 0) << git_diff;
  EXPECT_EQ(old_headers(r.out), old_headers(git_diff));
  EXPECT_EQ(old_headers(r.out).size(), odd.size() + 1);
}

TEST(Tree, FindingNoPostTextFileIsAFailure) {
  scratch_dir dir;
  make_shop();
  const tree before = tree_contents("shop");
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
  EXPECT_EQ(tree_contents("shop"), before);

  // A folder of texts that are no post text files.
  fs::create_directory("docs");
  write_file("docs/README.txt", readme);
  write_file("docs/empty.txt", "");
  const run_result docs = run_polderix({"-c", "docs"});
  EXPECT_EQ(docs.status, 2);
  EXPECT_EQ(docs.out, "0 need conversion, 0 already in the new numbering, 0 failed, 2 skipped\n");
  EXPECT_EQ(docs.err, "polderix: docs: no post text file\n");
}

// A file named by itself that is no post text file is skipped and told,
// unless -f; the status is that of the other files, and a call of such files
// alone finds nothing. One whose type cannot be told asks for --type.
TEST(Tree, NamedFilesThatAreNoPostTextFiles) {
  scratch_dir dir;
  write_file("README.txt", readme);
  write_file("empty.txt", "");
  write_file("wire.txt", fixture("wire_new_blocks", "post.txt"));
  write_file(" lead.txt", old_mill);
  write_file("new.txt", new_mill);
  const std::string skipped =
      "polderix: README.txt: skipped: not a post text file\n"
      "polderix: empty.txt: skipped: not a post text file\n";
  const run_result r = run_polderix({"-c", "README.txt", "empty", "wire", " lead.txt", "./ lead"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, skipped + "polderix: wire.txt: cannot tell mill from lathe (give --type)\n");
  EXPECT_EQ(r.out,
            "needs conversion:  lead.txt (mill: 1 block renumbered and moved, 1 inserted)\n"
            "1 needs conversion, 0 already in the new numbering, 1 failed, 2 skipped\n");

  const struct {
    std::vector<std::string> args;
    int status;
    std::string out;
  } alongside[] = {
      {{"-c", "README.txt", "new.txt", "empty.txt"},
       0,
       "already in the new numbering: new.txt (mill)\n"
       "0 need conversion, 1 already in the new numbering, 0 failed, 2 skipped\n"},
      {{"-c", "README.txt", " lead.txt", "empty.txt"},
       1,
       "needs conversion:  lead.txt (mill: 1 block renumbered and moved, 1 inserted)\n"
       "1 needs conversion, 0 already in the new numbering, 0 failed, 2 skipped\n"},
      {{"-c", "README.txt", "empty.txt"},
       2,
       "0 need conversion, 0 already in the new numbering, 0 failed, 2 skipped\n"},
  };
  for (const auto& c : alongside) {
    SCOPED_TRACE(c.args[2]);
    const run_result named = run_polderix(c.args);
    EXPECT_EQ(named.status, c.status);
    EXPECT_EQ(named.out, c.out);
    EXPECT_EQ(named.err, skipped + (c.status == 2 ? "polderix: no post text file\n" : ""));
  }
  // A hook names every staged .txt file: finding no post text file among
  // them is no failure with --allow-none, for checking and converting alike.
  for (const char* act : {"-c", "--no-backup"}) {
    const run_result none = run_polderix({act, "--allow-none", "--", "README.txt", "empty.txt"});
    EXPECT_EQ(none.status, 0) << act;
    EXPECT_EQ(none.err, skipped) << act;
  }
  // Quiet, the skipped files are not told.
  const run_result quiet = run_polderix({"-q", "README.txt", "new.txt"});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(read_file("README.txt"), readme);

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
  EXPECT_TRUE(tree_contents(dir.path()).empty());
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
