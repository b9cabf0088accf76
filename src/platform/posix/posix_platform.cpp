// The platform layer on POSIX systems.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "platform/reserve.h"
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

// open(2), retried after interruptions; -1 on failure.
int open_fd(const char* path, int flags, mode_t mode) {
  int fd = -1;
  do {
    fd = ::open(path, flags, mode);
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
  }
  void console_reset_color() override { tty_write("\x1b[0m"); }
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
  void stderr_write(const char* text) override {
    write_all(STDERR_FILENO, text, std::strlen(text));
  }
  bool flush_all() override { return std::fflush(nullptr) == 0 && std::ferror(stdout) == 0; }

  void* mem_alloc_zeroed(std::size_t bytes) override { return reserve_alloc_zeroed(bytes); }
  void* mem_resize(void* block, std::size_t bytes) override { return reserve_resize(block, bytes); }
  void mem_release(void* block) override { reserve_release(block); }

  os_file* file_open_read(const char* path) override {
    // O_NOFOLLOW refuses a symbolic link at the name; O_NONBLOCK keeps a
    // FIFO or a device from blocking the open, and the test below refuses
    // them and directories: only a plain file is an input.
    const int fd = open_fd(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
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

  os_file* temp_open(const char* name) override {
    // O_NOFOLLOW refuses a symbolic link at the name; O_NONBLOCK keeps a FIFO
    // planted there from blocking the open, and the regular-file test below
    // refuses it.
    const int fd = open_fd(name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) return nullptr;
    // Another run that holds the file is writing its own text into it. The
    // name must still refer to the file now held: a run that has just
    // renamed it onto its input released it, and that file is not ours.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !is_regular_named(fd, name) || !clear_nonblock(fd) ||
        ::ftruncate(fd, 0) != 0) {
      ::close(fd);
      return nullptr;
    }
    return new os_file{fd};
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

  bool file_close(os_file* file) override {
    const int rc = ::close(file->fd);
    delete file;
    return rc == 0 || errno == EINTR;
  }

  bool file_exists(const char* path) override {
    struct stat st {};
    return ::stat(path, &st) == 0;
  }

  bool file_remove(const char* path) override { return ::unlink(path) == 0; }

  bool file_rename(const char* from, const char* to) override { return ::rename(from, to) == 0; }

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

 private:
  // The controlling terminal, opened on first use; -1 without one.
  int console() {
    if (!tty_tried_) {
      tty_tried_ = true;
      tty_ = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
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
