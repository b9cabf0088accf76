#include "convert/block_ops.h"

#include <algorithm>
#include <cassert>
#include <string>

#include "textstore/lookup.h"

failure renumber_menu(post_text& text, int newnum, std::span<const int> run_rows) {
  for (std::size_t k = 0; k < run_rows.size(); ++k) {
    const int txt_pos = run_rows[k];
    if (txt_pos == -1) continue;
    const int number = newnum + static_cast<int>(k);
    // The number as a 16-bit text number is written, its point, then the
    // rest of the line as it stands.
    std::string line = std::to_string(static_cast<short>(number));
    line += '.';
    line += remove_number(text.row(txt_pos));
    if (line.size() > static_cast<std::size_t>(line_max)) {
      return {failure_kind::renumbered_too_long, "", {}, number};
    }
    text.set_row(txt_pos, std::move(line));
  }
  return {};
}

bool move_menu(post_text& text, int menu_pos, int txt_num, int new_pos, int max_menu_length) {
  assert(menu_pos >= 0 && menu_pos <= text.rows());
  assert(new_pos >= 0 && new_pos <= text.rows());
  // Measure: up to the first row numbered above txt_num + 10, not counted,
  // and at most max_menu_length rows (the rows past the cap are not read).
  int menu_length = 0;
  while (menu_length < max_menu_length && menu_pos + menu_length < text.rows() &&
         text.number(menu_pos + menu_length) <= txt_num + 10) {
    ++menu_length;
  }
  // The rows of the block in front of new_pos already stand directly in front
  // of it; moving the rest of the block there would break its order.
  if (new_pos > menu_pos && new_pos < menu_pos + menu_length) return false;
  // A block right in front of new_pos, or at it, counts as moved, although
  // its rows stay where they are.

  if (new_pos < menu_pos) {
    text.rotate_rows(new_pos, menu_pos, menu_pos + menu_length);
  } else if (new_pos > menu_pos) {
    text.rotate_rows(menu_pos, menu_pos + menu_length, new_pos);
  }
  return menu_length > 0;
}
