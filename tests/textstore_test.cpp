// The line store: loading DOS text, growth figures, gaps and text numbers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "convert/block_tables.h"
#include "support/fault_platform.h"
#include "support/scratch_dir.h"
#include "support/store_rows.h"
#include "textstore/textstore.h"

namespace {

// Loads `bytes` from a file through read_text with a capturing platform.
struct load_result {
  boolean ok;
  std::vector<std::string> rows;
  std::string output;
};

load_result load(const std::string& bytes, fault_platform* faults = nullptr) {
  scratch_dir dir;
  write_file("post.txt", bytes);
  fault_platform own(native_platform());
  fault_platform* used = faults != nullptr ? faults : &own;
  scoped_platform in_force(used);
  release_txt();
  boolean ok = FALSE;
  read_text("post.txt", &ok);
  return {ok, get_rows(), used->output()};
}

std::string lines(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += std::to_string(i + 1) + ". \"x\"\r\n";
  return text;
}

class TextStore : public ::testing::Test {
 protected:
  store_guard guard;
};

TEST_F(TextStore, DosAndUnixLineEndsLoadTheSameRows) {
  const load_result dos = load("(cantext)\r\n584. \"Canned text:\"\r\n\r\n");
  const load_result unix_ends = load("(cantext)\n584. \"Canned text:\"\n\n");
  const std::vector<std::string> want = {"(cantext)\n", "584. \"Canned text:\"\n", "\n"};
  EXPECT_TRUE(dos.ok);
  EXPECT_EQ(dos.rows, want);
  EXPECT_EQ(unix_ends.rows, want);
  EXPECT_EQ(dos.output, "");
}

TEST_F(TextStore, CarriageReturnsAreDroppedWhereverTheyStand) {
  EXPECT_EQ(load("a\rb\r\r\n\r").rows, std::vector<std::string>({"ab\n"}));
}

TEST_F(TextStore, CtrlZEndsTheText) {
  const load_result r = load(
      "1. \"a\"\r\n2. \"b\"\r\n\x1a"
      "3. \"c\"\r\n");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.rows, std::vector<std::string>({"1. \"a\"\n", "2. \"b\"\n"}));
  // Bytes 0x80 to 0xFF are text, also beside a Ctrl-Z; 0x9A is a Ctrl-Z with
  // the high bit set.
  std::string high;
  for (int b = 0x80; b <= 0xff; ++b) high += static_cast<char>(b);
  const std::string first = std::string(1, '\x9a').append(high, 0, 64).append("\n");
  const std::string second = high.substr(64).append("\n");
  const load_result beside = load(first + second.substr(0, 64) + "\x1a\x9a\xff\n");
  EXPECT_TRUE(beside.ok);
  EXPECT_EQ(beside.rows, std::vector<std::string>({first, second}));
}

TEST_F(TextStore, EmptyFilesLoadAsNoRows) {
  for (const char* bytes : {"", "\x1a",
                            "\x1a"
                            "584. \"x\"\r\n"}) {
    const load_result r = load(bytes);
    EXPECT_TRUE(r.ok) << bytes;
    EXPECT_TRUE(r.rows.empty()) << bytes;
    EXPECT_EQ(txt_max, 300);
  }
}

TEST_F(TextStore, LastLineWithoutLineFeedGetsOne) {
  EXPECT_EQ(load("1. \"a\"\r\n2. \"b\"").rows,
            std::vector<std::string>({"1. \"a\"\n", "2. \"b\"\n"}));
  EXPECT_EQ(load("1. \"a\"\r\n2. \"b\"\x1a").rows,
            std::vector<std::string>({"1. \"a\"\n", "2. \"b\"\n"}));
}

TEST_F(TextStore, CapacityFiguresFollowTheLineCount) {
  const struct {
    int lines;
    int txt_max;
  } cases[] = {{0, 300}, {297, 300}, {298, 300}, {299, 320}, {318, 320}, {319, 340}, {1000, 1020}};
  for (const auto& c : cases) {
    const load_result r = load(lines(c.lines));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(static_cast<int>(r.rows.size()), c.lines);
    EXPECT_EQ(txt_max, c.txt_max) << c.lines << " lines";
    EXPECT_LE(txt_last, txt_max - 2);
  }
}

TEST_F(TextStore, LongestLineFitsAndOneMoreCharacterFails) {
  const std::string longest(79, 'x');
  const load_result fits = load("1\r\n" + longest + "\r\n");
  EXPECT_TRUE(fits.ok);
  ASSERT_EQ(fits.rows.size(), 2U);
  EXPECT_EQ(fits.rows[1], longest + "\n");

  const load_result fails = load("1\r\n2\r\n" + longest + "y\r\n4\r\n");
  EXPECT_FALSE(fails.ok);
  EXPECT_EQ(fails.output, "Line 3 too long in text file: post.txt\n");

  // Carriage returns do not count: they are dropped before the limit applies.
  EXPECT_TRUE(load(longest + "\r\r\r\n").ok);
}

TEST_F(TextStore, NulCharacterFailsTheLoad) {
  const load_result r = load(std::string("1. \"a\"\r\n2. \"b\0c\"\r\n", 18));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.output, "Line 2 holds a NUL character in text file: post.txt\n");
}

