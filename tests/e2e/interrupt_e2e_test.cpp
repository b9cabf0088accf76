// The real executable interrupted by SIGINT, SIGTERM and SIGHUP at several
// moments of its run: the input's text is always under its name (or, once the
// input has its backup name too, under that one as well), and no temporary
// file is left; in option mode, the progress line is taken off the terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e/run_util.h"
#include "support/scratch_dir.h"

namespace {

// A running executable in the current directory, with its standard input
// and output on pipes.
struct running {
  pid_t pid = -1;
  int in = -1;   // its standard input
  int out = -1;  // its standard output
};

running start(const std::vector<std::string>& args) {
  running r;
  int in_pipe[2];
  int out_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) return r;
  std::vector<std::string> store = polderix_argv(args);
  const std::vector<char*> argv = exec_argv(store);
  r.pid = fork();
  if (r.pid == 0) {
    setsid();  // no controlling terminal: the banner goes to standard output
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1]}) close(fd);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  r.in = in_pipe[1];
  r.out = out_pipe[0];
  return r;
}

// Waits for the end of `r`; its wait status.
int finish(running& r) {
  close(r.in);
  int status = 0;
  waitpid(r.pid, &status, 0);
  close(r.out);
  return status;
}

// Ended by `sig`, or by its own exit with status 0 when it was done before
// the signal came.
::testing::AssertionResult ended_by(int status, int sig) {
  if (WIFSIGNALED(status) && WTERMSIG(status) == sig) return ::testing::AssertionSuccess();
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "wait status " << status;
}

class Interrupted : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    old_text = new std::string(long_old_mill_text());
    scratch_dir dir;
    write_file("post.txt", *old_text);
    const run_result r = run_polderix({"m", "post"});
    ASSERT_EQ(r.status, 0);
    converted = new std::string(read_file("post.txt"));
  }
  static void TearDownTestSuite() {
    delete old_text;
    delete converted;
  }

  // The files after an interrupted run: the input holds its old text or the
  // converted one, the backup (if any) the old text, and there is no
  // temporary file.
  static void expect_nothing_lost(const std::string& at) {
    const std::string input = read_file("post.txt");
    const std::string backup = read_file("post.v5");
    EXPECT_TRUE(input == *old_text || input == *converted) << at;
    if (input != *old_text || backup != "<missing>") {
      EXPECT_TRUE(backup == *old_text) << at;
    }
    EXPECT_FALSE(exists_at("__temp__.tmp")) << at;
  }

  static std::string* old_text;
  static std::string* converted;
};

std::string* Interrupted::old_text = nullptr;
std::string* Interrupted::converted = nullptr;

constexpr int signals[] = {SIGINT, SIGTERM, SIGHUP};

TEST_F(Interrupted, WhileWritingTheTemporaryFile) {
  // The run is stopped as soon as its temporary file is there, and the
  // signal comes while it stands still.
  for (const int sig : signals) {
    bool caught = false;
    for (int attempt = 0; attempt < 20 && !caught; ++attempt) {
      scratch_dir dir;
      write_file("post.txt", *old_text);
      running r = start({"m", "post"});
      ASSERT_GT(r.pid, 0);
      int status = 0;
      bool ended = false;
      while (!(caught = exists_at("__temp__.tmp"))) {
        ended = waitpid(r.pid, &status, WNOHANG) == r.pid;
        if (ended) break;
      }
      if (ended) {
        close(r.in);
        close(r.out);
        continue;
      }
      kill(r.pid, SIGSTOP);
      waitpid(r.pid, &status, WUNTRACED);
      caught = exists_at("__temp__.tmp");
      kill(r.pid, sig);
      kill(r.pid, SIGCONT);
      status = finish(r);
      const std::string at = "signal " + std::to_string(sig);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << at << ": " << status;
      expect_nothing_lost(at);
    }
    EXPECT_TRUE(caught) << "signal " << sig << ": no run was seen with its temporary file";
  }
}

TEST_F(Interrupted, AtSeveralMoments) {
  // From the start to past the end of a run, the signals in turn.
  const int delays_us[] = {0, 100, 300, 1000, 2000, 4000, 7000, 10000, 15000, 25000, 40000};
  int n = 0;
  for (const int delay : delays_us) {
    const int sig = signals[n++ % 3];
    scratch_dir dir;
    write_file("post.txt", *old_text);
    running r = start({"m", "post"});
    ASSERT_GT(r.pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(delay));
    kill(r.pid, sig);
    const int status = finish(r);
    const std::string at = std::to_string(delay) + " us, signal " + std::to_string(sig);
    EXPECT_TRUE(ended_by(status, sig)) << at;
    expect_nothing_lost(at);
  }
}

