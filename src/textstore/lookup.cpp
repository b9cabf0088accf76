#include "textstore/lookup.h"

#include <cstring>

#include "textstore/textstore.h"

namespace {

// Whether row `row` is a header line: its very first character is "(".
bool is_header_row(int row) { return alltxt[row][0] == '('; }

}  // namespace

void find_txt_pos(int txt_num, int* arr_pos) {
  for (int row = 0; row < txt_last; ++row) {
    if (read_text_number(alltxt[row]) == txt_num) {
      *arr_pos = row;
      return;
    }
  }
  *arr_pos = -1;
}

void find_menu_start(int txt_num, int* arr_pos) {
  int row = -1;
  find_txt_pos(txt_num, &row);
  if (row < 1) {
    *arr_pos = 0;
    return;
  }
  *arr_pos = is_header_row(row - 1) ? row - 1 : row;
}

void find_txt_insert_pos(int txt_num, int* insert_pos) {
  int row = 0;
  while (row < txt_last && read_text_number(alltxt[row]) < txt_num) ++row;
  // A block goes in front of the header line that heads the following block.
  if (row > 0 && is_header_row(row - 1)) --row;
  *insert_pos = row;
}

void remove_number(char* txtline) {
  std::size_t run = 0;
  while ((txtline[run] >= '0' && txtline[run] <= '9') || txtline[run] == '.') ++run;
  if (run > 0) std::memmove(txtline, txtline + run, std::strlen(txtline + run) + 1);
}
