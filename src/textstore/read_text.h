// Loading a post text file: its bytes read whole through the file layer and
// taken as DOS text (dos_text.h). The input stays open, and so locked
// against other runs, until the caller is done replacing it.
#pragma once

#include <string>

#include "platform/files.h"
#include "textstore/failure.h"
#include "textstore/post_text.h"

// A loaded input: its rows, and the file they were read from, held.
struct loaded_text {
  post_text text;
  scoped_file input;
  file_identity identity;  // of the file read
};

// Loads the plain file `fullname` into `*loaded`. Fails with open_input
// (the system's code, err_not_plain or err_busy, with the program that holds
// the file as `other` where the system names it), read_input, line_too_long,
// line_nul, text_too_long or memory, each with `fullname` as its path; then
// nothing is held and nothing on disk has changed. A file read whole that is
// no DOS text (line_too_long, line_nul, text_too_long) leaves its bytes in
// loaded->text (source(), no rows), so that they need no second read.
failure read_text(files& fs, const std::string& fullname, loaded_text* loaded);

// Reads the open file `file` from where it stands to its end into `*bytes`;
// the system's code on failure. May throw std::bad_alloc.
int read_whole(files& fs, os_file* file, std::string* bytes);
