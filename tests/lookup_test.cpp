// Finding rows by text number, and stripping a line's number.
#include "textstore/lookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/store_rows.h"
#include "textstore/textstore.h"

namespace {

class Lookup : public ::testing::Test {
 protected:
  store_guard guard;
};

// The three lookups for one number on one set of rows.
struct lookup_case {
  const char* what;
  std::vector<std::string> rows;
  int txt_num;
  int txt_pos;
  int menu_start;
  int insert_pos;
};

TEST_F(Lookup, FindsRowsByTextNumber) {
  const lookup_case cases[] = {
      {"no rows", {}, 584, -1, 0, 0},
      {"no rows, number 0", {}, 0, -1, 0, 0},
      {"number on row 0", {"584. \"a\"", "585. \"b\""}, 584, 0, 0, 0},
      {"header line right before", {"(h)", "584. \"a\""}, 584, 1, 0, 0},
      {"header line further up", {"(h)", "\n", "584. \"a\""}, 584, 2, 2, 2},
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
    set_rows(c.rows);
    int txt_pos = 99;
    int menu_start = 99;
    int insert_pos = 99;
    find_txt_pos(c.txt_num, &txt_pos);
    find_menu_start(c.txt_num, &menu_start);
    find_txt_insert_pos(c.txt_num, &insert_pos);
    EXPECT_EQ(txt_pos, c.txt_pos) << c.what;
    EXPECT_EQ(menu_start, c.menu_start) << c.what;
    EXPECT_EQ(insert_pos, c.insert_pos) << c.what;
    EXPECT_EQ(get_rows().size(), c.rows.size()) << c.what;
  }
}

TEST_F(Lookup, ReadsEachRowAfresh) {
  set_rows({"(h)", "614. \"a\"", "700. \"b\""});
  int pos = 0;
  find_txt_pos(584, &pos);
  EXPECT_EQ(pos, -1);
  std::strcpy(alltxt[2], "584. \"b\"\n");
  find_txt_pos(584, &pos);
  EXPECT_EQ(pos, 2);
  find_txt_insert_pos(600, &pos);
  EXPECT_EQ(pos, 0);
  std::strcpy(alltxt[1], "1. \"a\"\n");
  find_txt_insert_pos(600, &pos);
  EXPECT_EQ(pos, 3);
}

TEST_F(Lookup, LooksOnlyAtTheRowsInUse) {
  set_rows({"1. \"x\"", "584. \"a\"", "(h)", "700. \"b\""});
  txt_last = 2;
  int pos = 0;
  find_txt_pos(700, &pos);
  EXPECT_EQ(pos, -1);
  find_txt_insert_pos(600, &pos);
  EXPECT_EQ(pos, 2);
  txt_last = 4;
}

TEST_F(Lookup, ScansReadEveryFormOfNumberAsReadTextNumberDoes) {
  // Rows in every form a number can take, each compared with the first row
  // that read_text_number gives the number for.
  const std::vector<std::string> forms = {
      "12056. \"five digits\"",
      "32768. \"saturates\"",
      "99999. \"saturates\"",
      "123456. \"six digits\"",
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
      "<nolf>593",
      "7. \"one digit\"",
      "12. x",
      "584. \"plain\"",
      "584. \"again\"",
      "0. \"zero\"",
      "00000000000000000000595.",
  };
  set_rows(forms);
  std::vector<int> numbers;
  numbers.reserve(static_cast<std::size_t>(txt_last));
  for (int row = 0; row < txt_last; ++row) numbers.push_back(read_text_number(alltxt[row]));
  for (int txt_num : {12056, 32767, 584, 585, 586, 587, -588, -32768, 589, 590,
                      591,   0,     593, 7,   12,  595, 123,  12055,  1,   2}) {
    const auto first = std::find(numbers.begin(), numbers.end(), txt_num);
    const int want_pos = first == numbers.end() ? -1 : static_cast<int>(first - numbers.begin());
    int want_insert = 0;
    while (want_insert < txt_last && numbers[want_insert] < txt_num) ++want_insert;
    if (want_insert > 0 && alltxt[want_insert - 1][0] == '(') --want_insert;
    int pos = 99;
    int insert_pos = 99;
    int run_rows[3] = {99, 99, 99};
    int run_insert_pos = 99;
    find_txt_pos(txt_num, &pos);
    find_txt_insert_pos(txt_num, &insert_pos);
    find_txt_run_and_insert_pos(txt_num - 1, 3, run_rows, txt_num, &run_insert_pos);
    // A run that no row bears: the scan reads every row, and gives the row of
    // txt_num as well.
    int absent_rows[3] = {99, 99, 99};
    int absent_insert_pos = 99;
    int txt_row = 99;
    find_txt_run_and_insert_pos(20000, 3, absent_rows, txt_num, &absent_insert_pos, &txt_row);
    EXPECT_EQ(pos, want_pos) << txt_num;
    EXPECT_EQ(insert_pos, want_insert) << txt_num;
    EXPECT_EQ(run_rows[1], want_pos) << txt_num;
    EXPECT_EQ(run_insert_pos, want_insert) << txt_num;
    EXPECT_EQ(absent_rows[0], -1) << txt_num;
    EXPECT_EQ(absent_insert_pos, want_insert) << txt_num;
    EXPECT_EQ(txt_row, want_pos) << txt_num;
  }
}

TEST_F(Lookup, RunScanGivesEachNumberItsFirstRow) {
  set_rows({"(h)", "616. \"c\"", "614. \"a\"", "", "616. \"dup\"", "  615. \"b\"", "700. \"far\"",
            "614. \"dup\""});
  int rows[5] = {99, 99, 99, 99, 99};
  int insert_pos = 99;
  // The insertion row comes first (row 1, stepped back over the header),
  // the rows of the run later.
  find_txt_run_and_insert_pos(614, 5, rows, 614, &insert_pos);
  EXPECT_EQ(insert_pos, 0);
  EXPECT_EQ(rows[0], 2);
  EXPECT_EQ(rows[1], 5);
  EXPECT_EQ(rows[2], 1);
  EXPECT_EQ(rows[3], -1);
  EXPECT_EQ(rows[4], -1);
  // The insertion row behind the rows of the run.
  find_txt_run_and_insert_pos(614, 3, rows, 650, &insert_pos);
  EXPECT_EQ(insert_pos, 6);
  EXPECT_EQ(rows[0], 2);
  EXPECT_EQ(rows[1], 5);
  EXPECT_EQ(rows[2], 1);
  // The rows in use only.
  txt_last = 2;
  find_txt_run_and_insert_pos(614, 3, rows, 614, &insert_pos);
  EXPECT_EQ(rows[0], -1);
  EXPECT_EQ(rows[2], 1);
  EXPECT_EQ(insert_pos, 0);
  txt_last = 8;
}

TEST_F(Lookup, MenuStartOfAFoundRowIsWhatFindMenuStartGives) {
  set_rows({"584. \"a\"", "(h)", "600. \"b\"", "", "610. \"c\"", " (h)", "620. \"d\""});
  for (int txt_num : {584, 600, 610, 620, 999}) {
    int row = 0;
    int start = 99;
    int want = 99;
    find_txt_pos(txt_num, &row);
    menu_start_at(row, &start);
    find_menu_start(txt_num, &want);
    EXPECT_EQ(start, want) << txt_num;
  }
}

TEST(RemoveNumber, StripsTheLeadingRunOfDigitsAndPoints) {
  const struct {
    const char* line;
    const char* left;
  } cases[] = {
      {"584. \"Canned text:\"\n", " \"Canned text:\"\n"},
      {"12.3.4 rest\n", " rest\n"},
      {"..7 x\n", " x\n"},
      {"584.\"a\"\n", "\"a\"\n"},
      {"12.34\n", "\n"},
      {"584", ""},
      {"(cantext)\n", "(cantext)\n"},
      {"\n", "\n"},
      {"", ""},
      {"  584. \"a\"\n", "  584. \"a\"\n"},
      {"-7. \"a\"\n", "-7. \"a\"\n"},
      {"+7. \"a\"\n", "+7. \"a\"\n"},
      {"584 585. x\n", " 585. x\n"},
  };
  for (const auto& c : cases) {
    tstring row;
    std::memset(row, 'z', sizeof row);
    std::strcpy(row, c.line);
    remove_number(row);
    EXPECT_STREQ(row, c.left) << c.line;
  }
}

TEST(RemoveNumber, KeepsALongestLineWhole) {
  tstring row;
  const std::string text = "12345. \"" + std::string(70, 'x') + "\"\n";
  ASSERT_EQ(text.size(), 80U);
  std::strcpy(row, text.c_str());
  remove_number(row);
  EXPECT_EQ(std::string(row), text.substr(6));
}

}  // namespace
