#include "convert/convert.h"

#include <span>

#include "convert/block_step.h"
#include "convert/block_tables.h"

namespace {

// Runs the steps of a table in order, stopping at the first that fails, and
// records what each did in *outcome (when given).
void convert_blocks(std::span<const menu_block> blocks, boolean* succf,
                    conversion_outcome* outcome) {
  conversion_outcome record;
  record.blocks = static_cast<int>(blocks.size());
  for (std::size_t i = 0; i < blocks.size() && *succf; ++i) {
    record.actions[i] = convert_block(blocks[i], succf);
    record.changed = record.changed || record.actions[i] != block_action::left_alone;
  }
  if (outcome != nullptr) *outcome = record;
}

}  // namespace

void convert_mill_text(boolean* succf) {
  convert_mill_text(succf, nullptr);
}

void convert_lathe_text(boolean* succf) {
  convert_lathe_text(succf, nullptr);
}

void convert_mill_text(boolean* succf, conversion_outcome* outcome) {
  convert_blocks(mill_blocks, succf, outcome);
}

void convert_lathe_text(boolean* succf, conversion_outcome* outcome) {
  convert_blocks(lathe_blocks, succf, outcome);
}
