#include "textstore/post_text.h"

#include <algorithm>
#include <array>
#include <cstddef>

post_text::post_text(const std::vector<std::string>& rows) {
  rows_.reserve(rows.size());
  numbers_.reserve(rows.size());
  for (const std::string& row : rows) {
    rows_.emplace_back(kept_.emplace_back(row));
    numbers_.push_back(read_text_number(row));
  }
}

post_text::post_text(std::unique_ptr<char[]> bytes, std::size_t size, std::deque<std::string> kept,
                     std::vector<std::string_view> rows, std::vector<std::int16_t> numbers)
    : bytes_(std::move(bytes)),
      size_(size),
      kept_(std::move(kept)),
      rows_(std::move(rows)),
      numbers_(std::move(numbers)) {}

void post_text::set_row(int i, std::string text) {
  const auto at = static_cast<std::size_t>(i);
  std::string_view& row = rows_.at(at);
  row = kept_.emplace_back(std::move(text));
  numbers_[at] = read_text_number(row);
}

void post_text::insert_empty_rows(int pos, int count) {
  // Room for the numbers first, so that their insert cannot fail once the
  // rows' insert has succeeded: the two stay in step.
  const std::size_t size = numbers_.size() + static_cast<std::size_t>(count);
  if (numbers_.capacity() < size) numbers_.reserve(std::max(size, 2 * numbers_.capacity()));
  rows_.insert(rows_.begin() + pos, static_cast<std::size_t>(count), std::string_view());
  numbers_.insert(numbers_.begin() + pos, static_cast<std::size_t>(count), std::int16_t{0});
}

namespace {

// The most elements that rotate_in_place moves through a buffer of its own.
constexpr std::ptrdiff_t rotate_buffer = 64;

// std::rotate(from, split, to). When one side has at most rotate_buffer
// elements, as a block's move has, that side goes through a buffer on the
// stack and the other side moves in one block copy, instead of element by
// element swaps across the whole range.
template <class value>
void rotate_in_place(value* from, value* split, value* to) {
  const std::ptrdiff_t left = split - from;
  const std::ptrdiff_t right = to - split;
  std::array<value, rotate_buffer> held;
  if (left <= rotate_buffer && left <= right) {
    std::copy(from, split, held.begin());
    std::copy(split, to, from);
    std::copy(held.begin(), held.begin() + left, to - left);
  } else if (right <= rotate_buffer) {
    std::copy(split, to, held.begin());
    std::copy_backward(from, split, to);
    std::copy(held.begin(), held.begin() + right, from);
  } else {
    std::rotate(from, split, to);
  }
}

}  // namespace

void post_text::rotate_rows(int first, int middle, int last) {
  rotate_in_place(rows_.data() + first, rows_.data() + middle, rows_.data() + last);
  rotate_in_place(numbers_.data() + first, numbers_.data() + middle, numbers_.data() + last);
}

void expand_array(post_text& text, int arr_pos, int menu_length) {
  text.insert_empty_rows(arr_pos, menu_length);
}

namespace {

// Whether a row is an entry line: digits at its very start, a point, one
// blank and a double quote.
bool is_entry_line(std::string_view row) {
  std::size_t n = 0;
  while (n < row.size() && row[n] >= '0' && row[n] <= '9') ++n;
  return n > 0 && row.substr(n, 3) == ". \"";
}

}  // namespace

bool is_post_text(const post_text& text) {
  return std::any_of(text.all_rows().begin(), text.all_rows().end(), is_entry_line);
}

bool holds_entry_line(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    if (is_entry_line(bytes.substr(0, end))) return true;
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
  return false;
}
