#include "output/unified_diff.h"

#include <algorithm>
#include <dtl/dtl.hpp>
#include <vector>

namespace {

// A hunk's range: "start,count". An empty range names the line in front of
// it, 0 at the start of the file, as diff -u writes it and patch expects.
std::string range(long long start, long long count) {
  return std::to_string(count == 0 && start > 0 ? start - 1 : start) + "," + std::to_string(count);
}

// The lines of `bytes`, each with its line feed (and the CR in front of it);
// the last one without, when the bytes do not end in a line feed.
std::vector<std::string> lines_of(std::string_view bytes) {
  std::vector<std::string> lines;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    const std::size_t n = end == std::string_view::npos ? bytes.size() : end + 1;
    lines.emplace_back(bytes.substr(0, n));
    bytes.remove_prefix(n);
  }
  return lines;
}

// `name` as git writes a name in a diff's headers: as it stands unless a
// byte of it is a control character, a double quote, a backslash, or from
// 0x7F on; then in double quotes, with each of those escaped as C escapes
// them (\t, \n, \", \\, ...) or in three octal digits.
std::string git_quoted(std::string_view name) {
  const auto plain = [](unsigned char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; };
  if (std::all_of(name.begin(), name.end(), plain)) return std::string(name);
  std::string quoted = "\"";
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (plain(c)) {
      quoted += ch;
      continue;
    }
    quoted += '\\';
    static constexpr char letters[] = "abtnvfr";
    if (c == '"' || c == '\\') {
      quoted += ch;
    } else if (c >= '\a' && c <= '\r') {
      quoted += letters[c - '\a'];
    } else {
      quoted += static_cast<char>('0' + (c >> 6));
      quoted += static_cast<char>('0' + ((c >> 3) & 7));
      quoted += static_cast<char>('0' + (c & 7));
    }
  }
  quoted += '"';
  return quoted;
}

// Terminal colours: bold headers, cyan hunk heads, red and green lines.
constexpr const char* bold = "\x1b[1m";
constexpr const char* cyan = "\x1b[36m";
constexpr const char* red = "\x1b[31m";
constexpr const char* green = "\x1b[32m";
constexpr const char* plain = "\x1b[m";

// Appends `line` (line end included, if any) after `mark`, in `color` when
// given; a line without a line end gets one, and the mark that says so.
void put_line(std::string& out, char mark, std::string_view line, const char* color) {
  std::size_t end = line.size();
  if (end > 0 && line[end - 1] == '\n') --end;
  if (end > 0 && line[end - 1] == '\r' && end < line.size()) --end;
  if (color != nullptr) out += color;
  out += mark;
  out += line.substr(0, end);
  if (color != nullptr) out += plain;
  if (end == line.size()) {
    out += "\n\\ No newline at end of file\n";
  } else {
    out += line.substr(end);
  }
}

}  // namespace

std::string unified_diff(const std::string& name, std::string_view before, std::string_view after,
                         diff_colors colors) {
  const std::vector<std::string> old_lines = lines_of(before);
  const std::vector<std::string> new_lines = lines_of(after);
  dtl::Diff<std::string, std::vector<std::string>> diff(old_lines, new_lines);
  diff.compose();
  if (diff.getEditDistance() == 0) return {};
  diff.composeUnifiedHunks();

  const bool color = colors == diff_colors::terminal;
  const auto paint = [color](const char* c) { return color ? c : nullptr; };
  std::string out;
  const auto header = [&](const char* mark, const char* side) {
    if (color) out += bold;
    out += mark;
    out += git_quoted(side + name);
    out += '\t';
    if (color) out += plain;
    out += '\n';
  };
  header("--- ", "a/");
  header("+++ ", "b/");
  const auto put_rows = [&](const auto& rows) {
    for (const auto& row : rows) {
      switch (row.second.type) {
        case dtl::SES_ADD:
          put_line(out, '+', row.first, paint(green));
          break;
        case dtl::SES_DELETE:
          put_line(out, '-', row.first, paint(red));
          break;
        default:
          put_line(out, ' ', row.first, nullptr);
          break;
      }
    }
  };
  for (const auto& hunk : diff.getUniHunks()) {
    if (color) out += cyan;
    out += "@@ -" + range(hunk.a, hunk.b) + " +" + range(hunk.c, hunk.d) + " @@";
    if (color) out += plain;
    out += '\n';
    put_rows(hunk.common[0]);
    put_rows(hunk.change);
    put_rows(hunk.common[1]);
  }
  return out;
}
