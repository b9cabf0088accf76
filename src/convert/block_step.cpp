#include "convert/block_step.h"

#include <cstdio>

#include "convert/block_ops.h"
#include "textstore/lookup.h"

namespace {

// Writes the default lines of `block` into the rows from insert_pos on.
void write_block(const menu_block& block, int insert_pos) {
  int row = insert_pos;
  if (block.header != nullptr) std::snprintf(alltxt[row++], sizeof(tstring), "%s\n", block.header);
  for (int k = 0; k < block.entries; ++k) {
    std::snprintf(alltxt[row++], sizeof(tstring), "%d. \"%s\"\n", block.new_first + k,
                  block.texts[k]);
  }
  std::snprintf(alltxt[row], sizeof(tstring), "\n");
}

}  // namespace

void convert_block(const menu_block& block, boolean* succf) {
  int ix = -1;
  int insert_pos = 0;
  int old_menu_num = 0;
  for (int i = 0; i < block.old_count && ix == -1; ++i) {
    old_menu_num = block.old_first[i];
    find_txt_pos(old_menu_num, &ix);
  }

  if (ix != -1) {
    const int entry_pos = ix;
    // Both places are found while the block still bears its old numbers. No
    // row has changed since the entry was found, so its block start is read
    // from its row rather than looked up again.
    menu_start_at(entry_pos, &ix);
    find_txt_insert_pos(block.new_first, &insert_pos);
    renumber_menu(old_menu_num, block.new_first, block.entries, succf);
    if (!*succf) return;
    if (ix != insert_pos) {
      // A header line in front of the first entry moves with the block, so it
      // takes one row of the cap more.
      const int row_cap = block.row_cap + (ix != entry_pos ? 1 : 0);
      move_menu(ix, block.new_first, insert_pos, row_cap, succf);
    }
    return;
  }

  if (block.look_up_new) {
    find_txt_pos(block.new_first, &ix);
    if (ix != -1) return;
  }
  find_txt_insert_pos(block.new_first, &insert_pos);
  expand_array(insert_pos, inserted_rows(block), succf);
  if (!*succf) return;
  write_block(block, insert_pos);
}
