// Renumbering and moving menu blocks, and the mill, wire and lathe
// conversions, on line arrays built in the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "convert/block_ops.h"
#include "convert/block_step.h"
#include "convert/block_tables.h"
#include "convert/convert.h"
#include "support/fault_platform.h"
#include "support/store_rows.h"
#include "textstore/textstore.h"

namespace {

using rows = std::vector<std::string>;

// Builds rows line by line; every row gets its line feed.
class build {
 public:
  // A line as given.
  build& line(const std::string& text) {
    rows_.push_back(text + "\n");
    return *this;
  }
  build& blank() { return line(""); }
  // Entry lines first to last, with texts that name their numbers in the
  // old numbering: entry N has the text "tN".
  build& entries(int first, int last) { return entries(first, last, first); }
  // Entry lines first to last whose texts name the numbers from `text_from`
  // on: the renumbered form of entries that were text_from, ...
  build& entries(int first, int last, int text_from) {
    for (int n = first; n <= last; ++n) {
      rows_.push_back(std::to_string(n) + ". \"t" + std::to_string(text_from + n - first) + "\"\n");
    }
    return *this;
  }
  // The rows of another builder.
  build& then(const rows& more) {
    rows_.insert(rows_.end(), more.begin(), more.end());
    return *this;
  }
  // The default lines of a table block.
  build& table(const menu_block& block) {
    if (block.header != nullptr) line(block.header);
    for (int k = 0; k < block.entries(); ++k) {
      line(std::to_string(block.new_first + k) + ". \"" + block.texts[k] + "\"");
    }
    return blank();
  }
  operator rows() const { return rows_; }

 private:
  rows rows_;
};

// The lines of Table 1 and 2 of the mill conversion, and of the lathe
// conversion's post processor menu, written out as they must appear.
const rows mill_canned_text = {"(cantext)\n",
                               "584. \"Canned text:\"\n",
                               "585. \"Text1\"\n",
                               "586. \"Text2\"\n",
                               "587. \"Text3\"\n",
                               "588. \"Text4\"\n",
                               "589. \"Text5\"\n",
                               "590. \"Text6\"\n",
                               "591. \"Text7\"\n",
                               "592. \"Text8\"\n",
                               "593. \"Text9\"\n",
                               "594. \"Text010\"\n",
                               "\n"};
const rows mill_post_menu = {"(post processor menu)\n",
                             "683. \"Post processor:\"\n",
                             "684. \"Change\"\n",
                             "685. \"Run\"\n",
                             "686. \"reVerse\"\n",
                             "687. \"\"\n",
                             "688. \"\"\n",
                             "689. \"\"\n",
                             "690. \"runOld*\"\n",
                             "691. \"\"\n",
                             "692. \"\"\n",
                             "693. \"\"\n",
                             "\n"};

// The same rows in some order: no row lost, added or repeated.
void expect_same_rows(rows a, rows b) {
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  EXPECT_EQ(a, b);
}

// n lines of free text.
rows free_text(int n) {
  build b;
  for (int i = 0; i < n; ++i) b.line("free text " + std::to_string(i));
  return b;
}

class Convert : public ::testing::Test {
 protected:
  store_guard guard;
};

// --- renumber_menu -------------------------------------------------------

TEST_F(Convert, RenumberGivesEachPresentNumberItsNewNumber) {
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
       {"614. \"a\"\n", "616. \"c\"\n", "\n", "624. \"k\"\n", "625. \"x\"\n"},
       614,
       584,
       11,
       {"584. \"a\"\n", "586. \"c\"\n", "\n", "594. \"k\"\n", "625. \"x\"\n"}},
      {"only the first of two rows",
       {"614. \"a\"\n", "615. \"b\"\n", "\n", "614. \"dup\"\n"},
       614,
       584,
       11,
       {"584. \"a\"\n", "585. \"b\"\n", "\n", "614. \"dup\"\n"}},
      {"a number outside the block is renumbered where it stands",
       {"(h)\n", "614. \"a\"\n", "\n", "(other)\n", "100. \"x\"\n", "620. \"far\"\n"},
       614,
       584,
       11,
       {"(h)\n", "584. \"a\"\n", "\n", "(other)\n", "100. \"x\"\n", "590. \"far\"\n"}},
      {"none present", build().line("(h)").entries(600, 605).blank(), 614, 584, 11,
       build().line("(h)").entries(600, 605).blank()},
      {"count 0", {"614. \"a\"\n"}, 614, 584, 0, {"614. \"a\"\n"}},
      {"negative count", {"614. \"a\"\n"}, 614, 584, -3, {"614. \"a\"\n"}},
      {"only the number changes, whatever follows it",
       {"614.\"a\"  \n", "615 no point\n", "0616. \"z\"\n", "617.5. \"y\"\n", "<nolf>618. \"w\""},
       614,
       584,
       5,
       {"584.\"a\"  \n", "585. no point\n", "586. \"z\"\n", "587. \"y\"\n", "<nolf>588. \"w\""}},
      {"white space before the number: found, but not stripped",
       {"  615. \"b\"\n"},
       614,
       584,
       11,
       {"585.  615. \"b\"\n"}},
      {"old numbers gain digits", build().entries(699, 709), 699, 11089, 11,
       build().entries(11089, 11099, 699)},
  };
  for (const auto& c : cases) {
    set_rows(c.before);
    rows want;
    for (const std::string& r : c.after)
      want.push_back(r.rfind("<nolf>", 0) == 0 ? r.substr(6) : r);
    boolean ok = TRUE;
    renumber_menu(c.oldnum, c.newnum, c.count, &ok);
    EXPECT_TRUE(ok) << c.what;
    EXPECT_EQ(get_rows(), want) << c.what;
  }
}

