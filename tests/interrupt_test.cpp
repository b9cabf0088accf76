// A run interrupted by a signal while it holds its temporary file, in a
// child process with a pseudo-terminal as its controlling terminal: the
// console colour is reset, the temporary file removed, and the process ends
// by the signal.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "output/output.h"
#include "platform/platform.h"
#include "support/scratch_dir.h"
#include "support/store_rows.h"

namespace {

// What the child wrote to the terminal, read until it ended; its wait status.
struct child_end {
  std::string terminal;
  int status = 0;
};

// Runs `body` in a child process whose controlling terminal is a new
// pseudo-terminal.
template <typename Body>
child_end run_on_new_terminal(Body body) {
  child_end end;
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return end;
  const std::string slave_name = ptsname(master);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int slave = open(slave_name.c_str(), O_RDWR);  // becomes the controlling terminal
    if (slave < 0) _exit(126);
    body();
    _exit(0);
  }
  // Read while the child runs, then what is left.
  for (;;) {
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, 100) > 0 && (ready.revents & POLLIN) != 0) {
      char buf[256];
      const ssize_t n = read(master, buf, sizeof buf);
      if (n > 0) end.terminal.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (waitpid(pid, &end.status, WNOHANG) == pid) break;
  }
  close(master);
  return end;
}

TEST(Interrupt, ResetsTheColourAndRemovesTheTemporaryFile) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    scratch_dir dir;
    const child_end end = run_on_new_terminal([sig] {
      platform& os = native_platform();
      os.interrupts_install();
      set_rows({"584. \"Canned text:\"\n"});
      os.console_set_color(12);
      boolean ok = TRUE;
      write_temp_file(temp_name, &ok);
      if (!ok || !exists_at(temp_name)) _exit(125);
      raise(sig);
      _exit(124);  // not reached: the signal ends the process
    });
    ASSERT_TRUE(WIFSIGNALED(end.status)) << sig << ": exit " << WEXITSTATUS(end.status);
    EXPECT_EQ(WTERMSIG(end.status), sig);
    EXPECT_EQ(end.terminal, "\x1b[91m\x1b[0m") << sig;
    EXPECT_FALSE(exists_at(temp_name)) << sig;
  }
}

TEST(Interrupt, WaitsWhileNamesChangeTogether) {
  // A signal that comes while interruptions are held takes effect once they
  // are released; the temporary file given up meanwhile stays removed, and
  // nothing that is not named is touched.
  scratch_dir dir;
  write_file("other", "kept");
  const child_end end = run_on_new_terminal([] {
    platform& os = native_platform();
    os.interrupts_install();
    os.interrupts_hold(true);
    raise(SIGTERM);
    write_file("reached", "");
    os.interrupts_hold(false);
    _exit(124);
  });
  ASSERT_TRUE(WIFSIGNALED(end.status));
  EXPECT_EQ(WTERMSIG(end.status), SIGTERM);
  EXPECT_TRUE(exists_at("reached"));
  EXPECT_EQ(end.terminal, "");  // no colour was set: nothing to reset
  EXPECT_EQ(read_file("other"), "kept");
}

}  // namespace

#endif  // _WIN32
