// The whole job as a shop does it, on a generated tree of some 300 files
// kept in git: nested folders, names with blanks, README and notes files,
// settings files (a type for the wire posts and for the lathe posts, an
// archive excluded), a build folder git ignores, and files that cannot be
// converted in one run. Check; diff and git apply; convert, then check
// again (nothing needs converting, only the refused files are told);
// convert a second time (nothing changes, backups included); restore (git
// sees the tree it committed). Every file is compared byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/run_util.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

using tree = std::map<std::string, std::string>;

std::string fixture(const char* dir, const char* name) {
  return dos(convert_fixture(dir, name));
}

// A kind of file in the tree: its text, and its conversion ("" when none is
// made: new already, or refused, or no post text file).
struct kind {
  std::string text;
  std::string converted;
  bool refused = false;
};

const std::string old_mill = fixture("mill_old", "post.txt");
const std::string new_mill = fixture("mill_old", "expected.txt");
const kind mill_old{old_mill, new_mill};
const kind mill_moves{fixture("mill_header_moves", "post.txt"),
                      fixture("mill_header_moves", "expected.txt")};
const kind mill_new{new_mill, ""};
// A block pasted twice: one run would leave an old block in it.
const kind mill_twice{old_mill + "(pasted again)\r\n614. \"Canned text:\"\r\n615. \"Stop\"\r\n", "",
                      true};
const kind lathe_old{fixture("lathe_old", "post.txt"), fixture("lathe_old", "expected.txt")};
const kind lathe_inside{fixture("lathe_inside", "post.txt"),
                        fixture("lathe_inside", "expected.txt")};
const kind lathe_new{fixture("lathe_old", "expected.txt"), ""};
// Tells no type of its own: its folder's settings give it.
const kind wire_old{fixture("wire_new_blocks", "post.txt"),
                    fixture("wire_new_blocks", "expected.txt")};

struct folder {
  const char* path;
  std::vector<const kind*> kinds;
  bool taken;  // false: excluded by the settings, or ignored by git
};

const std::vector<folder> folders = {
    {"Mill Posts/Haas VF2", {&mill_old, &mill_moves, &mill_new, &mill_twice}, true},
    {"Mill Posts/Old Machines/Bridgeport 1998", {&mill_old, &mill_new, &mill_moves}, true},
    {"Lathe Posts/Okuma LB", {&lathe_old, &lathe_inside, &lathe_new}, true},
    {"Lathe Posts/Okuma LB/notes", {&lathe_old}, false},
    {"Wire", {&wire_old, &mill_old, &wire_old}, true},
    {"Customer Jobs/Job 17 (rush)", {&mill_old, &lathe_old, &mill_new, &lathe_inside}, true},
    {"Archive 2019", {&mill_old, &lathe_old}, false},
    {"build", {&mill_old}, false},
};

constexpr int files_per_folder = 40;

// What the generated tree holds, and what a conversion should make of it.
struct shop {
  tree before;
  tree converted;  // without backups
  std::set<std::string> to_convert;
  std::set<std::string> refused;
  int unchanged = 0;
  int skipped = 0;
};

shop make_shop() {
  shop made;
  fs::create_directory("shop");
  const auto put = [&](const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path("shop") / fs::path(path).parent_path());
    write_file("shop/" + path, bytes);
    made.before[path] = bytes;
    made.converted[path] = bytes;
  };
  put(".gitignore", "*.v5\n*.V5\nbuild/\n");
  put(".gitattributes", "*.txt -text whitespace=cr-at-eol\n*.TXT -text whitespace=cr-at-eol\n");
  put(".polderix", "# the shop's posts\nexclude = Archive*\n");
  put("Wire/.polderix", "type = wire\n");
  put("Lathe Posts/.polderix", "type = lathe   # all of them\nexclude = notes/\n");
  for (const folder& in : folders) {
    for (int k = 0; k < files_per_folder; ++k) {
      const kind& made_of = *in.kinds[static_cast<std::size_t>(k) % in.kinds.size()];
      std::string name = std::string(in.path) + "/post " + std::to_string(100 + k);
      name += k % 7 == 3 ? ".TXT" : ".txt";
      put(name, made_of.text);
      if (!in.taken) continue;
      if (made_of.refused) {
        made.refused.insert("shop/" + name);
      } else if (made_of.converted.empty()) {
        ++made.unchanged;
      } else {
        made.to_convert.insert("shop/" + name);
        made.converted[name] = made_of.converted;
      }
    }
    put(std::string(in.path) + "/README.txt",
        "Posts of " + std::string(in.path) + ".\r\n" + std::string(100, '-') + "\r\n");
    put(std::string(in.path) + "/notes 1.txt", "614. no quote, no entry\r\n");
    if (in.taken) made.skipped += 2;
  }
  return made;
}

// The names of the lines of `out` that start with `prefix`, up to " (".
std::set<std::string> named(const std::string& out, const std::string& prefix) {
  std::set<std::string> names;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with(prefix))
      names.insert(line.substr(prefix.size(), line.rfind(" (") - prefix.size()));
  return names;
}

