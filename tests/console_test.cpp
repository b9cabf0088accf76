// The console and the standard streams: answers read line by line within a
// bound, and the order and failure of what is written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "support/test_console.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "support/child_process.h"
#include "support/scratch_dir.h"
#endif

namespace {

// The answers read from `input` until its end, each as read_line keeps it.
std::vector<std::string> answers(const std::string& input, std::size_t keep, std::size_t bound) {
  test_console con;
  con.set_input(input);
  std::vector<std::string> got;
  std::string line;
  while (con.read_line(line, keep, bound)) got.push_back(line);
  return got;
}

TEST(ReadLine, KeepsThePartAskedForAndStopsAtTheBound) {
  using lines = std::vector<std::string>;
  const struct {
    std::string input;
    std::size_t keep;
    std::size_t bound;
    lines want;
  } cases[] = {
      {"m\nlathe\r\n\n", 10, 100, {"m", "lathe", ""}},
      {"last line", 10, 100, {"last line"}},
      {"cr at the end\r", 20, 100, {"cr at the end"}},
      {"", 10, 100, {}},
      // Longer than kept, within the bound: read whole, the rest dropped.
      {"0123456789abc\nnext\n", 4, 100, {"0123", "next"}},
      // A carriage return that was not kept is no line end of the kept part.
      {"0123\r\n", 4, 100, {"0123"}},
      {"01234\r\n", 4, 100, {"0123"}},
      // Exactly the bound, with either line end: one line.
      {"abcde\nnext\n", 10, 5, {"abcde", "next"}},
      {"abcde\r\nnext\n", 10, 5, {"abcde", "next"}},
      // Past the bound: read no further, the rest left for the next read.
      {"abcdefgh\nnext\n", 10, 5, {"abcdef", "gh", "next"}},
      {"abcde\rxyz\n", 10, 5, {"abcde\rx", "yz"}},
  };
  for (const auto& c : cases) EXPECT_EQ(answers(c.input, c.keep, c.bound), c.want) << c.input;
}

TEST(TestConsole, KeepsWhatEachStreamAndTheConsoleGot) {
  test_console con;
  con.clear();
  con.set_color(12);
  con.write("Error");
  con.reset_color();
  con.out("1\n", 2);
  con.err("oops\n", 5);
  EXPECT_EQ(con.console_log(), "clear\ncolor 12\nwrite Error\nreset\n");
  EXPECT_EQ(con.output(), "Error1\n");
  EXPECT_EQ(con.errors(), "oops\n");
  EXPECT_TRUE(con.flush());
  con.set_env("POLDERIX_TEST", "x");
  EXPECT_STREQ(con.env("POLDERIX_TEST"), "x");
  EXPECT_EQ(con.env("PATH"), nullptr);
  EXPECT_FALSE(con.is_terminal(1));
  con.set_terminal(1, true);
  EXPECT_TRUE(con.is_terminal(1));
  con.fail_stdout();
  con.out("lost", 4);
  EXPECT_FALSE(con.flush());
  EXPECT_EQ(con.output(), "Error1\n");
}

}  // namespace

#ifndef _WIN32

namespace {

// Runs `body` in a child whose standard input is the file `input`.
template <typename Body>
int with_stdin(const char* input, Body body) {
  return run_in_child([&] {
    const int fd = ::open(input, O_RDONLY);
    if (fd < 0 || ::dup2(fd, 0) != 0) return 90;
    return body();
  });
}

TEST(Console, EndlessLineEndsAsATooLongAnswer) {
  // polderix m < /dev/zero: the answer ends after the bound, within a
  // moment, and takes no memory beyond what is kept.
  const int status = with_stdin("/dev/zero", [] {
    ::alarm(10);
    std::string line;
    if (!native_console().read_line(line, 81, 4096)) return 1;
    if (line != std::string(81, '\0')) return 2;
    return native_console().read_line(line, 81, 4096) && line.size() == 81 ? 0 : 3;
  });
  EXPECT_EQ(status, 0) << describe_status(status);
}

TEST(Console, StandardInputIsReadLineByLine) {
  scratch_dir dir;
  write_file("answers", "m\r\n" + std::string(300, 'x') + "\n\xe9t\xe9\n");
  const int status = with_stdin("answers", [] {
    console& con = native_console();
    std::string line;
    if (!con.read_line(line, 10, 100) || line != "m") return 1;
    if (!con.read_line(line, 10, 100) || line != std::string(10, 'x')) return 2;
    if (!con.read_line(line, 10, 1000) || line != std::string(10, 'x')) return 3;  // the rest
    if (!con.read_line(line, 10, 100) || line != "\xe9t\xe9") return 4;
    return con.read_line(line, 10, 100) ? 5 : 0;
  });
  EXPECT_EQ(status, 0) << describe_status(status);
}

// Runs `body` in a child whose standard output and error both go to one
// pipe; what the child wrote there, and its wait status.
template <typename Body>
std::pair<std::string, int> with_output_pipe(Body body) {
  int fds[2];
  if (::pipe(fds) != 0) return {"", -1};
  const int status = run_in_child([&] {
    ::close(fds[0]);
    if (::dup2(fds[1], 1) != 1 || ::dup2(fds[1], 2) != 2) return 90;
    return body();
  });
  ::close(fds[1]);
  std::string got;
  char buf[256];
  ssize_t n = 0;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  return {got, status};
}

TEST(Console, StandardErrorComesAfterWhatStandardOutputHasPending) {
  const auto [got, status] = with_output_pipe([] {
    console& con = native_console();
    con.out("1. prompt ", 10);
    con.err("error\n", 6);
    con.out("2.\n", 3);
    if (con.is_terminal(1) || con.is_terminal(2)) return 1;
    return con.flush() ? 0 : 2;
  });
  EXPECT_EQ(status, 0) << describe_status(status);
  EXPECT_EQ(got, "1. prompt error\n2.\n");
}

TEST(Console, FlushTellsAClosedPipe) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  const int status = run_in_child([&] {
    std::signal(SIGPIPE, SIG_IGN);
    if (::dup2(fds[1], 1) != 1) return 90;
    native_console().out("lost\n", 5);
    return native_console().flush() ? 1 : 0;
  });
  ::close(fds[1]);
  EXPECT_EQ(status, 0) << describe_status(status);
}

TEST(Console, TerminalsAndTheEnvironmentAreTheSystemsOwn) {
  const int status = run_in_child([] {
    console& con = native_console();
    const int tty = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (tty < 0 || ::grantpt(tty) != 0 || ::unlockpt(tty) != 0) return 90;
    const int slave = ::open(::ptsname(tty), O_RDWR | O_NOCTTY);
    if (slave < 0 || ::dup2(slave, 1) != 1) return 91;
    const int null = ::open("/dev/null", O_WRONLY);
    if (null < 0 || ::dup2(null, 2) != 2) return 92;
    if (!con.is_terminal(1) || con.is_terminal(2) || con.own_console()) return 1;
    if (::setenv("POLDERIX_TEST", "mill", 1) != 0 || ::unsetenv("POLDERIX_UNSET") != 0) return 93;
    const char* set = con.env("POLDERIX_TEST");
    if (set == nullptr || std::string(set) != "mill" || con.env("POLDERIX_UNSET") != nullptr)
      return 2;
    return 0;
  });
  EXPECT_EQ(status, 0) << describe_status(status);
}

}  // namespace

#endif  // _WIN32
