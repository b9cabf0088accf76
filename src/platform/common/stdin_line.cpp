#include "platform/stdin_line.h"

#include <cstdio>

bool read_stdin_line(std::string& line, std::size_t keep) {
  line.clear();
  int c = 0;
  int last = EOF;
  std::size_t length = 0;  // characters read before the line feed
  while ((c = std::getchar()) != EOF) {
    if (c == '\n') break;
    if (length < keep) line.push_back(static_cast<char>(c));
    ++length;
    last = c;
  }
  // A carriage return in front of the line feed is the line end's, when it
  // was kept; otherwise the line was longer than what is kept anyway.
  if (last == '\r' && length == line.size()) line.pop_back();
  return length > 0 || c == '\n';
}
