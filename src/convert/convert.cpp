#include "convert/convert.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <span>
#include <stdexcept>

#include "convert/block_step.h"
#include "convert/block_tables.h"
#include "textstore/dos_text.h"

static_assert(table_rows(mill_blocks) <= static_cast<int>(inserted_rows_room) &&
                  table_rows(lathe_blocks) <= static_cast<int>(inserted_rows_room),
              "a conversion inserts more rows than a parsed text has room for");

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

// A set of positive 16-bit text numbers, one bit each, made at compile time.
struct number_set {
  std::array<std::uint64_t, 512> bits{};

  constexpr void add(int number) {
    if (number <= 0 || number > INT16_MAX) throw std::logic_error("no positive 16-bit number");
    const auto n = static_cast<std::size_t>(number);
    bits[n / 64] |= std::uint64_t{1} << (n % 64);
  }
  constexpr bool has(int number) const {
    if (number <= 0) return false;
    const auto n = static_cast<std::size_t>(number);
    return (bits[n / 64] >> (n % 64) & 1U) != 0;
  }
};

// The old and new first numbers of the blocks of `blocks` that a file can
// hold in the old numbering: a row that bears one tells the post type.
constexpr number_set first_numbers(std::span<const menu_block> blocks) {
  number_set set;
  for (const menu_block& block : blocks) {
    if (block.old_first.empty()) continue;
    set.add(block.new_first);
    for (const int old_first : block.old_first) set.add(old_first);
  }
  return set;
}

constexpr number_set mill_firsts = first_numbers(mill_blocks);
constexpr number_set lathe_firsts = first_numbers(lathe_blocks);

// The numbers of either set: a row bearing none of them tells nothing.
constexpr number_set either_firsts = [] {
  number_set set;
  for (std::size_t i = 0; i < set.bits.size(); ++i)
    set.bits[i] = mill_firsts.bits[i] | lathe_firsts.bits[i];
  return set;
}();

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
  for (const int number : text.all_numbers()) {
    if (!either_firsts.has(number)) continue;
    mill = mill || mill_firsts.has(number);
    lathe = lathe || lathe_firsts.has(number);
    if (mill && lathe) return std::nullopt;
  }
  if (mill) return post_type::mill;
  if (lathe) return post_type::lathe;
  return std::nullopt;
}
