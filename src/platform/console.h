// The console and the standard streams, as the platform layer gives them to
// the two front ends (the dialogue and option mode), which alone print.
#pragma once

#include <cstddef>
#include <string>
#include <system_error>

#include "platform/error_codes.h"

class console {
 public:
  virtual ~console() = default;

  // The screen the user sees, apart from standard output.
  // Clears the screen (nothing happens without a console).
  virtual void clear() = 0;
  // Sets the colour of the console text that follows (12 is light red). The
  // system's console marks it for the system's interruptions itself
  // (interrupts::colour_set), so that an interruption resets it.
  virtual void set_color(int color) = 0;
  // Restores the console's own colour.
  virtual void reset_color() = 0;
  // Writes text straight to the console; without one, to standard output.
  virtual void write(const char* text) = 0;

  // Reads one line of standard input, its line end (LF, or CR LF) consumed
  // and not stored, and keeps its first `keep` characters in `line`. A line
  // longer than `bound` characters is read no further than that: the rest of
  // the input is left, and the answer is kept as too long. Returns false at
  // the end of the input (nothing read).
  virtual bool read_line(std::string& line, std::size_t keep, std::size_t bound) = 0;
  // Reads up to `cap` bytes of standard input into `buf`, as they stand (no
  // line end changed), waiting until it has them or the input ends; *got is
  // the count read, 0 at the end. Returns no error, or the system's code
  // when the read failed.
  virtual std::error_code read_input(char* buf, std::size_t cap, std::size_t* got) = 0;
  // Writes `n` bytes to standard output, as they stand (buffered).
  virtual void out(const char* text, std::size_t n) = 0;
  // Writes `n` bytes to standard error, as they stand, after what standard
  // output has pending.
  virtual void err(const char* text, std::size_t n) = 0;
  // Writes out what standard output has pending. Returns false once a write
  // to it has failed (a closed pipe, a full disk).
  virtual bool flush() = 0;
  // Whether standard output (1) or standard error (2) is a terminal.
  virtual bool is_terminal(int stream) = 0;
  // Whether the program runs on a console of its own, that closes when it
  // ends (Windows, started from Explorer); false elsewhere.
  virtual bool own_console() = 0;
  // The value of an environment variable, or null when it is not set.
  virtual const char* env(const char* name) = 0;
};

// The operating system's own implementation.
console& native_console();
