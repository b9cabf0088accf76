// Renumbering and moving menu blocks, the mill, wire and lathe conversions
// and what they record, the post type, on texts built in the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "convert/block_ops.h"
#include "convert/block_step.h"
#include "convert/block_tables.h"
#include "convert/convert.h"
#include "textstore/lookup.h"
#include "textstore/post_text.h"

// The replacement below pairs malloc with free; GCC flags every inlined
// release as mismatched.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {

// Allocations left before every further one throws std::bad_alloc; negative
// while allocations do not fail.
int allocations_left = -1;

}  // namespace

// Every allocation of the test program goes through here, so that a test can
// make the allocations of a conversion fail for real.
void* operator new(std::size_t size) {
  // Zero stays zero: the count is lowered only while it is above zero, so after the first failed
  // allocation the following ones fail too, until a test sets the count back to -1. With 2, two
  // allocations succeed and the third throws.
  if (allocations_left == 0) throw std::bad_alloc();
  if (allocations_left > 0) --allocations_left;
  // malloc may answer a request for zero bytes with null, which would be taken for exhausted
  // memory here, while operator new has to return a block for it; hence the one byte.
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

// The release of what the operator new above allocated.
void operator delete(void* block) noexcept {
  // Has to be free, as the blocks come from malloc; a null pointer is accepted and does nothing.
  std::free(block);
}

// The sized release, the same.
void operator delete(void* block, std::size_t) noexcept {
  // free needs no size, so the one passed in is left unused.
  std::free(block);
}

namespace {

using rows = std::vector<std::string>;

// The rows of a text, copied.
rows rows_of(const post_text& text) {
  // Strings of their own, so that a result taken before a change of the text can still be compared
  // after it.
  return {text.all_rows().begin(), text.all_rows().end()};
}

// Builds rows line by line.
class build {
 public:
  // A line as given.
  build& line(const std::string& text) {
    rows_.push_back(text);
    return *this;
  }
  // A blank line.
  build& blank() { return line(""); }
  // Entry lines first to last, with texts that name their numbers in the
  // old numbering: entry N has the text "tN".
  build& entries(int first, int last) { return entries(first, last, first); }
  // Entry lines first to last whose texts name the numbers from `text_from`
  // on: the renumbered form of entries that were text_from, ...
  build& entries(int first, int last, int text_from) {
    // The number in the text runs in step with the entry number: entries(584, 594, 614) gives 584
    // with "t614" up to 594 with "t624", which is what entries(614, 624) becomes when nothing but
    // its numbers change. So a test sees which old entry a row was. With last below first no row
    // is added.
    for (int n = first; n <= last; ++n) {
      rows_.push_back(std::to_string(n) + ". \"t" + std::to_string(text_from + n - first) + "\"");
    }
    return *this;
  }
  // The rows of another builder.
  build& then(const rows& more) {
    // The rows are copied, so one constant can go into many texts. A builder is accepted as well,
    // through its conversion to rows.
    rows_.insert(rows_.end(), more.begin(), more.end());
    return *this;
  }
  // The default lines of a table block.
  build& table(const menu_block& block) {
    // A block without a header line starts straight with its first entry. The block at 12066 is
    // one: ten entries, 12066 to 12075, and the closing blank line make 11 rows.
    if (block.header != nullptr) line(block.header);
    for (int k = 0; k < block.entries(); ++k) {
      line(std::to_string(block.new_first + k) + ". \"" + block.texts[static_cast<std::size_t>(k)] +
           "\"");
    }
    return blank();
  }
  // Implicit, so that a chain of calls can stand directly where rows are wanted, as in the case
  // tables. It copies, so the builder can be added to afterwards, which the test with 40000 rows
  // does after taking the size.
  operator rows() const { return rows_; }

 private:
  rows rows_;
};

// The two blocks the mill conversion inserts, and the lathe post processor
// menu, written out as they must appear.
const rows mill_canned_text = {"(cantext)",
                               "584. \"Canned text:\"",
                               "585. \"Text1\"",
                               "586. \"Text2\"",
                               "587. \"Text3\"",
                               "588. \"Text4\"",
                               "589. \"Text5\"",
                               "590. \"Text6\"",
                               "591. \"Text7\"",
                               "592. \"Text8\"",
                               "593. \"Text9\"",
                               "594. \"Text010\"",
                               ""};
// The eleven entries 683 to 693 stand in one run. A single row numbered 683 anywhere in a text is
// enough to keep this block from being inserted, and many cases below plant one for that.
const rows mill_post_menu = {"(post processor menu)",
                             "683. \"Post processor:\"",
                             "684. \"Change\"",
                             "685. \"Run\"",
                             "686. \"reVerse\"",
                             "687. \"\"",
                             "688. \"\"",
                             "689. \"\"",
                             "690. \"runOld*\"",
                             "691. \"\"",
                             "692. \"\"",
                             "693. \"\"",
                             ""};

// n lines of free text.
rows free_text(int n) {
  // The rows begin with a letter, so there is no number at their start for a lookup to find. The
  // count at the end makes each row different, which lets a test tell where a given row ended up.
  build b;
  for (int i = 0; i < n; ++i) b.line("free text " + std::to_string(i));
  return b;
}

// The actions an outcome records, as a vector.
std::vector<block_action> actions_of(const conversion_outcome& outcome) {
  // The array in the outcome is as long for one post type as for another, so its first `blocks`
  // places are the ones that belong to this conversion: two for mill, twelve for lathe. Anything
  // behind them must not be compared.
  return {outcome.actions.begin(), outcome.actions.begin() + outcome.blocks};
}

// Renumbers the run oldnum to oldnum + count - 1 as a step does: its rows
// found first, in one scan, then renumbered.
failure renumber_run(post_text& text, int oldnum, int newnum, int count) {
  // Place k of the found rows belongs to oldnum + k and holds -1 when that number is absent. For
  // rows 614, 616, a blank, 624 and 625, with oldnum 614 and count 11, place 0 is row 0, place 1
  // is -1, place 2 is row 1 and place 10 is row 3. As all rows are found before the first is
  // rewritten, a new number cannot be mistaken for an old one.
  const txt_positions found = find_txt_pos(text, oldnum, count, newnum);
  return renumber_menu(text, newnum,
                       std::span<const int>(found.rows.data(), static_cast<std::size_t>(count)));
}

// --- renumber_menu -------------------------------------------------------

TEST(Renumber, GivesEachPresentNumberItsNewNumber) {
  // The expected rows follow one rule: the digits and points at the very start of a row are
  // dropped, and the new number with one point is put in front of the rest. So "617.5." goes as a
  // whole, "615 no point" gains a point, and "0616." loses its leading zero with the number. A row
  // that starts with white space has nothing to drop and keeps its old number behind the new one.
  const struct {
    const char* what;
    rows before;
    int oldnum;
    int newnum;
    int count;
    rows after;
  } cases[] = {
      {"a whole run", build().line("(h)").entries(614, 624).blank(), 614, 584, 11,
       build().line("(h)").entries(584, 594, 614).blank()},
      {"gaps stay gaps, rows keep their places",
       {"614. \"a\"", "616. \"c\"", "", "624. \"k\"", "625. \"x\""},
       614,
       584,
       11,
       {"584. \"a\"", "586. \"c\"", "", "594. \"k\"", "625. \"x\""}},
      {"only the first of two rows",
       {"614. \"a\"", "615. \"b\"", "", "614. \"dup\""},
       614,
       584,
       11,
       {"584. \"a\"", "585. \"b\"", "", "614. \"dup\""}},
      {"a number outside the block is renumbered where it stands",
       {"(h)", "614. \"a\"", "", "(other)", "100. \"x\"", "620. \"far\""},
       614,
       584,
       11,
       {"(h)", "584. \"a\"", "", "(other)", "100. \"x\"", "590. \"far\""}},
      {"none present", build().line("(h)").entries(600, 605).blank(), 614, 584, 11,
       build().line("(h)").entries(600, 605).blank()},
      {"count 0", {"614. \"a\""}, 614, 584, 0, {"614. \"a\""}},
      {"only the number changes, whatever follows it",
       {"614.\"a\"  ", "615 no point", "0616. \"z\"", "617.5. \"y\"", "618"},
       614,
       584,
       5,
       {"584.\"a\"  ", "585. no point", "586. \"z\"", "587. \"y\"", "588."}},
      {"white space before the number: found, but not stripped",
       {"  615. \"b\""},
       614,
       584,
       11,
       {"585.  615. \"b\""}},
      {"old numbers gain digits", build().entries(699, 709), 699, 11089, 11,
       build().entries(11089, 11099, 699)},
  };
  for (const auto& c : cases) {
    // A text of its own for each case, so that one case's changes cannot reach the next.
    post_text text(c.before);
    EXPECT_FALSE(renumber_run(text, c.oldnum, c.newnum, c.count)) << c.what;
    EXPECT_EQ(rows_of(text), c.after) << c.what;
  }
}

// Calls renumber_menu with row positions chosen by hand, so that it is tested apart from the
// search. The positions are out of order on purpose of the check: the result may depend on the
// place in the list alone, not on the order of rows in the text.
TEST(Renumber, RewritesTheRowsItIsGivenAndSkipsTheAbsent) {
  // Row k of the run gets newnum + k wherever it stands; -1 is no row.
  post_text text(rows{"7. \"c\"", "(h)", "5. \"a\"", "x"});
  const int run_rows[] = {2, -1, 0, 3};
  EXPECT_FALSE(renumber_menu(text, 100, run_rows));
  // Place 0 is row 2, which becomes 100. Place 1 is absent but still uses up 101, so row 0 at
  // place 2 gets 102. Row 3 has no number to drop and simply gets "103." in front.
  EXPECT_EQ(rows_of(text), rows({"102. \"c\"", "(h)", "100. \"a\"", "103.x"}));
}

// Renumbering works row by row and stops at the first row that would become too long, without
// undoing the rows before it. A caller that gets this failure therefore holds a text with mixed
// numbers and has to drop it.
TEST(Renumber, RefusesALineThatWouldNotFit) {
  // 2056 to 12056 adds one character: a line of 78 fits, one of 79 does not.
  const std::string fits = "2056. \"" + std::string(70, 'x') + "\"";
  // Seven characters in front, 71 of text and the closing quote make 79, and 80 once the number
  // has five digits. A row may hold 79 characters, since the line feed counts among the 80 of a
  // line.
  const std::string too_long = "2057. \"" + std::string(71, 'y') + "\"";
  // The two lengths are the point of the test: if an edit of the strings shifted them, the
  // expectations below would check something other than the limit.
  ASSERT_EQ(fits.size(), 78U);
  ASSERT_EQ(too_long.size(), 79U);
  post_text text(rows{fits, too_long, "2058. \"z\""});
  const failure fail = renumber_run(text, 2056, 12056, 10);
  EXPECT_EQ(fail.kind, failure_kind::renumbered_too_long);
  // The failure carries the new number of the row, 12056 + 1, not the 2057 that still stands in
  // the text.
  EXPECT_EQ(fail.number, 12057);
  // The line that fitted is renumbered; the long one and the rest are not.
  EXPECT_EQ(rows_of(text), rows({"1" + fits, too_long, "2058. \"z\""}));
}

// --- move_menu -------------------------------------------------------------

TEST(MoveMenu, PutsTheBlockInFrontOfNewPos) {
  // The block is found by walking on from menu_pos. The walk takes rows until it meets a number
  // above txt_num + 10, the end of the text or the cap, and rows without a number count as part of
  // it. In the first case it could run from row 4 up to 630 in row 17, 13 rows; the cap of 11 ends
  // it at 594, so the blank and "(B)" stay behind.
  const struct {
    const char* what;
    rows before;
    // The row the block starts with, which may be its header line. The walk tests this row like
    // the others: when it is numbered 600 with txt_num 584, no row is taken and nothing moves.
    int menu_pos;
    // The block's first number in the new numbering, as a step moves a block after renumbering it.
    // With 584 the walk accepts numbers up to 594, lower ones included, and ends in front of 595.
    int txt_num;
    // Counted in the text as it is before the move. In the second case it is 5, the row of entry
    // 700; with the three rows gone from the front, the block ends up in rows 2 to 4. The number
    // of rows is valid too and means the end.
    int new_pos;
    // The most rows to take, the header line among them. With a header at menu_pos a cap of 11
    // takes the header and 584 to 593 and leaves 594 behind, so a block of eleven entries with a
    // header needs 12.
    int cap;
    rows after;
    // What move_menu returns, which is not whether the rows changed. A new_pos at either edge of
    // the block gives true with the text as it was; false stands for a walk that took no row, or a
    // new_pos strictly inside the rows taken.
    bool moved;
  } cases[] = {
      {"toward the start: the walk passes the blank and header, the cap bounds it",
       build().line("(A)").entries(600, 601).blank().entries(584, 594).blank().line("(B)").entries(
           630, 630),
       4, 584, 0, 11,
       build().entries(584, 594).line("(A)").entries(600, 601).blank().blank().line("(B)").entries(
           630, 630),
       true},
      {"toward the end, in front of a later row",
       build().entries(584, 586).blank().line("(B)").entries(700, 701), 0, 584, 5, 3,
       build().blank().line("(B)").entries(584, 586).entries(700, 701), true},
      {"to the end of the rows",
       build().line("(A)").entries(700, 701).blank().entries(12056, 12065).blank(), 4, 12056, 15,
       10, build().line("(A)").entries(700, 701).blank().blank().entries(12056, 12065), true},
      {"a header line at the start counts against the cap",
       build().entries(100, 101).blank().line("(h)").entries(584, 594).blank(), 3, 584, 0, 11,
       build().line("(h)").entries(584, 593).entries(100, 101).blank().entries(594, 594).blank(),
       true},
      {"a header line and one row more for it",
       build().entries(100, 101).blank().line("(h)").entries(584, 594).blank(), 3, 584, 0, 12,
       build().line("(h)").entries(584, 594).entries(100, 101).blank().blank(), true},
      {"rows to the end of the text, fewer than the cap",
       build().entries(700, 700).entries(584, 586), 1, 584, 0, 11,
       build().entries(584, 586).entries(700, 700), true},
      {"a short block followed by a higher entry: that entry stays",
       build().entries(700, 700).entries(584, 586).entries(595, 596), 1, 584, 0, 11,
       build().entries(584, 586).entries(700, 700).entries(595, 596), true},
      {"numbers below txt_num and up to txt_num + 10 go with it",
       build().entries(700, 700).entries(584, 584).entries(12, 12).entries(594, 594).entries(595,
                                                                                             595),
       1, 584, 0, 11,
       build().entries(584, 584).entries(12, 12).entries(594, 594).entries(700, 700).entries(595,
                                                                                             595),
       true},
      {"the block start itself stops the walk: nothing moves",
       build().entries(700, 700).blank().entries(600, 602), 2, 584, 0, 11,
       build().entries(700, 700).blank().entries(600, 602), false},
      {"new_pos equal to the block start", build().entries(100, 100).entries(584, 586).blank(), 1,
       584, 1, 11, build().entries(100, 100).entries(584, 586).blank(), true},
      {"new_pos right behind the moved rows",
       build().entries(100, 100).entries(584, 586).entries(700, 700), 1, 584, 4, 11,
       build().entries(100, 100).entries(584, 586).entries(700, 700), true},
      {"new_pos inside the moved rows: they stand in front of it already",
       build().entries(683, 683).entries(11089, 11090).entries(11095, 11095), 1, 11089, 3, 11,
       build().entries(683, 683).entries(11089, 11090).entries(11095, 11095), false},
      {"new_pos inside, block start on a header line",
       build().line("(h)").entries(584, 586).blank(), 0, 584, 2, 11,
       build().line("(h)").entries(584, 586).blank(), false},
  };
  for (const auto& c : cases) {
    post_text text(c.before);
    // Both results matter: for a false return the rows must also be exactly those from before.
    EXPECT_EQ(move_menu(text, c.menu_pos, c.txt_num, c.new_pos, c.cap), c.moved) << c.what;
    EXPECT_EQ(rows_of(text), c.after) << c.what;
  }
}

// --- mill and wire conversion ---------------------------------------------

struct conversion_case {
  const char* what;
  rows before;
  rows after;
};

// Converts each case's rows as `type` and compares the rows.
void run_cases(std::span<const conversion_case> cases, post_type type) {
  for (const conversion_case& c : cases) {
    // The text is converted in place, so it is built from a copy and the case keeps its own rows
    // for the comparison.
    post_text text(c.before);
    const conversion_outcome outcome = convert_text(text, type);
    // Expectations rather than assertions, so that a failing case is reported under its name and
    // the remaining ones still run.
    EXPECT_FALSE(outcome.fail) << c.what;
    EXPECT_EQ(rows_of(text), c.after) << c.what;
  }
}

// For the canned text the cases fix an order of decisions. Entry 614 comes first: when present,
// its run is renumbered and moved, even if 584 exists too, which leaves two rows numbered 584.
// Without 614, a row 584 means the block is there and nothing is done. Without either, a new block
// is inserted, and old rows 615 on keep their numbers.
TEST(Convert, MillConversion) {
  // One row numbered 683 stops the insertion of the menu, so that a case using these rows shows
  // the canned text step alone.
  const rows with_post_menu = build().line("(P)").entries(683, 683);
  // A block goes in front of the first row whose number is not below its own first number, and in
  // front of that row's header line if there is one. In the first case this is 600 in row 1 with
  // "(A)" in row 0, so the canned text lands in row 0. For the menu it is 700, with "(B)" in
  // front. When no number is high enough, the block goes to the end, but still in front of a
  // header line that is the last row.
  const conversion_case cases[] = {
      {"the old mill file: canned text moves to the front, the menu goes in front of B",
       build().line("(A)").entries(600, 605).blank().entries(614, 624).blank().line("(B)").entries(
           700, 704),
       build()
           .entries(584, 594, 614)
           .line("(A)")
           .entries(600, 605)
           .blank()
           .blank()
           .then(mill_post_menu)
           .line("(B)")
           .entries(700, 704)},
      {"already converted: nothing changes",
       build().line("(cantext)").entries(584, 594).blank().then(with_post_menu),
       build().line("(cantext)").entries(584, 594).blank().then(with_post_menu)},
      {"nothing numbered 584 or higher in front: renumbered where it stands",
       build().entries(100, 101).blank().entries(614, 624).blank().then(with_post_menu),
       build().entries(100, 101).blank().entries(584, 594, 614).blank().then(with_post_menu)},
      {"a header line in front, no move: renumbered with it where it stands",
       build().line("(c)").entries(614, 624).blank().then(with_post_menu),
       build().line("(c)").entries(584, 594, 614).blank().then(with_post_menu)},
      {"a header line in front and a move: the block moves whole",
       build().line("(A)").entries(600, 600).blank().line("(c)").entries(614, 624).blank().then(
           with_post_menu),
       build()
           .line("(c)")
           .entries(584, 594, 614)
           .line("(A)")
           .entries(600, 600)
           .blank()
           .blank()
           .then(with_post_menu)},
      {"some entries missing: the present ones renumbered, none created",
       build().entries(614, 614).entries(617, 617).entries(624, 624).blank().then(with_post_menu),
       build()
           .entries(584, 584, 614)
           .entries(587, 587, 617)
           .entries(594, 594, 624)
           .blank()
           .then(with_post_menu)},
      {"614 missing, 615 on: a new canned text block, the old lines keep their numbers",
       build().entries(100, 100).blank().entries(615, 624).then(with_post_menu),
       build()
           .entries(100, 100)
           .blank()
           .then(mill_canned_text)
           .entries(615, 624)
           .then(with_post_menu)},
      {"614 missing, 584 present: the canned text is left alone",
       build().entries(584, 584).blank().entries(615, 616).then(with_post_menu),
       build().entries(584, 584).blank().entries(615, 616).then(with_post_menu)},
      {"614 and 584 both present: 614 on is renumbered and moved in front of 584",
       build().line("(new)").entries(584, 594).blank().entries(614, 624).blank().then(
           with_post_menu),
       build()
           .entries(584, 594, 614)
           .line("(new)")
           .entries(584, 594)
           .blank()
           .blank()
           .then(with_post_menu)},
      {"683 anywhere leaves the post processor menu alone",
       build().entries(683, 683).blank().entries(584, 585),
       build().entries(683, 683).blank().entries(584, 585)},
      {"nothing numbered 683 or higher: the menu goes at the end",
       build().entries(584, 594).blank(), build().entries(584, 594).blank().then(mill_post_menu)},
      {"nothing numbered 683 or higher, a header line last: the menu goes in front of it",
       build().entries(584, 594).blank().line("(tail)"),
       build().entries(584, 594).blank().then(mill_post_menu).line("(tail)")},
      {"nothing at all: both blocks at the end, in order", build().line("free text").blank(),
       build().line("free text").blank().then(mill_canned_text).then(mill_post_menu)},
      {"an empty file gets both blocks", {}, build().then(mill_canned_text).then(mill_post_menu)},
      {"nothing numbered 584 or higher, a header line last: both go in front of it",
       build().entries(1, 2).line("(tail)"),
       build().entries(1, 2).then(mill_canned_text).then(mill_post_menu).line("(tail)")},
  };
  // Goes through convert_text, which picks the conversion by type; the direct call below has to
  // give the same rows for the first case.
  run_cases(cases, post_type::mill);
  // Wire files are mill files: the same function converts both.
  post_text text(cases[0].before);
  EXPECT_FALSE(convert_mill_text(text).fail);
  EXPECT_EQ(rows_of(text), cases[0].after);
}

// --- lathe conversion -----------------------------------------------------

// The rows the lathe conversion inserts for table steps first to last.
rows lathe_tables(std::size_t first, std::size_t last) {
  // Indexes into lathe_blocks, both ends included: 0 is the post processor menu, 1 the canned
  // text, 2 and 3 the reals and integers, 4 to 11 the drill blocks. The texts come from the same
  // table the conversion uses, so these rows check place and order, while the wording of the
  // integers is checked by the rows written out in the next test.
  build b;
  for (std::size_t i = first; i <= last; ++i) b.table(lathe_blocks[i]);
  return b;
}

// A lathe file with every block of the table under its new first number.
const rows lathe_new_numbering = build()
                                     .entries(683, 683)
                                     .blank()
                                     .line("(cantext)")
                                     .entries(11089, 11099)
                                     .blank()
                                     .entries(12056, 12075)
                                     .blank()
                                     .line("(drill prompts)")
                                     .entries(12320, 12399);

// The same with the integers in front of the reals: the first row numbered
// 12056 or higher is not 12056 itself.
const rows out_of_order_new_numbering = build()
                                            .entries(683, 683)
                                            .blank()
                                            .line("(cantext)")
                                            .entries(11089, 11099)
                                            .blank()
                                            .entries(12066, 12075)
                                            .blank()
                                            .entries(12056, 12065)
                                            .blank()
                                            .line("(drill prompts)")
                                            .entries(12320, 12399);

TEST(Convert, LatheStepsOneByOne) {
  // Step 3 moves the reals to the end, step 4 then writes the integers block
  // right behind entry 12065.
  const rows after_three =
      build().line("(A)").entries(700, 701).blank().blank().entries(12056, 12065, 2056);
  const rows integers = {"12066. \"Misc. integer [1]\"",
                         "12067. \"Misc. integer [2]\"",
                         "12068. \"Misc. integer [3]\"",
                         "12069. \"Misc. integer [4]\"",
                         "12070. \"Misc. integer [5]\"",
                         "12071. \"Misc. integer [6]\"",
                         "12072. \"Misc. integer [7]\"",
                         "12073. \"Misc. integer [8]\"",
                         "12074. \"Misc. integer [9]\"",
                         "12075. \"Misc. integer [10]\"",
                         ""};
  using enum block_action;
  const struct {
    const char* what;
    std::size_t step;
    rows before;
    rows after;
    block_action action;
  } cases[] = {
      {"step 3 of the example", 2,
       build().line("(A)").entries(700, 701).blank().entries(2056, 2065).blank(), after_three,
       renumbered_and_moved},
      {"step 4 of the example", 3, after_three, build().then(after_three).then(integers), inserted},
      {"a found block with entries missing is not completed", 2,
       build()
           .line("(x)")
           .entries(12100, 12100)
           .blank()
           .entries(2056, 2056)
           .entries(2060, 2060)
           .blank()
           .entries(13000, 13000),
       build()
           .entries(12056, 12056, 2056)
           .entries(12060, 12060, 2060)
           .blank()
           .line("(x)")
           .entries(12100, 12100)
           .blank()
           .entries(13000, 13000),
       renumbered_and_moved},
      {"drill cycle block 1 inserted in front of existing rows", 4,
       build().line("(A)").entries(700, 700).blank().line("(old drill)").entries(12330, 12339),
       build()
           .line("(A)")
           .entries(700, 700)
           .blank()
           .then(lathe_tables(4, 4))
           .line("(old drill)")
           .entries(12330, 12339),
       inserted},
      {"inserted in front of a header line that is the last row", 2,
       build().line("(A)").entries(700, 700).line("(tail)"),
       build().line("(A)").entries(700, 700).then(lathe_tables(2, 2)).line("(tail)"), inserted},
      {"the post processor menu present with one entry only", 0,
       build().entries(100, 100).entries(683, 683).entries(900, 900),
       build().entries(100, 100).entries(683, 683).entries(900, 900), left_alone},
      {"the second old first number, the first absent", 1,
       build().entries(683, 683).blank().entries(10699, 10709),
       build().entries(683, 683).blank().entries(11089, 11099, 10699), renumbered_and_moved},
  };
  for (const auto& c : cases) {
    post_text text(c.before);
    failure fail;
    EXPECT_EQ(convert_block(text, lathe_blocks[c.step], &fail).action, c.action) << c.what;
    EXPECT_FALSE(fail) << c.what;
    EXPECT_EQ(rows_of(text), c.after) << c.what;
  }
}

TEST(Convert, LatheConversion) {
  const rows post_menu = build().entries(683, 683).blank();
  const conversion_case cases[] = {
      {"canned text under 10699 only",
       build().then(post_menu).entries(10699, 10709).blank().line("(late)").entries(11200, 11201),
       build()
           .then(post_menu)
           .blank()
           .entries(11089, 11099, 10699)
           .line("(late)")
           .entries(11200, 11201)
           .then(lathe_tables(2, 11))},
      {"a header line in front of the block: it moves whole",
       build().then(post_menu).line("(cantext)").entries(699, 709).blank(),
       build()
           .then(post_menu)
           .blank()
           .line("(cantext)")
           .entries(11089, 11099, 699)
           .then(lathe_tables(2, 11))},
      {"an insertion row inside the block leaves its rows where they are",
       build().entries(683, 683).entries(699, 700).entries(11095, 11095),
       build()
           .entries(683, 683)
           .entries(11089, 11090, 699)
           .entries(11095, 11095)
           .then(lathe_tables(2, 11))},
      {"a header line last: every block goes in front of it", build().entries(1, 1).line("(tail)"),
       build().entries(1, 1).then(lathe_tables(0, 11)).line("(tail)")},
      {"an empty file gets every block", {}, lathe_tables(0, 11)},
      {"the 2320 drill block found moves whole with its header line, the others follow",
       build().then(post_menu).line("(drill prompts)").entries(2320, 2339).blank(),
       build()
           .then(post_menu)
           .blank()
           .then(lathe_tables(1, 3))
           .line("(drill prompts)")
           .entries(12320, 12339, 2320)
           .then(lathe_tables(6, 11))},
      {"a file in the new numbering is left as it is", lathe_new_numbering, lathe_new_numbering},
      {"a block behind a higher number is found under its new first number too",
       out_of_order_new_numbering, out_of_order_new_numbering},
      {"a block under its new first number only is not inserted again",
       build().then(post_menu).entries(699, 709).blank().line("(reals)").entries(12056, 12065),
       build()
           .then(post_menu)
           .blank()
           .entries(11089, 11099, 699)
           .line("(reals)")
           .entries(12056, 12065)
           .then(lathe_tables(3, 11))},
  };
  run_cases(cases, post_type::lathe);
}

// In the last drill case, the ten rows cut from the end are 12390 to 12399. With 2390, 2391 and
// 12395 in their place, the last step finds its old block, but the insertion row is 12395, inside
// that block. The rows are renumbered and not moved, and the record has to say
// renumbered_in_place.
TEST(Convert, OutcomeRecordsWhatEachBlockGot) {
  using enum block_action;
  const struct {
    const char* what;
    post_type type;
    rows before;
    // One action per block in table order, so a case must list two for mill and twelve for lathe;
    // a list of another length fails the comparison.
    std::vector<block_action> actions;
  } cases[] = {
      {"mill: moved and inserted",
       post_type::mill,
       build().entries(600, 600).blank().entries(614, 624).blank().entries(700, 700),
       {renumbered_and_moved, inserted}},
      {"mill: renumbered where it stands, menu present",
       post_type::mill,
       build().entries(614, 624).blank().entries(683, 683),
       {renumbered_in_place, left_alone}},
      {"mill: already converted",
       post_type::mill,
       build().entries(584, 594).blank().entries(683, 683),
       {left_alone, left_alone}},
      {"mill: empty file", post_type::mill, {}, {inserted, inserted}},
      {"lathe: already converted", post_type::lathe, lathe_new_numbering,
       std::vector<block_action>(12, left_alone)},
      {"lathe: one drill block found, its insertion row inside it",
       post_type::lathe,
       build()
           .then(rows(lathe_new_numbering.begin(), lathe_new_numbering.end() - 10))
           .entries(2390, 2391)
           .entries(12395, 12395),
       {left_alone, left_alone, left_alone, left_alone, left_alone, left_alone, left_alone,
        left_alone, left_alone, left_alone, left_alone, renumbered_in_place}},
      {"lathe: old file",
       post_type::lathe,
       build().entries(683, 683).blank().entries(699, 709).blank().entries(2056, 2065),
       {left_alone, renumbered_and_moved, renumbered_and_moved, inserted, inserted, inserted,
        inserted, inserted, inserted, inserted, inserted, inserted}},
  };
  for (const auto& c : cases) {
    post_text text(c.before);
    const conversion_outcome outcome = convert_text(text, c.type);
    // An assertion, because after a failure the later blocks read left_alone without having been
    // looked at, and the comparison below would mislead.
    ASSERT_FALSE(outcome.fail) << c.what;
    EXPECT_EQ(actions_of(outcome), c.actions) << c.what;
    // Held against the rows themselves and not against the actions: it has to be false for the
    // texts already converted and true for the others.
    EXPECT_EQ(outcome.changed, rows_of(text) != c.before) << c.what;
  }
}

// Six characters in front, 71 of text and the closing quote make 78. Going from 699 to 11089 adds
// two, and 80 is one more than a row may hold. Entry 683 keeps the first step out of the way, so
// the failure comes from the second step, at the first row it rewrites.
TEST(Convert, RenumberingThatOverflowsALineStopsTheConversion) {
  const std::string long_line = "699. \"" + std::string(71, 'x') + "\"";
  ASSERT_EQ(long_line.size(), 78U);
  const rows before = build().entries(683, 683).blank().then({long_line}).entries(700, 709);
  post_text text(before);
  const conversion_outcome outcome = convert_lathe_text(text);
  EXPECT_EQ(outcome.fail.kind, failure_kind::renumbered_too_long);
  EXPECT_EQ(outcome.fail.number, 11089);
  // No later step ran: nothing was inserted.
  EXPECT_EQ(text.rows(), static_cast<int>(before.size()));
  // Index 2 is the step after the failing one. Reading it relies on `blocks` counting the whole
  // table even when the conversion stopped early, as actions_of copies no more than `blocks`
  // places.
  EXPECT_EQ(actions_of(outcome)[2], block_action::left_alone);
}

// --- a conversion is final ----------------------------------------------------

// Whether converting `converted` once more changes it or fails: what a
// result that is not final does.
bool converts_again(const rows& converted, post_type type) {
  post_text again(converted);
  const conversion_outcome outcome = convert_text(again, type);
  return outcome.fail || outcome.changed || rows_of(again) != converted;
}

// How many of the rows bear `number`.
int rows_bearing(const rows& lines, int number) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [number](const auto& row) {
    return read_text_number(row) == number;
  }));
}

