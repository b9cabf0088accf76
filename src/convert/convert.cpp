#include "convert/convert.h"

#include <span>

#include "convert/block_step.h"
#include "convert/block_tables.h"

namespace {

// Runs the steps of a table in order, stopping at the first that fails.
void convert_blocks(std::span<const menu_block> blocks, boolean* succf) {
  for (const menu_block& block : blocks) {
    convert_block(block, succf);
    if (!*succf) return;
  }
}

}  // namespace

void convert_mill_text(boolean* succf) {
  convert_blocks(mill_blocks, succf);
}

void convert_lathe_text(boolean* succf) {
  convert_blocks(lathe_blocks, succf);
}
