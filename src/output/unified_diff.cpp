#include "output/unified_diff.h"

#include <dtl/dtl.hpp>

namespace {

// A hunk's range: "start,count". An empty range names the row in front of
// it, 0 at the start of the file, as diff -u writes it and patch expects.
std::string range(long long start, long long count) {
  return std::to_string(count == 0 && start > 0 ? start - 1 : start) + "," + std::to_string(count);
}

}  // namespace

std::string unified_diff(const std::string& before_name, const std::string& after_name,
                         const std::vector<std::string>& before,
                         const std::vector<std::string>& after) {
  dtl::Diff<std::string, std::vector<std::string>> diff(before, after);
  diff.compose();
  if (diff.getEditDistance() == 0) return {};
  diff.composeUnifiedHunks();

  std::string out = "--- " + before_name + "\n+++ " + after_name + "\n";
  const auto put_rows = [&out](const auto& rows) {
    for (const auto& row : rows) {
      switch (row.second.type) {
        case dtl::SES_ADD:
          out += '+';
          break;
        case dtl::SES_DELETE:
          out += '-';
          break;
        default:
          out += ' ';
          break;
      }
      out += row.first;
      out += '\n';
    }
  };
  for (const auto& hunk : diff.getUniHunks()) {
    out += "@@ -" + range(hunk.a, hunk.b) + " +" + range(hunk.c, hunk.d) + " @@\n";
    put_rows(hunk.common[0]);
    put_rows(hunk.change);
    put_rows(hunk.common[1]);
  }
  return out;
}
