// The line store: the whole post text file in memory, one fixed-size row per
// line, with the shared types of every subsystem.
#pragma once

#include <algorithm>
#include <cstdint>

// A one-byte flag; TRUE is 1, FALSE is 0.
using boolean = std::uint8_t;
inline constexpr boolean TRUE = 1;
inline constexpr boolean FALSE = 0;

// Characters in a row: at most 80 characters, its line feed among them, and
// the terminating zero.
inline constexpr int tstring_size = 81;
inline constexpr int line_max = tstring_size - 1;

// One line of the post text file, zero-terminated.
using tstring = char[tstring_size];

// The longest file name accepted, as given on the command line or typed.
inline constexpr int name_max = 259;
// Characters in a file name buffer: a name of name_max characters, the ".txt"
// that the name check may add to it, and the terminating zero.
inline constexpr int fstring_size = name_max + 4 + 1;

// A file name, zero-terminated: the input's name and the names made from it.
using fstring = char[fstring_size];

// The heap block of rows; row i is alltxt[i]. Null before loading and after a
// failed growth.
extern tstring* alltxt;
// Capacity figure: the block holds txt_max + 2 rows. Starts at 300.
extern std::int16_t txt_max;
// Rows in use: rows 0 to txt_last - 1 hold the lines in file order.
extern std::int16_t txt_last;

// The initial capacity figure and the step by which it grows.
inline constexpr int txt_max_initial = 300;
inline constexpr int txt_max_step = 20;

// The most rows a gap that expand_array opens may have.
inline constexpr int menu_length_max = 17;

// With `first` TRUE, allocates a zero-filled block of nlines + 2 rows as
// alltxt; otherwise resizes alltxt to nlines + 2 rows, keeping the rows both
// sizes hold. Sets *succf TRUE, or prints "Memory error" and sets it FALSE
// (a failed growth releases the old block and leaves alltxt null).
void alloc_txt(int nlines, boolean first, boolean* succf);

// Loads the DOS text file `fullname` into a new line array, and holds the
// file open and locked against other runs until release_txt. Only a plain
// file is loaded: anything else, or a file another run holds, gets "Cannot
// open text file: %s". On failure prints its message, holds nothing and
// sets *succf FALSE; nothing on disk changes.
void read_text(const char* fullname, boolean* succf);

// Opens a gap of menu_length rows at row arr_pos (0 <= arr_pos <= txt_last,
// menu_length <= menu_length_max), growing the block first when needed. Rows from arr_pos
// on move menu_length rows further; the gap keeps their old contents.
void expand_array(int arr_pos, int menu_length, boolean* succf);

// Whether the file loaded by read_text is still the file that `fullname`
// refers to: no other program or run has put another file there. Rows that
// were not loaded from a file have no input to lose, and pass.
bool input_still_named(const char* fullname);

// Releases the line array and the input file's lock, and puts the store
// back into its initial state.
void release_txt();

// The text number at the start of `row`: white space skipped, one optional
// sign, base-10 digits; 0 without digits. Values beyond the 16-bit range
// saturate to the nearest bound.
// Inline, as the lookups read every row with it.
inline std::int16_t read_text_number(const char* row) {
  const auto digit = [](char c) { return static_cast<int>(static_cast<unsigned char>(c - '0')); };
  bool negative = false;
  // Most rows begin with their digits: white space and a sign only otherwise.
  if (digit(*row) > 9) {
    while (*row == ' ' || static_cast<unsigned char>(*row - '\t') <= '\r' - '\t') ++row;
    negative = *row == '-';
    if (negative || *row == '+') ++row;
  }
  const int bound = negative ? -INT16_MIN : INT16_MAX;
  // Four digits stay within the bounds; only the digits after them can pass.
  int value = 0;
  for (int n = 0; n < 4 && digit(*row) <= 9; ++n, ++row) value = value * 10 + digit(*row);
  for (; digit(*row) <= 9; ++row) value = std::min(value * 10 + digit(*row), bound);
  return static_cast<std::int16_t>(negative ? -value : value);
}
