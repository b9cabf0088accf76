// Interruptions (SIGINT, SIGTERM, SIGHUP; on Windows Ctrl-C, Ctrl-Break and
// closing the console): the run resets the console colour, blanks the
// progress line, removes the files it was told to remove, and then ends as
// the interruption would have ended it. The handler's state is the one
// piece of process-wide state the program has, as a signal handler can
// reach no other; any thread may add files to remove, forget them and hold.
#pragma once

#include <cstddef>
#include <string>

class interrupts {
 public:
  virtual ~interrupts() = default;

  // Installs the handlers; once is enough, more calls change nothing. A
  // signal ignored when the program started (nohup) stays ignored. SIGPIPE
  // and SIGXFSZ are ignored from now on, so that a closed pipe or a file size
  // limit fails a write instead of ending the run.
  virtual void install() = 0;
  // Marks a console colour as set (true) or reset (false), so that an
  // interruption resets it.
  virtual void colour_set(bool set) = 0;
  // Marks a progress line of `width` characters as shown on standard error
  // (0: none), so that an interruption blanks it.
  virtual void progress_shown(std::size_t width) = 0;
  // An interruption removes the file `path` from now on: returns the slot to
  // give to forget_on_interrupt, or -1 when no slot is free (bounded: the
  // program keeps only a fixed number of files in flight).
  virtual int remove_on_interrupt(const std::string& path) = 0;
  // The file of `slot` is no longer removed (-1 is ignored).
  virtual void forget_on_interrupt(int slot) = 0;
  // While held (a count: hold(true) as often as hold(false)), an
  // interruption waits until the last hold is released: names that change
  // together are not left half changed.
  virtual void hold(bool on) = 0;
};

// The operating system's own implementation.
interrupts& native_interrupts();

// Holds interruptions while it lives.
class interrupts_held {
 public:
  explicit interrupts_held(interrupts& intr) : intr_(intr) { intr_.hold(true); }
  ~interrupts_held() { intr_.hold(false); }
  interrupts_held(const interrupts_held&) = delete;
  interrupts_held& operator=(const interrupts_held&) = delete;

 private:
  interrupts& intr_;
};
