// The constant block tables of the two conversions: which menu blocks each
// brings into the new numbering, in which order, and the default lines of a
// block that a file lacks. Everything else about a block is derived from its
// row here; adding a block means adding its row (and its texts).
#pragma once

#include <algorithm>
#include <array>
#include <span>

// One menu block of a conversion table.
struct menu_block {
  // The old first numbers, tried in this order; none when the block has no
  // old form and is only ever inserted.
  std::span<const int> old_first;
  // The first number in the new numbering; old first + k becomes new first + k.
  int new_first;
  // The most rows a found block's move takes, counted from its first entry.
  int row_cap;
  // The header line's text, or null when the block has none.
  const char* header;
  // The texts of the block's entries, without quotes, one per entry.
  std::span<const char* const> texts;

  // Entries of the block: the count renumbered, and the count inserted.
  constexpr int entries() const { return static_cast<int>(texts.size()); }
};

// Rows a missing block takes when inserted: its header line, its entries and
// a blank line.
constexpr int inserted_rows(const menu_block& block) {
  return (block.header != nullptr ? 1 : 0) + block.entries() + 1;
}

namespace block_texts {

inline constexpr const char* cantext_texts[] = {"Canned text:", "Text1", "Text2",  "Text3",
                                                "Text4",        "Text5", "Text6",  "Text7",
                                                "Text8",        "Text9", "Text010"};

// The post processor menus of the two tables differ in entry 690 alone.
inline constexpr const char* mill_post_menu_texts[] = {
    "Post processor:", "Change", "Run", "reVerse", "", "", "", "runOld*", "", "", ""};
inline constexpr const char* lathe_post_menu_texts[] = {
    "Post processor:", "Change", "Run", "reVerse", "", "", "", "runOldl*", "", "", ""};

inline constexpr const char* misc_real_texts[] = {
    "Misc. real [1]", "Misc. real [2]", "Misc. real [3]", "Misc. real [4]", "Misc. real [5]",
    "Misc. real [6]", "Misc. real [7]", "Misc. real [8]", "Misc. real [9]", "Misc. real [10]"};

inline constexpr const char* misc_integer_texts[] = {
    "Misc. integer [1]", "Misc. integer [2]", "Misc. integer [3]", "Misc. integer [4]",
    "Misc. integer [5]", "Misc. integer [6]", "Misc. integer [7]", "Misc. integer [8]",
    "Misc. integer [9]", "Misc. integer [10]"};

inline constexpr const char* drill_1_texts[] = {"drill / counterbore (long)",
                                                "",
                                                "Dwell",
                                                "Initial height",
                                                "Reference height",
                                                "Depth",
                                                "",
                                                "",
                                                "",
                                                ""};
inline constexpr const char* drill_2_texts[] = {"peck drill (long)",
                                                "",
                                                "Dwell",
                                                "Initial height",
                                                "Reference height",
                                                "Depth",
                                                "First peck increment",
                                                "Subsequent peck increment",
                                                "Peck clearance",
                                                ""};
inline constexpr const char* drill_3_texts[] = {"chip break (long)",
                                                "",
                                                "Dwell",
                                                "Initial height",
                                                "Reference height",
                                                "Depth",
                                                "First peck increment",
                                                "Subsequent peck increment",
                                                "Peck clearance",
                                                "Retraction amount"};
inline constexpr const char* drill_4_texts[] = {
    "tap", "X drill pos.", "Dwell", "Initial height", "Reference height", "Depth", "", "", "", ""};
inline constexpr const char* drill_5_texts[] = {
    "bore #1", "", "Dwell", "Initial height", "Reference height", "Depth", "", "", "", ""};
inline constexpr const char* drill_6_texts[] = {
    "bore #2", "", "Dwell", "Initial height", "Reference height", "Depth", "", "", "", ""};
inline constexpr const char* drill_7_texts[] = {"misc. #1 (G74)",
                                                "",
                                                "",
                                                "Initial height",
                                                "Reference height",
                                                "Depth",
                                                "Peck increment",
                                                "",
                                                "",
                                                ""};
inline constexpr const char* drill_8_texts[] = {
    "misc. #2", "", "Dwell", "Initial height", "Reference height", "Depth", "", "", "", ""};

// The old first numbers of the blocks that have an old form.
inline constexpr int canned_mill_old[] = {614};
inline constexpr int canned_lathe_old[] = {699, 10699};
inline constexpr int misc_real_old[] = {2056};
inline constexpr int misc_integer_old[] = {2066};
inline constexpr int drill_old[8][1] = {{2320}, {2330}, {2340}, {2350},
                                        {2360}, {2370}, {2380}, {2390}};

// Drill cycle block k (0 to 7), renumbered from 2320 + 10 k; only the first
// has a header line.
constexpr menu_block drill_block(int k, std::span<const char* const> texts) {
  return {drill_old[k], drill_old[k][0] + 10000, 10, k == 0 ? "(drill prompts)" : nullptr, texts};
}

}  // namespace block_texts

// Mill and wire files: the canned text block, then the post processor menu.
inline constexpr std::array<menu_block, 2> mill_blocks = {{
    {block_texts::canned_mill_old, 584, 11, "(cantext)", block_texts::cantext_texts},
    {{}, 683, 0, "(post processor menu)", block_texts::mill_post_menu_texts},
}};

// Lathe files: the post processor menu, the canned text block, the
// miscellaneous reals and integers blocks and the eight drill cycle blocks.
inline constexpr std::array<menu_block, 12> lathe_blocks = {{
    {{}, 683, 0, "(post processor menu)", block_texts::lathe_post_menu_texts},
    {block_texts::canned_lathe_old, 11089, 11, "(cantext)", block_texts::cantext_texts},
    {block_texts::misc_real_old, 12056, 10, nullptr, block_texts::misc_real_texts},
    {block_texts::misc_integer_old, 12066, 10, nullptr, block_texts::misc_integer_texts},
    block_texts::drill_block(0, block_texts::drill_1_texts),
    block_texts::drill_block(1, block_texts::drill_2_texts),
    block_texts::drill_block(2, block_texts::drill_3_texts),
    block_texts::drill_block(3, block_texts::drill_4_texts),
    block_texts::drill_block(4, block_texts::drill_5_texts),
    block_texts::drill_block(5, block_texts::drill_6_texts),
    block_texts::drill_block(6, block_texts::drill_7_texts),
    block_texts::drill_block(7, block_texts::drill_8_texts),
}};

// The rows a table inserts when a file has none of its blocks.
constexpr int table_rows(std::span<const menu_block> blocks) {
  int rows = 0;
  for (const menu_block& block : blocks) rows += inserted_rows(block);
  return rows;
}

// The most blocks a conversion table has.
inline constexpr int table_blocks_max =
    static_cast<int>(std::max(mill_blocks.size(), lathe_blocks.size()));

// Whether every block of a table keeps to what a conversion step relies on:
// one scan finds all its entries (at most run_rows_max of them), and no new
// number of a block is one of its old numbers, so that renumbering a row
// never makes it bear a number the step still looks for.
constexpr bool steps_sound(std::span<const menu_block> blocks, int run_max) {
  return std::all_of(blocks.begin(), blocks.end(), [run_max](const menu_block& block) {
    if (block.entries() > run_max) return false;
    return std::all_of(block.old_first.begin(), block.old_first.end(), [&block](int old_first) {
      return block.new_first + block.entries() <= old_first ||
             old_first + block.entries() <= block.new_first;
    });
  });
}
