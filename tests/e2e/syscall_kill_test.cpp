// The real executable killed (SIGKILL, by strace) at each of its system
// calls in turn, then run once more: the old text is under the input's name
// or its backup name, the converted text only whole, and no name of the
// run's own is left; without a backup, no backup is ever made.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/run_util.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string earlier_backup = "an earlier backup\r\n";

// The old mill sample, a few hundred lines.
std::string old_mill() {
  return read_file(fs::path(POLDERIX_SOURCE_DIR) / "samples/millpost.txt");
}

// The path of strace, or "" where it cannot trace here.
std::string strace_path() {
  for (const char* path : {"/usr/bin/strace", "/bin/strace"})
    if (fs::exists(path)) return path;
  return "";
}

// The system calls of a run with `args`, by name, with how often each is
// made; empty when the run cannot be traced.
std::map<std::string, int> calls_of(const std::string& strace, const std::vector<std::string>& args,
                                    const std::string& input) {
  std::map<std::string, int> calls;
  const run_result r = run_through_shell(
      "exec " + strace + " -f -c -U calls,name -o strace.count \"$0\" \"$@\"", args, input);
  if (r.status < 0) return calls;
  std::istringstream table(read_file("strace.count"));
  fs::remove("strace.count");
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    int count = 0;
    std::string name;
    if (fields >> count >> name && name != "total") calls[name] = count;
  }
  return calls;
}

// One command line of the program, and the files it works on.
struct job {
  const char* what;
  std::vector<std::string> args;
  std::vector<std::string> inputs;  // base names, without .txt
  bool keep_backup;
  bool earlier = true;  // each input has an earlier backup
};

TEST(SyscallKill, KilledAtEachSystemCallThenRunAgainLosesNothing) {
  const std::string strace = strace_path();
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  const std::string old_text = old_mill();
  const job jobs[] = {
      {"the dialogue", {"m", "post"}, {"post"}, true},
      {"option mode without a backup", {"--no-backup", "-q", "post.txt"}, {"post"}, false},
      {"a folder of three", {"-t", "m", "-q", "."}, {"a", "b", "c"}, true},
      {"the dialogue, a first conversion", {"m", "post"}, {"post"}, true, false},
      {"a folder of three, first conversions",
       {"-t", "m", "-q", "."},
       {"a", "b", "c"},
       true,
       false},
  };
  for (const job& j : jobs) {
    SCOPED_TRACE(j.what);
    std::string converted;
    std::map<std::string, int> calls;
    {
      const scratch_dir once;
      for (const std::string& base : j.inputs) {
        write_file(base + ".txt", old_text);
        if (j.earlier) write_file(base + ".v5", earlier_backup);
      }
      calls = calls_of(strace, j.args, "");
      if (calls.empty()) GTEST_SKIP() << "strace cannot trace here";
      converted = read_file(j.inputs[0] + ".txt");
      ASSERT_NE(converted, old_text);
    }
    int kills = 0;
    for (const auto& [name, count] : calls) {
      for (int k = 1; k <= count; ++k) {
        const std::string at = name + " " + std::to_string(k);
        const scratch_dir dir;
        for (const std::string& base : j.inputs) {
          write_file(base + ".txt", old_text);
          if (j.earlier) write_file(base + ".v5", earlier_backup);
        }
        std::string script = "exec " + strace;
        script += " -f -o /dev/null -e inject=" + name;
        script += ":signal=KILL:when=" + std::to_string(k);
        script += " \"$0\" \"$@\"";
        const run_result killed = run_through_shell(script, j.args, "");
        if (killed.status < 0) ++kills;
        const run_result again = run_polderix(j.args, "");
        EXPECT_EQ(again.status, 0) << at << ": " << again.out << again.err;
        EXPECT_EQ(again.err, "") << at;
        for (const std::string& base : j.inputs) {
          EXPECT_EQ(read_file(base + ".txt"), converted) << at << " " << base;
          EXPECT_EQ(read_file(base + ".v5"), j.keep_backup ? old_text : earlier_backup)
              << at << " " << base;
          EXPECT_EQ(fs::hard_link_count(base + ".txt"), 1U) << at << " " << base;
        }
        for (const auto& entry : fs::directory_iterator("."))
          EXPECT_NE(entry.path().extension(), ".tmp") << at << " " << entry.path();
      }
    }
    // Most of the calls were reached, and killed the run.
    int total = 0;
    for (const auto& [name, count] : calls) total += count;
    EXPECT_GT(kills, total / 2);
  }
}

}  // namespace
