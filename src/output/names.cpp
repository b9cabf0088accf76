#include "output/names.h"

#include <algorithm>

#include "platform/ascii_case.h"
#include "platform/files.h"

namespace {

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

bool is_drive(std::string_view path) {
  return path.size() >= 2 &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) &&
         path[1] == ':';
}

}  // namespace

path_parts split_path(std::string_view path) {
  while (!path.empty() && (path.front() == ' ' || path.front() == '\t')) path.remove_prefix(1);
  path_parts parts;
  if (is_drive(path)) {
    parts.drive = path.substr(0, 2);
    path.remove_prefix(2);
  }
  std::size_t name = 0;
  for (std::size_t i = 0; i < path.size(); ++i)
    if (is_separator(path[i])) name = i + 1;
  parts.dir = path.substr(0, name);
  const std::string_view last = path.substr(name);
  // Without a point the whole name is the base and ext stays empty; "c:\a\b.txt" gives "c:",
  // "\a\", "b" and ".txt".
  const std::size_t dot = last.rfind('.');
  parts.file = last.substr(0, dot);
  if (dot != std::string_view::npos) parts.ext = last.substr(dot);
  return parts;
}

std::string dir_of(std::string_view path) {
  // The system's own separators: a backslash or a drive's colon is part of a
  // name on POSIX.
  std::size_t n = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '/' || path[i] == dir_separator ||
        (names_ignore_case && i == 1 && is_drive(path)))
      n = i + 1;
  }
  return std::string(path.substr(0, n));
}

std::string join_dir(const std::string& dir, const std::string& entry) {
  if (dir.empty()) return entry;
  const char last = dir.back();
  // "c:" with "post.txt" gives "c:post.txt"; a separator there would name the drive's root instead
  // of its current directory.
  if (last == '/' || last == dir_separator || (names_ignore_case && last == ':'))
    return dir + entry;
  return dir + dir_separator + entry;
}

