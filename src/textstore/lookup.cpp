#include "textstore/lookup.h"

#include <algorithm>
#include <cstdint>

namespace {

// The text numbers lo to hi, bounds included, as 16-bit numbers: those of
// them a row can bear.
struct number_range {
  std::int16_t lo = INT16_MAX;
  std::int16_t hi = INT16_MIN;  // lo > hi: no number

  number_range(int from, int to) {
    from = std::max(from, int{INT16_MIN});
    to = std::min(to, int{INT16_MAX});
    if (from > to) return;
    lo = static_cast<std::int16_t>(from);
    hi = static_cast<std::int16_t>(to);
  }

  // 1 when `number` is one of them, else 0; no short cut, so that a block
  // of these tests becomes vector instructions.
  unsigned has(std::int16_t number) const {
    return static_cast<unsigned>(number >= lo) & static_cast<unsigned>(number <= hi);
  }
};

// The first row from `row` on, before `end`, whose number lies in `a` or in
// `b`, or `end` (or `row`, when that is past `end`). The numbers are tested a
// block at a time without a branch per row; only the block that holds a hit
// is looked at row by row.
int skip_to(const std::int16_t* numbers, int row, int end, number_range a, number_range b) {
  constexpr int block = 32;
  for (; end - row >= block; row += block) {
    std::uint16_t hits = 0;
    for (int k = 0; k < block; ++k) {
      const std::int16_t number = numbers[row + k];
      hits = static_cast<std::uint16_t>(hits | a.has(number) | b.has(number));
    }
    if (hits != 0) break;
  }
  while (row < end && (a.has(numbers[row]) | b.has(numbers[row])) == 0) ++row;
  return row;
}

}  // namespace

txt_positions find_txt_pos(const post_text& text, int first, int count, int txt_num) {
  txt_positions found;
  for (int k = 0; k < count; ++k) found.rows[static_cast<std::size_t>(k)] = -1;
  int missing = count;
  const number_range run(first, first + count - 1);
  const auto take = [&](int number, int row) {
    const int k = number - first;
    if (k >= 0 && k < count && found.rows[static_cast<std::size_t>(k)] == -1) {
      found.rows[static_cast<std::size_t>(k)] = row;
      --missing;
    }
  };
  const std::int16_t* const numbers = text.all_numbers().data();
  const int rows = text.rows();
  // Every row up to the insertion row counts: the scan stops at the rows of
  // the run and at the first row numbered txt_num or higher.
  const number_range from_txt_num(txt_num, INT16_MAX);
  int row = 0;
  for (;; ++row) {
    row = skip_to(numbers, row, rows, run, from_txt_num);
    if (row == rows) break;
    const int number = numbers[row];
    take(number, row);
    if (number >= txt_num) {
      if (number == txt_num) found.txt_row = row;
      break;
    }
  }
  found.insert_pos = row > 0 && is_header_line(text.row(row - 1)) ? row - 1 : row;
  // Past it, only the rows of the run and of txt_num, until the run is found.
  const number_range just_txt_num(txt_num, txt_num);
  for (++row; missing > 0; ++row) {
    row = skip_to(numbers, row, rows, run, just_txt_num);
    if (row >= rows) break;
    const int number = numbers[row];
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