TEST(Final, AResultThatWouldConvertAgainIsRefused) {
  const rows menu = build().entries(683, 683).blank();
  const rows canned_twice = build().then(menu).entries(699, 709).blank().entries(10699, 10709);
  const struct {
    const char* what;
    post_type type;
    rows before;
    int number;       // the old first number left
    int found_under;  // the old first number its block was renumbered from
    int count;        // the rows that bear `number`
  } cases[] = {
      {"mill: the canned text block pasted twice", post_type::mill,
       build().entries(600, 600).blank().entries(614, 624).blank().entries(614, 624).then(menu),
       614, 614, 2},
      {"mill: 614 three times", post_type::mill,
       build().entries(614, 614).blank().entries(614, 614).blank().entries(614, 614), 614, 614, 3},
      {"mill half converted: the block renumbered by hand, the old one in twice", post_type::mill,
       build()
           .line("(cantext)")
           .entries(584, 594)
           .blank()
           .entries(614, 624)
           .blank()
           .entries(614, 616)
           .then(menu),
       614, 614, 2},
      {"lathe: canned text under 699 and under 10699", post_type::lathe, canned_twice, 10699, 699,
       1},
      {"lathe: 10699 twice", post_type::lathe,
       build().then(menu).entries(10699, 10709).blank().entries(10699, 10700), 10699, 10699, 2},
      {"lathe: 699 twice and 10699: 699 is taken first", post_type::lathe,
       build().entries(10699, 10699).entries(699, 699).blank().entries(699, 699), 699, 699, 2},
      {"lathe half converted: the reals under 12056 and twice under 2056", post_type::lathe,
       build().then(lathe_new_numbering).blank().entries(2056, 2065).blank().entries(2056, 2065),
       2056, 2056, 2},
      {"lathe half converted: the last drill block under both numbers, and once more old",
       post_type::lathe,
       build().then(lathe_new_numbering).blank().entries(2390, 2399).blank().entries(2390, 2390),
       2390, 2390, 2},
      {"lathe: two blocks twice: the first in table order is named", post_type::lathe,
       build().entries(2320, 2320).entries(2320, 2320).entries(2066, 2066).entries(2066, 2066),
       2066, 2066, 2},
  };
  for (const auto& c : cases) {
    post_text text(c.before);
    const conversion_outcome outcome = convert_text(text, c.type);
    EXPECT_EQ(outcome.fail.kind, failure_kind::not_final) << c.what;
    EXPECT_EQ(outcome.fail.number, c.number) << c.what;
    EXPECT_EQ(outcome.fail.found_under, c.found_under) << c.what;
    EXPECT_EQ(outcome.fail.count, c.count) << c.what;
    EXPECT_EQ(rows_bearing(c.before, c.number), c.count) << c.what;
    // The text holds what every step did, and that converts again.
    EXPECT_TRUE(outcome.changed) << c.what;
    EXPECT_TRUE(converts_again(rows_of(text), c.type)) << c.what;
  }
  // Under 699 and 10699, the 699 block is renumbered and moved and the 10699
  // block stays, for the next conversion to take.
  post_text text(canned_twice);
  convert_lathe_text(text);
  EXPECT_EQ(rows_of(text), rows(build()
                                    .then(menu)
                                    .blank()
                                    .entries(10699, 10709)
                                    .entries(11089, 11099, 699)
                                    .then(lathe_tables(2, 11))));
}

