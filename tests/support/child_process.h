// POSIX only: a piece of a test run in a child process, for what a test
// process must not do to itself (take signals, change its user, read its
// standard input from elsewhere), also on a terminal of its own.
#pragma once

#ifndef _WIN32

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

// Runs `body` in a child process, which ends with the code `body` returns
// (unless a signal ends it first); the child's wait status, or -1 when no
// child could be made.
template <typename Body>
int run_in_child(Body body) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) _exit(body());
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return status;
}

// What the child wrote to its terminal, read until it ended; its wait status.
struct child_end {
  std::string terminal;
  int status = -1;
};

// Runs `body` in a child process whose controlling terminal is a new
// pseudo-terminal; the child ends with the code `body` returns.
template <typename Body>
child_end run_on_new_terminal(Body body) {
  child_end end;
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return end;
  const std::string slave_name = ::ptsname(master);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();
    const int slave = ::open(slave_name.c_str(), O_RDWR);  // the controlling terminal now
    if (slave < 0) _exit(126);
    _exit(body());
  }
  for (;;) {
    pollfd ready{master, POLLIN, 0};
    if (::poll(&ready, 1, 100) > 0 && (ready.revents & POLLIN) != 0) {
      char buf[256];
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n > 0) end.terminal.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (::waitpid(pid, &end.status, WNOHANG) == pid) break;
  }
  ::close(master);
  return end;
}

// What a wait status says, for test messages.
inline std::string describe_status(int status) {
  if (status == -1) return "no child process";
  if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
  return "exit " + std::to_string(WEXITSTATUS(status));
}

// The user tests take on, in a child, where a case needs one other than
// root: nobody.
inline constexpr unsigned other_uid = 65534;

// Makes the calling (child) process the user `other_uid`, group and all;
// false when it cannot.
inline bool become_other_user() {
  return setgroups(0, nullptr) == 0 && setgid(other_uid) == 0 && setuid(other_uid) == 0;
}

#endif  // _WIN32
