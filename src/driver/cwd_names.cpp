#include "driver/cwd_names.h"

#include <string_view>

#include "output/names.h"

namespace {

// Whether `name` starts at the root and names each part: no "." or ".."
// among them, as a shell keeps $PWD.
bool plain_absolute(std::string_view name) {
  if (name.empty() || (name.front() != '/' && name.front() != dir_separator)) return false;
  while (!name.empty()) {
    name.remove_prefix(1);
    const std::size_t end = name.find_first_of(dir_separator == '/' ? "/" : "/\\");
    const std::string_view part = name.substr(0, end);
    if (part == "." || part == "..") return false;
    if (end == std::string_view::npos) break;
    name.remove_prefix(end);
  }
  return true;
}

}  // namespace

std::vector<std::string> current_dir_names(files& fs, console& con) {
  std::vector<std::string> names;
  const os_result<std::string> cwd = fs.current_dir();
  if (!cwd) return names;
  names.push_back(cwd.value);
  const char* shell = con.env("PWD");
  if (shell == nullptr || cwd.value == shell || !plain_absolute(shell)) return names;
  const os_result<file_identity> here = fs.identify(join_dir(cwd.value, "."));
  const os_result<file_identity> there = fs.identify(join_dir(shell, "."));
  if (here && there && here.value.same_file(there.value)) names.emplace_back(shell);
  return names;
}