TEST(Final, FilesThatHoldTheirOldFirstNumbersOnceConvertInOneRun) {
  const rows menu = build().entries(683, 683).blank();
  const struct {
    const char* what;
    post_type type;
    rows before;
  } cases[] = {
      {"mill: an old file", post_type::mill,
       build().line("(A)").entries(600, 605).blank().entries(614, 624).blank().entries(700, 704)},
      {"mill half converted: under 584 and under 614", post_type::mill,
       build().line("(new)").entries(584, 594).blank().entries(614, 624).then(menu)},
      {"mill: a number of the block other than its first twice", post_type::mill,
       build().entries(614, 624).blank().entries(615, 624).then(menu)},
      {"mill: 614 twice, converted as lathe", post_type::lathe,
       build().entries(614, 614).entries(614, 614)},
      {"lathe: an old file", post_type::lathe,
       build()
           .then(menu)
           .entries(699, 709)
           .blank()
           .entries(2056, 2075)
           .blank()
           .entries(2320, 2399)},
      {"lathe half converted: the reals under 2056 and under 12056", post_type::lathe,
       build().then(menu).entries(12056, 12065).blank().entries(2056, 2065).blank()},
      {"lathe half converted: some blocks new, the others old", post_type::lathe,
       build()
           .then(menu)
           .line("(cantext)")
           .entries(11089, 11099)
           .blank()
           .entries(2056, 2075)
           .blank()
           .line("(drill prompts)")
           .entries(12320, 12359)
           .entries(2360, 2399)},
      {"lathe: 2057 twice", post_type::lathe,
       build().then(menu).entries(2056, 2065).blank().entries(2057, 2057)},
      {"lathe: 699 once, 10699 absent, 11089 present", post_type::lathe,
       build().then(menu).entries(11089, 11099).blank().entries(699, 709)},
  };
  for (const auto& c : cases) {
    post_text text(c.before);
    const conversion_outcome outcome = convert_text(text, c.type);
    EXPECT_FALSE(outcome.fail) << c.what;
    EXPECT_TRUE(outcome.changed) << c.what;
    EXPECT_FALSE(converts_again(rows_of(text), c.type)) << c.what;
  }
}

