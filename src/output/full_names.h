// Names made whole: a name as the system reads it from the current
// directory, made absolute with every "." and "NAME/.." part dropped, so
// that the folders above a file can be walked and two names of one file
// told apart from one name typed twice. Pure functions: the current
// directory is given, and no system call is made (".." is read as the
// folder above in the name, as editors read it, not through links).
#pragma once

#include <string>
#include <string_view>
#include <vector>

// An absolute name, split: its root and the folders and name below it.
struct full_name {
  std::string root;                // "/"; on Windows "C:\" or "\\server\share\"
  std::vector<std::string> parts;  // no "", "." or ".."
};

// The name `name` read from the absolute folder `cwd`. On Windows a name
// may start with a drive ("c:\cam", or "c:cam" on the drive of `cwd` or at
// the root of another), a separator (the root of the drive of `cwd`) or two
// (a share); either separator separates.
full_name make_full(std::string_view cwd, std::string_view name);

// The name whole: its root and parts, joined by the system's separator.
std::string full_text(const full_name& name);

// The folder above `name` (the root stays the root).
full_name parent_of(full_name name);

// Whether `inner` is `outer` or lies below it.
bool lies_in(const full_name& inner, const full_name& outer);

// `name` as the user would type it from `cwd`: relative when it lies below
// `cwd`, otherwise whole.
std::string shown_from(const full_name& cwd, const full_name& name);

// The parts of `inner` below `outer` (which it lies in), joined by "/".
std::string path_below(const full_name& inner, const full_name& outer);
