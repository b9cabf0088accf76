#include "support/test_console.h"

#include "platform/line_reader.h"

void test_console::set_color(int color) {
  console_log_ += "color " + std::to_string(color) + "\n";
}

void test_console::write(const char* text) {
  console_log_ += std::string("write ") + text + "\n";
  // The log keeps the attempt even when standard output fails.
  if (!stdout_fails_) output_ += text;
}

bool test_console::read_line(std::string& line, std::size_t keep, std::size_t bound) {
  // The reader of the real consoles, on the string.
  const auto next = [this]() -> int {
    if (input_pos_ >= input_.size()) return -1;
    // Unsigned, so that byte 0xFF gives 255 and not the -1 of the end.
    return static_cast<unsigned char>(input_[input_pos_++]);
  };
  return read_bounded_line(next, line, keep, bound);
}

void test_console::out(const char* text, std::size_t n) {
  if (stdout_fails_) return;
  output_.append(text, n);
  shown_.append(text, n);
}

bool test_console::is_terminal(int stream) {
  const auto found = terminals_.find(stream);
  return found != terminals_.end() && found->second;
}

const char* test_console::env(const char* name) {
  const auto found = env_.find(name);
  return found != env_.end() ? found->second.c_str() : nullptr;
}
