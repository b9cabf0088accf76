// The post text: the rows of one post text file, as a value. The bytes read
// from the file are kept once and each row is a view into them; a row that is
// rewritten or inserted is kept in storage of the text's own. Beside each row
// the text keeps its text number, updated with every change of the rows, so
// that the lookups scan a small contiguous array. Rows hold no
// line end: the DOS text reader drops it, and the writer puts CR LF behind
// every row. The lookups (lookup.h) read a text, the block operations
// (convert/) change it, and nothing here prints or calls the system.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The most characters of text a row may hold: a line of the file is at most
// 80 characters, its line feed included.
inline constexpr int line_max = 79;

// The text number at the start of `row`: white space skipped, one optional
// sign, base-10 digits; 0 without digits. Values beyond the 16-bit range
// saturate to the nearest bound. Inline, as the parse reads every row with
// it.
inline std::int16_t read_text_number(std::string_view row) {
  // Most rows begin with at most five digits and have more characters than
  // that: those digits are read without a test for the row's end, and any
  // value of five digits is saturated at the end.
  constexpr std::size_t short_digits = 5;
  const auto digit_at = [row](std::size_t i) {
    return static_cast<unsigned>(static_cast<unsigned char>(row[i] - '0'));
  };
  if (row.size() > short_digits && digit_at(0) <= 9) {
    unsigned value = 0;
    std::size_t i = 0;
    for (; i < short_digits && digit_at(i) <= 9; ++i) value = value * 10 + digit_at(i);
    if (i < short_digits || digit_at(short_digits) > 9)
      return static_cast<std::int16_t>(std::min(value, unsigned{INT16_MAX}));
  }
  const char* p = row.data();
  const char* const end = p + row.size();
  const auto digit = [&p, end] {
    return p < end ? static_cast<int>(static_cast<unsigned char>(*p - '0')) : 10;
  };
  bool negative = false;
  // Most rows begin with their digits: white space and a sign only otherwise.
  if (digit() > 9) {
    while (p < end && (*p == ' ' || static_cast<unsigned char>(*p - '\t') <= '\r' - '\t')) ++p;
    negative = p < end && *p == '-';
    if (p < end && (negative || *p == '+')) ++p;
  }
  const int bound = negative ? -INT16_MIN : INT16_MAX;
  // Four digits stay within the bounds; only the digits after them can pass.
  int value = 0;
  for (int n = 0; n < 4 && digit() <= 9; ++n, ++p) value = value * 10 + digit();
  for (; digit() <= 9; ++p) value = std::min(value * 10 + digit(), bound);
  return static_cast<std::int16_t>(negative ? -value : value);
}

class post_text {
 public:
  post_text() = default;
  // A text of the given rows (without line ends), each copied.
  explicit post_text(const std::vector<std::string>& rows);
  // A text whose rows are views into `bytes` or into `kept`, both of which it
  // keeps; numbers[i] is read_text_number(rows[i]).
  // `size` is the count of bytes read.
  post_text(std::unique_ptr<char[]> bytes, std::size_t size, std::deque<std::string> kept,
            std::vector<std::string_view> rows, std::vector<std::int16_t> numbers);

  post_text(post_text&&) noexcept = default;
  post_text& operator=(post_text&&) noexcept = default;
  post_text(const post_text&) = delete;
  post_text& operator=(const post_text&) = delete;

  // Rows in use.
  int rows() const { return static_cast<int>(rows_.size()); }
  // Row `i` (0 <= i < rows()), without its line end.
  std::string_view row(int i) const { return rows_[static_cast<std::size_t>(i)]; }
  // The text number of row `i`: read_text_number(row(i)).
  std::int16_t number(int i) const { return numbers_[static_cast<std::size_t>(i)]; }
  // Gives row `i` the text `text`, kept by the text. May throw std::bad_alloc.
  void set_row(int i, std::string text);
  // Every row, in order.
  const std::vector<std::string_view>& all_rows() const { return rows_; }
  // The text number of every row, in order.
  const std::vector<std::int16_t>& all_numbers() const { return numbers_; }
  // The bytes the text was read from, as they were read.
  std::string_view source() const { return {bytes_.get(), size_}; }
  // Opens a gap of `count` empty rows at row `pos` (0 <= pos <= rows()). May
  // throw std::bad_alloc, and then the text is as it was.
  void insert_empty_rows(int pos, int count);
  // Rotates the rows first..last - 1 so that row `middle` comes first, as
  // std::rotate does (first <= middle <= last <= rows()).
  void rotate_rows(int first, int middle, int last);

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
  std::deque<std::string> kept_;  // rewritten and inserted rows; a deque never moves them
  std::vector<std::string_view> rows_;
  std::vector<std::int16_t> numbers_;  // numbers_[i]: the text number of rows_[i]
};

// Opens a gap of `menu_length` empty rows at row arr_pos (0 <= arr_pos <=
// rows()): the rows from arr_pos on move menu_length rows further. May throw
// std::bad_alloc, and then the text is as it was.
void expand_array(post_text& text, int arr_pos, int menu_length);

// Whether a row is a header line: its very first character is "(".
inline bool is_header_line(std::string_view row) {
  return !row.empty() && row.front() == '(';
}

// Whether the text is a post text file: at least one row is an entry line
// written as the format has it, digits at the very start of the row, a point,
// one blank and a double quote.
bool is_post_text(const post_text& text);

// The same rule on the bytes of a file that could not be read as a text (a
// line too long, a NUL): whether a line of them is an entry line.
bool holds_entry_line(std::string_view bytes);
