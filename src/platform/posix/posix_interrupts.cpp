// Interruptions on POSIX systems: SIGINT, SIGTERM and SIGHUP. The handler
// reads only lock-free atomics and fixed buffers, and calls only write,
// unlink, signal and raise, which are safe in a signal handler. Holding
// interruptions blocks no signal: one that comes meanwhile is recorded, and
// the thread that gives back the last hold ends the run as the handler would
// have.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "platform/interrupt_state.h"
#include "platform/interrupts.h"
#include "platform/posix/terminal_reset.h"

namespace {

// The longest name a slot holds, its NUL included.
constexpr std::size_t path_max = 4096;

interrupt_slots<char, path_max> to_remove;
interrupt_gate gate;
std::atomic<bool> colour_in_force{false};
std::atomic<int> terminal_fd{-1};
std::atomic<std::size_t> progress_width{0};
static_assert(std::atomic<std::size_t>::is_always_lock_free);

constexpr int interrupt_signals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr char colour_reset[] = "\x1b[0m";

// Undoes what the run has in flight: the colour, the progress line, the
// files to remove.
void undo_in_flight() {
  const int tty = terminal_fd.load();
  if (colour_in_force.load() && tty >= 0) {
    const ssize_t written = ::write(tty, colour_reset, sizeof colour_reset - 1);
    static_cast<void>(written);
  }
  if (const std::size_t width = std::min(progress_width.load(), progress_max); width > 0) {
    char blank[progress_max + 2];
    blank[0] = '\r';
    for (std::size_t i = 1; i <= width; ++i) blank[i] = ' ';
    blank[width + 1] = '\r';
    const ssize_t written = ::write(STDERR_FILENO, blank, width + 2);
    static_cast<void>(written);
  }
  to_remove.take_all([](const char* path) { ::unlink(path); });
}

extern "C" void on_interrupt(int sig) {
  const int saved = errno;
  if (gate.interrupted(sig) == interrupt_gate::verdict::act) {
    undo_in_flight();
    // The signal is blocked while this handler runs: raised again with its
    // default action, it ends the process as soon as the handler returns.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
  }
  errno = saved;
}

// Ends the process by `sig` outside the handler, once the last hold is given
// back after it came.
[[noreturn]] void end_by(int sig) {
  undo_in_flight();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
  // It came to another thread: this one may block it.
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);
}

// Waits for the end of the process, which another thread has begun.
[[noreturn]] void wait_for_the_end() {
  for (;;) ::pause();
}

class posix_interrupts final : public interrupts {
 public:
  void install() override {
    bool expected = false;
    if (!installed_.compare_exchange_strong(expected, true)) return;
    // A closed pipe or a file size limit fails the write (EPIPE, EFBIG)
    // instead of ending the run: the files are the run's result, and the
    // exit status tells it.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    for (const int sig : interrupt_signals) sigaddset(&action.sa_mask, sig);
    // A held interruption returns from the handler: the calls it came in
    // go on.
    action.sa_flags = SA_RESTART;
    for (const int sig : interrupt_signals) {
      // A signal ignored when the program started (nohup, a background job)
      // stays ignored.
      struct sigaction previous {};
      if (::sigaction(sig, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
      ::sigaction(sig, &action, nullptr);
    }
  }

  void colour_set(bool set) override { colour_in_force.store(set); }

  void progress_shown(std::size_t width) override { progress_width.store(width); }

  int remove_on_interrupt(const std::string& path) override {
    return to_remove.claim(path.c_str(), path.size());
  }

  void forget_on_interrupt(int slot) override {
    if (!to_remove.release(slot)) wait_for_the_end();
  }

  void hold(bool on) override {
    if (on) {
      if (!gate.enter()) wait_for_the_end();
      return;
    }
    const int sig = gate.leave();
    if (sig != 0) end_by(sig);
  }

 private:
  std::atomic<bool> installed_{false};
};

}  // namespace

void interrupts_use_terminal(int fd) {
  terminal_fd.store(fd);
}

interrupts& native_interrupts() {
  static posix_interrupts instance;
  return instance;
}
