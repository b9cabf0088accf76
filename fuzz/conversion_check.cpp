#include "conversion_check.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "convert/block_tables.h"
#include "convert/convert.h"
#include "textstore/dos_text.h"
#include "textstore/post_text.h"

namespace {

using rows = std::vector<std::string>;
using row_counts = std::map<std::string, int>;

// The rows the bytes must be read as, by the file format: the text up to the
// first Ctrl-Z, carriage returns dropped, one row per line without its line
// end (a last line without one is a line too). `*bad` receives the failure
// of the first line that cannot be a row, or none.
rows expected_rows(const std::uint8_t* data, std::size_t size, failure* bad) {
  rows lines;
  std::string line;
  bool any = false;
  for (std::size_t i = 0; i < size && data[i] != 26; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\r') continue;
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
      any = false;
    } else {
      line += c;
      any = true;
    }
  }
  if (any) lines.push_back(line);
  *bad = {};
  for (std::size_t i = 0; i < lines.size() && !*bad; ++i) {
    const int number = static_cast<int>(i + 1);
    if (lines[i].size() > static_cast<std::size_t>(line_max)) {
      *bad = {failure_kind::line_too_long, "", {}, number};
    } else if (lines[i].find('\0') != std::string::npos) {
      *bad = {failure_kind::line_nul, "", {}, number};
    }
  }
  return lines;
}

// The rows of a text, copied.
rows rows_of(const post_text& text) {
  return {text.all_rows().begin(), text.all_rows().end()};
}

// The bytes of a file holding `lines`: each followed by CR LF.
std::string crlf_bytes(const rows& lines) {
  std::string bytes;
  for (const std::string& row : lines) bytes += row + "\r\n";
  return bytes;
}

// A row as a renumbering writes it: the new number, a point, and the row
// without its leading run of digits and points.
std::string renumbered(int number, const std::string& row) {
  const std::size_t run = row.find_first_not_of("0123456789.");
  return std::to_string(number) + "." + (run == std::string::npos ? "" : row.substr(run));
}

// The rows a missing block is inserted as.
rows default_rows(const menu_block& block) {
  rows out;
  if (block.header != nullptr) out.emplace_back(block.header);
  for (int k = 0; k < block.entries(); ++k) {
    out.push_back(std::to_string(block.new_first + k) + ". \"" +
                  block.texts[static_cast<std::size_t>(k)] + "\"");
  }
  out.emplace_back();
  return out;
}

// The new number for a row numbered `number` under an old first number of
// the table; false when no old range holds it.
bool new_number_of(std::span<const menu_block> table, int number, int* renumber) {
  for (const menu_block& block : table) {
    for (const int old_first : block.old_first) {
      if (number >= old_first && number < old_first + block.entries()) {
        *renumber = block.new_first + number - old_first;
        return true;
      }
    }
  }
  return false;
}

// The block of the table that has `number` among its old first numbers, or
// null.
const menu_block* block_of_old_first(std::span<const menu_block> table, int number) {
  const auto found = std::find_if(table.begin(), table.end(), [number](const menu_block& block) {
    return std::find(block.old_first.begin(), block.old_first.end(), number) !=
           block.old_first.end();
  });
  return found == table.end() ? nullptr : &*found;
}

// Why a refused conversion is refused, checked against the rows: the number
// left is an old first number that the result still bears, it was found
// under an old first number of the same block, and the loaded rows bear it
// as often as the failure says.
std::string check_reason(std::span<const menu_block> table, const failure& fail, const rows& loaded,
                         const rows& converted) {
  const auto bearing = [](const rows& lines, int number) {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [number](const auto& row) {
      return read_text_number(row) == number;
    }));
  };
  const menu_block* block = block_of_old_first(table, fail.number);
  if (block == nullptr) return "refused for a number that is no old first number";
  if (bearing(converted, fail.number) == 0) return "refused for a number the result lacks";
  if (block_of_old_first(table, fail.found_under) != block)
    return "refused with a block found under another block's number";
  if (bearing(loaded, fail.number) != fail.count) return "refused with a wrong count";
  return "";
}

