#include "textstore/lookup.h"

#include <cstdint>

namespace {

// Which rows can bear a number of a run, told by their first two characters.
// Bit c of lead[d] is set when a number of the run begins with the digits d
// and c, bit 10 when it is the single digit d. Rows that begin otherwise than
// with a digit 1 to 9 are always admitted.
struct run_filter {
  std::uint16_t lead[10] = {};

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

  // Whether `row` may bear a number of the run.
  bool admits(std::string_view row) const {
    if (row.empty() || row[0] < '1' || row[0] > '9') return true;
    const int c = row.size() > 1 && row[1] >= '0' && row[1] <= '9' ? row[1] - '0' : 10;
    return (lead[row[0] - '0'] >> c & 1U) != 0;
  }
};

}  // namespace

txt_positions find_txt_pos(const post_text& text, int first, int count, int txt_num) {
  txt_positions found;
  for (int k = 0; k < count; ++k) found.rows[static_cast<std::size_t>(k)] = -1;
  int missing = count;
  const auto take = [&](int number, int row) {
    const int k = number - first;
    if (k >= 0 && k < count && found.rows[static_cast<std::size_t>(k)] == -1) {
      found.rows[static_cast<std::size_t>(k)] = row;
      --missing;
    }
  };
  // Every row up to the insertion row is read.
  const int rows = text.rows();
  int row = 0;
  for (; row < rows; ++row) {
    const int number = read_text_number(text.row(row));
    take(number, row);
    if (number >= txt_num) {
      if (number == txt_num) found.txt_row = row;
      break;
    }
  }
  found.insert_pos = row > 0 && is_header_line(text.row(row - 1)) ? row - 1 : row;
  // Past it, only until the run is found; a row whose first two characters
  // begin no number looked for is not read.
  run_filter filter;
  for (int number = first; number < first + count; ++number) filter.add(number);
  filter.add(txt_num);
  for (++row; row < rows && missing > 0; ++row) {
    if (!filter.admits(text.row(row))) continue;
    const int number = read_text_number(text.row(row));
    take(number, row);
    if (number == txt_num && found.txt_row == -1) found.txt_row = row;
  }
  return found;
}

int find_txt_insert_pos(const post_text& text, int txt_num, int* txt_row) {
  // txt_num as a run of its own: the scan goes on until it finds its row.
  const txt_positions found = find_txt_pos(text, txt_num, 1, txt_num);
  *txt_row = found.rows[0];
  return found.insert_pos;
}

int find_menu_start(const post_text& text, int row) {
  if (row < 1) return 0;
  return is_header_line(text.row(row - 1)) ? row - 1 : row;
}

std::string_view remove_number(std::string_view row) {
  std::size_t run = 0;
  while (run < row.size() && ((row[run] >= '0' && row[run] <= '9') || row[run] == '.')) ++run;
  return row.substr(run);
}
