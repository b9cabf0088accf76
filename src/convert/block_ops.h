// The two operations by which a conversion brings a menu block into the new
// numbering: renumbering its entries where they stand, and moving the block
// in front of another row.
#pragma once

#include "textstore/textstore.h"

// Gives each row that bears oldnum + k (k from 0 to menu_length - 1; the first
// such row only) the number newnum + k, keeping the rest of the line. Numbers
// that no row bears are skipped. A line that would grow past line_max
// characters is left as it was: prints "Renumbered line too long: %d" with the
// new number, sets *succf FALSE and renumbers nothing more.
void renumber_menu(int oldnum, int newnum, int menu_length, boolean* succf);

// The longest run whose rows a conversion step finds in one scan.
inline constexpr int run_rows_max = 32;

// renumber_menu for a caller that has just found the rows of the run with
// find_txt_run_and_insert_pos (run_rows[k] for oldnum + k, menu_length of
// them) and changed no row since: the same result without a lookup for each
// number, where those rows are the ones such lookups would find.
void renumber_found_run(int oldnum, int newnum, int menu_length, const int* run_rows,
                        boolean* succf);

// Moves the block that starts at row menu_pos, and whose first entry bears
// txt_num, so that it stands directly in front of the row that stood at
// new_pos. The block runs up to the first row numbered above txt_num + 10 or
// the end of the rows in use, and at most max_menu_length rows (at most
// menu_length_max).
// txt_last is unchanged afterwards. When new_pos lies inside the block its
// rows already stand in front of new_pos, and nothing moves. On a failed
// growth *succf is FALSE and nothing has moved. With `moved`, *moved tells
// whether any row moved.
void move_menu(int menu_pos, int txt_num, int new_pos, int max_menu_length, boolean* succf,
               bool* moved = nullptr);
