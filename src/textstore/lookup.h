// Finding rows of a post text by text number. Every lookup scans the rows'
// numbers from row 0, which the text keeps in step with its rows, so it sees
// every change made so far; the first match in file order wins. A conversion
// step makes all its lookups in one scan.
#pragma once

#include <array>

#include "textstore/post_text.h"

// The longest run of numbers one scan finds.
inline constexpr int run_rows_max = 32;

// What one scan finds.
struct txt_positions {
  // rows[k]: the first row that bears first + k, or -1 (k below the count).
  std::array<int, run_rows_max> rows{};
  // The insertion row of txt_num: the first row numbered txt_num or higher
  // (rows() when none is), stepping back over a header line right in front
  // of it, so that a block goes in front of the header that heads the
  // following block.
  int insert_pos = 0;
  // The first row that bears txt_num, or -1. Certain when some number of the
  // run is absent (the scan then reads every row); otherwise it may be -1 for
  // a number that a row past the run bears.
  int txt_row = -1;
};

// The rows of the run first to first + count - 1 (count at most
// run_rows_max, 0 for none), and the insertion row and row of txt_num, from
// one scan of the rows.
txt_positions find_txt_pos(const post_text& text, int first, int count, int txt_num);

// The insertion row of txt_num, and in *txt_row the first row that bears it
// (or -1), from one scan.
int find_txt_insert_pos(const post_text& text, int txt_num, int* txt_row);

// The block start of the entry on row `row`: that row, or the row before it
// when that is a header line; 0 for row 0 and for -1 (no row).
int find_menu_start(const post_text& text, int row);

// The row without the leading run of digits and points (the number of an
// entry line, with its point).
std::string_view remove_number(std::string_view row);
