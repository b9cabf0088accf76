// What a conversion did: per block of its table, and as a whole. The
// dialogue and the option mode read it after a conversion, so that neither
// has to convert twice or compare the rows to learn it.
#pragma once

#include <array>
#include <cstdint>

#include "convert/block_tables.h"
#include "textstore/failure.h"

// What one step did with its block.
enum class block_action : std::uint8_t {
  left_alone,            // present under its new first number, or its step not run
  renumbered_in_place,   // found under an old first number, renumbered where it stands
  renumbered_and_moved,  // found, renumbered and moved in front of its insertion row
  inserted,              // missing, inserted with its default lines
};

// The record of one conversion.
struct conversion_outcome {
  // One action per block of the table, in table order; `blocks` of them.
  std::array<block_action, table_blocks_max> actions{};
  // Per block, the old first number it was found under, or 0.
  std::array<int, table_blocks_max> found_under{};
  int blocks = 0;
  // Whether some row differs from what was loaded. A step that renumbers
  // or inserts always changes a row, and no later step undoes it.
  bool changed = false;
  // Why the conversion stopped (renumbered_too_long, memory), or none. The
  // steps after the failing one did not run. not_final: every step ran, and
  // the text holds their result, which a second conversion would change.
  failure fail;
};
