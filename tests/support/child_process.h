// POSIX only: a piece of a test run in a child process, for what a test
// process must not do to itself (take signals, change its user, read its
// standard input from elsewhere).
#pragma once

#ifndef _WIN32

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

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
