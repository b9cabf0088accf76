// The platform layer on POSIX systems.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/stdin_line.h"

struct os_file {
  int fd;
};

namespace {

// Writes all of `n` bytes to `fd`, retrying after interruptions.
bool write_all(int fd, const char* buf, std::size_t n) {
  while (n > 0) {
    const ssize_t done = ::write(fd, buf, n);
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    buf += done;
    n -= static_cast<std::size_t>(done);
  }
  return true;
}

// What an interruption undoes, prepared before it can come: the handler reads
// these and calls nothing but write, unlink, signal and raise, which are safe
// in a signal handler.
volatile sig_atomic_t colour_set = 0;       // a colour is in force on the terminal
volatile sig_atomic_t interrupt_tty = -1;   // the terminal's descriptor, or -1
volatile sig_atomic_t interrupt_armed = 0;  // interrupt_path names a file to remove
char interrupt_path[4096];

constexpr int interrupt_signals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr char colour_reset[] = "\x1b[0m";

extern "C" void on_interrupt(int sig) {
  const int saved = errno;
  if (colour_set != 0 && interrupt_tty >= 0) {
    const ssize_t written = ::write(interrupt_tty, colour_reset, sizeof colour_reset - 1);
    static_cast<void>(written);
  }
  if (interrupt_armed != 0) ::unlink(interrupt_path);
  // The signal is blocked while this handler runs: raised again with its
  // default action, it ends the process as soon as the handler returns.
  ::signal(sig, SIG_DFL);
  ::raise(sig);
  errno = saved;
}

// The set of the interruption signals.
sigset_t interrupt_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : interrupt_signals) sigaddset(&set, sig);
  return set;
}

