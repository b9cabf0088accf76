// Finding rows by text number, and stripping a line's number.
#include "textstore/lookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "textstore/post_text.h"

namespace {

using rows = std::vector<std::string>;

// The lookups for one number on one set of rows.
struct lookup_case {
  const char* what;
  rows lines;
  // The number looked for; a row without a number counts as 0.
  int txt_num;
  // The first row with the number, or -1.
  int txt_pos;
  // The row found, or the one before it if that is a header line; 0 if the number is absent.
  int menu_start;
  // The first row whose number is not smaller, or the number of rows if there is none, less one if
  // a header line stands right before it. For 584 in {"1.", "700.", "590."} this is row 1,
  // although 590 is closer.
  int insert_pos;
};

TEST(Lookup, FindsRowsByTextNumber) {
  // A header line starts with its parenthesis in the first column, so " (h)" is an ordinary row.
  // Numbers outside 16 bits are held at the nearest limit: "99999." is found as 32767.
  const lookup_case cases[] = {
      {"no rows", {}, 584, -1, 0, 0},
      {"no rows, number 0", {}, 0, -1, 0, 0},
      {"number on row 0", {"584. \"a\"", "585. \"b\""}, 584, 0, 0, 0},
      {"header line right before", {"(h)", "584. \"a\""}, 584, 1, 0, 0},
      {"header line further up", {"(h)", "", "584. \"a\""}, 584, 2, 2, 2},
      {"white space before the parenthesis", {" (h)", "584. \"a\""}, 584, 1, 1, 1},
      {"blank row before", {"100. \"x\"", "", "584. \"a\""}, 584, 2, 2, 2},
      {"first of two rows wins", {"1. \"x\"", "584. \"a\"", "(h)", "584. \"b\""}, 584, 1, 1, 1},
      {"absent, all smaller", {"1. \"x\"", "", "2. \"y\""}, 584, -1, 0, 3},
      {"absent, all smaller, last row a header", {"1. \"x\"", "(h)"}, 584, -1, 0, 1},
      {"absent, larger number behind a header",
       {"1. \"x\"", "", "(h)", "600. \"y\""},
       584,
       -1,
       0,
       2},
      {"absent, larger number behind a blank row", {"1. \"x\"", "", "600. \"y\""}, 584, -1, 0, 2},
      {"present, a larger number in front of it",
       {"(a)", "700. \"x\"", "", "(b)", "584. \"y\""},
       584,
       4,
       3,
       0},
      {"out of order: 700 before 590", {"1. \"x\"", "700. \"x\"", "590. \"y\""}, 584, -1, 0, 1},
      {"out of order, 700 under a header",
       {"1. \"x\"", "(h)", "700. \"x\"", "590. \"y\""},
       584,
       -1,
       0,
       1},
      {"white space before the number", {"(h)", "  584. \"a\""}, 584, 1, 0, 0},
      {"number without a point", {"584 \"a\""}, 584, 0, 0, 0},
      {"leading zeros", {"1. \"x\"", "0584. \"a\""}, 584, 1, 1, 1},
      {"negative number", {"1. \"x\"", "-7. \"a\""}, -7, 1, 1, 0},
      {"number 0: the first row without one", {"5. \"x\"", "(h)", "", "0. \"z\""}, 0, 1, 1, 0},
      {"number 0 on a row after a header", {"(h)", "0. \"z\""}, 0, 0, 0, 0},
      {"signed comparison", {"-5. \"x\"", "3. \"y\""}, 0, -1, 0, 1},
      {"the 16-bit top", {"1. \"x\"", "32767. \"a\""}, 32767, 1, 1, 1},
      {"the 16-bit bottom", {"1. \"x\"", "-32768. \"a\""}, -32768, 1, 1, 0},
      {"beyond the top: saturated", {"1. \"x\"", "99999. \"a\""}, 32767, 1, 1, 1},
      {"beyond the bottom: saturated", {"1. \"x\"", "-99999. \"a\""}, -32768, 1, 1, 0},
      {"the top absent: inserted at the end", {"1. \"x\"", "32766. \"a\""}, 32767, -1, 0, 2},
  };
  for (const lookup_case& c : cases) {
    const post_text text(c.lines);
    const txt_positions found = find_txt_pos(text, c.txt_num, 1, c.txt_num);
    // 99 is neither a row of these cases nor -1, so a function that forgot to set txt_row would be
    // noticed.
    int txt_row = 99;
    const int insert_pos = find_txt_insert_pos(text, c.txt_num, &txt_row);
    EXPECT_EQ(found.rows[0], c.txt_pos) << c.what;
    EXPECT_EQ(found.txt_row, c.txt_pos) << c.what;
    EXPECT_EQ(found.insert_pos, c.insert_pos) << c.what;
    EXPECT_EQ(find_menu_start(text, found.rows[0]), c.menu_start) << c.what;
    // Both functions work out the insertion row, and they must agree on it.
    EXPECT_EQ(insert_pos, c.insert_pos) << c.what;
    EXPECT_EQ(txt_row, c.txt_pos) << c.what;
  }
}

TEST(Lookup, ReadsEachRowAfresh) {
  post_text text(rows{"(h)", "614. \"a\"", "700. \"b\""});
  int row = 0;
  EXPECT_EQ(find_txt_pos(text, 584, 1, 584).rows[0], -1);
  text.set_row(2, "584. \"b\"");
  EXPECT_EQ(find_txt_pos(text, 584, 1, 584).rows[0], 2);
  // The rows now read as 0, 614 and 584. Row 1 is the first that is not below 600, and the header
  // in front of it moves the insertion to row 0.
  EXPECT_EQ(find_txt_insert_pos(text, 600, &row), 0);
  text.set_row(1, "1. \"a\"");
  // Changing row 1 to 1 leaves all three rows below 600, so the insertion goes to the end, row 3.
  // A number remembered from before the change would still give 0.
  EXPECT_EQ(find_txt_insert_pos(text, 600, &row), 3);
  EXPECT_EQ(row, -1);
}

TEST(Lookup, ScansReadEveryFormOfNumberAsReadTextNumberDoes) {
  // Rows in every form a number can take, each compared with the first row
  // that read_text_number gives the number for. Rows past the insertion row
  // are read only when their first two characters may begin a number looked
  // for: the forms here cover what that must not miss.
  const rows forms = {
      "12056. \"five digits\"",
      "99999. \"saturates\"",
      "123456. \"six digits\"",
      "32768. \"saturates\"",
      "32767. \"largest\"",
      "0584. \"zero first\"",
      "  585. \"blank first\"",
      "\t586. \"tab first\"",
      "+587. \"plus\"",
      "-588. \"minus\"",
      "-32768. \"smallest\"",
      "-40000. \"saturates\"",
      "589 \"no point\"",
      "590",
      "(591)",
      "\"592\"",
      "",
      "593",
      "7. \"one digit\"",
      "12. x",
      "584. \"plain\"",
      "584. \"again\"",
      "0. \"zero\"",
      "00000000000000000000595.",
      "1",
  };
  const post_text text(forms);
  std::vector<int> numbers;
  // The expected results come from a plain search over these numbers, independent of any shortcut
  // the scans take. For 584 that gives row 5, "0584.", and not the later row that is written
  // without the zero.
  for (const std::string& row : forms) numbers.push_back(read_text_number(row));
  const auto first_row = [&numbers](int number) {
    const auto at = std::find(numbers.begin(), numbers.end(), number);
    return at == numbers.end() ? -1 : static_cast<int>(at - numbers.begin());
  };
  for (const int txt_num : {12056, 32767, 584, 585, 586, 587, -588,  -32768, 589, 590, 591,
                            0,     593,   7,   12,  595, 123, 12055, 1,      2,   13,  5}) {
    // The first row is 12056, so the insertion row is 0 for all numbers tried except 32767, where
    // it is 1. Nearly every form thus lies past it, where the look at two characters decides.
    int want_insert = 0;
    while (want_insert < text.rows() && numbers[want_insert] < txt_num) ++want_insert;
    if (want_insert > 0 && is_header_line(forms[want_insert - 1])) --want_insert;
    // Runs around txt_num, of one number, of the most one scan finds, up to
    // the 16-bit top (which rows beyond it bear too), and one that no row
    // bears: the scan then reads every row, and gives the row of txt_num as
    // well.
    const struct {
      // May lie below the 16-bit range: for -32768 the first run starts at -32769. No row can bear
      // that number, and -1 is expected for it.
      int first;
      int count;
    } runs[] = {
        {txt_num - 1, 3}, {txt_num, 1}, {txt_num - 16, run_rows_max}, {32765, 3}, {20000, 3}};
    for (const auto& run : runs) {
      const txt_positions found = find_txt_pos(text, run.first, run.count, txt_num);
      bool absent = false;
      for (int k = 0; k < run.count; ++k) {
        const int want = first_row(run.first + k);
        EXPECT_EQ(found.rows[static_cast<std::size_t>(k)], want) << txt_num << " " << run.first;
        absent = absent || want == -1;
      }
      EXPECT_EQ(found.insert_pos, want_insert) << txt_num << " " << run.first;
      // txt_row is compared only if some number of the run is missing. If all are found, the scan
      // may stop before it has come to the row of txt_num.
      if (absent) {
        EXPECT_EQ(found.txt_row, first_row(txt_num)) << txt_num << " " << run.first;
      }
    }
  }
}

TEST(Lookup, RunScanGivesEachNumberItsFirstRow) {
  const post_text text(rows{"(h)", "616. \"c\"", "614. \"a\"", "", "616. \"dup\"", "  615. \"b\"",
                            "700. \"far\"", "614. \"dup\""});
  // The insertion row comes first (row 1, stepped back over the header),
  // the rows of the run later.
  const txt_positions at_front = find_txt_pos(text, 614, 5, 614);
  // rows[k] answers for 614 + k. 616 stands in rows 1 and 4 and 614 in rows 2 and 7, and the first
  // of each wins; 617 and 618 are absent.
  EXPECT_EQ(at_front.insert_pos, 0);
  EXPECT_EQ(at_front.rows[0], 2);
  EXPECT_EQ(at_front.rows[1], 5);
  EXPECT_EQ(at_front.rows[2], 1);
  EXPECT_EQ(at_front.rows[3], -1);
  EXPECT_EQ(at_front.rows[4], -1);
  EXPECT_EQ(at_front.txt_row, 2);
  // The insertion row behind the rows of the run.
  const txt_positions behind = find_txt_pos(text, 614, 3, 650);
  // Row 6, number 700, is the first not below 650, and the row before it is no header. No row
  // bears 650 itself, hence the -1 for txt_row.
  EXPECT_EQ(behind.insert_pos, 6);
  EXPECT_EQ(behind.rows[0], 2);
  EXPECT_EQ(behind.rows[1], 5);
  EXPECT_EQ(behind.rows[2], 1);
  EXPECT_EQ(behind.txt_row, -1);
}

TEST(Lookup, MenuStartIsTheHeaderLineRightInFront) {
  const post_text text(
      rows{"584. \"a\"", "(h)", "600. \"b\"", "", "610. \"c\"", " (h)", "620. \"d\""});
  // Row 2 follows the header in row 1 and starts there. Row 4 has a blank row in front, and row 6
  // a parenthesis behind a blank, which is no header line, so both start at themselves. -1, a
  // number not found, gives 0.
  const struct {
    int row;
    int start;
  } cases[] = {{-1, 0}, {0, 0}, {1, 1}, {2, 1}, {4, 4}, {6, 6}};
  for (const auto& c : cases) EXPECT_EQ(find_menu_start(text, c.row), c.start) << c.row;
}

TEST(RemoveNumber, StripsTheLeadingRunOfDigitsAndPoints) {
  // Only digits and points at the very start go. A blank or a sign in front means that nothing is
  // removed, and in "584 585. x" the run ends at the first blank, so the second number stays.
  const struct {
    std::string_view line;
    std::string_view left;
  } cases[] = {
      {"584. \"Canned text:\"", " \"Canned text:\""},
      {"12.3.4 rest", " rest"},
      {"..7 x", " x"},
      {"584.\"a\"", "\"a\""},
      {"12.34", ""},
      {"584", ""},
      {"(cantext)", "(cantext)"},
      {"", ""},
      {"  584. \"a\"", "  584. \"a\""},
      {"-7. \"a\"", "-7. \"a\""},
      {"+7. \"a\"", "+7. \"a\""},
      {"584 585. x", " 585. x"},
      // The row ends where its view ends.
      {std::string_view("584. x", 3), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(remove_number(c.line), c.left) << c.line;
  const std::string longest = "12345. \"" + std::string(70, 'x') + "\"";
  // 8 characters up to the opening quote, 70 of text and the closing quote make 79. The number and
  // its point are the first 6, so 73 must be left.
  ASSERT_EQ(longest.size(), 79U);
  EXPECT_EQ(remove_number(longest), longest.substr(6));
}

}  // namespace
