#include "textstore/lookup.h"

#include <cstdint>
#include <cstring>

#include "textstore/textstore.h"

namespace {

// Whether row `row` is a header line: its very first character is "(".
bool is_header_row(int row) { return alltxt[row][0] == '('; }

// The text number of a row, as read_text_number reads it. The scans read every
// row, so the two common forms are read here: a number of up to five digits
// right at the start, and a row that begins with neither white space, a sign
// nor a digit (0). Everything else goes to read_text_number.
inline int row_number(const char* row) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const char c = row[0];
  if (c >= '1' && c <= '9') {
    int value = c - '0';
    int n = 1;
    for (; n < 5 && digit(row[n]); ++n) value = value * 10 + (row[n] - '0');
    // Five digits may pass the 16-bit range, and more saturate.
    if (n < 5 || (!digit(row[5]) && value <= INT16_MAX)) return value;
    return read_text_number(row);
  }
  if (c == ' ' || (c >= '\t' && c <= '\r') || c == '+' || c == '-' || c == '0') {
    return read_text_number(row);
  }
  return 0;
}

}  // namespace

void find_txt_pos(int txt_num, int* arr_pos) {
  for (int row = 0; row < txt_last; ++row) {
    if (row_number(alltxt[row]) == txt_num) {
      *arr_pos = row;
      return;
    }
  }
  *arr_pos = -1;
}

void find_txt_run(int first, int count, int* rows) {
  for (int k = 0; k < count; ++k) rows[k] = -1;
  int missing = count;
  for (int row = 0; row < txt_last && missing > 0; ++row) {
    // Unsigned, so that one comparison tells whether first + k is in the run.
    const auto k = static_cast<unsigned>(row_number(alltxt[row]) - first);
    if (k < static_cast<unsigned>(count) && rows[k] == -1) {
      rows[k] = row;
      --missing;
    }
  }
}

void find_menu_start(int txt_num, int* arr_pos) {
  int row = -1;
  find_txt_pos(txt_num, &row);
  menu_start_at(row, arr_pos);
}

void menu_start_at(int row, int* arr_pos) {
  if (row < 1) {
    *arr_pos = 0;
    return;
  }
  *arr_pos = is_header_row(row - 1) ? row - 1 : row;
}

void find_txt_insert_pos(int txt_num, int* insert_pos) {
  int row = 0;
  while (row < txt_last && row_number(alltxt[row]) < txt_num) ++row;
  // A block goes in front of the header line that heads the following block.
  if (row > 0 && is_header_row(row - 1)) --row;
  *insert_pos = row;
}

void remove_number(char* txtline) {
  std::size_t run = 0;
  while ((txtline[run] >= '0' && txtline[run] <= '9') || txtline[run] == '.') ++run;
  if (run > 0) std::memmove(txtline, txtline + run, std::strlen(txtline + run) + 1);
}
