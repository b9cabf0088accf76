// Which files git ignores, as git itself says: its rules (.gitignore files,
// .git/info/exclude, core.excludesFile) are its own to read. A file git
// tracks is never ignored.
#pragma once

#include <set>
#include <string>
#include <vector>

// The paths among `paths` (from the root `work_tree` of a git work tree,
// parts separated by "/") that git ignores: `git check-ignore -z --stdin`,
// run in that root, the paths fed to it each ended by a NUL. None when git
// cannot be run, or says that the folder is no work tree.
std::set<std::string> git_ignored(const std::string& work_tree,
                                  const std::vector<std::string>& paths);
