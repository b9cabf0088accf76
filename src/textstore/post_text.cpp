#include "textstore/post_text.h"

#include <algorithm>

post_text::post_text(const std::vector<std::string>& rows) {
  rows_.reserve(rows.size());
  for (const std::string& row : rows) rows_.emplace_back(kept_.emplace_back(row));
}

post_text::post_text(std::unique_ptr<char[]> bytes, std::size_t size, std::deque<std::string> kept,
                     std::vector<std::string_view> rows)
    : bytes_(std::move(bytes)), size_(size), kept_(std::move(kept)), rows_(std::move(rows)) {}

void post_text::set_row(int i, std::string text) {
  rows_.at(static_cast<std::size_t>(i)) = kept_.emplace_back(std::move(text));
}

void expand_array(post_text& text, int arr_pos, int menu_length) {
  std::vector<std::string_view>& rows = text.row_views();
  rows.insert(rows.begin() + arr_pos, static_cast<std::size_t>(menu_length), std::string_view());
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
