// The constant block tables of the two conversions: which menu blocks each
// brings into the new numbering, in which order, and the default lines of a
// block that a file lacks.
#pragma once

#include <array>

// One menu block of a conversion table.
struct menu_block {
  // The old first numbers, tried in this order; old_count of them (0: the
  // block has no old form and is only ever inserted).
  std::array<int, 2> old_first;
  int old_count;
  // The first number in the new numbering; old first + k becomes new first + k.
  int new_first;
  // Entries of the block: the count renumbered, and the texts inserted.
  int entries;
  // The most rows a found block's move takes, counted from its first entry.
  int row_cap;
  // The header line's text, or null when the block has none.
  const char* header;
  // The texts of the inserted entries, `entries` of them, without quotes.
  const char* const* texts;
};

// Rows a missing block takes when inserted: its header line, its entries and
// a blank line.
int inserted_rows(const menu_block& block);

// Mill and wire files: the canned text block, then the post processor menu.
extern const std::array<menu_block, 2> mill_blocks;

// Lathe files: the post processor menu, the canned text block, the
// miscellaneous reals and integers blocks and the eight drill cycle blocks.
extern const std::array<menu_block, 12> lathe_blocks;
