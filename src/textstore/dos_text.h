// DOS text, the form of a post text file on disk: every line ends in CR LF
// (a lone LF is read as well, and every CR is dropped wherever it stands), a
// Ctrl-Z ends the text, and a last line without a line end is a line. Both
// systems read and write the same bytes. Pure functions: no system call.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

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

// The bytes of the file that holds `text`: every row followed by CR LF. May
// throw std::bad_alloc.
std::string dos_bytes(const post_text& text);

// The most bytes write_dos_text hands on at once.
inline constexpr std::size_t dos_piece_max = std::size_t{64} * 1024;

// Hands the bytes dos_bytes gives for `text` to `put`, in order, in pieces of
// dos_piece_max bytes (the last one shorter) from a buffer of its own: no
// copy of the whole text is made. Stops at the first piece that `put`
// refuses (returns a code other than 0), and returns that code; 0 when every
// piece went.
int write_dos_text(const post_text& text, const std::function<int(std::string_view)>& put);