// Length of the longest common subsequence of `a` and `b` if it is at least
// `at_least`, else -1 (the edit distance search stops there).
int common_length(const std::vector<int>& a, const std::vector<int>& b, int at_least) {
  const int n = static_cast<int>(a.size());
  const int m = static_cast<int>(b.size());
  const int max_d = n + m - 2 * at_least;
  if (max_d < 0) return -1;
  std::vector<int> v(static_cast<std::size_t>(2 * max_d + 3), 0);
  const int off = max_d + 1;
  for (int d = 0; d <= max_d; ++d) {
    for (int k = -d; k <= d; k += 2) {
      int x = (k == -d || (k != d && v[off + k - 1] < v[off + k + 1])) ? v[off + k + 1]
                                                                       : v[off + k - 1] + 1;
      int y = x - k;
      while (x < n && y < m && a[x] == b[y]) {
        ++x;
        ++y;
      }
      v[off + k] = x;
      if (x >= n && y >= m) return (n + m - d) / 2;
    }
  }
  return -1;
}

// Checks a conversion of `loaded` that left `converted`.
std::string check_rows(std::span<const menu_block> table, const rows& loaded,
                       const rows& converted) {
  for (const std::string& row : converted) {
    if (row.size() > static_cast<std::size_t>(line_max)) return "row longer than 79: " + row;
    if (row.find_first_of("\r\n") != std::string::npos) return "row holds a line end: " + row;
  }

  // Rows gained and lost, as multisets.
  row_counts gained;
  row_counts lost;
  for (const std::string& row : converted) ++gained[row];
  for (const std::string& row : loaded) {
    auto found = gained.find(row);
    if (found != gained.end() && found->second > 0) {
      --found->second;
    } else {
      ++lost[row];
    }
  }
  // A loaded row is lost only by a renumbering, which gains its renumbered
  // form.
  for (const auto& [row, count] : lost) {
    int number = 0;
    if (!new_number_of(table, read_text_number(row), &number)) return "loaded row lost: " + row;
    int& form = gained[renumbered(number, row)];
    if (form < count) return "renumbered row missing for: " + row;
    form -= count;
  }
  // What else was gained are whole blocks of default rows, each at most once.
  int inserted = 0;
  for (const menu_block& block : table) {
    const rows block_rows = default_rows(block);
    const std::string& first_entry = block_rows[block.header != nullptr ? 1 : 0];
    if (gained[first_entry] == 0) continue;
    for (const std::string& row : block_rows) {
      if (gained[row] == 0) return "part of an inserted block missing: " + row;
      --gained[row];
    }
    inserted += static_cast<int>(block_rows.size());
  }
  for (const auto& [row, count] : gained)
    if (count != 0) return "row gained from nowhere: " + row;
  if (converted.size() != loaded.size() + static_cast<std::size_t>(inserted))
    return "row counts do not balance";

  // Rows that are not renumbered keep their order, apart from the rows that
  // the moves of the found blocks carry: at most a row cap, and a header
  // line, for each.
  int movable = 0;
  for (const menu_block& block : table) {
    bool found = false;
    for (const int old_first : block.old_first)
      for (const std::string& row : loaded) found = found || read_text_number(row) == old_first;
    if (found) movable += block.row_cap + 1;
  }
  std::unordered_map<std::string, int> ids;
  const auto id = [&ids](const std::string& row) {
    return ids.emplace(row, static_cast<int>(ids.size())).first->second;
  };
  std::vector<int> kept;
  for (const std::string& row : loaded)
    if (!lost.contains(row)) kept.push_back(id(row));
  std::vector<int> out;
  for (const std::string& row : converted) out.push_back(id(row));
  const int at_least = static_cast<int>(kept.size()) - movable;
  if (common_length(kept, out, at_least < 0 ? 0 : at_least) < 0)
    return "rows left alone came out of order";
  return "";
}

