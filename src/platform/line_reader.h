// Reading one answer line from a stream of characters, bounded so that an
// endless line (standard input from /dev/zero) ends within a moment. Shared
// by the consoles of both systems and the tests' console.
#pragma once

#include <cstddef>
#include <string>

// Reads one line through `next` (a character as getchar gives it, or EOF),
// its line end (LF, or CR LF) consumed and not stored, and keeps its first
// `keep` characters in `line`. After `bound` characters without a line end
// (and a carriage return that may begin one) it reads no further, and the
// rest of the input is left. Returns false at the end of the input, nothing
// read.
template <class Next>
bool read_bounded_line(Next next, std::string& line, std::size_t keep, std::size_t bound) {
  line.clear();
  int c = 0;
  int last = -1;
  std::size_t length = 0;  // characters read before the line feed
  bool any = false;
  bool cut = false;  // stopped at the bound
  while ((c = next()) >= 0) {
    any = true;
    if (c == '\n') break;
    if (length < keep) line.push_back(static_cast<char>(c));
    ++length;
    last = c;
    // One character past the bound may be the carriage return of a line end.
    if (length > bound && !(length == bound + 1 && c == '\r')) {
      cut = true;
      break;
    }
  }
  // A carriage return in front of the line feed (or the end of the input) is
  // the line end's, when it was kept; otherwise the line was longer than
  // what is kept anyway.
  if (!cut && last == '\r' && length == line.size()) line.pop_back();
  return any;
}
