/*
 * Formats messages and sends them to the current platform's standard output or, while a sink is
 * set, appends them to that string, which must outlive its use.
 */
#include "platform/print.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/platform.h"

namespace {

// Where messages are collected instead of printed, or null.
std::string* message_sink = nullptr;

void put(const char* text, std::size_t n) {
  if (message_sink != nullptr) {
    message_sink->append(text, n);
  } else {
    plat().stdout_write(text, n);
  }
}

}  // namespace

void collect_messages(std::string* sink) {
  message_sink = sink;
}

void print_text(const char* text) {
  put(text, std::strlen(text));
}

void print_format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The first vsnprintf uses up args; a long message needs this copy for its second pass.
  va_list again;
  va_copy(again, args);
  char small[256];
  const int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) {
    va_end(again);
    return;
  }
  if (static_cast<std::size_t>(n) < sizeof small) {
    put(small, static_cast<std::size_t>(n));
  } else {
    // n leaves out the terminator: 255 characters still fit small, 256 take a block of 257.
    std::vector<char> big(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), format, again);
    put(big.data(), static_cast<std::size_t>(n));
  }
  va_end(again);
}