// Parses a copy of the bytes into `*text`.
failure parse(const std::uint8_t* data, std::size_t size, post_text* text) {
  auto bytes = std::make_unique<char[]>(size);
  if (size > 0) std::memcpy(bytes.get(), data, size);
  return parse_dos_text(std::move(bytes), size, text);
}

// Reads, converts and writes once, with the conversion of `type`.
std::string check_one(const std::uint8_t* data, std::size_t size, post_type type) {
  const std::string kind = std::string(post_type_name(type)) + ": ";
  failure bad;
  const rows want = expected_rows(data, size, &bad);

  post_text text;
  const failure read = parse(data, size, &text);
  if (bad) {
    if (!read) return kind + "read a text that breaks the format";
    if (read.kind != bad.kind || read.number != bad.number)
      return kind + "wrong failure for line " + std::to_string(read.number);
    return "";
  }
  if (read) return kind + "read failed at line " + std::to_string(read.number);
  const rows loaded = rows_of(text);
  if (loaded != want) return kind + "read rows differ from the file's lines";
  if (dos_bytes(text) != crlf_bytes(want))
    return kind + "the text as read does not write back as its lines";

  const std::span<const menu_block> table =
      type == post_type::mill ? std::span<const menu_block>(mill_blocks) : lathe_blocks;
  const conversion_outcome outcome = convert_text(text, type);
  const bool refused = outcome.fail.kind == failure_kind::not_final;
  if (outcome.fail && !refused) {
    // The one refusal on any text: a renumbered line that would not fit a
    // row.
    for (const std::string& row : loaded) {
      int number = 0;
      if (outcome.fail.kind == failure_kind::renumbered_too_long &&
          new_number_of(table, read_text_number(row), &number) && number == outcome.fail.number &&
          renumbered(number, row).size() > static_cast<std::size_t>(line_max))
        return "";
    }
    return kind + "conversion failed for " + std::to_string(outcome.fail.number);
  }
  const rows converted = rows_of(text);
  const std::string broken = check_rows(table, loaded, converted);
  if (!broken.empty()) return kind + broken;
  // The record agrees with the rows: changed exactly when some row differs,
  // and the rows gained are those of the blocks it says were inserted.
  if (outcome.changed != (converted != loaded))
    return kind + "the outcome's changed disagrees with the rows";
  if (outcome.blocks != static_cast<int>(table.size()))
    return kind + "the outcome does not cover the table";
  std::size_t inserted = 0;
  for (std::size_t i = 0; i < table.size(); ++i)
    if (outcome.actions[i] == block_action::inserted)
      inserted += static_cast<std::size_t>(inserted_rows(table[i]));
  if (converted.size() != loaded.size() + inserted)
    return kind + "the outcome's insertions disagree with the rows gained";
  if (dos_bytes(text) != crlf_bytes(converted)) return kind + "written bytes differ from the rows";

  // The conversion's test of a final result agrees with a second
  // conversion: a result is refused exactly when converting it once more
  // changes it or fails.
  const conversion_outcome again = convert_text(text, type);
  const bool converts_again = again.fail || again.changed || rows_of(text) != converted;
  if (converts_again && !refused) return kind + "converting twice changed the text";
  if (refused && !converts_again) return kind + "refused a result that converts to itself";
  if (refused) {
    const std::string reason = check_reason(table, outcome.fail, loaded, converted);
    if (!reason.empty()) return kind + reason;
  }
  return "";
}

}  // namespace

std::string check_conversion(const std::uint8_t* data, std::size_t size) {
  std::string broken = check_one(data, size, post_type::mill);
  if (broken.empty()) broken = check_one(data, size, post_type::lathe);
  return broken;
}
