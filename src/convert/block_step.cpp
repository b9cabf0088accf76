#include "convert/block_step.h"

#include <string>

#include "convert/block_ops.h"
#include "textstore/lookup.h"

static_assert(steps_sound(mill_blocks, run_rows_max) && steps_sound(lathe_blocks, run_rows_max),
              "a block has more entries than one scan finds, or old numbers among its new ones");

namespace {

// Opens a gap at insert_pos and writes the default lines of `block` into it.
void insert_block(post_text& text, const menu_block& block, int insert_pos) {
  expand_array(text, insert_pos, inserted_rows(block));
  int row = insert_pos;
  if (block.header != nullptr) text.set_row(row++, block.header);
  for (int k = 0; k < block.entries(); ++k) {
    std::string line = std::to_string(block.new_first + k);
    line += ". \"";
    line += block.texts[static_cast<std::size_t>(k)];
    line += '"';
    text.set_row(row++, std::move(line));
  }
  // The blank line behind the block is the empty row the gap holds.
}

}  // namespace

block_step convert_block(post_text& text, const menu_block& block, failure* fail) {
  // Nothing changes the rows between the lookups of a step until the
  // renumbering, so each scan gives what a lookup of each of its numbers
  // would, and the first scan finds the insertion row of the new first
  // number for all of them, and the row of that number too: certain when the
  // run it looks for has an absent number, as then it reads every row.
  const int entries = block.entries();
  for (const int old_first : block.old_first) {
    const txt_positions found = find_txt_pos(text, old_first, entries, block.new_first);
    const int entry_pos = found.rows[0];
    if (entry_pos == -1) {
      if (old_first != block.old_first.back()) continue;
      // The run's first number is absent: the row of the new first number
      // is certain.
      if (found.txt_row != -1) return {block_action::left_alone};
      insert_block(text, block, found.insert_pos);
      return {block_action::inserted};
    }
    const int ix = find_menu_start(text, entry_pos);
    *fail =
        renumber_menu(text, block.new_first,
                      std::span<const int>(found.rows.data(), static_cast<std::size_t>(entries)));
    if (*fail || ix == found.insert_pos) return {block_action::renumbered_in_place, old_first};
    // A header line in front of the first entry moves with the block, so it
    // takes one row of the cap more.
    const int row_cap = block.row_cap + (ix != entry_pos ? 1 : 0);
    const bool moved = move_menu(text, ix, block.new_first, found.insert_pos, row_cap);
    return {moved ? block_action::renumbered_and_moved : block_action::renumbered_in_place,
            old_first};
  }
  // A block without old numbers: one scan finds the number and the row.
  int txt_row = -1;
  const int insert_pos = find_txt_insert_pos(text, block.new_first, &txt_row);
  if (txt_row != -1) return {block_action::left_alone};
  insert_block(text, block, insert_pos);
  return {block_action::inserted};
}