TEST(Final, GeneratedFilesAreRefusedExactlyWhenTheyWouldConvertAgain) {
  // Files of random blocks: old and new first numbers of both tables, some
  // of them twice, and other numbers, in any order. A conversion is refused
  // exactly when its result converted once more would change or fail, and
  // the reason names a number the file holds that many times.
  const int firsts[] = {100,   600,   700,   3000,  20000, 584,   614,   683,   699,
                        10699, 11089, 2056,  12056, 2066,  12066, 2320,  12320, 2330,
                        12330, 2350,  12350, 2380,  12380, 2390,  12390, 615,   2060};
  std::mt19937 random(20240613);
  const auto below = [&random](int n) {
    return static_cast<int>(random() % static_cast<unsigned>(n));
  };
  int refused = 0;
  int converted = 0;
  for (int file = 0; file < 3000; ++file) {
    build b;
    for (int block = below(9); block > 0; --block) {
      const int first = firsts[below(static_cast<int>(std::size(firsts)))];
      if (below(3) == 0) b.line("(block)");
      b.entries(first, first + below(11)).blank();
    }
    const rows before = b;
    for (const post_type type : {post_type::mill, post_type::lathe}) {
      post_text text(before);
      const conversion_outcome outcome = convert_text(text, type);
      ASSERT_TRUE(!outcome.fail || outcome.fail.kind == failure_kind::not_final) << file;
      const bool not_final = outcome.fail.kind == failure_kind::not_final;
      ASSERT_EQ(not_final, converts_again(rows_of(text), type)) << file;
      if (not_final) {
        ++refused;
        EXPECT_EQ(rows_bearing(before, outcome.fail.number), outcome.fail.count) << file;
        EXPECT_GT(rows_bearing(rows_of(text), outcome.fail.number), 0) << file;
      } else if (outcome.changed) {
        ++converted;
      }
    }
  }
  // Both kinds of file came up often.
  EXPECT_GT(refused, 100);
  EXPECT_GT(converted, 100);
}

