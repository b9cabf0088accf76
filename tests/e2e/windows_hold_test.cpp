// The real executable while another program holds one of its files as a
// virus scanner does (tests/hold_file.cpp): a brief hold of the input or of
// the earlier backup is waited out, and a hold for good of either fails
// soon with nothing changed and nothing left behind.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/run_util.h"
#include "support/scratch_dir.h"
#include "support/windows_command_line.h"

namespace fs = std::filesystem;

namespace {

// An old mill file, and what the conversion makes of it.
const std::string old_text = dos("(cantext)\n614. \"Canned text:\"\n\n683. \"Post processor:\"\n");
const std::string post_text = dos("(cantext)\n584. \"Canned text:\"\n\n683. \"Post processor:\"\n");
const std::string older_text = dos("614. \"An earlier backup\"\n");

// The two front ends, on post.txt.
struct front_end {
  const char* name;
  std::vector<std::string> args;
};
const front_end front_ends[] = {
    {"option mode", {"-t", "m", "post.txt"}},
    {"the dialogue", {"m", "post"}},
};

// Runs the executable with `args` in the current directory while the file
// `held` is held for `hold` ("-": until the run ends).
run_result run_held(const std::string& held, const std::string& hold,
                    const std::vector<std::string>& args) {
  const std::string helper = system_path(POLDERIX_HOLD_EXE);
  std::string line = quoted_argument(helper) + ' ' + hold + ' ' + quoted_argument(held) + ' ' +
                     quoted_argument(executable());
  for (const std::string& arg : args) line += ' ' + quoted_argument(arg);
  return run_command(helper, line, "", fs::current_path());
}

// The files a run makes for itself, left behind.
std::vector<std::string> leftovers() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator("."))
    if (entry.path().extension() == ".tmp") names.push_back(entry.path().filename().string());
  return names;
}

TEST(WindowsHolds, BriefHoldOfTheInputOrTheEarlierBackupIsWaitedOut) {
  for (const front_end& front : front_ends) {
    for (const char* held : {"post.txt", "post.v5"}) {
      SCOPED_TRACE(std::string(front.name) + ", " + held + " held for 0.8 s");
      scratch_dir dir;
      write_file("post.txt", old_text);
      write_file("post.v5", older_text);
      const run_result r = run_held(held, "800", front.args);
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(read_file("post.txt"), post_text);
      // The new backup has taken the earlier one's place.
      EXPECT_EQ(read_file("post.v5"), old_text);
      EXPECT_EQ(leftovers(), std::vector<std::string>{});
    }
  }
}

TEST(WindowsHolds, HoldForGoodFailsSoonWithNothingChangedAndNothingLeft) {
  // The input, or the earlier backup, that the old text cannot replace: it
  // goes back under the input's name.
  for (const front_end& front : front_ends) {
    for (const char* held : {"post.txt", "post.v5"}) {
      SCOPED_TRACE(std::string(front.name) + ", " + held + " held for good");
      scratch_dir dir;
      write_file("post.txt", old_text);
      write_file("post.v5", older_text);
      const auto start = std::chrono::steady_clock::now();
      const run_result r = run_held(held, "-", front.args);
      const auto took = std::chrono::steady_clock::now() - start;
      EXPECT_EQ(r.status, 1) << r.out << r.err;
      if (front.args[0] == "-t")
        EXPECT_NE(r.err.find("polderix: post.txt: cannot replace "), std::string::npos) << r.err;
      else
        EXPECT_EQ(r.out, banner + "Unsuccessful.\n");
      // The wait is bounded: the run does not last as long as the hold.
      EXPECT_LT(took, std::chrono::seconds(20));
      EXPECT_EQ(read_file("post.txt"), old_text);
      EXPECT_EQ(read_file("post.v5"), older_text);
      EXPECT_EQ(leftovers(), std::vector<std::string>{});
    }
  }
}

}  // namespace
