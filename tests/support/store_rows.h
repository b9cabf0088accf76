// Building and reading the line array directly, for tests of the subsystems
// that work on it.
#pragma once

#include <string>
#include <vector>

// Releases any line array and loads `lines` as rows (each gets a line feed
// unless it already ends in one, or is given as "<nolf>text").
void set_rows(const std::vector<std::string>& lines);

// The rows in use, each as it stands (line feed included).
std::vector<std::string> get_rows();

// Releases the line array after a test.
struct store_guard {
  store_guard() = default;
  ~store_guard();
  store_guard(const store_guard&) = delete;
  store_guard& operator=(const store_guard&) = delete;
};
