// Splitting a path into drive, directory, base name and extension, with the
// fixed part sizes of the post text file names.
#pragma once

inline constexpr int drive_max = 2;  // "c:"
inline constexpr int dir_max = 65;   // up to and including the last separator
inline constexpr int file_max = 8;   // the base name
inline constexpr int ext_max = 4;    // from the last point, point included

// The four parts of a split path, each zero-terminated.
struct path_parts {
  char drive[drive_max + 1];
  char dir[dir_max + 1];
  char file[file_max + 1];
  char ext[ext_max + 1];
};

// Splits `path` after skipping the blanks (spaces, tabs) in front of it: a
// drive letter with its colon, the directory up to and including the last "\"
// or "/", the base name, and the extension from the last point of the final
// component. Each part is cut to its size.
void split_path(const char* path, path_parts* parts);
