// The real executable's standard streams: a closed pipe on standard output,
// and an answer that never ends on standard input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/run_util.h"
#include "support/sanitizer.h"
#include "support/scratch_dir.h"

namespace {

struct child_run {
  int status = -1;       // exit status, or -1 when it did not exit
  int signal = 0;        // the signal that ended it, if one did
  bool running = false;  // still running when the wait was over (then killed)
  std::string err;       // standard error
};

// Runs the executable with `args` in the current directory, standard input
// from `in`, standard output to `out`, SIGPIPE at its default (as a shell
// starts a program), and at most `memory` bytes of address space (0: no
// limit). Waits up to `wait_ms`; a run still going then is killed.
child_run run_with(const std::vector<std::string>& args, int in, int out, rlim_t memory,
                   int wait_ms) {
  std::vector<std::string> argv_store = polderix_argv(args);
  const std::vector<char*> argv = exec_argv(argv_store);
  int err_pipe[2];
  if (pipe(err_pipe) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    std::signal(SIGPIPE, SIG_DFL);
    setsid();
    dup2(in, 0);
    dup2(out, 1);
    dup2(err_pipe[1], 2);
    close(err_pipe[0]);
    close(err_pipe[1]);
    if (memory > 0) {
      const rlimit limit{memory, memory};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(err_pipe[1]);
  child_run result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  int status = 0;
  bool open = true;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) break;
    if (open) {
      pollfd fd{err_pipe[0], POLLIN, 0};
      if (poll(&fd, 1, static_cast<int>(std::min<long long>(left, 50))) > 0) {
        char buf[512];
        const ssize_t n = read(err_pipe[0], buf, sizeof buf);
        if (n > 0) {
          result.err.append(buf, static_cast<std::size_t>(n));
        } else {
          open = false;
        }
      }
    } else {
      usleep(10000);
    }
    if (waitpid(pid, &status, WNOHANG) == pid) {
      close(err_pipe[0]);
      if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
      if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
      return result;
    }
  }
  result.running = true;
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  close(err_pipe[0]);
  return result;
}

// A pipe whose reading end is closed: every write to it fails.
struct closed_pipe {
  int write_end = -1;
  closed_pipe() {
    int ends[2];
    if (pipe(ends) == 0) {
      close(ends[0]);
      write_end = ends[1];
    }
  }
  ~closed_pipe() { close(write_end); }
  closed_pipe(const closed_pipe&) = delete;
  closed_pipe& operator=(const closed_pipe&) = delete;
};

const std::string old_text = dos("(cantext)\n614. \"Canned text:\"\n\n683. \"Post processor:\"\n");
const std::string new_text = dos("(cantext)\n584. \"Canned text:\"\n\n683. \"Post processor:\"\n");

TEST(Streams, ClosedStandardOutputChangesNeitherTheFilesNorTheStatus) {
  const struct {
    const char* what;
    std::vector<std::string> args;
    int status;
    const std::string& text_after;
  } cases[] = {
      {"a conversion", {"m", "post"}, 0, new_text},
      {"a file already converted", {"m", "new"}, 0, old_text},
      {"a failed run", {"x", "post"}, 1, old_text},
  };
  for (const auto& c : cases) {
    scratch_dir dir;
    write_file("post.txt", old_text);
    write_file("new.txt", new_text);
    closed_pipe out;
    const int in = open("/dev/null", O_RDONLY);
    const child_run r = run_with(c.args, in, out.write_end, 0, 10000);
    close(in);
    EXPECT_EQ(r.signal, 0) << c.what;
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.err, "") << c.what;
    EXPECT_EQ(read_file("post.txt"), c.text_after) << c.what;
    EXPECT_EQ(exists_at("post.v5"), c.status == 0 && c.args[1] == "post") << c.what;
    EXPECT_EQ(read_file("new.txt"), new_text) << c.what;
    EXPECT_FALSE(exists_at("__temp__.tmp")) << c.what;
  }
}

TEST(Streams, HelpOrVersionThatCannotBeWrittenFails) {
  for (const char* option : {"--help", "-h", "--version"}) {
    closed_pipe out;
    const int in = open("/dev/null", O_RDONLY);
    const child_run r = run_with({option}, in, out.write_end, 0, 10000);
    close(in);
    EXPECT_EQ(r.signal, 0) << option;
    EXPECT_EQ(r.status, 1) << option;
    EXPECT_EQ(r.err, "polderix: cannot write to standard output\n") << option;
  }
}

TEST(Streams, EndlessAnswerEndsAsAnInvalidOne) {
  if (address_sanitizer) GTEST_SKIP() << "the sanitizer reserves more than the limit";
  // An answer of zero bytes without a line end, under 128 MiB of address
  // space: kept whole, it would pass the limit within a second; read to its
  // end, it would keep the run going for ever.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"m"}}) {
    scratch_dir dir;
    const int in = open("/dev/zero", O_RDONLY);
    const int out = open("/dev/null", O_WRONLY);
    const child_run r = run_with(args, in, out, rlim_t{128} << 20, 2000);
    close(in);
    close(out);
    EXPECT_FALSE(r.running) << "still reading after 2 s";
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.signal, 0);
  }
}

}  // namespace

