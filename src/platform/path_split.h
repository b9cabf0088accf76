// Splitting a path into drive, directory, base name and extension.
#pragma once

// The longest path split_path takes whole; each part of it fits its buffer.
inline constexpr int path_max = 259;

// The four parts of a split path, each zero-terminated.
struct path_parts {
  char drive[3];  // "c:"
  char dir[path_max + 1];
  char file[path_max + 1];
  char ext[path_max + 1];
};

// Splits `path` after skipping the blanks (spaces, tabs) in front of it: a
// drive letter with its colon, the directory up to and including the last "\"
// or "/", the base name, and the extension from the last point of the final
// component. No part of a path of up to path_max characters is cut.
void split_path(const char* path, path_parts* parts);