// open() retried after interruptions.
int open_retrying(const char* path, int flags) {
  int fd = -1;
  do {
    fd = ::open(path, flags, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Whether `fd` is a regular file and still the one that `name` refers to
// (the name itself, not a link's target).
bool is_regular_named(int fd, const char* name) {
  struct stat held {};
  struct stat named {};
  return ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::lstat(name, &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Makes reads and writes on `fd` wait again, after an open with O_NONBLOCK.
bool clear_nonblock(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

class posix_platform final : public platform {
 public:
  posix_platform() {
    // A closed pipe on standard output makes a write fail rather than end
    // the run: the files are the run's result, and the exit status tells it.
    std::signal(SIGPIPE, SIG_IGN);
  }

  ~posix_platform() override {
    if (tty_ >= 0) ::close(tty_);
  }

  void console_clear() override { tty_write("\x1b[2J\x1b[H"); }
  void console_set_color(int color) override {
    // The sixteen console colours: 0-7 normal, 8-15 bright.
    static const int ansi[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
    if (color < 0 || color > 15) return;
    char seq[16];
    std::snprintf(seq, sizeof seq, "\x1b[%dm", ansi[color]);
    tty_write(seq);
    colour_set = 1;
  }
  void console_reset_color() override {
    tty_write(colour_reset);
    colour_set = 0;
  }
  void console_write(const char* text) override {
    if (console() >= 0) {
      tty_write(text);
    } else {
      stdout_write(text, std::strlen(text));
    }
  }

  bool stdin_read_line(std::string& line, std::size_t keep) override {
    return read_stdin_line(line, keep);
  }
  void stdout_write(const char* text, std::size_t n) override { std::fwrite(text, 1, n, stdout); }
  void stderr_write(const char* text, std::size_t n) override {
    std::fflush(stdout);  // keep the order of what the user sees
    std::fwrite(text, 1, n, stderr);
  }
  os_file* stdout_file() override {
    static os_file out{1};
    return &out;
  }

  os_file* file_open_read(const char* path) override {
    // O_NOFOLLOW refuses a symbolic link at the name; O_NONBLOCK keeps a
    // FIFO or a device from blocking the open, and the test below refuses
    // them and directories: only a plain file is an input.
    const int fd = open_retrying(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // Held locked, the file is converted by this run alone. It must still be
    // the file the name refers to: a run that has just replaced it released
    // it, and its text is now the backup.
    if (!is_regular_named(fd, path) || !clear_nonblock(fd) || ::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        !is_regular_named(fd, path)) {
      ::close(fd);
      return nullptr;
    }
    return new os_file{fd};
  }

  bool file_is_named(os_file* file, const char* path) override {
    return is_regular_named(file->fd, path);
  }

  read_status file_read(os_file* file, char* buf, std::size_t cap, std::size_t* got) override {
    *got = 0;
    for (;;) {
      const ssize_t n = ::read(file->fd, buf, cap);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return read_status::error;
      if (n == 0) return read_status::end;
      *got = static_cast<std::size_t>(n);
      return read_status::data;
    }
  }

  os_file* temp_open(const char* name, bool* created) override {
    // O_NOFOLLOW refuses a symbolic link at the name; O_NONBLOCK keeps a FIFO
    // planted there from blocking the open, and temp_check refuses it. The
    // file is created with O_EXCL, so that this run knows it made it; a name
    // removed between the two opens is tried again.
    *created = false;
    constexpr int flags = O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    for (int attempt = 0; attempt < 8; ++attempt) {
      const int fd = open_retrying(name, flags | O_CREAT | O_EXCL);
      if (fd >= 0) {
        *created = true;
        return new os_file{fd};
      }
      if (errno != EEXIST) return nullptr;
      const int existing = open_retrying(name, flags);
      if (existing >= 0) return new os_file{existing};
      if (errno != ENOENT) return nullptr;
    }
    return nullptr;
  }

  lock_status file_lock(os_file* file) override {
    int rc = -1;
    do {
      rc = ::flock(file->fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) return lock_status::held;
    return errno == EWOULDBLOCK ? lock_status::busy : lock_status::failed;
  }

  temp_state temp_check(os_file* file, const char* name) override {
    // The name must still refer to the file now held: a run that has just
    // renamed it onto its input released it, and that file is not ours.
    struct stat held {};
    if (!is_regular_named(file->fd, name) || ::fstat(file->fd, &held) != 0)
      return temp_state::foreign;
    // Another name of the file (another file's, or the input's own) would
    // lose its text to the temporary one.
    return held.st_nlink == 1 ? temp_state::ours : temp_state::linked;
  }

  bool file_truncate(os_file* file) override {
    return clear_nonblock(file->fd) && ::ftruncate(file->fd, 0) == 0;
  }

  bool file_write(os_file* file, const char* buf, std::size_t n) override {
    return write_all(file->fd, buf, n);
  }

  bool file_sync(os_file* file) override { return ::fsync(file->fd) == 0; }

  bool file_copy_mode(os_file* file, const char* path) override {
    struct stat st {};
    if (::stat(path, &st) != 0) return false;
    return ::fchmod(file->fd, st.st_mode & 07777) == 0;
  }

  bool file_copy_owner(os_file* file, const char* path) override {
    // Only the superuser may give a file away; the owner may still give it
    // a group of their own.
    struct stat st {};
    if (::stat(path, &st) != 0) return false;
    return ::fchown(file->fd, st.st_uid, st.st_gid) == 0 ||
           ::fchown(file->fd, static_cast<uid_t>(-1), st.st_gid) == 0;
  }

  bool file_same_volume(os_file* file, const char* path) override {
    struct stat held {};
    struct stat st {};
    return ::fstat(file->fd, &held) == 0 && ::stat(path, &st) == 0 && held.st_dev == st.st_dev;
  }

  bool file_close(os_file* file) override {
    const int rc = ::close(file->fd);
    delete file;
    return rc == 0 || errno == EINTR;
  }

  bool names_fold_case() override { return false; }

  bool file_exists(const char* path) override {
    struct stat st {};
    return ::stat(path, &st) == 0;
  }

  bool file_remove(const char* path) override { return ::unlink(path) == 0; }

  bool file_rename(const char* from, const char* to) override { return ::rename(from, to) == 0; }

  link_status file_link(const char* from, const char* to) override {
    if (::link(from, to) == 0) return link_status::done;
    switch (errno) {
      // No hard links on this file system, or none that this user may make
      // (EPERM also stands for protected hard links).
      case EPERM:
      case EOPNOTSUPP:
#if ENOTSUP != EOPNOTSUPP
      case ENOTSUP:
#endif
      case ENOSYS:
      case EMLINK:
      case EXDEV:
        return link_status::unsupported;
      default:
        return link_status::failed;
    }
  }

  bool file_replace(const char* from, const char* to) override {
    return ::rename(from, to) == 0;
  }

  void interrupts_install() override {
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    action.sa_mask = interrupt_set();
    for (int sig : interrupt_signals) {
      // A signal ignored when the program started (nohup, a background job)
      // stays ignored.
      struct sigaction previous {};
      if (::sigaction(sig, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
      ::sigaction(sig, &action, nullptr);
    }
  }

  void interrupt_removes(const char* path) override {
    interrupt_armed = 0;
    if (path == nullptr || std::strlen(path) >= sizeof interrupt_path) return;
    std::strcpy(interrupt_path, path);
    interrupt_armed = 1;
  }

  void interrupts_hold(bool hold) override {
    const sigset_t set = interrupt_set();
    ::pthread_sigmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
  }

  bool dir_sync(const char* path) override {
    const char* slash = std::strrchr(path, '/');
    std::string dir = slash == nullptr ? std::string(".") : std::string(path, slash - path + 1);
    int fd = -1;
    do {
      fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    // A file system that cannot sync a directory says EINVAL: it has nothing
    // of the directory's own to write.
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    ::close(fd);
    return synced;
  }

  bool dir_exists(const char* path) override {
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
  }

  bool dir_list(const char* path, std::vector<std::string>& names) override {
    DIR* dir = ::opendir(path);
    if (dir == nullptr) return false;
    const int fd = ::dirfd(dir);
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
      struct stat st {};
      if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
        names.emplace_back(entry->d_name);
      errno = 0;
    }
    const bool complete = errno == 0;
    ::closedir(dir);
    return complete;
  }

  // The shell expands wildcards on POSIX.
  bool expand_wildcards(const char*, std::vector<std::string>&) override {
    return false;
  }

 private:
  // The controlling terminal, opened on first use; -1 without one.
  int console() {
    if (!tty_tried_) {
      tty_tried_ = true;
      tty_ = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
      interrupt_tty = tty_;
    }
    return tty_;
  }

  // Writes to the terminal; nothing without one.
  void tty_write(const char* text) {
    if (console() < 0) return;
    std::fflush(stdout);  // keep the order of what the user sees
    write_all(tty_, text, std::strlen(text));
  }

  int tty_ = -1;
  bool tty_tried_ = false;
};

}  // namespace

platform& native_platform() {
  static posix_platform instance;
  return instance;
}