namespace {

// A file too large for the memory the run may have: loading it fails as a
// memory failure, told as always, and nothing on disk changes.
TEST(Streams, MemoryThatCannotBeHadEndsTheRunAndTouchesNothing) {
  if (address_sanitizer) GTEST_SKIP() << "the sanitizer reserves more than the limit";
  scratch_dir dir;
  std::string text;
  for (int n = 0; n < 1500000; ++n) text += "614. \"Canned text:\"\r\n";
  write_file("post.txt", text);
  const int in = open("/dev/null", O_RDONLY);
  int out_pipe[2];
  ASSERT_EQ(pipe(out_pipe), 0);
  // 48 MiB: room for the program and the 33 MB of bytes read, not for its
  // 1.5 million rows as well.
  const child_run r = run_with({"m", "post"}, in, out_pipe[1], rlim_t{48} << 20, 20000);
  close(in);
  close(out_pipe[1]);
  std::string out;
  char buf[4096];
  ssize_t n = 0;
  while ((n = read(out_pipe[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  close(out_pipe[0]);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(out, " POLDERIX Utility\n\r------------------\n\rMemory error\n");
  EXPECT_EQ(read_file("post.txt"), text);
  EXPECT_FALSE(exists_at("post.v5"));
  EXPECT_FALSE(exists_at("__temp__.tmp"));
}

// A file of 20 MB converts in 64 MiB: its bytes are read into a buffer
// that grows to their size, and the converted text is written in pieces.
// The text is the same as without a limit.
TEST(Streams, ATwentyMegabyteFileConvertsIn64MebibytesOfAddressSpace) {
  if (address_sanitizer) GTEST_SKIP() << "the sanitizer reserves more than the limit";
  // The sample once, then entries that the conversion passes over: a file
  // holding the sample's canned text block more than once is refused.
  std::string text = read_file(std::filesystem::path(POLDERIX_SOURCE_DIR) / "samples/millpost.txt");
  const std::string filler = "30000. \"" + std::string(60, 'x') + "\"\r\n";
  while (text.size() < 20000000) text += filler;
  // The run in the current directory, with `memory` bytes of address space
  // at most (0: no limit); the converted text.
  const auto convert = [&text](rlim_t memory) {
    const scratch_dir dir;
    write_file("post.txt", text);
    const int null = open("/dev/null", O_RDWR);
    const child_run r = run_with({"m", "post"}, null, null, memory, 20000);
    close(null);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(read_file("post.v5") == text) << "the backup is not the text read";
    EXPECT_FALSE(exists_at("__temp__.tmp"));
    return read_file("post.txt");
  };
  // Compared, not printed: a failure would print 20 MB.
  const std::string converted = convert(rlim_t{64} << 20);
  const std::string unlimited = convert(0);
  EXPECT_TRUE(converted != text) << "not converted";
  EXPECT_TRUE(converted == unlimited)
      << converted.size() << " bytes, without a limit " << unlimited.size();
}

}  // namespace

namespace {

// Reads end at the first line that no text may hold: a 1 GB sparse file in
// a folder is passed over, and endless zeros on standard input end as a
// line too long, each within a few hundred MB of address space. Read whole,
// either would pass the limit (and the zeros would never end).
TEST(Streams, ReadsEndAtTheFirstBadLine) {
  if (address_sanitizer) GTEST_SKIP() << "the sanitizer reserves more than the limit";
  const scratch_dir dir;
  std::filesystem::create_directory("cam");
  const std::string post =
      read_file(std::filesystem::path(POLDERIX_SOURCE_DIR) / "samples/millpost.txt");
  write_file("cam/post.txt", post);
  write_file("cam/sparse.txt", "");
  std::filesystem::resize_file("cam/sparse.txt", std::uintmax_t{1} << 30);
  const struct {
    const char* what;
    std::vector<std::string> args;
    const char* input;
    int status;
    std::string err;
    std::string out;
  } cases[] = {
      {"a sparse file in a folder",
       {"-c", "cam"},
       "/dev/null",
       1,
       "",
       "needs conversion: cam/post.txt (mill: 1 block renumbered and moved, 1 inserted)\n"
       "1 needs conversion, 0 already in the new numbering, 0 failed, 1 skipped\n"},
      // Named, and no post text file: skipped, and the call found none.
      {"zeros on standard input",
       {"-c", "-"},
       "/dev/zero",
       2,
       "polderix: -: skipped: not a post text file\npolderix: no post text file\n",
       "0 need conversion, 0 already in the new numbering, 0 failed, 1 skipped\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int in = open(c.input, O_RDONLY);
    const int out = open("out", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const child_run r = run_with(c.args, in, out, rlim_t{256} << 20, 20000);
    close(in);
    close(out);
    EXPECT_FALSE(r.running) << "still reading after 20 s";
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(read_file("out"), c.out);
  }
  EXPECT_EQ(read_file("cam/post.txt"), post);
  EXPECT_EQ(std::filesystem::file_size("cam/sparse.txt"), std::uintmax_t{1} << 30);
}

}  // namespace