// Ties table_rows to what the conversion really inserts, header lines and closing blanks included.
// The two mill blocks have 13 rows each, so a mill text that starts empty ends with 26.
TEST(Convert, AFileWithoutBlocksGainsEveryBlockOfItsTable) {
  post_text mill;
  ASSERT_FALSE(convert_mill_text(mill).fail);
  EXPECT_EQ(mill.rows(), table_rows(mill_blocks));
  post_text lathe;
  ASSERT_FALSE(convert_lathe_text(lathe).fail);
  EXPECT_EQ(lathe.rows(), table_rows(lathe_blocks));
}

TEST(Convert, LargeFilesWithTheBlocksInFrontConvert) {
  // More rows than a 16-bit count holds, with every old lathe block near the
  // start, so that every lookup walks far and every move shifts almost all
  // rows.
  build b;
  // The menu at 683 is complete and stays in front; the canned text, the reals and integers and
  // the drill blocks all carry old numbers and have to travel to the end.
  b.entries(683, 693).blank().entries(699, 709).blank().entries(2056, 2075).blank();
  b.line("(drill prompts)").entries(2320, 2399).blank();
  // 127 rows: 12 each for the menu and the canned text with their blanks, 21 for 2056 to 2075, and
  // 82 for the drill prompts. The free text fills up to 40000, so its last line is number 39872.
  const int blocks = static_cast<int>(static_cast<rows>(b).size());
  b.then(free_text(40000 - blocks));
  post_text text(b);
  ASSERT_FALSE(convert_lathe_text(text).fail);
  // Unchanged, as each block was found and none had to be inserted.
  EXPECT_EQ(text.rows(), 40000);
  // Every block ended at the end, in table order.
  EXPECT_EQ(text.row(39999), "12399. \"t2399\"");
  // The moved rows are 11 of canned text, 20 reals and integers, one header line and 80 drill
  // entries, 112 together. The blank lines behind the old blocks stayed in front, so 11089 stands
  // in row 39888, right behind the free text.
  EXPECT_EQ(text.row(40000 - 112), "11089. \"t699\"");
  // The last line of free text, now directly in front of the moved blocks. A row lost or doubled
  // in one of the moves would shift it.
  EXPECT_EQ(text.row(40000 - 113), "free text " + std::to_string(39999 - blocks));
}

