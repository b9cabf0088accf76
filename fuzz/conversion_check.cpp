#include "conversion_check.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <span>
#include <unordered_map>
#include <vector>

#include "convert/block_tables.h"
#include "convert/convert.h"
#include "memory_platform.h"
#include "output/output.h"
#include "textstore/textstore.h"

namespace {

using rows = std::vector<std::string>;
using row_counts = std::map<std::string, int>;

// The name every file is loaded under.
constexpr const char* input_name = "post.txt";

// The rows the bytes must load as, by the file format: the text up to the
// first Ctrl-Z, carriage returns dropped, one row per line with its line
// feed (a last line without one gets it). `*bad` receives the message of the
// first line that cannot be a row, or stays empty.
rows expected_rows(const std::uint8_t* data, std::size_t size, std::string* bad) {
  rows lines;
  std::string line;
  bool any = false;
  for (std::size_t i = 0; i < size && data[i] != 26; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\r') continue;
    any = true;
    if (c == '\n') {
      lines.push_back(line + '\n');
      line.clear();
      any = false;
    } else {
      line += c;
    }
  }
  if (any) lines.push_back(line + '\n');
  bad->clear();
  for (std::size_t i = 0; i < lines.size() && bad->empty(); ++i) {
    const std::string number = std::to_string(i + 1);
    if (lines[i].size() > static_cast<std::size_t>(line_max)) {
      *bad = "Line " + number + " too long in text file: " + input_name + "\n";
    } else if (lines[i].find('\0') != std::string::npos) {
      *bad = "Line " + number + " holds a NUL character in text file: " + input_name + "\n";
    }
  }
  return lines;
}

rows current_rows() {
  rows out;
  for (int i = 0; i < txt_last; ++i) out.emplace_back(alltxt[i]);
  return out;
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
  if (block.header != nullptr) out.push_back(std::string(block.header) + "\n");
  for (int k = 0; k < block.entries(); ++k)
    out.push_back(std::to_string(block.new_first + k) + ". \"" + block.texts[k] + "\"\n");
  out.push_back("\n");
  return out;
}

// The block and new number for a row numbered `number` under an old first
// number of the table; false when no old range holds it.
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
    if (row.size() > static_cast<std::size_t>(line_max)) return "row longer than 80: " + row;
    if (row.empty() || row.find('\n') != row.size() - 1) return "row without one line end: " + row;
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
    if (!new_number_of(table, read_text_number(row.c_str()), &number))
      return "loaded row lost: " + row;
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
      for (const std::string& row : loaded)
        found = found || read_text_number(row.c_str()) == old_first;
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

// Loads, converts and writes once, with the mill conversion or the lathe one.
std::string check_one(memory_platform& mem, const std::uint8_t* data, std::size_t size, bool mill) {
  const char* kind = mill ? "mill: " : "lathe: ";
  std::string bad;
  const rows want = expected_rows(data, size, &bad);

  release_txt();
  mem.clear_output();
  boolean ok = FALSE;
  read_text(input_name, &ok);
  if (!bad.empty()) {
    if (ok) return kind + std::string("loaded a file that breaks the format");
    if (mem.output() != bad) return kind + ("wrong message: " + mem.output());
    return "";
  }
  if (!ok) return kind + ("load failed: " + mem.output());
  const rows loaded = current_rows();
  if (loaded != want) return kind + std::string("loaded rows differ from the file's lines");
  int figure = txt_max_initial;
  while (figure < txt_last + 2) figure += txt_max_step;
  if (txt_max != figure) return kind + std::string("capacity figure wrong after loading");

  const std::span<const menu_block> table =
      mill ? std::span<const menu_block>(mill_blocks) : std::span<const menu_block>(lathe_blocks);
  conversion_outcome outcome;
  if (mill) {
    convert_mill_text(&ok, &outcome);
  } else {
    convert_lathe_text(&ok, &outcome);
  }
  if (!ok) {
    // The one refusal without a failing system: a renumbered line that would
    // not fit a row.
    for (const std::string& row : loaded) {
      int number = 0;
      if (new_number_of(table, read_text_number(row.c_str()), &number) &&
          renumbered(number, row).size() > static_cast<std::size_t>(line_max) &&
          mem.output() == "Renumbered line too long: " + std::to_string(number) + "\n")
        return "";
    }
    return kind + ("conversion failed: " + mem.output());
  }
  if (txt_last > txt_max + 2) return kind + std::string("more rows in use than the block holds");
  const rows converted = current_rows();
  const std::string broken = check_rows(table, loaded, converted);
  if (!broken.empty()) return kind + broken;
  // The record agrees with the rows: changed exactly when some row differs,
  // and the rows gained are those of the blocks it says were inserted.
  if (outcome.changed != (converted != loaded))
    return kind + std::string("the outcome's changed disagrees with the rows");
  if (outcome.blocks != static_cast<int>(table.size()))
    return kind + std::string("the outcome does not cover the table");
  std::size_t inserted = 0;
  for (int i = 0; i < outcome.blocks; ++i)
    if (outcome.actions[i] == block_action::inserted)
      inserted += static_cast<std::size_t>(inserted_rows(table[static_cast<std::size_t>(i)]));
  if (converted.size() != loaded.size() + inserted)
    return kind + std::string("the outcome's insertions disagree with the rows gained");

  write_temp_file(temp_name, &ok);
  if (ok) rename_files(input_name, temp_name, &ok);
  if (!ok || !mem.output().empty()) return kind + ("writing failed: " + mem.output());
  std::string text;
  for (const std::string& row : converted)
    for (char c : row) text += c == '\n' ? std::string("\r\n") : std::string(1, c);
  if (mem.written() != text) return kind + std::string("written bytes differ from the rows");
  return "";
}

}  // namespace

std::string check_conversion(const std::uint8_t* data, std::size_t size) {
  memory_platform mem;
  // Vary where the reads split the text.
  mem.set_file(data, size, size % 3 == 0 ? 16384 : 1 + size % 97);
  platform* previous = set_platform(&mem);
  std::string broken = check_one(mem, data, size, true);
  if (broken.empty()) broken = check_one(mem, data, size, false);
  release_txt();
  set_platform(previous);
  return broken;
}
