// Windows command lines for the tests: one string that the started program's
// C runtime splits into its arguments again. Windows only.
#pragma once

#include <string>

// `arg` quoted so that the C runtime's parsing gives it back as it stands
// (blanks, quotes and backslashes included).
inline std::string quoted_argument(const std::string& arg) {
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    out += c;
    backslashes = 0;
  }
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}
