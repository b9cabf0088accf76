// DOS text, the form of a post text file on disk: every line ends in CR LF
// (a lone LF is read as well, and every CR is dropped wherever it stands), a
// Ctrl-Z ends the text, and a last line without a line end is a line. Both
// systems read and write the same bytes. Pure functions: no system call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "textstore/failure.h"
#include "textstore/post_text.h"

// Rows beyond those read that the arrays of a parsed text have room for, so
// that the rows a conversion inserts fit without moving the arrays.
inline constexpr std::size_t inserted_rows_room = 512;

// Reads the `n` bytes of `bytes` as DOS text into `*text`, which keeps the
// bytes. A line of more than line_max characters, or one that holds a NUL,
// fails the read (line_too_long, line_nul, with its 1-based number; no path);
// so does a text of more rows than an int counts (text_too_long). A failed
// read leaves `*text` with the bytes and no rows. May throw std::bad_alloc.
failure parse_dos_text(std::unique_ptr<char[]> bytes, std::size_t n, post_text* text);

// Looks for the first line that fails parse_dos_text (too long, holding a
// NUL, or beyond the most rows a text counts) in bytes handed to it piece by
// piece as they are read, so that a read can stop there rather than read on
// to the end. It finds what the parse of the same bytes finds, with the same
// line number: a line too long as soon as its characters pass line_max, one
// with a NUL at its line feed.
class dos_line_check {
 public:
  // Looks at the next `n` bytes of the input: the failure (no path) of the
  // first line that fails, once the bytes so far show one, and from then on;
  // none while they show none.
  failure look(const char* from, std::size_t n);

 private:
  failure found_;
  std::int64_t line_ = 1;  // the number of the line being looked at
  std::size_t chars_ = 0;  // its characters so far, without carriage returns
  bool nul_ = false;       // whether they hold a NUL
  bool ended_ = false;     // a Ctrl-Z has ended the text: nothing after it counts
};

// The bytes of the file that holds `text`: every row followed by CR LF. May
// throw std::bad_alloc.
std::string dos_bytes(const post_text& text);

// The most bytes write_dos_text hands on at once.
inline constexpr std::size_t dos_piece_max = std::size_t{64} * 1024;

// Hands the bytes dos_bytes gives for `text` to `put`, in order, in pieces of
// dos_piece_max bytes (the last one shorter) from a buffer of its own: no
// copy of the whole text is made. Stops at the first piece that `put`
// refuses (returns an error), and returns that error; none when every piece
// went.
std::error_code write_dos_text(const post_text& text,
                               const std::function<std::error_code(std::string_view)>& put);