// The texts converted alone serve as the reference. Running the two conversions in turns would
// make a position or count kept outside the text visible, since the other type's step would
// overwrite it between two steps.
TEST(Convert, TextsConvertedSideBySideGetWhatEachGetsAlone) {
  // A lathe and a mill text, converted alone and then step by step in turn:
  // no state is shared between the two.
  const rows lathe_rows = build()
                              .line("(A)")
                              .entries(600, 601)
                              .blank()
                              .entries(699, 709)
                              .blank()
                              .entries(2056, 2065)
                              .blank()
                              .line("(drill prompts)")
                              .entries(2320, 2339);
  const rows mill_rows =
      build().line("(A)").entries(600, 605).blank().entries(614, 624).blank().entries(700, 704);
  post_text lathe_alone(lathe_rows);
  post_text mill_alone(mill_rows);
  ASSERT_FALSE(convert_lathe_text(lathe_alone).fail);
  ASSERT_FALSE(convert_mill_text(mill_alone).fail);

  post_text lathe(lathe_rows);
  post_text mill(mill_rows);
  // Follows the table by hand, so it also shows that a whole conversion gives what its blocks give
  // one after another in table order.
  for (std::size_t i = 0; i < lathe_blocks.size(); ++i) {
    failure lathe_fail;
    failure mill_fail;
    convert_block(lathe, lathe_blocks[i], &lathe_fail);
    // Mill has two blocks and lathe twelve, so the mill text is finished after the second turn and
    // its table must not be read further.
    if (i < mill_blocks.size()) convert_block(mill, mill_blocks[i], &mill_fail);
    ASSERT_FALSE(lathe_fail || mill_fail);
  }
  EXPECT_EQ(rows_of(lathe), rows_of(lathe_alone));
  EXPECT_EQ(rows_of(mill), rows_of(mill_alone));

  // Converting one text leaves another as it was.
  post_text untouched(lathe_rows);
  // Built from the same rows as `untouched`, so that a buffer shared between the two texts would
  // show as a change in the one not converted.
  post_text other(lathe_rows);
  ASSERT_FALSE(convert_text(other, post_type::lathe).fail);
  EXPECT_EQ(rows_of(untouched), lathe_rows);
  EXPECT_EQ(rows_of(other), rows_of(lathe_alone));
}

