// A console for tests: standard input from a string, and everything written
// to standard output, standard error and the console kept for the test to
// compare.
#pragma once

#include <map>
#include <string>

#include "platform/console.h"

class test_console : public console {
 public:
  // Standard input for the run, line ends included.
  void set_input(std::string text) {
    input_ = std::move(text);
    input_pos_ = 0;
  }
  // What standard input has left unread.
  std::string unread_input() const { return input_.substr(input_pos_); }
  // Standard output as written (console text included, without colours).
  const std::string& output() const { return output_; }
  // Standard error as written.
  const std::string& errors() const { return errors_; }
  // Standard output and standard error as written, in the order written, as
  // a terminal that shows both has them.
  const std::string& shown() const { return shown_; }
  // Console operations in order: "clear", "color 12", "reset", "write ...".
  const std::string& console_log() const { return console_log_; }
  // Makes standard output fail as a closed pipe does: nothing written
  // reaches it, and the flush reports the failure.
  void fail_stdout() { stdout_fails_ = true; }
  // What is_terminal answers for standard output (1) and error (2); false
  // until set.
  void set_terminal(int stream, bool terminal) { terminals_[stream] = terminal; }
  // What own_console answers.
  void set_own_console(bool own) { own_console_ = own; }
  // Sets an environment variable of the run (none are set until then).
  void set_env(const std::string& name, const std::string& value) { env_[name] = value; }

  void clear() override { console_log_ += "clear\n"; }
  void set_color(int color) override;
  void reset_color() override { console_log_ += "reset\n"; }
  void write(const char* text) override;
  bool read_line(std::string& line, std::size_t keep, std::size_t bound) override;
  std::error_code read_input(char* buf, std::size_t cap, std::size_t* got) override {
    *got = input_.copy(buf, cap, input_pos_);
    input_pos_ += *got;
    return {};
  }
  void out(const char* text, std::size_t n) override;
  void err(const char* text, std::size_t n) override {
    errors_.append(text, n);
    shown_.append(text, n);
  }
  bool flush() override { return !stdout_fails_; }
  bool is_terminal(int stream) override;
  bool own_console() override { return own_console_; }
  const char* env(const char* name) override;

 private:
  std::string input_;
  std::size_t input_pos_ = 0;
  std::string output_;
  std::string errors_;
  std::string shown_;
  std::string console_log_;
  bool stdout_fails_ = false;
  bool own_console_ = false;
  std::map<int, bool> terminals_;
  std::map<std::string, std::string> env_;
};
