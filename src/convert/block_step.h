// One step of a conversion: one menu block of a table brought into the new
// numbering.
#pragma once

#include "convert/block_tables.h"
#include "convert/outcome.h"
#include "textstore/post_text.h"

// What one step did with its block, and the old first number it found the
// block under (0 when it found none).
struct block_step {
  block_action action = block_action::left_alone;
  int found_under = 0;
};

// A block found under one of its old first numbers is renumbered where it
// stands and then moved in front of the insertion row of its new first
// number. A block present under its new first number alone is left as it is,
// so that a file converted before is not given its blocks once more; a
// missing one is inserted at that insertion row with its default lines.
// Returns what it did; *fail receives why it stopped (renumbered_too_long).
// May throw std::bad_alloc.
block_step convert_block(post_text& text, const menu_block& block, failure* fail);