// Lets the conversion run with 0, 1, 2 and more allocations until it succeeds, so that each point
// where it allocates gets to fail once. convert_text has to turn the exception into a failure in
// its outcome; one that escaped would end the test.
TEST(Convert, AFailedAllocationEndsTheConversionAsAMemoryFailure) {
  // Every allocation of a conversion made to fail in turn, and all after it:
  // each reports a memory failure and runs no later step, until the
  // conversion needs no more allocations than allowed and gives what it
  // gives without a failure. The text of a failed conversion is dropped.
  const struct {
    post_type type;
    rows before;
  } cases[] = {
      {post_type::mill,
       build().line("(A)").entries(600, 605).blank().entries(614, 624).blank().entries(700, 704)},
      {post_type::lathe,
       build().entries(683, 683).blank().entries(699, 709).blank().entries(2056, 2065)},
  };
  for (const auto& c : cases) {
    post_text reference(c.before);
    // Converted before any failure is armed; its rows and actions are what the first successful
    // run has to match.
    const conversion_outcome want = convert_text(reference, c.type);
    ASSERT_FALSE(want.fail);
    const std::vector<block_action> want_actions = actions_of(want);
    int failed = 0;
    for (int allowed = 0;; ++allowed) {
      // Ends the otherwise unbounded loop if a conversion kept failing however many allocations it
      // was given.
      ASSERT_LT(allowed, 100000) << "the conversion never succeeds";
      // Built while allocations still succeed, so that the count applies to the conversion and not
      // to the set-up.
      post_text text(c.before);
      allocations_left = allowed;
      const conversion_outcome outcome = convert_text(text, c.type);
      // Switched off before anything else runs, since the expectations and the vectors below
      // allocate too and would throw.
      allocations_left = -1;
      if (!outcome.fail) {
        EXPECT_EQ(actions_of(outcome), want_actions);
        EXPECT_EQ(rows_of(text), rows_of(reference));
        break;
      }
      ++failed;
      EXPECT_EQ(outcome.fail.kind, failure_kind::memory) << allowed;
      // The steps before the failing one did what they do; the failing one
      // and those after it record nothing.
      const std::vector<block_action> got = actions_of(outcome);
      // Finds the first block whose action differs from the successful run; from there on all must
      // read left_alone. If the steps want moved, moved, inserted and the second one fails, got is
      // moved, left_alone, left_alone, and the search stops at the second. It reads want_actions
      // as far as `got` goes, so the failed outcome must not count more blocks than the successful
      // one.
      const auto first_other = std::mismatch(got.begin(), got.end(), want_actions.begin()).first;
      EXPECT_TRUE(std::all_of(first_other, got.end(), [](block_action a) {
        return a == block_action::left_alone;
      })) << allowed;
    }
    // Without this a conversion that allocated nothing would succeed at once and the test would
    // pass with no failure tried.
    EXPECT_GT(failed, 0);
  }
}

