#include "convert/block_step.h"

#include <algorithm>
#include <cassert>
#include <cstdio>

#include "convert/block_ops.h"
#include "textstore/lookup.h"

namespace {

// Writes the default lines of `block` into the rows from insert_pos on.
void write_block(const menu_block& block, int insert_pos) {
  // The gap expand_array has just opened for it.
  assert(insert_pos >= 0 && insert_pos + inserted_rows(block) <= txt_last);
  int row = insert_pos;
  if (block.header != nullptr) std::snprintf(alltxt[row++], sizeof(tstring), "%s\n", block.header);
  for (int k = 0; k < block.entries(); ++k) {
    std::snprintf(alltxt[row++], sizeof(tstring), "%d. \"%s\"\n", block.new_first + k,
                  block.texts[k]);
  }
  std::snprintf(alltxt[row], sizeof(tstring), "\n");
}

}  // namespace

block_action convert_block(const menu_block& block, boolean* succf) {
  // Nothing changes the rows between the lookups of a step until the
  // renumbering, so each scan gives what a lookup of each of its numbers
  // would, and the first scan finds the insertion row of the new first
  // number for all of them, and the row of that number too: certain when the
  // run it looks for has an absent number, as then it reads every row.
  int insert_pos = 0;
  int new_first_row = -1;
  bool insert_known = false;
  const auto scan = [&](int first, int count, int* rows) {
    if (insert_known) {
      find_txt_run_and_insert_pos(first, count, rows, block.new_first, nullptr);
    } else {
      find_txt_run_and_insert_pos(first, count, rows, block.new_first, &insert_pos, &new_first_row);
    }
    insert_known = true;
  };
  int run_rows[run_rows_max];
  const int run = std::min(block.entries(), run_rows_max);
  int old_menu_num = 0;
  bool found = false;
  for (const int old_first : block.old_first) {
    old_menu_num = old_first;
    scan(old_first, run, run_rows);
    found = run_rows[0] != -1;
    if (found) break;
  }

  if (found) {
    const int entry_pos = run_rows[0];
    int ix = 0;
    menu_start_at(entry_pos, &ix);
    renumber_found_run(old_menu_num, block.new_first, block.entries(), run_rows, succf);
    if (!*succf) return block_action::renumbered_in_place;
    bool moved = false;
    if (ix != insert_pos) {
      // A header line in front of the first entry moves with the block, so it
      // takes one row of the cap more.
      const int row_cap = block.row_cap + (ix != entry_pos ? 1 : 0);
      move_menu(ix, block.new_first, insert_pos, row_cap, succf, &moved);
    }
    return moved ? block_action::renumbered_and_moved : block_action::renumbered_in_place;
  }

  // A block present under its new first number alone is left as it is.
  if (!insert_known) {
    // A block without old numbers: one scan finds the number and the row.
    int row = -1;
    scan(block.new_first, 1, &row);
  }
  if (new_first_row != -1) return block_action::left_alone;
  expand_array(insert_pos, inserted_rows(block), succf);
  if (!*succf) return block_action::left_alone;
  write_block(block, insert_pos);
  return block_action::inserted;
}
