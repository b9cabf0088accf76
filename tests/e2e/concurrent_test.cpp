// Several runs of the real executable started at once in one directory, all
// using the one temporary file name: none may write into another's temporary
// file or put another's text in place of its own input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2e/run_util.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr int runs_at_once = 4;
constexpr int rounds = 100;

// An old mill file, different for each `which`, long enough that writing its
// temporary file takes a while.
std::string input_text(int which) {
  std::string text = "(general prompts)\n";
  // The numbers the mill conversion looks up or writes are left out, so that
  // each file holds its canned text once.
  for (int n = 1; n <= 2000; ++n) {
    if (n >= 584 && n <= 693) continue;
    text += std::to_string(n) + ". \"File " + std::to_string(which) + " prompt " +
            std::to_string(n) + "\"\n";
  }
  text += "\n";
  for (int n = 614; n <= 624; ++n)
    text += std::to_string(n) + ". \"Canned " + std::to_string(which) + "\"\n";
  return dos(text);
}

std::string input_name(int which) {
  return "post" + std::to_string(which);
}

// Starts the executable on `args` in `dir`, its output to `out`, held back
// until `go` reaches its end; returns the process id.
pid_t spawn_held(const std::vector<std::string>& args, const fs::path& dir, const fs::path& out,
                 const int go[2]) {
  std::vector<std::string> argv_store = polderix_argv(args);
  const std::vector<char*> argv = exec_argv(argv_store);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();  // no controlling terminal: the banner goes to standard output
    const int in = open("/dev/null", O_RDONLY);
    const int to = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || to < 0 || chdir(dir.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(to, 1);
    dup2(to, 2);
    close(go[1]);
    char c = 0;
    while (read(go[0], &c, 1) > 0) {
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// Lays out `work` afresh with input i holding original[i], starts one run on
// each with the arguments `args(i)`, its output to outs/i, all released at
// once, and waits for them. Returns the exit status of each run, -1 for one
// that did not exit normally; empty when a run could not be started.
std::vector<int> run_at_once(const fs::path& work, const fs::path& outs,
                             const std::vector<std::string>& original,
                             const std::function<std::vector<std::string>(int)>& args) {
  fs::remove_all(work);
  fs::create_directories(work);
  for (int i = 0; i < runs_at_once; ++i) write_file(work / (input_name(i) + ".txt"), original[i]);
  int go[2];
  if (pipe(go) != 0) return {};
  std::vector<pid_t> pids;
  pids.reserve(runs_at_once);
  for (int i = 0; i < runs_at_once; ++i)
    pids.push_back(spawn_held(args(i), work, outs / std::to_string(i), go));
  close(go[0]);
  close(go[1]);  // all start together
  std::vector<int> statuses;
  for (const pid_t pid : pids) {
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return {};
    statuses.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
  return statuses;
}

// Each run ends either with its own input converted exactly as a run alone
// converts it, or refused with the message and its input untouched. No
// temporary file is left behind.
TEST(Concurrent, RunsInOneDirectoryNeverMixTheirTexts) {
  scratch_dir here;
  const fs::path outs = here.path() / "outs";
  const fs::path work = here.path() / "work";
  fs::create_directories(outs);

  std::vector<std::string> original;
  std::vector<std::string> converted;
  for (int i = 0; i < runs_at_once; ++i) {
    original.push_back(input_text(i));
    const fs::path alone = here.path() / ("alone" + std::to_string(i));
    fs::create_directories(alone);
    write_file(alone / (input_name(i) + ".txt"), original.back());
    const run_result r = run_polderix({"m", input_name(i)}, "", alone);
    ASSERT_EQ(r.status, 0);
    converted.push_back(read_file(alone / (input_name(i) + ".txt")));
    ASSERT_NE(converted.back(), original.back());
  }

  int refused = 0;
  for (int round = 1; round <= rounds; ++round) {
    const std::vector<int> statuses = run_at_once(work, outs, original, [](int i) {
      return std::vector<std::string>{"m", input_name(i)};
    });
    ASSERT_EQ(statuses.size(), std::size_t{runs_at_once}) << "round " << round;
    for (int i = 0; i < runs_at_once; ++i) {
      ASSERT_NE(statuses[i], -1) << "round " << round << " run " << i;
      const std::string out = read_file(outs / std::to_string(i));
      const std::string input = read_file(work / (input_name(i) + ".txt"));
      const std::string backup = read_file(work / (input_name(i) + ".v5"));
      const std::string at = "round " + std::to_string(round) + " run " + std::to_string(i);
      if (statuses[i] == 0) {
        EXPECT_EQ(out, banner) << at;
        EXPECT_TRUE(input == converted[i]) << at << ": input is not its own converted text";
        EXPECT_TRUE(backup == original[i]) << at << ": backup is not its own old text";
      } else {
        ++refused;
        EXPECT_EQ(statuses[i], 1) << at;
        EXPECT_EQ(out, banner + "Cannot open temporary file.\n") << at;
        EXPECT_TRUE(input == original[i]) << at << ": input changed";
        EXPECT_FALSE(exists_at(work / (input_name(i) + ".v5"))) << at;
      }
    }
    EXPECT_FALSE(exists_at(work / "__temp__.tmp")) << "round " << round;
    if (::testing::Test::HasFailure()) break;
  }
  RecordProperty("refused", refused);
}

// Two runs on one file from two directories, each recovering the input's
// folder while the other may be making its temporary file there: one
// converts the file, and the other is refused or, when it starts after the
// first is done, finds nothing to change. Either way the backup holds the
// original text.
TEST(Concurrent, RunsOnOneFileFromTwoDirectoriesKeepTheOriginal) {
  scratch_dir here;
  const fs::path outs = here.path() / "outs";
  const fs::path shared = here.path() / "shared";
  fs::create_directories(outs);
  const fs::path from[2] = {here.path() / "a", here.path() / "b"};
  for (const fs::path& dir : from) fs::create_directories(dir);
  // An old mill file long enough that converting it takes a while, and that
  // a second run leaves as it is.
  std::string text = "(general prompts)\n";
  for (int n = 1; n <= 500; ++n)
    text += std::to_string(n) + ". \"Prompt " + std::to_string(n) + "\"\n";
  text += "\n(machine prompts)\n";
  for (int n = 700; n <= 2700; ++n)
    text += std::to_string(n) + ". \"Machine " + std::to_string(n) + "\"\n";
  text += "\n";
  for (int n = 614; n <= 624; ++n) text += std::to_string(n) + ". \"Canned\"\n";
  const std::string original = dos(text);
  const fs::path input = shared / "post.txt";
  const std::string arg = (shared / "post").string();

  fs::create_directories(shared);
  write_file(input, original);
  ASSERT_EQ(run_polderix({"m", arg}).status, 0);
  const std::string converted = read_file(input);
  const std::string refused = banner + "Cannot open text file: " + input.string() + "\n";
  const std::string unchanged = banner + "Already in the new numbering: " + input.string() + "\n";

  int both_started = 0;
  for (int round = 1; round <= rounds; ++round) {
    fs::remove_all(shared);
    fs::create_directories(shared);
    write_file(input, original);
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    pid_t pids[2];
    for (int i = 0; i < 2; ++i)
      pids[i] = spawn_held({"m", arg}, from[i], outs / std::to_string(i), go);
    close(go[0]);
    close(go[1]);
    int converting = 0;
    for (int i = 0; i < 2; ++i) {
      int status = 0;
      ASSERT_EQ(waitpid(pids[i], &status, 0), pids[i]);
      ASSERT_TRUE(WIFEXITED(status));
      const std::string out = read_file(outs / std::to_string(i));
      const std::string at = "round " + std::to_string(round) + " run " + std::to_string(i);
      if (out == banner) {
        ++converting;
        EXPECT_EQ(WEXITSTATUS(status), 0) << at;
      } else if (out == refused) {
        ++both_started;
        EXPECT_EQ(WEXITSTATUS(status), 1) << at;
      } else {
        EXPECT_EQ(out, unchanged) << at << " other: " << read_file(outs / std::to_string(1 - i))
                                  << " left: " << exists_at(shared / "__temp__.tmp");
        EXPECT_EQ(WEXITSTATUS(status), 0) << at;
      }
      EXPECT_FALSE(exists_at(from[i] / "__temp__.tmp")) << at;
    }
    EXPECT_EQ(converting, 1) << "round " << round;
    EXPECT_TRUE(read_file(input) == converted) << "round " << round << ": input";
    EXPECT_TRUE(read_file(shared / "post.v5") == original) << "round " << round << ": backup";
    if (::testing::Test::HasFailure()) break;
  }
  RecordProperty("refused", both_started);
}

}  // namespace

// Option-mode runs started at once in one directory, each on a file of its
// own: each writes its temporary file under a name of its own beside its
// input, so none is refused, and each converts exactly its own file.
TEST(Concurrent, OptionModeRunsInOneDirectoryAllConvert) {
  scratch_dir here;
  const fs::path outs = here.path() / "outs";
  const fs::path work = here.path() / "work";
  fs::create_directories(outs);
  std::vector<std::string> original;
  std::vector<std::string> converted;
  for (int i = 0; i < runs_at_once; ++i) {
    original.push_back(input_text(i));
    write_file(here.path() / "alone.txt", original.back());
    ASSERT_EQ(run_polderix({"--type=m", "--quiet", "alone"}, "", here.path()).status, 0);
    converted.push_back(read_file(here.path() / "alone.txt"));
    fs::remove(here.path() / "alone.v5");
  }
  for (int round = 1; round <= rounds / 10; ++round) {
    const std::vector<int> statuses = run_at_once(work, outs, original, [](int i) {
      return std::vector<std::string>{"--type=m", "--quiet", input_name(i)};
    });
    ASSERT_EQ(statuses.size(), std::size_t{runs_at_once}) << "round " << round;
    for (int i = 0; i < runs_at_once; ++i) {
      const std::string at = "round " + std::to_string(round) + " run " + std::to_string(i);
      EXPECT_EQ(statuses[i], 0) << at;
      EXPECT_EQ(read_file(outs / std::to_string(i)), "") << at;
      EXPECT_TRUE(read_file(work / (input_name(i) + ".txt")) == converted[i]) << at;
      EXPECT_TRUE(read_file(work / (input_name(i) + ".v5")) == original[i]) << at;
    }
    int left = 0;
    for (const auto& entry : fs::directory_iterator(work))
      left += entry.path().extension() == ".tmp";
    EXPECT_EQ(left, 0) << "round " << round;
    if (::testing::Test::HasFailure()) break;
  }
}