// The refused files' lines on standard error, in path order.
std::string refusals(const std::set<std::string>& refused) {
  std::string text;
  for (const std::string& name : refused)
    text += "polderix: " + name + ": cannot be converted in one run: number 614 appears twice\n";
  return text;
}

tree without_backups(tree files) {
  std::erase_if(files, [](const auto& file) {
    return file.first.ends_with(".v5") || file.first.ends_with(".V5");
  });
  return files;
}

bool shell(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

TEST(ShopTrial, CheckDiffConvertCheckAgainConvertAgainRestore) {
  ASSERT_TRUE(shell("git --version >/dev/null 2>&1")) << "git is needed";
  const scratch_dir dir;
  const shop made = make_shop();
  ASSERT_GT(made.before.size(), 300U);
  ASSERT_TRUE(
      shell("cd shop && git init -q && git add -A && git -c user.name=shop "
            "-c user.email=shop@example.com commit -qm posts"));
  const std::string summary_tail = ", " + std::to_string(made.unchanged) +
                                   " already in the new numbering, " +
                                   std::to_string(made.refused.size()) + " failed, " +
                                   std::to_string(made.skipped) + " skipped\n";

  // Check: the files to convert, and the refused ones told.
  const run_result check = run_polderix({"-r", "-c", "shop"});
  EXPECT_EQ(check.status, 2);
  EXPECT_EQ(check.err, refusals(made.refused));
  EXPECT_EQ(named(check.out, "needs conversion: "), made.to_convert);
  EXPECT_TRUE(check.out.ends_with(std::to_string(made.to_convert.size()) + " need conversion" +
                                  summary_tail))
      << check.out;

  // The diff applies to a clone and makes the conversion.
  const run_result diff = run_polderix({"-r", "-d", "--color=never", "shop"});
  EXPECT_EQ(diff.status, 2);
  EXPECT_EQ(diff.err, refusals(made.refused));
  write_file("shop.diff", diff.out);
  fs::create_directory("applied");
  ASSERT_TRUE(shell("git clone -q shop applied/shop"));
  ASSERT_TRUE(shell("cd applied && git apply ../shop.diff 2>../apply.err"))
      << read_file("apply.err");
  // The clone lacks what git ignores.
  tree cloned = made.converted;
  std::erase_if(cloned, [](const auto& file) { return file.first.starts_with("build/"); });
  EXPECT_EQ(tree_contents("applied/shop"), cloned);
  EXPECT_EQ(tree_contents("shop"), made.before);

  // Convert: each file its conversion and its backup; the refused ones,
  // the excluded and the ignored untouched.
  const run_result convert = run_polderix({"-r", "shop"});
  EXPECT_EQ(convert.status, 1);
  EXPECT_EQ(convert.err, refusals(made.refused));
  EXPECT_EQ(named(convert.out, "converted: "), made.to_convert);
  tree expected = made.converted;
  for (const std::string& name : made.to_convert) {
    const std::string path = name.substr(5);
    expected[path.substr(0, path.size() - 4) + (path.ends_with(".TXT") ? ".V5" : ".v5")] =
        made.before.at(path);
  }
  const tree after = tree_contents("shop");
  EXPECT_EQ(after, expected);
  EXPECT_EQ(without_backups(after), made.converted);

  // Checked again, nothing needs converting; only the refused are told.
  const run_result again = run_polderix({"-r", "-c", "shop"});
  EXPECT_EQ(again.err, refusals(made.refused));
  EXPECT_TRUE(named(again.out, "needs conversion: ").empty()) << again.out;
  EXPECT_TRUE(again.out.ends_with(
      "0 need conversion, " + std::to_string(made.unchanged + made.to_convert.size()) +
      " already in the new numbering, " + std::to_string(made.refused.size()) + " failed, " +
      std::to_string(made.skipped) + " skipped\n"))
      << again.out;

  // A second conversion changes nothing, backups included.
  const run_result second = run_polderix({"-r", "-q", "shop"});
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.err, refusals(made.refused));
  EXPECT_EQ(tree_contents("shop"), after);

  // Git sees the converted files changed, and no backup.
  ASSERT_TRUE(shell("cd shop && git status --porcelain >../status.txt"));
  const std::string status = read_file("status.txt");
  EXPECT_EQ(static_cast<std::size_t>(std::count(status.begin(), status.end(), '\n')),
            made.to_convert.size());
  EXPECT_EQ(status.find(".v5"), std::string::npos) << status;

  // Restored, the tree is the one git holds.
  const run_result restored = run_polderix({"--restore", "-r", "-q", "shop"});
  EXPECT_EQ(restored.status, 0) << restored.err;
  EXPECT_EQ(restored.err, "");
  EXPECT_EQ(tree_contents("shop"), made.before);
  ASSERT_TRUE(shell("cd shop && git status --porcelain >../status.txt"));
  EXPECT_EQ(read_file("status.txt"), "");
}

}  // namespace
