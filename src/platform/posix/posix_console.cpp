// The console and the standard streams on POSIX systems: the console is the
// controlling terminal (/dev/tty), the streams go through stdio.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/console.h"
#include "platform/interrupts.h"
#include "platform/line_reader.h"
#include "platform/posix/terminal_reset.h"

namespace {

// The sequence that restores the terminal's own colour.
constexpr char colour_reset[] = "\x1b[0m";

// Writes all of `n` bytes to `fd`, retrying after interruptions.
void write_all(int fd, const char* buf, std::size_t n) {
  while (n > 0) {
    const ssize_t done = ::write(fd, buf, n);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;
    buf += done;
    n -= static_cast<std::size_t>(done);
  }
}

class posix_console final : public console {
 public:
  posix_console() {
    // A closed pipe on standard output makes a write fail rather than end
    // the run: the files are the run's result, and the exit status tells it.
    std::signal(SIGPIPE, SIG_IGN);
  }
  ~posix_console() override {
    if (tty_ >= 0) ::close(tty_);
  }

  void clear() override { tty_write("\x1b[2J\x1b[H"); }

  void set_color(int color) override {
    // The sixteen console colours: 0-7 normal, 8-15 bright.
    static const int ansi[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
    if (color < 0 || color > 15 || terminal() < 0) return;
    char seq[16];
    std::snprintf(seq, sizeof seq, "\x1b[%dm", ansi[color]);
    native_interrupts().colour_set(true);
    tty_write(seq);
  }

  void reset_color() override {
    if (terminal() < 0) return;
    tty_write(colour_reset);
    native_interrupts().colour_set(false);
  }

  void write(const char* text) override {
    if (terminal() >= 0) {
      tty_write(text);
    } else {
      out(text, std::strlen(text));
    }
  }

  bool read_line(std::string& line, std::size_t keep, std::size_t bound) override {
    return read_bounded_line([] { return std::getchar(); }, line, keep, bound);
  }

  std::error_code read_input(char* buf, std::size_t cap, std::size_t* got) override {
    errno = 0;
    *got = std::fread(buf, 1, cap, stdin);
    if (std::ferror(stdin) == 0) return {};
    return os_error(errno != 0 ? errno : EIO);
  }

  void out(const char* text, std::size_t n) override { std::fwrite(text, 1, n, stdout); }

  void err(const char* text, std::size_t n) override {
    std::fflush(stdout);  // keep the order of what the user sees
    std::fwrite(text, 1, n, stderr);
  }

  bool flush() override { return std::fflush(nullptr) == 0 && std::ferror(stdout) == 0; }

  bool is_terminal(int stream) override { return ::isatty(stream) == 1; }

  bool own_console() override { return false; }

  const char* env(const char* name) override { return std::getenv(name); }

 private:
  // The controlling terminal, opened on first use; -1 without one.
  int terminal() {
    if (!tty_tried_) {
      tty_tried_ = true;
      tty_ = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
      interrupts_use_terminal(tty_);
    }
    return tty_;
  }

  // Writes to the terminal; nothing without one.
  void tty_write(const char* text) {
    if (terminal() < 0) return;
    std::fflush(stdout);  // keep the order of what the user sees
    write_all(tty_, text, std::strlen(text));
  }

  int tty_ = -1;
  bool tty_tried_ = false;
};

}  // namespace

console& native_console() {
  static posix_console instance;
  return instance;
}
