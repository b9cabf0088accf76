#include "platform/stdin_line.h"

#include <cstdio>

bool read_stdin_line(std::string& line) {
  line.clear();
  int c = 0;
  bool any = false;
  while ((c = std::getchar()) != EOF) {
    any = true;
    if (c == '\n') break;
    line.push_back(static_cast<char>(c));
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}