TEST_F(Convert, RenumberIntoItsOwnRunSeesEachEarlierRenumbering) {
  // 10 becomes 11 on row 0, and the lookup of 11 then finds row 0 before
  // row 1: each number is looked up on the rows as renumbered so far.
  set_rows({"10. \"a\"\n", "11. \"b\"\n", "12. \"c\"\n"});
  boolean ok = TRUE;
  renumber_menu(10, 11, 3, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(get_rows(), rows({"13. \"a\"\n", "11. \"b\"\n", "12. \"c\"\n"}));
}

TEST_F(Convert, RenumberRefusesALineThatWouldNotFit) {
  // 2056 to 12056 adds one character: a line of 79 with its line feed fits,
  // one of 80 does not.
  const std::string fits = "2056. \"" + std::string(70, 'x') + "\"\n";
  const std::string too_long = "2057. \"" + std::string(71, 'y') + "\"\n";
  ASSERT_EQ(fits.size(), 79U);
  ASSERT_EQ(too_long.size(), 80U);
  set_rows({fits, too_long, "2058. \"z\"\n"});
  fault_platform faults(native_platform());
  scoped_platform in_force(&faults);
  boolean ok = TRUE;
  renumber_menu(2056, 12056, 10, &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(faults.output(), "Renumbered line too long: 12057\n");
  // The line that fitted is renumbered; the long one and the rest are not.
  EXPECT_EQ(get_rows(), rows({"1" + fits, too_long, "2058. \"z\"\n"}));
}

// --- move_menu -------------------------------------------------------------

struct move_case {
  const char* what;
  rows before;
  int menu_pos;
  int txt_num;
  int new_pos;
  int cap;
  rows after;
};

TEST_F(Convert, MoveMenuPutsTheBlockInFrontOfNewPos) {
  const move_case cases[] = {
      {"toward the start: the walk passes the blank and header, the cap bounds it",
       build().line("(A)").entries(600, 601).blank().entries(584, 594).blank().line("(B)").entries(
           630, 630),
       4, 584, 0, 11,
       build().entries(584, 594).line("(A)").entries(600, 601).blank().blank().line("(B)").entries(
           630, 630)},
      {"toward the end, in front of a later row",
       build().entries(584, 586).blank().line("(B)").entries(700, 701), 0, 584, 5, 3,
       build().blank().line("(B)").entries(584, 586).entries(700, 701)},
      {"to the end of the rows in use",
       build().line("(A)").entries(700, 701).blank().entries(12056, 12065).blank(), 4, 12056, 15,
       10, build().line("(A)").entries(700, 701).blank().blank().entries(12056, 12065)},
      {"a header line at the start counts against the cap",
       build().entries(100, 101).blank().line("(h)").entries(584, 594).blank(), 3, 584, 0, 11,
       build().line("(h)").entries(584, 593).entries(100, 101).blank().entries(594, 594).blank()},
      {"a header line and one row more for it",
       build().entries(100, 101).blank().line("(h)").entries(584, 594).blank(), 3, 584, 0, 12,
       build().line("(h)").entries(584, 594).entries(100, 101).blank().blank()},
      {"rows to the end of the rows in use, fewer than the cap",
       build().entries(700, 700).entries(584, 586), 1, 584, 0, 11,
       build().entries(584, 586).entries(700, 700)},
      {"a short block followed by a higher entry: that entry stays",
       build().entries(700, 700).entries(584, 586).entries(595, 596), 1, 584, 0, 11,
       build().entries(584, 586).entries(700, 700).entries(595, 596)},
      {"numbers below txt_num and up to txt_num + 10 go with it",
       build().entries(700, 700).entries(584, 584).entries(12, 12).entries(594, 594).entries(595,
                                                                                             595),
       1, 584, 0, 11,
       build().entries(584, 584).entries(12, 12).entries(594, 594).entries(700, 700).entries(595,
                                                                                             595)},
      {"the block start itself stops the walk: nothing moves",
       build().entries(700, 700).blank().entries(600, 602), 2, 584, 0, 11,
       build().entries(700, 700).blank().entries(600, 602)},
      {"new_pos equal to the block start", build().entries(100, 100).entries(584, 586).blank(), 1,
       584, 1, 11, build().entries(100, 100).entries(584, 586).blank()},
      {"new_pos right behind the moved rows",
       build().entries(100, 100).entries(584, 586).entries(700, 700), 1, 584, 4, 11,
       build().entries(100, 100).entries(584, 586).entries(700, 700)},
      {"new_pos inside the moved rows: they stand in front of it already",
       build().entries(683, 683).entries(11089, 11090).entries(11095, 11095), 1, 11089, 3, 11,
       build().entries(683, 683).entries(11089, 11090).entries(11095, 11095)},
      {"new_pos inside, block start on a header line",
       build().line("(h)").entries(584, 586).blank(), 0, 584, 2, 11,
       build().line("(h)").entries(584, 586).blank()},
  };
  for (const move_case& c : cases) {
    set_rows(c.before);
    fault_platform faults(native_platform());
    scoped_platform in_force(&faults);
    boolean ok = TRUE;
    move_menu(c.menu_pos, c.txt_num, c.new_pos, c.cap, &ok);
    EXPECT_TRUE(ok) << c.what;
    EXPECT_EQ(get_rows(), c.after) << c.what;
    EXPECT_EQ(txt_last, static_cast<int>(c.before.size())) << c.what;
    EXPECT_EQ(faults.output(), "") << c.what;
  }
}

TEST_F(Convert, MoveMenuKeepsEveryRowWhenTheArrayGrows) {
  // 290 rows: the gap needs a growth, which may move the whole block.
  const rows before = build()
                          .line("(A)")
                          .then(free_text(269))
                          .blank()
                          .entries(584, 594)
                          .blank()
                          .line("(B)")
                          .entries(700, 705);
  ASSERT_EQ(before.size(), 290U);
  const struct {
    int new_pos;
    int lands_at;
  } cases[] = {{0, 0}, {271, 271}, {290, 279}};
  for (const auto& c : cases) {
    set_rows(before);
    boolean ok = TRUE;
    move_menu(271, 584, c.new_pos, 11, &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(txt_max, 320);
    const rows after = get_rows();
    ASSERT_EQ(after.size(), before.size());
    expect_same_rows(after, before);
    for (int k = 0; k < 11; ++k) EXPECT_EQ(after[c.lands_at + k], before[271 + k]) << c.new_pos;
  }
}

TEST_F(Convert, MoveMenuStopsWhenTheGapCannotBeOpened) {
  set_rows(build().then(free_text(280)).entries(584, 594));
  fault_platform faults(native_platform());
  faults.fail_nth_of(op_kind::resize, 1);
  scoped_platform in_force(&faults);
  boolean ok = TRUE;
  move_menu(280, 584, 0, 11, &ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(faults.injected());
  EXPECT_EQ(faults.output(), "Memory error\n");
  EXPECT_EQ(txt_last, 291);
}

TEST_F(Convert, MoveMenuWithoutALineArrayFailsBeforeCopying) {
  fault_platform faults(native_platform());
  scoped_platform in_force(&faults);
  release_txt();
  boolean ok = TRUE;
  move_menu(0, 584, 0, 11, &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(faults.output(), "MEMCPY failed.");
  EXPECT_EQ(txt_last, 0);
}

// --- mill and wire conversion ---------------------------------------------

struct conversion_case {
  const char* what;
  rows before;
  rows after;
};

void run_cases(const conversion_case* first, const conversion_case* last,
               void (*convert)(boolean*)) {
  for (const conversion_case* c = first; c != last; ++c) {
    set_rows(c->before);
    fault_platform faults(native_platform());
    scoped_platform in_force(&faults);
    boolean ok = TRUE;
    convert(&ok);
    EXPECT_TRUE(ok) << c->what;
    EXPECT_EQ(get_rows(), c->after) << c->what;
    EXPECT_EQ(faults.output(), "") << c->what;
  }
}

TEST_F(Convert, MillConversion) {
  const rows with_post_menu = build().line("(P)").entries(683, 683);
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
  run_cases(std::begin(cases), std::end(cases), convert_mill_text);
}

TEST_F(Convert, MillConversionStopsAtTheFirstFailure) {
  // A growth is needed once fewer than 15 spare rows are left: with 290 rows
  // the first gap needs one, with 273 rows only the second.
  const struct {
    const char* what;
    rows before;
  } cases[] = {
      {"inserting the canned text", free_text(290)},
      {"inserting the post processor menu", free_text(273)},
      {"moving the canned text", build().then(free_text(278)).entries(600, 600).entries(614, 624)},
  };
  for (const auto& c : cases) {
    set_rows(c.before);
    fault_platform faults(native_platform());
    faults.fail_nth_of(op_kind::resize, 1);
    scoped_platform in_force(&faults);
    boolean ok = TRUE;
    // After the failure the line array is gone: a later step would crash on it.
    convert_mill_text(&ok);
    EXPECT_FALSE(ok) << c.what;
    EXPECT_EQ(faults.count_of(op_kind::resize), 1) << c.what;
    EXPECT_TRUE(faults.injected()) << c.what;
    EXPECT_EQ(faults.output(), "Memory error\n") << c.what;
    EXPECT_EQ(alltxt, nullptr) << c.what;
  }
}

// --- lathe conversion -----------------------------------------------------

// The rows the lathe conversion inserts for table steps first to last.
rows lathe_tables(std::size_t first, std::size_t last) {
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

TEST_F(Convert, LatheStepsOneByOne) {
  // The worked example: step 3 moves the reals to the end, step 4 then writes
  // Table 4 right behind entry 12065.
  const rows after_three =
      build().line("(A)").entries(700, 701).blank().blank().entries(12056, 12065, 2056);
  const rows table_four = {"12066. \"Misc. integer [1]\"\n",
                           "12067. \"Misc. integer [2]\"\n",
                           "12068. \"Misc. integer [3]\"\n",
                           "12069. \"Misc. integer [4]\"\n",
                           "12070. \"Misc. integer [5]\"\n",
                           "12071. \"Misc. integer [6]\"\n",
                           "12072. \"Misc. integer [7]\"\n",
                           "12073. \"Misc. integer [8]\"\n",
                           "12074. \"Misc. integer [9]\"\n",
                           "12075. \"Misc. integer [10]\"\n",
                           "\n"};
  const struct {
    const char* what;
    std::size_t step;
    rows before;
    rows after;
  } cases[] = {
      {"step 3 of the example", 2,
       build().line("(A)").entries(700, 701).blank().entries(2056, 2065).blank(), after_three},
      {"step 4 of the example", 3, after_three, build().then(after_three).then(table_four)},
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
           .entries(13000, 13000)},
      {"drill cycle block 1 inserted in front of existing rows", 4,
       build().line("(A)").entries(700, 700).blank().line("(old drill)").entries(12330, 12339),
       build()
           .line("(A)")
           .entries(700, 700)
           .blank()
           .then(lathe_tables(4, 4))
           .line("(old drill)")
           .entries(12330, 12339)},
      {"inserted in front of a header line that is the last row", 2,
       build().line("(A)").entries(700, 700).line("(tail)"),
       build().line("(A)").entries(700, 700).then(lathe_tables(2, 2)).line("(tail)")},
      {"the post processor menu present with one entry only", 0,
       build().entries(100, 100).entries(683, 683).entries(900, 900),
       build().entries(100, 100).entries(683, 683).entries(900, 900)},
  };
  for (const auto& c : cases) {
    set_rows(c.before);
    boolean ok = TRUE;
    convert_block(lathe_blocks[c.step], &ok);
    EXPECT_TRUE(ok) << c.what;
    EXPECT_EQ(get_rows(), c.after) << c.what;
  }
}

TEST_F(Convert, LatheConversion) {
  const rows post_menu = build().entries(683, 683).blank();
  const conversion_case cases[] = {
      {"canned text under 699 and 10699: the 699 block moves, the 10699 block stays",
       build().then(post_menu).entries(699, 709).blank().entries(10699, 10709).blank(),
       build()
           .then(post_menu)
           .blank()
           .entries(10699, 10709)
           .blank()
           .entries(11089, 11099, 699)
           .then(lathe_tables(2, 11))},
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
  run_cases(std::begin(cases), std::end(cases), convert_lathe_text);
}

TEST_F(Convert, OutcomeRecordsWhatEachBlockGot) {
  using enum block_action;
  const struct {
    const char* what;
    bool mill;
    rows before;
    std::vector<block_action> actions;
  } cases[] = {
      {"mill: moved and inserted",
       true,
       build().entries(600, 600).blank().entries(614, 624).blank().entries(700, 700),
       {renumbered_and_moved, inserted}},
      {"mill: renumbered where it stands, menu present",
       true,
       build().entries(614, 624).blank().entries(683, 683),
       {renumbered_in_place, left_alone}},
      {"mill: already converted",
       true,
       build().entries(584, 594).blank().entries(683, 683),
       {left_alone, left_alone}},
      {"mill: empty file", true, {}, {inserted, inserted}},
      {"lathe: already converted", false, lathe_new_numbering,
       std::vector<block_action>(12, left_alone)},
      {"lathe: one drill block found, its insertion row inside it",
       false,
       build()
           .then(rows(lathe_new_numbering.begin(), lathe_new_numbering.end() - 10))
           .entries(2390, 2391)
           .entries(12395, 12395),
       {left_alone, left_alone, left_alone, left_alone, left_alone, left_alone, left_alone,
        left_alone, left_alone, left_alone, left_alone, renumbered_in_place}},
      {"lathe: old file",
       false,
       build().entries(683, 683).blank().entries(699, 709).blank().entries(2056, 2065),
       {left_alone, renumbered_and_moved, renumbered_and_moved, inserted, inserted, inserted,
        inserted, inserted, inserted, inserted, inserted, inserted}},
  };
  for (const auto& c : cases) {
    set_rows(c.before);
    boolean ok = TRUE;
    conversion_outcome outcome;
    outcome.changed = true;  // must be cleared by the conversion
    if (c.mill) {
      convert_mill_text(&ok, &outcome);
    } else {
      convert_lathe_text(&ok, &outcome);
    }
    ASSERT_TRUE(ok) << c.what;
    EXPECT_EQ(std::vector<block_action>(outcome.actions, outcome.actions + outcome.blocks),
              c.actions)
        << c.what;
    EXPECT_EQ(outcome.changed, get_rows() != c.before) << c.what;
  }
}

TEST_F(Convert, LatheConversionStopsAtTheFirstFailure) {
  // Every block inserted into a file of 200 rows: the block grows at the
  // ninth, the eleventh and the twelfth insertion. After a failure the line
  // array is gone, and a later step would crash on it.
  for (int failing = 1; failing <= 3; ++failing) {
    set_rows(free_text(200));
    fault_platform faults(native_platform());
    faults.fail_nth_of(op_kind::resize, failing);
    scoped_platform in_force(&faults);
    boolean ok = TRUE;
    convert_lathe_text(&ok);
    EXPECT_FALSE(ok) << failing;
    EXPECT_EQ(faults.count_of(op_kind::resize), failing) << failing;
    EXPECT_EQ(faults.output(), "Memory error\n") << failing;
  }
}

TEST_F(Convert, LatheRenumberingThatOverflowsALineStopsTheConversion) {
  const std::string long_line = "699. \"" + std::string(71, 'x') + "\"\n";
  ASSERT_EQ(long_line.size(), 79U);
  const rows before = build().entries(683, 683).blank().then({long_line}).entries(700, 709);
  set_rows(before);
  fault_platform faults(native_platform());
  scoped_platform in_force(&faults);
  boolean ok = TRUE;
  convert_lathe_text(&ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(faults.output(), "Renumbered line too long: 11089\n");
  // No later step ran: nothing was inserted.
  EXPECT_EQ(txt_last, static_cast<int>(before.size()));
}

TEST_F(Convert, AFileWithoutBlocksGainsAtMostTheRowsTheStoreAllowsFor) {
  // Every block inserted, and nothing else added.
  boolean ok = TRUE;
  set_rows({});
  convert_mill_text(&ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(txt_last, table_rows(mill_blocks));
  EXPECT_LE(txt_last, conversion_rows_max);
  set_rows({});
  convert_lathe_text(&ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(txt_last, table_rows(lathe_blocks));
  EXPECT_LE(txt_last, conversion_rows_max);
}

TEST_F(Convert, LargeFilesWithTheBlocksInFrontConvert) {
  // 32,000 rows with every old lathe block near the start, so that every
  // lookup walks far and every move shifts almost all rows.
  build b;
  b.entries(683, 693).blank().entries(699, 709).blank().entries(2056, 2075).blank();
  b.line("(drill prompts)").entries(2320, 2399).blank();
  for (int i = static_cast<int>(static_cast<rows>(b).size()); i < 32000; ++i) {
    b.line("free text " + std::to_string(i));
  }
  set_rows(b);
  boolean ok = TRUE;
  convert_lathe_text(&ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(txt_last, 32000);
  // Every block ended at the end, in table order.
  const rows after = get_rows();
  EXPECT_EQ(after[after.size() - 1], "12399. \"t2399\"\n");
  EXPECT_EQ(after[after.size() - 112], "11089. \"t699\"\n");
}

}  // namespace
