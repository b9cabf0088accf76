#include "platform/path_split.h"

#include <cstring>

namespace {

// Copies the n characters at `from` into `to`, cut to `max`, and terminates.
void copy_part(char* to, const char* from, std::size_t n, std::size_t max) {
  if (n > max) n = max;
  std::memcpy(to, from, n);
  to[n] = '\0';
}

bool is_separator(char c) {
  return c == '\\' || c == '/';
}

}  // namespace

void split_path(const char* path, path_parts* parts) {
  while (*path == ' ' || *path == '\t') ++path;

  const char* rest = path;
  if (((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z')) &&
      rest[1] == ':') {
    copy_part(parts->drive, rest, 2, drive_max);
    rest += 2;
  } else {
    parts->drive[0] = '\0';
  }

  const char* name = rest;
  for (const char* p = rest; *p != '\0'; ++p) {
    if (is_separator(*p)) name = p + 1;
  }
  copy_part(parts->dir, rest, static_cast<std::size_t>(name - rest), dir_max);

  const char* dot = std::strrchr(name, '.');
  const std::size_t name_len = std::strlen(name);
  const std::size_t base_len = dot != nullptr ? static_cast<std::size_t>(dot - name) : name_len;
  copy_part(parts->file, name, base_len, file_max);
  if (dot != nullptr) {
    copy_part(parts->ext, dot, name_len - base_len, ext_max);
  } else {
    parts->ext[0] = '\0';
  }
}
