#include "textstore/lookup.h"

#include <cstdint>
#include <cstring>

#include "textstore/textstore.h"

namespace {

// Whether row `row` is a header line: its very first character is "(".
bool is_header_row(int row) {
  return alltxt[row][0] == '(';
}

// Which rows can bear a number of a run, told by their first two characters.
// Bit c of lead[d] is set when a number of the run begins with the digits d
// and c, bit 10 when it is the single digit d. Rows that begin otherwise than
// with a digit 1 to 9 are always admitted.
struct run_filter {
  std::uint16_t lead[10] = {};

  // The filter of first to first + count - 1.
  run_filter(int first, int count) {
    for (int number = first; number < first + count; ++number) add(number);
  }

  // Admits the rows that may bear `number` too. 0, a negative number or the
  // 16-bit bound, which rows of other forms can bear, admits every row.
  void add(int number) {
    if (number <= 0 || number >= INT16_MAX) {
      for (std::uint16_t& bits : lead) bits = 0x7ff;
      return;
    }
    int d = number;
    int c = 10;
    while (d >= 10) {
      c = d % 10;
      d /= 10;
    }
    lead[d] = static_cast<std::uint16_t>(lead[d] | 1U << c);
  }

  // Whether `line` may bear a number of the run.
  bool admits(const char* line) const {
    if (line[0] < '1' || line[0] > '9') return true;
    const int c = line[1] >= '0' && line[1] <= '9' ? line[1] - '0' : 10;
    return (lead[line[0] - '0'] >> c & 1U) != 0;
  }
};

// The one scan behind every lookup: rows[k] receives the first row that
// bears first + k (k below count), or -1; with `insert_pos`, *insert_pos
// receives the first row numbered txt_num or higher, or txt_last; with
// `txt_row`, *txt_row receives the first row read that bears txt_num, or -1.
// The scan ends once every row of the run is known, so it reads every row when
// a number of the run is absent. Every row up to the insertion row is read;
// past it, a row whose first two characters begin no number looked for is not.
void scan_rows(int first, int count, int* rows, int txt_num, int* insert_pos, int* txt_row) {
  for (int k = 0; k < count; ++k) rows[k] = -1;
  int missing = count;
  int txt_found = -1;
  const auto take = [&](int number, int row) {
    const int k = number - first;
    if (k >= 0 && k < count && rows[k] == -1) {
      rows[k] = row;
      --missing;
    }
  };
  int row = 0;
  if (insert_pos != nullptr) {
    for (; row < txt_last; ++row) {
      const int number = read_text_number(alltxt[row]);
      take(number, row);
      if (number >= txt_num) {
        if (number == txt_num) txt_found = row;
        break;
      }
    }
    *insert_pos = row++;
  }
  run_filter filter(first, count);
  if (txt_row != nullptr) filter.add(txt_num);
  for (; row < txt_last && missing > 0; ++row) {
    if (!filter.admits(alltxt[row])) continue;
    const int number = read_text_number(alltxt[row]);
    take(number, row);
    if (number == txt_num && txt_found == -1) txt_found = row;
  }
  if (txt_row != nullptr) *txt_row = txt_found;
}

// Steps back over a header line right in front of an insertion row: the block
// goes in front of the header line that heads the following block.
void step_back_over_header(int* insert_pos) {
  if (*insert_pos > 0 && is_header_row(*insert_pos - 1)) --*insert_pos;
}

}  // namespace

void find_txt_pos(int txt_num, int* arr_pos) {
  scan_rows(txt_num, 1, arr_pos, 0, nullptr, nullptr);
}

void find_txt_run_and_insert_pos(int first, int count, int* rows, int txt_num, int* insert_pos,
                                 int* txt_row) {
  scan_rows(first, count, rows, txt_num, insert_pos, txt_row);
  if (insert_pos != nullptr) step_back_over_header(insert_pos);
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
  find_txt_run_and_insert_pos(0, 0, nullptr, txt_num, insert_pos);
}

void remove_number(char* txtline) {
  std::size_t run = 0;
  while ((txtline[run] >= '0' && txtline[run] <= '9') || txtline[run] == '.') ++run;
  if (run > 0) std::memmove(txtline, txtline + run, std::strlen(txtline + run) + 1);
}