TEST_F(Interrupted, AtThePrompt) {
  for (const int sig : signals) {
    scratch_dir dir;
    write_file("post.txt", *old_text);
    running r = start({});
    ASSERT_GT(r.pid, 0);
    // Wait for the prompt.
    std::string out;
    const std::string prompt = "m for mill, l for lathe, w for wire: ";
    while (out.find(prompt) == std::string::npos) {
      pollfd ready{r.out, POLLIN, 0};
      ASSERT_GT(poll(&ready, 1, 10000), 0) << out;
      char buf[256];
      const ssize_t got = read(r.out, buf, sizeof buf);
      ASSERT_GT(got, 0) << out;
      out.append(buf, static_cast<std::size_t>(got));
    }
    kill(r.pid, sig);
    const int status = finish(r);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig << ": " << status;
    EXPECT_EQ(read_file("post.txt"), *old_text) << sig;
    EXPECT_FALSE(exists_at("post.v5")) << sig;
    EXPECT_FALSE(exists_at("__temp__.tmp")) << sig;
  }
}

// An interruption while the progress line of option mode is on the terminal
// takes it off: after the last progress line the terminal was given comes
// its blank.
TEST(InterruptedOptionMode, TheProgressLineIsBlanked) {
  scratch_dir dir;
  std::filesystem::create_directory("cam");
  constexpr int count = 640;  // ten steps of 64 files
  for (int i = 0; i < count; ++i)
    write_file("cam/p" + std::to_string(1000 + i) + ".txt", "614. \"Canned text:\"\r\n");
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave_name = ptsname(master);
  std::vector<std::string> store = polderix_argv({"-q", "--type=m", "cam"});
  const std::vector<char*> argv = exec_argv(store);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setsid();
    const int slave = open(slave_name.c_str(), O_RDWR);  // the controlling terminal
    const int null = open("/dev/null", O_RDWR);
    if (slave < 0 || null < 0) _exit(126);
    termios mode{};
    tcgetattr(slave, &mode);
    cfmakeraw(&mode);
    tcsetattr(slave, TCSANOW, &mode);
    dup2(null, 0);
    dup2(null, 1);
    dup2(slave, 2);
    close(master);
    close(slave);
    close(null);
    // A descriptor limit that keeps 64 files in flight at a time.
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = 12 + 3 * 64;
    setrlimit(RLIMIT_NOFILE, &limit);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // Held still for a while once its first step is done, the run shows its
  // progress as it starts the next one.
  int status = 0;
  bool ended = false;
  while (!exists_at("cam/p1000.v5") && !(ended = waitpid(pid, &status, WNOHANG) == pid)) {
  }
  ASSERT_FALSE(ended) << "the run ended before its first step was seen";
  kill(pid, SIGSTOP);
  waitpid(pid, &status, WUNTRACED);
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  kill(pid, SIGCONT);
  const std::string of = " of " + std::to_string(count);
  std::string shown;
  char buf[256];
  while (shown.find(of) == std::string::npos) {
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, 10000) <= 0) break;
    const ssize_t got = read(master, buf, sizeof buf);
    if (got <= 0) break;
    shown.append(buf, static_cast<std::size_t>(got));
  }
  kill(pid, SIGSTOP);
  waitpid(pid, &status, WUNTRACED);
  kill(pid, SIGINT);
  kill(pid, SIGCONT);
  waitpid(pid, &status, 0);
  fcntl(master, F_SETFL, O_NONBLOCK);
  ssize_t got = 0;
  while ((got = read(master, buf, sizeof buf)) > 0)
    shown.append(buf, static_cast<std::size_t>(got));
  close(master);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  const std::size_t last = shown.rfind(of);
  ASSERT_NE(last, std::string::npos) << "no progress line: " << shown;
  const std::size_t start = shown.rfind('\r', last);
  ASSERT_NE(start, std::string::npos) << shown;
  const std::size_t width = last + of.size() - start - 1;
  std::string blank(width + 2, ' ');
  blank.front() = '\r';
  blank.back() = '\r';
  EXPECT_NE(shown.find(blank, last), std::string::npos) << shown;
}

}  // namespace
