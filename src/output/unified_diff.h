// A unified diff of a file's rows against its conversion, for showing what a
// conversion would change without changing anything.
#pragma once

#include <string>
#include <vector>

// The unified diff (three rows of context) that turns `before` into `after`,
// both given as rows without their line ends, under the file headers
// "--- before_name" and "+++ after_name"; empty when the rows are the same.
std::string unified_diff(const std::string& before_name, const std::string& after_name,
                         const std::vector<std::string>& before,
                         const std::vector<std::string>& after);
