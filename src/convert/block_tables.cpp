/*
 * Supplies the numbers and texts that convert_block works through, one block per call. A table row
 * pairs the old first numbers with a new first number and a text array whose index is added to
 * that new number. The entry count in a row has to equal the length of its array, or an insertion
 * would read past the texts or leave some out. The texts serve insertion alone: a block found
 * under an old number is renumbered and keeps the file's own wording.
 */
#include "convert/block_tables.h"

namespace {

// Both tables share these texts; the index sets the number, so "Text1" becomes 585 in a mill file
// and 11090 in a lathe file.
const char* const cantext_texts[11] = {"Canned text:", "Text1", "Text2", "Text3", "Text4",  "Text5",
                                       "Text6",        "Text7", "Text8", "Text9", "Text010"};

// The post processor menus of the two tables differ in entry 690 alone.
const char* const mill_post_menu_texts[11] = {
    "Post processor:", "Change", "Run", "reVerse", "", "", "", "runOld*", "", "", ""};
// The differing entry is at index 7, as 683 + 7 = 690.
const char* const lathe_post_menu_texts[11] = {
    "Post processor:", "Change", "Run", "reVerse", "", "", "", "runOldl*", "", "", ""};

const char* const misc_real_texts[10] = {
    "Misc. real [1]", "Misc. real [2]", "Misc. real [3]", "Misc. real [4]", "Misc. real [5]",
    "Misc. real [6]", "Misc. real [7]", "Misc. real [8]", "Misc. real [9]", "Misc. real [10]"};

const char* const misc_integer_texts[10] = {
    "Misc. integer [1]", "Misc. integer [2]", "Misc. integer [3]", "Misc. integer [4]",
    "Misc. integer [5]", "Misc. integer [6]", "Misc. integer [7]", "Misc. integer [8]",
    "Misc. integer [9]", "Misc. integer [10]"};

// "Dwell" at index 2 is written as 12322; dropping an element would shift the number of each one
// after it.
const char* const drill_1_texts[10] = {"drill / counterbore (long)",
                                       "",
                                       "Dwell",
                                       "Initial height",
                                       "Reference height",
                                       "Depth",
                                       "",
                                       "",
                                       "",
                                       ""};
const char* const drill_2_texts[10] = {"peck drill (long)",
                                       "",
                                       "Dwell",
                                       "Initial height",
                                       "Reference height",
                                       "Depth",
                                       "First peck increment",
                                       "Subsequent peck increment",
                                       "Peck clearance",
                                       ""};
const char* const drill_3_texts[10] = {"chip break (long)",
                                       "",
                                       "Dwell",
                                       "Initial height",
                                       "Reference height",
                                       "Depth",
                                       "First peck increment",
                                       "Subsequent peck increment",
                                       "Peck clearance",
                                       "Retraction amount"};
const char* const drill_4_texts[10] = {
    "tap", "X drill pos.", "Dwell", "Initial height", "Reference height", "Depth", "", "", "", ""};
const char* const drill_5_texts[10] = {
    "bore #1", "", "Dwell", "Initial height", "Reference height", "Depth", "", "", "", ""};
const char* const drill_6_texts[10] = {
    "bore #2", "", "Dwell", "Initial height", "Reference height", "Depth", "", "", "", ""};
const char* const drill_7_texts[10] = {"misc. #1 (G74)",
                                       "",
                                       "",
                                       "Initial height",
                                       "Reference height",
                                       "Depth",
                                       "Peck increment",
                                       "",
                                       "",
                                       ""};
const char* const drill_8_texts[10] = {
    "misc. #2", "", "Dwell", "Initial height", "Reference height", "Depth", "", "", "", ""};

// A block renumbered from `old_num` and inserted without a header line.
constexpr menu_block drill_block(int old_num, const char* const* texts) {
  // For 2330 the entries 2330 to 2339 become 12330 to 12339. The row cap of 10 matters because
  // move_menu accepts numbers up to 12340, which is the next block's first entry.
  return {{old_num, 0}, 1, old_num + 10000, 10, 10, nullptr, texts};
}

}  // namespace

// The gap must match what insert_block fills: 1 + 11 + 1 = 13 rows for the canned text, 0 + 10 + 1
// = 11 for a drill block without a header.
int inserted_rows(const menu_block& block) {
  return (block.header != nullptr ? 1 : 0) + block.entries + 1;
}

// Old 614 + k becomes 584 + k, so 620 turns into 590. The second block has no old numbers and is
// never moved, hence its row cap of 0.
const std::array<menu_block, 2> mill_blocks = {{
    {{614, 0}, 1, 584, 11, 11, "(cantext)", cantext_texts},
    {{0, 0}, 0, 683, 11, 0, "(post processor menu)", mill_post_menu_texts},
}};

// The canned text is looked for at 699 and then at 10699, and is inserted only if both are absent
// and 11089 is too. Either form ends up the same: 702 and 10702 both become 11092.
const std::array<menu_block, 12> lathe_blocks = {{
    {{0, 0}, 0, 683, 11, 0, "(post processor menu)", lathe_post_menu_texts},
    {{699, 10699}, 2, 11089, 11, 11, "(cantext)", cantext_texts},
    {{2056, 0}, 1, 12056, 10, 10, nullptr, misc_real_texts},
    {{2066, 0}, 1, 12066, 10, 10, nullptr, misc_integer_texts},
    {{2320, 0}, 1, 12320, 10, 10, "(drill prompts)", drill_1_texts},
    drill_block(2330, drill_2_texts),
    drill_block(2340, drill_3_texts),
    drill_block(2350, drill_4_texts),
    drill_block(2360, drill_5_texts),
    drill_block(2370, drill_6_texts),
    drill_block(2380, drill_7_texts),
    drill_block(2390, drill_8_texts),
}};