std::string make_backup_name(std::string_view fullname) {
  // Just these two spellings are cut: "post.TXT" gives "post.V5", but "post.Txt" gives
  // "post.Txt.v5".
  const bool upper = fullname.ends_with(".TXT");
  if (upper || fullname.ends_with(".txt")) fullname.remove_suffix(4);
  return std::string(fullname) + (upper ? ".V5" : ".v5");
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

namespace {

// Whether `c` separates the parts of a name.
bool is_part_separator(char c) {
  return c == '/' || c == dir_separator;
}

// Whether two parts of names, or two roots, are the same name.
bool same_part(std::string_view a, std::string_view b) {
  return names_ignore_case ? same_ignoring_case(a, b) : a == b;
}

// A name cut at its root: the root ("/"; on Windows "c:", "\\server\share",
// or "" for the current drive), whether it has one (is absolute, or on
// Windows relative to a drive's own directory), and its parts.
struct rooted_name {
  std::string root;
  bool rooted = false;    // starts at the root
  bool has_root = false;  // `root` is given: a drive or a network root on Windows, "/" on POSIX
  std::vector<std::string_view> parts;
};

// The parts of `path` between its separators, "." and empty ones left out.
void add_parts(std::string_view path, std::vector<std::string_view>* parts) {
  while (!path.empty()) {
    std::size_t n = 0;
    while (n < path.size() && !is_part_separator(path[n])) ++n;
    if (const std::string_view part = path.substr(0, n); !part.empty() && part != ".")
      parts->push_back(part);
    path.remove_prefix(n < path.size() ? n + 1 : n);
  }
}

// `path` cut at its root.
rooted_name cut_root(std::string_view path) {
  rooted_name name;
  if (dir_separator == '\\' && path.size() > 2 && is_part_separator(path[0]) &&
      is_part_separator(path[1])) {
    // A network root: the server and the share.
    std::size_t n = 2;
    for (int part = 0; part < 2; ++part) {
      while (n < path.size() && !is_part_separator(path[n])) ++n;
      if (part == 0 && n < path.size()) ++n;
    }
    name.root = "\\\\" + std::string(path.substr(2, n - 2));
    for (char& c : name.root)
      if (c == '/') c = '\\';
    name.has_root = true;
    name.rooted = true;
    path.remove_prefix(n);
  } else if (names_ignore_case && is_drive(path)) {
    name.root = path.substr(0, 2);
    name.has_root = true;
    path.remove_prefix(2);
    name.rooted = !path.empty() && is_part_separator(path[0]);
  } else if (!path.empty() && is_part_separator(path[0])) {
    name.rooted = true;
    if (dir_separator == '/') {
      name.root.assign(1, '/');
      name.has_root = true;
    }
  }
  add_parts(path, &name.parts);
  return name;
}

// The parts of `parts` with each ".." taking away the part in front of it:
// at the root nothing, and in front of a name that does not start at the
// root, the ".." stays.
std::vector<std::string_view> resolved(const std::vector<std::string_view>& parts, bool rooted) {
  std::vector<std::string_view> out;
  for (const std::string_view part : parts) {
    if (part == ".." && !out.empty() && out.back() != "..") {
      out.pop_back();
    } else if (part != ".." || !rooted) {
      out.push_back(part);
    }
  }
  return out;
}

// `parts` from `from` on, joined by "/".
std::string joined(const std::vector<std::string_view>& parts, std::size_t from) {
  std::string name;
  for (std::size_t i = from; i < parts.size(); ++i) {
    if (!name.empty()) name += '/';
    name += parts[i];
  }
  return name;
}

}  // namespace

std::string diff_path(std::string_view path, const std::vector<std::string>& cwd) {
  rooted_name name = cut_root(path);
  if (!cwd.empty()) {
    const rooted_name here = cut_root(cwd.front());
    const bool this_drive = !name.has_root || same_part(name.root, here.root);
    if (!name.has_root) name.root = here.root;
    if (!name.rooted && this_drive) {
      // Relative to the current directory.
      std::vector<std::string_view> parts = here.parts;
      parts.insert(parts.end(), name.parts.begin(), name.parts.end());
      name.parts = std::move(parts);
    }
    // Another drive's own directory is not known: its root stands for it.
    name.rooted = true;
  }
  const std::vector<std::string_view> parts = resolved(name.parts, name.rooted);
  for (const std::string& dir : cwd) {
    const rooted_name here = cut_root(dir);
    const std::vector<std::string_view> base = resolved(here.parts, true);
    if (!same_part(name.root, here.root) || base.size() >= parts.size()) continue;
    if (std::equal(base.begin(), base.end(), parts.begin(), same_part))
      return joined(parts, base.size());
  }
  return joined(parts, 0);
}

bool has_txt_extension(std::string_view name) {
  // A bare ".txt" has four characters and nothing in front, so it fails here.
  if (name.size() <= 4) return false;
  const std::string_view ext = name.substr(name.size() - 4);
  if (names_ignore_case) return same_ignoring_case(ext, ".txt");
  return ext == ".txt" || ext == ".TXT";
}

full_name make_full(std::string_view cwd, std::string_view name) {
  const rooted_name given = cut_root(name);
  const rooted_name here = cut_root(cwd);
  // A name on another drive starts from that drive's root: its own
  // current directory is not known.
  const bool this_drive = !given.has_root || same_part(given.root, here.root);
  std::vector<std::string_view> parts;
  if (!given.rooted && this_drive) parts = here.parts;
  parts.insert(parts.end(), given.parts.begin(), given.parts.end());
  full_name whole;
  whole.root = this_drive ? here.root : given.root;
  for (const std::string_view part : resolved(parts, true)) whole.parts.emplace_back(part);
  return whole;
}

std::string full_text(const full_name& name) {
  std::string text = name.root;
  if (text.empty() || !is_part_separator(text.back())) text += dir_separator;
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

bool lies_in(const full_name& inner, const full_name& outer) {
  return same_part(inner.root, outer.root) && inner.parts.size() >= outer.parts.size() &&
         std::equal(outer.parts.begin(), outer.parts.end(), inner.parts.begin(),
                    [](const std::string& a, const std::string& b) { return same_part(a, b); });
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
