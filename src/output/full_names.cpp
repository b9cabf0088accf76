#include "output/full_names.h"

#include <algorithm>

#include "output/names.h"
#include "platform/files.h"

namespace {

// Whether `c` separates parts of a name on this system.
bool separates(char c) {
  return c == '/' || c == dir_separator;
}

// Whether `name` starts with a drive letter and its colon (Windows only).
bool has_drive(std::string_view name) {
  if (dir_separator != '\\' || name.size() < 2 || name[1] != ':') return false;
  const char c = name[0];
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Appends the parts of `rest` to `parts`: "" and "." dropped, ".." taking
// the part before it away (none above the root).
void add_parts(std::vector<std::string>& parts, std::string_view rest) {
  while (!rest.empty()) {
    std::size_t end = 0;
    while (end < rest.size() && !separates(rest[end])) ++end;
    const std::string_view part = rest.substr(0, end);
    rest.remove_prefix(end == rest.size() ? end : end + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.emplace_back(part);
  }
}

// The root of an absolute name ("/", "C:\", "\\server\share\") and how many
// characters of it the root takes; 0 characters for a name that has none.
std::size_t root_length(std::string_view name, std::string* root) {
  if (dir_separator == '\\' && name.size() >= 2 && separates(name[0]) && separates(name[1])) {
    // A share: two separators, the server and the share.
    std::size_t at = 2;
    for (int part = 0; part < 2; ++part) {
      while (at < name.size() && !separates(name[at])) ++at;
      if (at < name.size()) ++at;
    }
    *root = std::string(name.substr(0, at));
    std::replace(root->begin(), root->end(), '/', '\\');
    if (!root->ends_with('\\')) *root += '\\';
    return at;
  }
  if (has_drive(name) && name.size() >= 3 && separates(name[2])) {
    *root = std::string(name.substr(0, 2)) + '\\';
    return 3;
  }
  if (!name.empty() && separates(name[0]) && dir_separator == '/') {
    root->assign(1, '/');
    return 1;
  }
  return 0;
}

}  // namespace

full_name make_full(std::string_view cwd, std::string_view name) {
  full_name whole;
  std::string root;
  if (const std::size_t n = root_length(name, &root); n > 0) {
    whole.root = root;
    add_parts(whole.parts, name.substr(n));
    return whole;
  }
  const std::size_t cwd_root = root_length(cwd, &whole.root);
  if (has_drive(name)) {
    // "c:cam": from the current directory when it is on that drive, else
    // from the drive's root (the system keeps a directory per drive, which
    // the program does not ask for).
    if (!same_ignoring_case(whole.root.substr(0, 2), name.substr(0, 2))) {
      whole.root = std::string(name.substr(0, 2)) + '\\';
      add_parts(whole.parts, name.substr(2));
      return whole;
    }
    name.remove_prefix(2);
  } else if (!name.empty() && separates(name[0])) {
    // "\cam": from the root of the current directory's drive.
    add_parts(whole.parts, name);
    return whole;
  }
  add_parts(whole.parts, cwd.substr(cwd_root));
  add_parts(whole.parts, name);
  return whole;
}

std::string full_text(const full_name& name) {
  std::string text = name.root;
  for (std::size_t k = 0; k < name.parts.size(); ++k) {
    if (k > 0) text += dir_separator;
    text += name.parts[k];
  }
  return text;
}

full_name parent_of(full_name name) {
  if (!name.parts.empty()) name.parts.pop_back();
  return name;
}

namespace {

bool same_part(std::string_view a, std::string_view b) {
  return names_ignore_case ? same_ignoring_case(a, b) : a == b;
}

}  // namespace

bool lies_in(const full_name& inner, const full_name& outer) {
  if (!same_part(inner.root, outer.root) || inner.parts.size() < outer.parts.size()) return false;
  for (std::size_t k = 0; k < outer.parts.size(); ++k)
    if (!same_part(inner.parts[k], outer.parts[k])) return false;
  return true;
}

std::string path_below(const full_name& inner, const full_name& outer) {
  std::string text;
  for (std::size_t k = outer.parts.size(); k < inner.parts.size(); ++k) {
    if (!text.empty()) text += '/';
    text += inner.parts[k];
  }
  return text;
}

std::string shown_from(const full_name& cwd, const full_name& name) {
  if (!lies_in(name, cwd) || name.parts.size() == cwd.parts.size()) return full_text(name);
  std::string text = path_below(name, cwd);
  std::replace(text.begin(), text.end(), '/', dir_separator);
  return text;
}