TEST_F(TextStore, MissingFileFails) {
  scratch_dir dir;
  fault_platform faults(native_platform());
  scoped_platform in_force(&faults);
  release_txt();
  boolean ok = TRUE;
  read_text("absent.txt", &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(faults.output(), "Cannot open text file: absent.txt\n");
  EXPECT_NE(alltxt, nullptr);  // the empty block stays allocated
  EXPECT_EQ(txt_last, 0);
}

TEST_F(TextStore, SystemFailuresDuringLoadingAreReported) {
  const struct {
    op_kind kind;
    int nth;
    std::string output;
    bool block_left;
  } cases[] = {
      {op_kind::alloc, 1, "Memory error\n", false},
      {op_kind::open, 1, "Cannot open text file: post.txt\n", true},
      {op_kind::read, 1, "Cannot read text file: post.txt\n", true},
      {op_kind::read, 2, "Cannot read text file: post.txt\n", true},
      {op_kind::resize, 1, "Memory error\n", false},
  };
  for (const auto& c : cases) {
    fault_platform faults(native_platform());
    faults.fail_nth_of(c.kind, c.nth);
    // 400 lines take two chunks to read and one growth of the block.
    const load_result r = load(lines(400) + std::string(20000, '\n'), &faults);
    EXPECT_FALSE(r.ok) << op_kind_name(c.kind) << c.nth;
    EXPECT_TRUE(faults.injected());
    EXPECT_EQ(r.output, c.output) << op_kind_name(c.kind) << c.nth;
    EXPECT_EQ(alltxt != nullptr, c.block_left) << op_kind_name(c.kind) << c.nth;
  }
}

TEST_F(TextStore, TooManyLinesAreRefused) {
  const load_result r = load(std::string(40000, '\n'));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.output, "Text file too long: post.txt\n");
}

TEST_F(TextStore, LargestFileLeavesRoomForEveryInsertedRow) {
  // 32,593 lines are the most a file may have, and every row a conversion may
  // add still fits the 16-bit figures.
  constexpr int largest = 32593;
  const load_result refused = load(std::string(largest + 1, '\n'));
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.output, "Text file too long: post.txt\n");
  ASSERT_TRUE(load(std::string(largest, '\n')).ok);
  ASSERT_EQ(txt_last, largest);
  boolean ok = FALSE;
  for (int added = 0; added < conversion_rows_max; added += 13) {
    expand_array(txt_last, 13, &ok);
    ASSERT_TRUE(ok);
    ASSERT_GT(txt_max, txt_last);
    ASSERT_LE(txt_last + 2, txt_max + 2);
  }
}

std::vector<std::string> numbered(int n) {
  std::vector<std::string> rows;
  rows.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) rows.push_back(std::to_string(i) + ".\n");
  return rows;
}

TEST_F(TextStore, ExpandArrayOpensGaps) {
  const struct {
    int rows;
    int pos;
    int length;
  } cases[] = {{5, 0, 3}, {5, 2, 13}, {5, 5, 4}, {0, 0, 13}};
  for (const auto& c : cases) {
    set_rows(numbered(c.rows));
    const std::vector<std::string> before = get_rows();
    boolean ok = FALSE;
    expand_array(c.pos, c.length, &ok);
    EXPECT_TRUE(ok);
    ASSERT_EQ(txt_last, c.rows + c.length);
    const std::vector<std::string> after = get_rows();
    for (int i = 0; i < c.pos; ++i) EXPECT_EQ(after[i], before[i]);
    for (int i = c.pos; i < c.rows; ++i) EXPECT_EQ(after[i + c.length], before[i]);
    // A gap opened in front of rows keeps copies of what moved on.
    for (int i = c.pos; i < c.pos + c.length && i < c.rows; ++i) EXPECT_EQ(after[i], before[i]);
  }
}

TEST_F(TextStore, ExpandArrayGrowsOnlyAtItsBoundary) {
  set_rows(numbered(285));  // 285 + 15 == 300: no growth
  boolean ok = FALSE;
  expand_array(0, 1, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(txt_max, 300);
  expand_array(10, 2, &ok);  // 286 + 15 > 300: one growth by 20
  EXPECT_TRUE(ok);
  EXPECT_EQ(txt_max, 320);
  EXPECT_EQ(txt_last, 288);
  EXPECT_EQ(get_rows()[287], "284.\n");
}

TEST_F(TextStore, FailedGrowthInExpandArrayMovesNothing) {
  set_rows(numbered(290));
  fault_platform faults(native_platform());
  faults.fail_nth_of(op_kind::resize, 1);
  scoped_platform in_force(&faults);
  boolean ok = TRUE;
  expand_array(3, 13, &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(faults.output(), "Memory error\n");
  EXPECT_EQ(txt_last, 290);
  EXPECT_EQ(alltxt, nullptr);
}

TEST_F(TextStore, ExpandArrayWithoutABlockFailsBeforeMovingRows) {
  fault_platform faults(native_platform());
  scoped_platform in_force(&faults);
  release_txt();
  txt_last = 3;  // rows to move, but no block
  boolean ok = TRUE;
  expand_array(0, 2, &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(faults.output(), "MEMCPY failed.");
  EXPECT_EQ(txt_last, 3);
  txt_last = 0;
}

TEST(TextNumber, ReadsTheLeadingNumber) {
  const struct {
    const char* row;
    int number;
  } cases[] = {
      {"584. \"Canned text:\"\n", 584},
      {"  \t584. \"x\"\n", 584},
      {"\n\v\f\r 12.\n", 12},
      {"-7. \"x\"\n", -7},
      {"+7.\n", 7},
      {"0584.\n", 584},
      {"584 \"no point\"\n", 584},
      {"(cantext)\n", 0},
      {"\n", 0},
      {"\"text\"\n", 0},
      {"", 0},
      {"- 5.\n", 0},
      {"+\n", 0},
      {"32767.\n", 32767},
      {"-32768.\n", -32768},
      {"32768.\n", 32767},
      {"99999999999999999999.\n", 32767},
      {"-40000.\n", -32768},
      {"000000000000000000000683.\n", 683},
  };
  for (const auto& c : cases) EXPECT_EQ(read_text_number(c.row), c.number) << c.row;
}

}  // namespace
