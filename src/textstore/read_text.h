// Loading a post text file: its bytes read through the file layer, with a
// bound, and taken as DOS text (dos_text.h). The input stays open, and so
// locked against other runs, until the caller is done replacing it.
#pragma once

#include <cstddef>
#include <functional>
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

// Reads up to `cap` bytes of an input into `buf`: the count read, 0 at its
// end, or the system's code.
using byte_source = std::function<os_result<std::size_t>(char* buf, std::size_t cap)>;

// The most bytes of a file read at once before they are looked at: a file
// of at most this size is read in one read and taken as a text as it is.
inline constexpr std::size_t read_piece_max = std::size_t{1} << 20;

// Reads `read` to its end as DOS text into `*text` (parse_dos_text), with a
// bound: the bytes go into one buffer of `first` bytes (at least 1), doubled
// whenever it is full, and each time before it grows, the bytes read since
// the last time are looked at (dos_line_check). At the first line that no
// text may hold, reading stops, and that failure (line_too_long, line_nul,
// text_too_long; no path) is returned with the bytes read so far in
// `*text` (source(), no rows): every line up to the one that failed, and at
// most as many bytes again. So a read holds no more than twice the bytes in
// front of its first bad line, or `first`, whichever is more. A read that
// fails gives read_input with the system's code (`*text` is left as it
// was). May throw std::bad_alloc.
failure read_dos_text(const byte_source& read, std::size_t first, post_text* text);

// Loads the plain file `fullname` into `*loaded`, read as read_dos_text
// reads, a file of up to read_piece_max bytes in one read. Fails with
// open_input (the system's code, own_error::not_plain or busy, with the
// program that holds the file as `other` where the system names it), read_input,
// line_too_long, line_nul, text_too_long or memory, each with `fullname` as
// its path; then nothing is held and nothing on disk has changed. A file
// that is no DOS text (line_too_long, line_nul, text_too_long) leaves the
// bytes read in loaded->text (source(), no rows), so that they need no
// second read.
failure read_text(files& fs, const std::string& fullname, loaded_text* loaded);

// Reads the open file `file` from where it stands to its end into `*bytes`;
// the system's code on failure. May throw std::bad_alloc.
std::error_code read_whole(files& fs, os_file* file, std::string* bytes);
