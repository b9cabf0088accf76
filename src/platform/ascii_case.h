// The one case fold of the program: ASCII letters only, whatever the locale,
// as names and post types are compared without regard to case.
#pragma once

// `c` with an ASCII capital made small; every other byte as it is.
constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
