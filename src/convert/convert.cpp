#include "convert/convert.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <span>
#include <stdexcept>
#include <vector>

#include "convert/block_step.h"
#include "convert/block_tables.h"
#include "textstore/dos_text.h"

static_assert(table_rows(mill_blocks) <= static_cast<int>(inserted_rows_room) &&
                  table_rows(lathe_blocks) <= static_cast<int>(inserted_rows_room),
              "a conversion inserts more rows than a parsed text has room for");

namespace {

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

// The old first numbers of the blocks of `blocks`.
constexpr number_set old_first_numbers(std::span<const menu_block> blocks) {
  number_set set;
  for (const menu_block& block : blocks)
    for (const int old_first : block.old_first) set.add(old_first);
  return set;
}

// Whether `number` lies in the run of `count` numbers from `first` on.
constexpr bool in_run(int number, int first, int count) {
  return number >= first && number < first + count;
}

// Whether a table keeps to what the test of a final result relies on: no
// number a step writes (a new number, renumbered or inserted) is an old first
// number of any block, and no step renumbers a row that bears the new first
// number of any block, as none lies in an old run.
constexpr bool finality_sound(std::span<const menu_block> blocks) {
  for (const menu_block& writer : blocks) {
    for (const menu_block& other : blocks) {
      for (const int old_first : other.old_first) {
        if (in_run(old_first, writer.new_first, writer.entries())) return false;
        if (in_run(writer.new_first, old_first, other.entries())) return false;
      }
    }
  }
  return true;
}

static_assert(finality_sound(mill_blocks) && finality_sound(lathe_blocks),
              "a conversion writes an old first number, or renumbers a new first number");

constexpr number_set mill_firsts = first_numbers(mill_blocks);
constexpr number_set lathe_firsts = first_numbers(lathe_blocks);

// The numbers of either set: a row bearing none of them tells nothing.
constexpr number_set either_firsts = [] {
  number_set set;
  for (std::size_t i = 0; i < set.bits.size(); ++i)
    set.bits[i] = mill_firsts.bits[i] | lathe_firsts.bits[i];
  return set;
}();

constexpr number_set mill_olds = old_first_numbers(mill_blocks);
constexpr number_set lathe_olds = old_first_numbers(lathe_blocks);

// Whether a converted text is final: converted once more, it stays as it is.
// A step changes a text exactly when a row bears an old first number of its
// block (it renumbers that row) or when no row bears its new first number
// either (it inserts the block). After a conversion every new first number
// is borne, and no step writes an old first number (finality_sound): so the
// result converts to itself exactly when it bears no old first number, which
// is only left where the text as loaded held a block's old first numbers
// more than once. Otherwise not_final names the first of them in table
// order, the one a second conversion would take.
failure final_check(const post_text& text, std::span<const menu_block> blocks,
                    const number_set& olds, const conversion_outcome& record) {
  const std::vector<std::int16_t>& numbers = text.all_numbers();
  if (std::none_of(numbers.begin(), numbers.end(), [&olds](int n) { return olds.has(n); }))
    return {};
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    for (const int old_first : blocks[i].old_first) {
      const auto left = static_cast<int>(std::count(numbers.begin(), numbers.end(), old_first));
      if (left == 0) continue;
      // The row found under this number was renumbered: one more than is left.
      failure fail{failure_kind::not_final, "", {}, old_first};
      fail.found_under = record.found_under[i];
      fail.count = fail.found_under == old_first ? left + 1 : left;
      return fail;
    }
  }
  return {};
}

// Runs the steps of a table in order, stopping at the first that fails, and
// records what each did; a result that would convert again is refused
// (final_check). A failed allocation ends the conversion as a failure: the
// text is then only fit to be dropped.
conversion_outcome convert_blocks(post_text& text, std::span<const menu_block> blocks,
                                  const number_set& olds) {
  conversion_outcome record;
  record.blocks = static_cast<int>(blocks.size());
  try {
    for (std::size_t i = 0; i < blocks.size() && !record.fail; ++i) {
      const block_step step = convert_block(text, blocks[i], &record.fail);
      record.actions[i] = step.action;
      record.found_under[i] = step.found_under;
      record.changed = record.changed || step.action != block_action::left_alone;
    }
  } catch (const std::bad_alloc&) {
    record.fail = {failure_kind::memory};
  }
  if (record.changed && !record.fail) record.fail = final_check(text, blocks, olds, record);
  return record;
}

}  // namespace

conversion_outcome convert_mill_text(post_text& text) {
  return convert_blocks(text, mill_blocks, mill_olds);
}

conversion_outcome convert_lathe_text(post_text& text) {
  return convert_blocks(text, lathe_blocks, lathe_olds);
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
