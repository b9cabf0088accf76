#include "platform/path_split.h"

#include <cstring>

namespace {

// Copies the n characters at `from` into `to`, a part buffer, and terminates.
// Only a path longer than path_max can have a part that does not fit.
void copy_part(char* to, const char* from, std::size_t n) {
  if (n > static_cast<std::size_t>(path_max)) n = path_max;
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
    copy_part(parts->drive, rest, 2);
    rest += 2;
  } else {
    parts->drive[0] = '\0';
  }

  const char* name = rest;
  for (const char* p = rest; *p != '\0'; ++p) {
    if (is_separator(*p)) name = p + 1;
  }
  copy_part(parts->dir, rest, static_cast<std::size_t>(name - rest));

  const char* dot = std::strrchr(name, '.');
  const std::size_t name_len = std::strlen(name);
  const std::size_t base_len = dot != nullptr ? static_cast<std::size_t>(dot - name) : name_len;
  copy_part(parts->file, name, base_len);
  if (dot != nullptr) {
    copy_part(parts->ext, dot, name_len - base_len);
  } else {
    parts->ext[0] = '\0';
  }
}
