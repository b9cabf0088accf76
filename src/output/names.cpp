#include "output/names.h"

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
  if (last == '/' || last == dir_separator || (names_ignore_case && last == ':'))
    return dir + entry;
  return dir + dir_separator + entry;
}

std::string make_backup_name(std::string_view fullname) {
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

bool has_txt_extension(std::string_view name) {
  if (name.size() <= 4) return false;
  const std::string_view ext = name.substr(name.size() - 4);
  if (names_ignore_case) return same_ignoring_case(ext, ".txt");
  return ext == ".txt" || ext == ".TXT";
}
