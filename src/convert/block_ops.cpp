#include "convert/block_ops.h"

#include <cassert>
#include <cstdio>
#include <cstring>

#include "platform/print.h"
#include "textstore/lookup.h"

namespace {

// Bytes in `rows` rows of the line array.
std::size_t row_bytes(int rows) {
  return static_cast<std::size_t>(rows) * sizeof(tstring);
}

// Copies `rows` rows from row `from` to row `to` (the runs may overlap).
// Prints "MEMCPY failed." and sets *succf FALSE when there is no line array.
void copy_rows(int to, int from, int rows, boolean* succf) {
  if (alltxt == nullptr) {
    print_text("MEMCPY failed.");
    *succf = FALSE;
    return;
  }
  if (rows > 0) std::memmove(alltxt[to], alltxt[from], row_bytes(rows));
}

// Whether no number of the new run is one of the old run. Then renumbering a
// row never makes it bear an old number of the run that a later lookup would
// find, and the rows of the whole run found before the renumbering are the
// rows that a lookup of each number in turn would find.
bool runs_apart(int oldnum, int newnum, int menu_length) {
  for (int k = 0; k < menu_length; ++k) {
    const int renumbered = static_cast<short>(newnum + k);
    if (renumbered >= oldnum && renumbered < oldnum + menu_length) return false;
  }
  return true;
}

// renumber_menu, taking the row of oldnum + k from run_rows[k] when run_rows is
// given and looking each number up in turn otherwise.
void renumber_rows(int oldnum, int newnum, int menu_length, const int* run_rows, boolean* succf) {
  for (int k = 0; k < menu_length; ++k) {
    int txt_pos = -1;
    if (run_rows != nullptr) {
      txt_pos = run_rows[k];
    } else {
      find_txt_pos(oldnum + k, &txt_pos);
    }
    if (txt_pos == -1) continue;
    // Strip a copy, so that a line that would not fit stays as it was.
    tstring rest;
    std::memcpy(rest, alltxt[txt_pos], sizeof rest);
    remove_number(rest);
    tstring tmp_str;
    const int length =
        std::snprintf(tmp_str, sizeof tmp_str, "%hd.%s", static_cast<short>(newnum + k), rest);
    if (length > line_max) {
      print_format("Renumbered line too long: %d\n", newnum + k);
      *succf = FALSE;
      return;
    }
    std::memcpy(alltxt[txt_pos], tmp_str, sizeof tmp_str);
  }
}

}  // namespace

void renumber_menu(int oldnum, int newnum, int menu_length, boolean* succf) {
  renumber_rows(oldnum, newnum, menu_length, nullptr, succf);
}

void renumber_found_run(int oldnum, int newnum, int menu_length, const int* run_rows,
                        boolean* succf) {
  const bool found_all = menu_length <= run_rows_max && runs_apart(oldnum, newnum, menu_length);
  renumber_rows(oldnum, newnum, menu_length, found_all ? run_rows : nullptr, succf);
}

void move_menu(int menu_pos, int txt_num, int new_pos, int max_menu_length, boolean* succf,
               bool* moved) {
  assert(menu_pos >= 0 && menu_pos <= txt_last);
  assert(new_pos >= 0 && new_pos <= txt_last);
  assert(max_menu_length >= 0 && max_menu_length <= menu_length_max);
  if (moved != nullptr) *moved = false;
  // Measure: up to the first row numbered above txt_num + 10, not counted,
  // and at most max_menu_length rows (the rows past the cap are not read).
  int menu_length = 0;
  while (alltxt != nullptr && menu_length < max_menu_length && menu_pos + menu_length < txt_last &&
         read_text_number(alltxt[menu_pos + menu_length]) <= txt_num + 10) {
    ++menu_length;
  }

  // The rows of the block in front of new_pos already stand directly in front
  // of it; moving the rest of the block there would break its order.
  if (new_pos > menu_pos && new_pos < menu_pos + menu_length) return;

  expand_array(new_pos, menu_length, succf);
  if (!*succf) return;
  int block = menu_pos;
  if (new_pos <= menu_pos) block += menu_length;  // the gap pushed the block on

  copy_rows(new_pos, block, menu_length, succf);
  if (!*succf) return;
  copy_rows(block, block + menu_length, txt_last - (block + menu_length), succf);
  if (!*succf) return;
  txt_last = static_cast<std::int16_t>(txt_last - menu_length);
  if (moved != nullptr) *moved = menu_length > 0;
}
