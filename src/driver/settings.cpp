#include "driver/settings.h"

#include "platform/ascii_case.h"

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && (is_blank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// The line without its comment.
std::string_view without_comment(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i)
    if (line[i] == '#' && (i == 0 || is_blank(line[i - 1]))) return line.substr(0, i);
  return line;
}

// The error for one line, or "" when it was taken into `values`.
std::string take_line(std::string_view line, settings& values) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return "expected KEY = VALUE";
  const std::string_view key = trimmed(line.substr(0, equals));
  const std::string_view value = trimmed(line.substr(equals + 1));
  if (key == "type") {
    if (value == "mill" || value == "wire") {
      values.type = post_type::mill;
    } else if (value == "lathe") {
      values.type = post_type::lathe;
    } else {
      return "invalid type: '" + std::string(value) + "' (mill, wire or lathe)";
    }
    return "";
  }
  if (key == "exclude") {
    std::string_view rest = value;
    const std::size_t before = values.exclude.size();
    while (!rest.empty()) {
      std::size_t end = 0;
      while (end < rest.size() && !is_blank(rest[end])) ++end;
      if (end > 0) values.exclude.emplace_back(rest.substr(0, end));
      rest.remove_prefix(end);
      while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
    }
    if (values.exclude.size() == before) return "exclude needs a pattern";
    return "";
  }
  if (key.empty()) return "expected KEY = VALUE";
  return "unknown key: '" + std::string(key) + "' (type or exclude)";
}

// Whether `c` is in the set of a bracket expression, `set` its text between
// the brackets.
bool in_set(std::string_view set, char c, bool fold_case) {
  const auto fold = [fold_case](char x) { return fold_case ? ascii_lower(x) : x; };
  for (std::size_t i = 0; i < set.size(); ++i) {
    if (i + 2 < set.size() && set[i + 1] == '-') {
      const char low = set[i];
      const char high = set[i + 2];
      if ((c >= low && c <= high) || (fold(c) >= fold(low) && fold(c) <= fold(high))) return true;
      i += 2;
    } else if (fold(set[i]) == fold(c)) {
      return true;
    }
  }
  return false;
}

// Whether the element of `pattern` at `p` (no "*") matches the character
// `c`; *next is where the element after it starts.
bool element_matches(std::string_view pattern, std::size_t p, char c, bool fold_case,
                     std::size_t* next) {
  const char element = pattern[p];
  *next = p + 1;
  if (element == '?') return c != '/';
  if (element == '[') {
    std::size_t first = p + 1;
    const bool negated = first < pattern.size() && pattern[first] == '!';
    if (negated) ++first;
    // A "]" first in the set is one of it; without a closing one, "[" is
    // itself.
    if (const std::size_t close = pattern.find(']', first + 1); close != std::string_view::npos) {
      *next = close + 1;
      return c != '/' && in_set(pattern.substr(first, close - first), c, fold_case) != negated;
    }
  }
  return fold_case ? ascii_lower(element) == ascii_lower(c) : element == c;
}

}  // namespace

parsed_settings parse_settings(std::string_view text) {
  parsed_settings parsed;
  // A byte order mark, as some Windows editors write one.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  int number = 0;
  while (!text.empty()) {
    ++number;
    const std::size_t end = text.find('\n');
    const std::string_view raw = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const std::string_view line = trimmed(without_comment(raw));
    if (line.empty()) continue;
    if (std::string error = take_line(line, parsed.values); !error.empty()) {
      parsed.error_line = number;
      parsed.error = std::move(error);
      return parsed;
    }
  }
  return parsed;
}

bool glob_match(std::string_view pattern, std::string_view name, bool fold_case) {
  // The classic walk with one point to go back to: the last "*" and the
  // character of the name it took up to. No character of the pattern but
  // "/" itself matches a "/", so each "/" of the pattern meets its own of
  // the name, and the last "*" is the only one worth trying further.
  constexpr std::size_t none = std::string_view::npos;
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = none;
  std::size_t star_name = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = ++p;
      star_name = n;
      continue;
    }
    std::size_t next = 0;
    if (p < pattern.size() && element_matches(pattern, p, name[n], fold_case, &next)) {
      p = next;
      ++n;
      continue;
    }
    if (star == none || name[star_name] == '/') return false;
    p = star;
    n = ++star_name;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool excluded(const settings& values, std::string_view path, bool folder, bool fold_case) {
  for (std::string_view pattern : values.exclude) {
    bool folders_only = false;
    if (pattern.size() > 1 && pattern.ends_with('/')) {
      pattern.remove_suffix(1);
      folders_only = true;
    }
    const bool anchored = pattern.find('/') != std::string_view::npos;
    if (anchored && pattern.starts_with('/')) pattern.remove_prefix(1);
    // Each part of the path, with the path up to it: a folder on the way
    // matches too.
    std::size_t start = 0;
    while (start <= path.size()) {
      std::size_t end = path.find('/', start);
      if (end == std::string_view::npos) end = path.size();
      const bool last = end == path.size();
      if (!folders_only || !last || folder) {
        const std::string_view tried =
            anchored ? path.substr(0, end) : path.substr(start, end - start);
        if (glob_match(pattern, tried, fold_case)) return true;
      }
      start = end + 1;
    }
  }
  return false;
}
