#include "convert/convert.h"

#include <algorithm>
#include <new>
#include <span>

#include "convert/block_step.h"
#include "convert/block_tables.h"

namespace {

// Runs the steps of a table in order, stopping at the first that fails, and
// records what each did. A failed allocation ends the conversion as a
// failure: the text is then only fit to be dropped.
conversion_outcome convert_blocks(post_text& text, std::span<const menu_block> blocks) {
  conversion_outcome record;
  record.blocks = static_cast<int>(blocks.size());
  try {
    for (std::size_t i = 0; i < blocks.size() && !record.fail; ++i) {
      record.actions[i] = convert_block(text, blocks[i], &record.fail);
      record.changed = record.changed || record.actions[i] != block_action::left_alone;
    }
  } catch (const std::bad_alloc&) {
    record.fail = {failure_kind::memory};
  }
  return record;
}

// The block tables of the two post types.
std::span<const menu_block> table_of(post_type type) {
  if (type == post_type::mill) return mill_blocks;
  return lathe_blocks;
}

// Whether `number` is the old or new first number of a block of `blocks`
// that a file can hold in the old numbering.
bool first_number_of(std::span<const menu_block> blocks, int number) {
  return std::any_of(blocks.begin(), blocks.end(), [number](const menu_block& block) {
    if (block.old_first.empty()) return false;
    return block.new_first == number || std::find(block.old_first.begin(), block.old_first.end(),
                                                  number) != block.old_first.end();
  });
}

}  // namespace

conversion_outcome convert_mill_text(post_text& text) {
  return convert_blocks(text, mill_blocks);
}

conversion_outcome convert_lathe_text(post_text& text) {
  return convert_blocks(text, lathe_blocks);
}

conversion_outcome convert_text(post_text& text, post_type type) {
  return type == post_type::mill ? convert_mill_text(text) : convert_lathe_text(text);
}

std::optional<post_type> tell_post_type(const post_text& text) {
  bool mill = false;
  bool lathe = false;
  for (const std::string_view row : text.all_rows()) {
    const int number = read_text_number(row);
    if (number == 0) continue;
    mill = mill || first_number_of(table_of(post_type::mill), number);
    lathe = lathe || first_number_of(table_of(post_type::lathe), number);
    if (mill && lathe) return std::nullopt;
  }
  if (mill) return post_type::mill;
  if (lathe) return post_type::lathe;
  return std::nullopt;
}
