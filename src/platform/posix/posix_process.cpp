#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/process.h"

namespace {

// Closes a descriptor once; -1 is none.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// A pipe whose two ends are closed with it; both close on exec.
struct pipe_ends {
  int read = -1;
  int write = -1;
  pipe_ends() = default;
  pipe_ends(const pipe_ends&) = delete;
  pipe_ends& operator=(const pipe_ends&) = delete;
  ~pipe_ends() {
    close_fd(read);
    close_fd(write);
  }
  int open() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
    read = fds[0];
    write = fds[1];
    return 0;
  }
};

// Writes `input` to `fd`, then closes it. A program that ends before it has
// read everything closes the pipe: the write then fails (EPIPE), and the
// SIGPIPE it raises, blocked in this thread, is taken back.
void feed(int fd, std::string_view input) {
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  while (!input.empty()) {
    const ssize_t done = ::write(fd, input.data(), input.size());
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      const timespec now{};
      sigtimedwait(&pipe_signal, nullptr, &now);
      break;
    }
    input.remove_prefix(static_cast<std::size_t>(done));
  }
  ::close(fd);
}

// The spawn's file actions and attributes, destroyed with it.
struct spawn_setup {
  posix_spawn_file_actions_t actions{};
  posix_spawnattr_t attributes{};
  spawn_setup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  spawn_setup(const spawn_setup&) = delete;
  spawn_setup& operator=(const spawn_setup&) = delete;
  ~spawn_setup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
};

}  // namespace

os_result<program_output> run_program_on_path(const char* program,
                                              std::span<const char* const> args,
                                              const std::string& dir, std::string_view input) {
  os_result<program_output> result;
  pipe_ends to_child;
  pipe_ends from_child;
  if (const int code = to_child.open(); code != 0) return {{}, os_error(code)};
  if (const int code = from_child.open(); code != 0) return {{}, os_error(code)};

  spawn_setup setup;
  posix_spawn_file_actions_adddup2(&setup.actions, to_child.read, 0);
  posix_spawn_file_actions_adddup2(&setup.actions, from_child.write, 1);
  posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&setup.actions, dir.c_str());
  // The program starts as a program started from a shell would: the signals
  // this one ignores (SIGPIPE, SIGXFSZ) at their defaults, none blocked.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
  posix_spawnattr_setsigmask(&setup.attributes, &none);
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program));
  for (const char* arg : args) argv.push_back(const_cast<char*>(arg));
  argv.push_back(nullptr);
  pid_t child = 0;
  if (const int code =
          posix_spawnp(&child, program, &setup.actions, &setup.attributes, argv.data(), environ);
      code != 0)
    return {{}, os_error(code)};
  close_fd(to_child.read);
  close_fd(from_child.write);

  // The input goes in while the output comes out: a program that answers
  // as it reads would otherwise fill one pipe while this one fills the other.
  const int feed_fd = to_child.write;
  to_child.write = -1;
  std::thread feeder;
  try {
    feeder = std::thread(feed, feed_fd, input);
  } catch (const std::system_error&) {
    // No thread to feed it: the program reads an empty input.
    ::close(feed_fd);
  }
  char buf[65536];
  for (;;) {
    const ssize_t got = ::read(from_child.read, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    result.value.output.append(buf, static_cast<std::size_t>(got));
  }
  close_fd(from_child.read);
  if (feeder.joinable()) feeder.join();
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return {{}, os_error(errno)};
  }
  result.value.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}