// --- post type ----------------------------------------------------------------

TEST(PostType, TheRowsTellThePostType) {
  // A type is told by a first number of one of its blocks, old or new, when the other type has
  // none in the text. Entry 683 begins the menu in both tables and so decides nothing, and numbers
  // inside a block, such as 585 or 2057, do not count. With numbers of both types the answer is
  // empty, whichever comes first.
  const struct {
    const char* what;
    rows lines;
    std::optional<post_type> type;
  } cases[] = {
      {"old mill canned text", build().entries(614, 616), post_type::mill},
      {"new mill canned text", build().entries(584, 584).entries(683, 683), post_type::mill},
      {"old lathe canned text", build().entries(699, 699), post_type::lathe},
      {"the second old lathe canned text", build().entries(10699, 10699), post_type::lathe},
      {"new lathe canned text", build().entries(11089, 11089), post_type::lathe},
      {"old reals", build().entries(2056, 2056), post_type::lathe},
      {"new integers", build().entries(12066, 12066), post_type::lathe},
      {"an old drill block", build().entries(2390, 2390), post_type::lathe},
      {"a new drill block", build().entries(12330, 12330), post_type::lathe},
      {"the post processor menu tells nothing", build().entries(683, 693), std::nullopt},
      {"the menu beside lathe blocks", build().entries(683, 683).entries(2320, 2320),
       post_type::lathe},
      {"entries that are no first number", build().entries(585, 594).entries(2057, 2065),
       std::nullopt},
      {"both", build().entries(614, 614).entries(2056, 2056), std::nullopt},
      {"both, the lathe number first", build().entries(12320, 12320).entries(584, 584),
       std::nullopt},
      {"no numbers", build().line("(cantext)").line("free text").blank(), std::nullopt},
      {"no rows", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tell_post_type(post_text(c.lines)), c.type) << c.what;
  }
}

// Answers are matched whole and without regard to case: no white space is trimmed, no beginning of
// a word is enough, and nothing may follow. Wire has no type of its own and gives mill, so the
// name printed for a wire answer is "mill".
TEST(PostType, AnswersNameThePostType) {
  const std::optional<post_type> mill = post_type::mill;
  const std::optional<post_type> lathe = post_type::lathe;
  const std::optional<post_type> none;
  const struct {
    // A view with its own length, so that an answer can hold a NUL. "m" followed by a NUL is built
    // with length 2 and has to be refused; without the length the view would end at the NUL and be
    // a plain "m".
    std::string_view answer;
    // Accepts one letter; a full word such as "mill" is refused here.
    std::optional<post_type> letters;  // the dialogue
    // Accepts the same letters and the words mill, wire and lathe besides.
    std::optional<post_type> words;    // option mode
  } cases[] = {
      {"m", mill, mill},      {"M", mill, mill},      {"w", mill, mill},
      {"W", mill, mill},      {"l", lathe, lathe},    {"L", lathe, lathe},
      {"mill", none, mill},   {"MILL", none, mill},   {"Wire", none, mill},
      {"lathe", none, lathe}, {"LaThE", none, lathe}, {"", none, none},
      {"x", none, none},      {"mm", none, none},     {" m", none, none},
      {"m ", none, none},     {"mil", none, none},    {"lathes", none, none},
      {"wir", none, none},    {"ml", none, none},     {std::string_view("m\0", 2), none, none},
  };
  for (const auto& c : cases) {
    // The flag is what admits the words: false gives the expectation in `letters`, true the one in
    // `words`.
    EXPECT_EQ(parse_post_type(c.answer, false), c.letters) << c.answer;
    EXPECT_EQ(parse_post_type(c.answer, true), c.words) << c.answer;
  }
  // Compares the characters, as the names come back as C strings and their addresses say nothing.
  EXPECT_STREQ(post_type_name(post_type::mill), "mill");
  EXPECT_STREQ(post_type_name(post_type::lathe), "lathe");
}

}  // namespace
