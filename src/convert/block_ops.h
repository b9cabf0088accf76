// The operations by which a conversion brings a menu block into the new
// numbering: renumbering its entries where they stand, and moving the block
// in front of another row. Functions on a post text; they print nothing.
#pragma once

#include <span>

#include "textstore/failure.h"
#include "textstore/post_text.h"

// Gives each row run_rows[k] (the first row that bears oldnum + k, or -1 for
// none; k from 0 to the size of run_rows - 1) the number newnum + k, keeping
// the rest of the line. A line that would grow past line_max characters is
// left as it was and ends the renumbering: renumbered_too_long with the new
// number. May throw std::bad_alloc.
failure renumber_menu(post_text& text, int newnum, std::span<const int> run_rows);

// Moves the block that starts at row menu_pos, and whose first entry bears
// txt_num, so that it stands directly in front of the row that stood at
// new_pos. The block runs up to the first row numbered above txt_num + 10 or
// the last row, and at most max_menu_length rows. When new_pos lies inside
// the block its rows already stand in front of new_pos, and nothing moves.
// Returns whether the block was moved: false when it has no rows or new_pos
// lies inside it. The count of rows does not change.
bool move_menu(post_text& text, int menu_pos, int txt_num, int new_pos, int max_menu_length);
