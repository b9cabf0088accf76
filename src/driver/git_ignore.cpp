#include "driver/git_ignore.h"

#include "platform/process.h"

std::set<std::string> git_ignored(const std::string& work_tree,
                                  const std::vector<std::string>& paths) {
  std::set<std::string> ignored;
  if (paths.empty()) return ignored;
  std::string input;
  for (const std::string& path : paths) {
    input += path;
    input += '\0';
  }
  static const char* const args[] = {"check-ignore", "-z", "--stdin"};
  const os_result<program_output> run = run_program_on_path("git", args, work_tree, input);
  // 0: some are ignored, 1: none is; anything else is git's trouble, and
  // then nothing is taken for ignored.
  if (!run || run.value.status != 0) return ignored;
  const std::string& out = run.value.output;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\0', start);
    if (end == std::string::npos) end = out.size();
    ignored.insert(out.substr(start, end - start));
    start = end + 1;
  }
  return ignored;
}
