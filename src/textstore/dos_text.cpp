#include "textstore/dos_text.h"

#include <climits>
#include <cstring>
#include <deque>
#include <vector>

namespace {

constexpr char ctrl_z = 26;

// The characters of `n` bytes at `from` without their carriage returns.
std::string without_cr(const char* from, std::size_t n) {
  std::string kept;
  kept.reserve(n);
  for (std::size_t i = 0; i < n; ++i)
    if (from[i] != '\r') kept.push_back(from[i]);
  return kept;
}

}  // namespace

failure parse_dos_text(std::unique_ptr<char[]> bytes, std::size_t n, post_text* text) {
  const char* const start = bytes.get();
  const std::size_t size = n;
  // The text ends at the first Ctrl-Z.
  if (const void* z = n > 0 ? std::memchr(start, ctrl_z, n) : nullptr)
    n = static_cast<std::size_t>(static_cast<const char*>(z) - start);
  const char* const end = start + n;
  const bool any_nul = n > 0 && std::memchr(start, '\0', n) != nullptr;

  std::vector<std::string_view> rows;
  std::deque<std::string> kept;
  int number = 0;
  for (const char* p = start; p < end;) {
    const auto* lf =
        static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char* const line_end = lf != nullptr ? lf : end;
    std::size_t body = static_cast<std::size_t>(line_end - p);
    if (body > 0 && p[body - 1] == '\r') --body;
    std::string_view row(p, body);
    if (std::memchr(p, '\r', body) != nullptr) {
      // A carriage return inside the line goes as well: the row is a copy.
      row = kept.emplace_back(without_cr(p, body));
    }
    // A last line of carriage returns alone, without a line feed, is none.
    if (lf == nullptr && row.empty()) break;
    if (rows.size() >= static_cast<std::size_t>(INT_MAX)) return {failure_kind::text_too_long};
    ++number;
    if (row.size() > static_cast<std::size_t>(line_max)) {
      return {failure_kind::line_too_long, "", 0, number};
    }
    if (any_nul && std::memchr(row.data(), '\0', row.size()) != nullptr) {
      return {failure_kind::line_nul, "", 0, number};
    }
    rows.push_back(row);
    p = lf != nullptr ? lf + 1 : end;
  }
  *text = post_text(std::move(bytes), size, std::move(kept), std::move(rows));
  return {};
}

std::string dos_bytes(const post_text& text) {
  std::size_t size = 0;
  for (const std::string_view row : text.all_rows()) size += row.size() + 2;
  std::string bytes;
  bytes.reserve(size);
  for (const std::string_view row : text.all_rows()) {
    bytes += row;
    bytes += "\r\n";
  }
  return bytes;
}
